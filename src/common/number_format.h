// Number text in the program's one fixed form: "." as the decimal separator whatever the user's locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Fixed-point text with `decimals` decimals, the value first cut to at most `precision` significant digits
// (so FormatFixed(12.3456, 3, 2) is "12.30"). Halves round away from zero. A value with more than
// `precision` integer digits falls back to the general form.
std::string FormatFixed(double value, int precision, int decimals);

// The shortest of fixed and scientific text with at most `precision` significant digits, trailing zeros
// dropped ("0.5", "1234.5", "1.5E-6", "1E20"). Scientific when the integer digits exceed `precision` or the
// magnitude is below 0.00001.
std::string FormatGeneral(double value, int precision);

// Shortest text that reads back to the same value (round trip).
std::string FormatShortest(float value);
std::string FormatShortest(double value);

// A message format filled in: each "%d" takes the next of `values` as a decimal integer ("Line %d of %d" with
// {3, 7} is "Line 3 of 7"). Nothing else is special; a "%d" with no value left stays as written.
std::string FormatWithInts(std::string_view format, std::initializer_list<long long> values);
// Likewise each "%s" takes the next of `texts` as it is.
std::string FormatWithTexts(std::string_view format, std::initializer_list<std::string_view> texts);

// Decimal number: optional surrounding blanks, sign, digits with an optional ".", optional exponent.
// Anything else (a ",", hex, "inf", "nan", trailing text) is not a number.
std::optional<double> ParseFloat(std::string_view text);

// Signed 32-bit integer: optional blanks, sign, decimal digits or hex with "$" or "0x"; out of range or any
// other character is not a number.
std::optional<std::int32_t> ParseInt(std::string_view text);

}  // namespace orv
