#include "common/zr_c_numbers.h"

#include <limits.h>
#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdint>

namespace {

locale_t cLocale() {
  // Created once and kept for the process: strtod_l only reads it.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

double atofC(const char* text) {
  if (text == nullptr) return 0.0;
  locale_t loc = cLocale();
  if (loc == static_cast<locale_t>(0)) return 0.0;
  return strtod_l(text, nullptr, loc);
}

int atoiC(const char* text) {
  if (text == nullptr) return 0;
  locale_t loc = cLocale();
  if (loc == static_cast<locale_t>(0)) return 0;
  long long v = strtoll_l(text, nullptr, 10, loc);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

std::string formatFixedC(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // Enough for any double in fixed notation (up to 309 integer digits).
  char buffer[400];
  std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return std::string();
  return std::string(buffer, r.ptr);
}

// A whole number below 2^53 divided by an exact power of ten is the correctly
// rounded value of the decimal, the value strtod gives.
bool plainDecimal(std::string_view v, double* out) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = !v.empty() && v[0] == '-';
  const std::string_view number = v.substr(negative ? 1 : 0);
  if (number.empty() || number[0] < '0' || number[0] > '9') return false;
  int64_t n = 0;
  int digits = 0;
  int decimals = -1;  // digits after the point; -1 before it
  for (const char c : number) {
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 15) return false;
    n = n * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
  }
  const double magnitude = static_cast<double>(n) / kPowers[decimals > 0 ? decimals : 0];
  *out = negative ? -magnitude : magnitude;
  return true;
}
