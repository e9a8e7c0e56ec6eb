/*
 * Converts doubles to decimal text that always uses '.' as the separator, parses such text back,
 * and fills "%d"/"%s" message formats. FormatGeneral and FormatFixed both go through ToDecimal.
 * ToDecimal reduces a value to a sign, a rounded digit string and a power of ten. The two
 * formatters then lay out those digits as plain or scientific text. FormatShortest leaves the work
 * to std::to_chars. ParseFloat and ParseInt check the text's shape by hand before std::from_chars
 * converts it, so only the forms the header names are accepted.
 */
#include "common/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace orv {
namespace {

// Value = 0.d1 d2 d3 ... x 10^exponent, digits without leading or trailing zeros; empty digits is zero.
struct DecimalDigits {
  bool negative = false;
  // Power of ten for a point placed before the first digit: 123.4 has exponent 3, and 0.05 has
  // exponent -1.
  int exponent = 0;
  std::string digits;
};

// Decimal digits of a finite value, rounded half away from zero so that at most `maxSignificant` digits
// remain and none lies more than `maxDecimals` places after the point. The value is first taken to 18
// significant digits, the precision of the extended type the program's number text has always been made from.
DecimalDigits ToDecimal(double value, int maxSignificant, int maxDecimals) {
  DecimalDigits r;
  if (value == 0.0 || !std::isfinite(value)) return r;
  // to_chars, not printf: the point must not follow the process's locale.
  char buf[64];
  // The leading digit plus 17 after the point give 18 significant digits. One byte is held back
  // for the terminator written next.
  const auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 17);
  *res.ptr = '\0';
  // buf: [-]d.ddddddddddddddddde[+-]xx
  const char* p = buf;
  if (*p == '-') { r.negative = true; ++p; }
  std::string digits;
  digits.push_back(*p++);
  if (*p == '.') ++p;
  while (*p >= '0' && *p <= '9') digits.push_back(*p++);
  int exp10 = 0;
  if (*p == 'e' || *p == 'E') exp10 = std::atoi(p + 1);
  // to_chars puts one digit before the point, while DecimalDigits puts the point before all of
  // them, so 1.25e+02 gives exponent 3.
  r.exponent = exp10 + 1;

  int keep = maxSignificant;
  // The decimal limit becomes a digit count. For 12.3456 (exponent 2) with 2 decimals, at most 4
  // digits may stay, so precision 3 wins. A maxDecimals of -1 turns the limit off.
  if (maxDecimals >= 0 && r.exponent + maxDecimals < keep) keep = r.exponent + maxDecimals;
  // Even the first digit lies beyond the last allowed decimal: 0.0004 with 2 decimals has exponent
  // -3 and keep -1, and reads as zero.
  if (keep < 0) { r.digits.clear(); r.exponent = 0; return r; }
  if (keep < static_cast<int>(digits.size())) {
    // Only the first dropped digit decides, and the sign is kept apart, so -2.5 rounds to -3 just
    // as 2.5 rounds to 3.
    bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') { digits[static_cast<std::size_t>(i)] = '0'; --i; }
      if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
      } else {
        // Every kept digit was a nine, so the result becomes 1 followed by zeros, one place
        // higher. 9.96 at 2 digits goes "99" to "100", then "10" at exponent 2, which is 10.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        // With keep 0, the '1' just inserted was popped again. 0.006 with 2 decimals thus becomes
        // digit "1" at exponent -1, which is 0.01.
        if (keep == 0) digits.assign(1, '1');
        ++r.exponent;
      }
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) { r.exponent = 0; r.negative = false; }
  r.digits = digits;
  return r;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

std::string Scientific(const DecimalDigits& d) {
  std::string out;
  if (d.negative) out.push_back('-');
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1, std::string::npos);
  }
  out.push_back('E');
  // With one digit before the point, the printed exponent is one lower: digits "15" at exponent -5
  // read "1.5E-6".
  out += std::to_string(d.exponent - 1);
  return out;
}

}  // namespace

std::string FormatGeneral(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (precision < 1) precision = 1;
  DecimalDigits d = ToDecimal(value, precision, -1);
  if (d.digits.empty()) return "0";
  // Scientific when the integer digits exceed the precision, or when the value is below 0.00001.
  // 12345 at precision 4 rounds to "1235" at exponent 5 and reads "1.235E4".
  if (d.exponent > precision || d.exponent < -4) return Scientific(d);
  std::string out;
  if (d.negative) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent), '0');
    out += d.digits;
  } else {
    // Integer places past the kept digits are zeros: "12" at exponent 4 reads "1200".
    for (int i = 0; i < d.exponent; ++i) out.push_back(i < n ? d.digits[static_cast<std::size_t>(i)] : '0');
    if (n > d.exponent) {
      out.push_back('.');
      out.append(d.digits, static_cast<std::size_t>(d.exponent), std::string::npos);
    }
  }
  return out;
}

