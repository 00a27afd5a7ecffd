#pragma once
// Numbers in files are always read and written with the C conventions ('.'
// as the decimal point), whatever locale the user or a library has set: a
// settings file written under one locale must read back the same under any
// other.

#include <string>
#include <string_view>

// The leading decimal number of text as atof reads it in the C locale
// (leading white space, sign, fraction, exponent, "inf", "nan"); 0 for null or
// when nothing can be read.
double atofC(const char* text);

// The leading decimal integer of text as atoi reads it, clamped to the int
// range instead of overflowing; 0 for null or when there is none.
int atoiC(const char* text);

// value in fixed notation with the given number of decimals and '.' as the
// decimal point ("0.5000" for 0.5 with 4 decimals).
std::string formatFixedC(double value, int decimals);

// The plain decimal of the whole of v (an optional minus, then up to 15
// digits with at most one '.' among or after them, a digit first) into out,
// exactly the value atofC reads from it; false, out untouched, for any other
// text (which the general readers then read): the fast path for the values
// the program writes itself.
bool plainDecimal(std::string_view v, double* out);
