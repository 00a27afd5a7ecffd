#pragma once
// Finding one text inside others without regard to case, by the same simple
// case folding as ZRString::containsNoCase (accents count). Texts are folded
// once into code points; the library's simple search keeps every artist and
// title folded this way and tests them all at each keystroke.
//
// The folded code points are kept either as they are (UTF-32) or, taking a
// quarter of the memory for the texts of a library, as UTF-8 (an unpaired
// surrogate as its own three bytes). Every code point has one byte sequence
// of its own, none of which begins inside another, so a folded needle is
// found in the UTF-8 of a folded text exactly where its code points are
// found in the text's code points.

#include <string>
#include <string_view>

#include "common/zr_string.h"

// Appends the folded code points of text (or of its UTF-16 units) to out.
void appendFolded(const ZRString& text, std::u32string& out);
void appendFolded(std::u16string_view units, std::u32string& out);
// The same as UTF-8 bytes.
void appendFoldedUtf8(std::u16string_view units, std::string& out);

class ZRFoldedNeedle {
 public:
  explicit ZRFoldedNeedle(const ZRString& needle);

  // True when the folded text contains the needle; an empty needle is never
  // found.
  bool foundIn(std::u32string_view folded) const;
  bool foundInUtf8(std::string_view folded) const;
  // The folded needle as UTF-8, to be looked for in many texts at once.
  std::string_view foldedUtf8() const { return foldedUtf8_; }

 private:
  std::u32string folded_;
  std::string foldedUtf8_;
};