std::string FormatFixed(double value, int precision, int decimals) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (precision < 1) precision = 1;
  if (decimals < 0) decimals = 0;
  // Rounding can lengthen the integer part: 999.96 at precision 4 and 1 decimal becomes "1000" at
  // exponent 4, read "1000.0". The test below uses this rounded exponent.
  DecimalDigits d = ToDecimal(value, precision, decimals);
  // The general form then gives scientific text, because the same precision limits both roundings.
  if (d.exponent > precision) return FormatGeneral(value, precision);
  std::string out;
  if (d.negative) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent <= 0) {
    out.push_back('0');
  } else {
    for (int i = 0; i < d.exponent; ++i) out.push_back(i < n ? d.digits[static_cast<std::size_t>(i)] : '0');
  }
  if (decimals > 0) {
    out.push_back('.');
    for (int k = 0; k < decimals; ++k) {
      // Indices before the first digit or past the last read as zeros. 0.05 (exponent -1) with 3
      // decimals maps k 0..2 to -1, 0, 1 and reads "0.050".
      int idx = d.exponent + k;  // digit index of the k-th decimal
      out.push_back(idx >= 0 && idx < n ? d.digits[static_cast<std::size_t>(idx)] : '0');
    }
  }
  return out;
}

std::string FormatShortest(float value) {
  if (!std::isfinite(value)) return NonFinite(value);
  char buf[64];
  // Without a format, to_chars writes the shortest round-trip text and picks plain or scientific
  // notation by length.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string FormatShortest(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

namespace {

// `format` with each occurrence of "%" followed by `tag` replaced by the next of `texts`.
template <typename Texts>
std::string FillFormat(std::string_view format, char tag, const Texts& texts) {
  std::string out;
  auto it = texts.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // Any other '%', or a tag with no text left, is copied as written. "%%d" is no escape: its
    // second '%' takes the value.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == tag && it != texts.end()) {
      out += *it++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

std::string FormatWithInts(std::string_view format, std::initializer_list<long long> values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (long long v : values) texts.push_back(std::to_string(v));
  return FillFormat(format, 'd', texts);
}

std::string FormatWithTexts(std::string_view format, std::initializer_list<std::string_view> texts) {
  return FillFormat(format, 's', texts);
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::optional<double> ParseFloat(std::string_view text) {
  std::string_view s = Trim(text);
  if (s.empty()) return std::nullopt;
  // Validate the shape by hand: from_chars alone would accept "inf", "nan" and hex forms.
  std::size_t i = 0;
  bool negative = false;
  // The sign is removed here and applied at the end, because from_chars rejects a leading '+'.
  if (s[i] == '+' || s[i] == '-') { negative = s[i] == '-'; ++i; }
  std::size_t mantissaStart = i, digitCount = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digitCount; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digitCount; }
  }
  // ".5" and "5." are numbers, but "." and "-" alone are not.
  if (digitCount == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') { ++j; ++expDigits; }
    if (expDigits == 0) return std::nullopt;
    i = j;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  std::string_view body = s.substr(mantissaStart);
  auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow is not a number the program can use; underflow reads as zero.
    bool overflow = false;
    for (char c : body) {
      // With the sign removed, a '-' in the body can only belong to the exponent. "1e400" is
      // rejected, while "1e-400" reads as zero.
      if (c == 'e' || c == 'E') { overflow = body.find('-') == std::string_view::npos; break; }
    }
    if (overflow) return std::nullopt;
    value = 0.0;
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  std::string_view s = Trim(text);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  // The sign comes before any hex prefix: "-$10" is -16.
  if (s.front() == '+' || s.front() == '-') { negative = s.front() == '-'; s.remove_prefix(1); }
  int base = 10;
  if (!s.empty() && s.front() == '$') { base = 16; s.remove_prefix(1); }
  else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) { base = 16; s.remove_prefix(2); }
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // An unsigned target rejects a second sign, as in "+-5".
  auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  // Larger positive hex falls through to the range check below and is rejected there.
  if (base == 16 && !negative && magnitude <= 0xFFFFFFFFull) {
    // Hex text names a bit pattern: $FFFFFFFF is -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  }
  if (negative) {
    // The negative side reaches one further: "-2147483648" and "-$80000000" are accepted,
    // "2147483648" is not.
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

}  // namespace orv
