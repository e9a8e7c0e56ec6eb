/*
 * Tests reading tab-separated grid text. The first line is a title and is skipped, and blank lines
 * are skipped. Each other line is a name, a TAB, then the expected count of numbers separated by
 * whitespace, with anything after that count ignored. Reading stops at the first bad line, keeps
 * the rows read before it and reports the line number counted from 1. Latin-1 names come back as
 * UTF-8, and ReadGridFile puts the file name before the message.
 */
#include "shell/grid_files.h"

#include <gtest/gtest.h>

#include "shell/test_folder.h"

namespace orv {
namespace {

TEST(GridFiles, ReadsNamesAndNumbersAfterTheTitleLine) {
  // This text has a CRLF ending, a blank line, exponent notation (2e1 reads as 20) and TABs
  // between the numbers, and all of these are accepted.
  const auto r = ParseGridText(
      "Name\tL*\ta*\tb*\n"
      "first\t50.123 -1 2e1 0.5 0.25 0.125 trailing text\r\n"
      "\n"
      "second name\t  1\t2\t3\t4\t5\t6\n",
      kDatValuesPerLine);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].name, "first ");  // the TAB becomes a space
  EXPECT_EQ(r.rows[0].values, (std::vector<double>{50.123, -1, 20, 0.5, 0.25, 0.125}));
  EXPECT_EQ(r.rows[1].name, "second name ");
  // GridFileValueText rounds to the given decimal count: kDatDecimals turns 50.123 into "50.12",
  // and kDa2Decimals turns 0.123456 into "0.12346".
  EXPECT_EQ(GridFileValueText(50.123, kDatDecimals), "50.12");
  EXPECT_EQ(GridFileValueText(0.123456, kDa2Decimals), "0.12346");
}

TEST(GridFiles, ABadLineStopsReadingAndKeepsTheRowsBefore) {
  struct Case {
    const char* badLine;
    const char* error;
  };
  const Case cases[] = {
      {"bad\t1 2 x 4 5 6\n", "Line 3: Invalid numeric input"},
      {"bad\t1,5 2 3 4 5 6\n", "Line 3: Invalid numeric input"},  // never a comma
      {"bad\t1 2 3\n", "Line 3: Read beyond end of line"},
      {"no tab 1 2 3 4 5 6\n", "Line 3: Missing TAB after the name"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("title\nok\t1 2 3 4 5 6\n") + c.badLine + "late\t1 2 3 4 5 6\n";
    const auto r = ParseGridText(text, kDatValuesPerLine);
    EXPECT_EQ(r.error, c.error) << c.badLine;
    ASSERT_EQ(r.rows.size(), 1u) << c.badLine;
    EXPECT_EQ(r.rows[0].name, "ok ");
  }
}

TEST(GridFiles, ReflectanceLinesCarryTheSamplingCount) {
  std::string line = "pixel\t";
  // Builds 31 values, 0.10 up to 0.40, one for each 10 nm sample.
  for (int i = 0; i < 31; ++i) line += "0." + std::to_string(i + 10) + " ";
  const auto ok = ParseGridText("title\n" + line + "\n", 31);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.rows[0].values.size(), 31u);
  EXPECT_FALSE(ParseGridText("title\n" + line + "\n", 61).ok());  // a 10 nm file read at 5 nm sampling
}

TEST(GridFiles, Latin1NamesAndMissingFiles) {
  // The single Latin-1 byte in the name must come back as its two-byte UTF-8 form.
  const auto r = ParseGridText("t\nbl\xe9\t1 2 3 4 5 6\n", kDatValuesPerLine);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.rows[0].name, "bl\xc3\xa9 ");
  // Empty text is no error, and a title alone yields no rows.
  EXPECT_TRUE(ParseGridText("", 6).ok());
  EXPECT_TRUE(ParseGridText("only a title", 6).rows.empty());

  test::TestFolder folder;
  // A missing file is an error; in a.dat the row "x" is kept and the bad line "y\tz" is reported
  // with the file name in front.
  EXPECT_FALSE(ReadGridFile(folder / "missing.dat", 6).ok());
  folder.Write("a.dat", "t\nx\t1 2 3 4 5 6\ny\tz\n");
  const auto fromFile = ReadGridFile(folder / "a.dat", 6);
  EXPECT_EQ(fromFile.rows.size(), 1u);
  EXPECT_EQ(fromFile.error, "a.dat: Line 3: Invalid numeric input");
}

}  // namespace
}  // namespace orv
