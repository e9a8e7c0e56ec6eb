/*
 * Table-driven tests of the number text helpers: fixed, general and shortest formatting, strict
 * parsing of floats and integers, placeholder filling, and independence from the process locale.
 * Each failing case prints its input value through the stream after the expectation.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace orv {

// FormatFixed first cuts to the given significant digits, then pads or rounds to the decimals,
// e.g. 12.3456 at 3 digits is 12.3, shown with 2 decimals as "12.30".
TEST(FormatFixed, DecimalsAndSignificantDigits) {
  struct Case { double v; int precision, decimals; const char* text; };
  const Case cases[] = {
      {12.3456, 3, 2, "12.30"},      // cut to 3 significant digits first
      {123.456789, 6, 2, "123.46"},
      {0.125, 7, 2, "0.13"},         // halves away from zero
      {-0.125, 7, 2, "-0.13"},
      {0.5, 7, 3, "0.500"},
      {0.0, 6, 2, "0.00"},
      {-0.001, 6, 2, "0.00"},        // no "-0.00"
      {99.996, 6, 2, "100.00"},
      {0.0004, 7, 3, "0.000"},
      {0.0005, 7, 3, "0.001"},
      {1234567.0, 6, 2, "1.23457E6"},  // too many integer digits: general form
      {54.3216, 4, 2, "54.32"},
      {-4.4, 4, 2, "-4.40"},
      {1.0f / 3.0f, 7, 3, "0.333"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.v, c.precision, c.decimals), c.text) << c.v;
}

// At precision 5, 123456 would need six digits in fixed form, so the scientific "1.2346E5" is
// chosen; 0.000015 stays fixed while 0.0000015 turns scientific.
TEST(FormatGeneral, ShortestOfFixedAndScientific) {
  struct Case { double v; int precision; const char* text; };
  const Case cases[] = {
      {0.5, 5, "0.5"},        {1234.5, 5, "1234.5"},  {123456.0, 5, "1.2346E5"}, {0.0000015, 5, "1.5E-6"}, {0.000015, 5, "0.000015"},
      {0.0001, 5, "0.0001"},  {0.0, 5, "0"},          {-2.0, 5, "-2"},           {0.81234567, 5, "0.81235"},
      {1e20, 15, "1E20"},     {100.0, 15, "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.v, c.precision), c.text) << c.v;
}

TEST(FormatShortest, RoundTripsFloat32) {
  // Each value must come back bit-equal through strtof, including the largest finite float and a
  // tiny 1e-30.
  for (float f : {0.1f, 1.0f / 3.0f, 1e-30f, 95.299f, 3.4028235e38f}) {
    std::string s = FormatShortest(f);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
  }
  EXPECT_EQ(FormatShortest(0.1f), "0.1");
}

TEST(ParseNumbers, AcceptsOnlyPlainDecimalText) {
  EXPECT_EQ(ParseFloat(" 1.5 ").value(), 1.5);
  EXPECT_EQ(ParseFloat("-2e3").value(), -2000.0);
  EXPECT_EQ(ParseFloat(".5").value(), 0.5);
  EXPECT_EQ(ParseFloat("5.").value(), 5.0);
  for (const char* bad : {"", "1,5", "abc", "1.5x", "inf", "nan", "0x10", "1e", "--1", "1e999"})
    EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
  // Integers also take "$" and "0x" hex prefixes; the range is 32-bit signed, so "2147483648" is
  // refused while "-2147483648" is accepted.
  EXPECT_EQ(ParseInt("42").value(), 42);
  EXPECT_EQ(ParseInt("-7").value(), -7);
  EXPECT_EQ(ParseInt("$FF").value(), 255);
  EXPECT_EQ(ParseInt("0x10").value(), 16);
  EXPECT_EQ(ParseInt("-2147483648").value(), INT32_MIN);
  for (const char* bad : {"", "2147483648", "1.0", "true", "12a", "0x"})
    EXPECT_FALSE(ParseInt(bad).has_value()) << bad;
}

TEST(FormatWith, FillsEachPlaceholderInTurn) {
  EXPECT_EQ(FormatWithInts("Band %d is outside the image's %d bands.", {-1, 121}),
            "Band -1 is outside the image's 121 bands.");
  // Placeholders without a value, and other "%" forms, stay as written.
  EXPECT_EQ(FormatWithInts("%d%% of %d, %s", {50}), "50%% of %d, %s");
  EXPECT_EQ(FormatWithTexts("'%s' is not %s", {"1,5", "a number", "extra"}), "'1,5' is not a number");
  EXPECT_EQ(FormatWithTexts("100%", {"x"}), "100%");
}

TEST(ParseNumbers, IgnoreTheUserLocale) {
  // A comma locale must not change how numbers are read or written.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The name is copied because the pointer setlocale returns may be overwritten by the next
  // setlocale call.
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma locale installed";
  EXPECT_EQ(ParseFloat("1.25").value(), 1.25);
  EXPECT_EQ(FormatFixed(1.25, 7, 2), "1.25");
  // Restoring the saved locale keeps the comma locale from leaking into later tests.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace orv
