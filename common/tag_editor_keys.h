#pragma once
// The key choices of the tag editor: "--" (no key), then the 24 keys in key-index order, in the notation
// the library stores (camelot number and key name).
//
// Threads: any; the table is constant.

inline constexpr int kTagEditorKeyCount = 25;
extern const char* const kTagEditorKeys[kTagEditorKeyCount];
