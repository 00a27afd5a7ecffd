/*
 * Folds UTF-16 text into code points, lowering ASCII letters inline and passing every other code
 * point through platformFoldCase. The result is kept as UTF-32 or appended as UTF-8. A needle
 * folds itself both ways once, so it can be found by a plain substring search in texts folded by
 * the same functions.
 */
#include "database/zr_folded_match.h"

#include <algorithm>

#include "platform/text_icu.h"

namespace {

// Calls take(c) for every folded code point of units.
template <typename Take>
void forEachFolded(std::u16string_view units, const Take& take) {
  for (size_t i = 0; i < units.size();) {
    char32_t c = units[i++];
    if (c < 0x80) {
      take(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      continue;
    }
    // Unpaired surrogates stand for themselves.
    if (c >= 0xD800 && c <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
      // A high surrogate followed by a low one combines into one code point, and i then skips the
      // low unit. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i] - 0xDC00);
      ++i;
    }
    take(platformFoldCase(c));
  }
}

}  // namespace

void appendFolded(const ZRString& text, std::u32string& out) {
  appendFolded(std::u16string_view(text.utf16()), out);
}

void appendFolded(std::u16string_view units, std::u32string& out) {
  forEachFolded(units, [&out](char32_t c) { out.push_back(c); });
}

void appendFoldedUtf8(std::u16string_view units, std::string& out) {
  forEachFolded(units, [&out](char32_t c) { platformAppendUtf8(c, out); });
}

ZRFoldedNeedle::ZRFoldedNeedle(const ZRString& needle) {
  appendFolded(needle, folded_);
  appendFoldedUtf8(needle.utf16(), foldedUtf8_);
}

bool ZRFoldedNeedle::foundIn(std::u32string_view folded) const {
  // std::search would report an empty needle at the start of any text, so an empty needle is
  // turned away first.
  if (folded_.empty()) return false;
  return std::search(folded.begin(), folded.end(), folded_.begin(), folded_.end()) != folded.end();
}

bool ZRFoldedNeedle::foundInUtf8(std::string_view folded) const {
  return !foldedUtf8_.empty() && folded.find(foldedUtf8_) != std::string_view::npos;
}
