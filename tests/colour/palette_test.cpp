#include "colour/palette.h"

#include <gtest/gtest.h>

#include <string>

#include "colour/colour_test_util.h"

namespace orv {
namespace {

using test::DataFile;
using test::ScratchFolder;

// Joins `count` copies of `entry`, each ending in a newline; with the default every parsed entry
// is {1, 2, 3}, which is what the accepted variations check at index 255.
std::string Entries(int count, std::string_view entry = "1 2 3") {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(entry) + "\n";
  return text;
}

const std::string kMagicLine = std::string(kPaletteMagic) + "\n";

TEST(Palette, InstalledFilesAreTheBuiltInPalettes) {
  const PaletteResult grey = LoadPalette(DataFile(kGreyPaletteFileName));
  ASSERT_TRUE(grey.palette) << grey.error;
  EXPECT_EQ(*grey.palette, GreyPalette());
  const PaletteResult colour = LoadPalette(DataFile(kColourPaletteFileName));
  ASSERT_TRUE(colour.palette) << colour.error;
  EXPECT_EQ(*colour.palette, FalseColourPalette());
}

// The grey ramp maps index i to (i, i, i); the false-colour ramp is only sampled at its ends and
// two inner points.
TEST(Palette, BuiltInRamps) {
  const Palette grey = GreyPalette();
  EXPECT_EQ(grey[0], (PaletteEntry{0, 0, 0}));
  EXPECT_EQ(grey[200], (PaletteEntry{200, 200, 200}));
  const Palette colour = FalseColourPalette();
  EXPECT_EQ(colour[0], (PaletteEntry{0, 0, 128}));        // dark blue
  EXPECT_EQ(colour[128], (PaletteEntry{128, 255, 127}));  // half way through cyan to yellow
  EXPECT_EQ(colour[224], (PaletteEntry{255, 0, 0}));      // red
  EXPECT_EQ(colour[255], (PaletteEntry{131, 0, 0}));      // dark red
}

TEST(Palette, FormatAndParseRoundTrip) {
  const Palette p = FalseColourPalette();
  const PaletteResult r = ParsePalette(FormatPalette(p, "test"));
  ASSERT_TRUE(r.palette) << r.error;
  EXPECT_EQ(*r.palette, p);
}

// Each variant holds exactly 256 entries after the header; comments, blank lines, carriage returns
// and extra whitespace must be skipped, so checking only the last entry shows that all 256 were
// read in order.
TEST(Palette, AcceptedVariations) {
  const std::string entries = Entries(256);
  for (const std::string& text : {
           kMagicLine + entries,
           "\xEF\xBB\xBF" + kMagicLine + entries,                                                  // byte-order mark
           std::string(kPaletteMagic) + "\r\n# made by hand\r\n\r\n" + Entries(256, "1\t2  3\r"),  // CR LF, tabs
           kMagicLine + entries + "\n\n# trailing comment\n",
       }) {
    const PaletteResult r = ParsePalette(text);
    ASSERT_TRUE(r.palette) << r.error;
    EXPECT_EQ((*r.palette)[255], (PaletteEntry{1, 2, 3}));
  }
}

TEST(Palette, MalformedFilesAreRefusedWithTheLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", std::string(kPaletteNoMagicText)},
      {"no magic", Entries(256), std::string(kPaletteNoMagicText)},
      {"other version", "ORVALEN-PALETTE 2\n" + Entries(256), std::string(kPaletteNoMagicText)},
      {"too few", kMagicLine + Entries(255), "has 255 " + std::string(kPaletteCountText)},
      {"too many", kMagicLine + Entries(257), "has more than 256 " + std::string(kPaletteCountText)},
      {"value above 255", kMagicLine + Entries(3) + "1 256 3\n", "line 5 " + std::string(kPaletteBadEntryText)},
      {"negative", kMagicLine + "-1 2 3\n", "line 2 " + std::string(kPaletteBadEntryText)},
      {"two values", kMagicLine + "1 2\n", "line 2 " + std::string(kPaletteBadEntryText)},
      {"four values", kMagicLine + "1 2 3 4\n", "line 2 " + std::string(kPaletteBadEntryText)},
      {"glued", kMagicLine + "1 23\n", "line 2 " + std::string(kPaletteBadEntryText)},
      {"letters", kMagicLine + "1 2 x\n", "line 2 " + std::string(kPaletteBadEntryText)},
      {"long digits", kMagicLine + "0001 2 3\n", "line 2 " + std::string(kPaletteBadEntryText)},
      {"binary", kMagicLine + std::string("\0\1\2", 3), "line 2 " + std::string(kPaletteBadEntryText)},
  };
  // Every case must fail, and the error must match exactly, including the line number or count it
  // names.
  for (const Case& c : cases) {
    const PaletteResult r = ParsePalette(c.text);
    EXPECT_FALSE(r.palette) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
}

// Errors from LoadPalette are prefixed with the file name only, not its folder; a text of the
// header plus kMaxPaletteFileBytes further characters exceeds the size limit, and a folder yields
// no palette, its message left unchecked.
TEST(Palette, FilesThatCannotBeReadNameTheFile) {
  ScratchFolder folder;
  const PaletteResult missing = LoadPalette(folder.path() / "gray.hdr");
  EXPECT_FALSE(missing.palette);
  EXPECT_EQ(missing.error, "gray.hdr " + std::string(kPaletteUnreadableText));
  const PaletteResult large =
      LoadPalette(folder.Write("color.hdr", kMagicLine + std::string(kMaxPaletteFileBytes, '#')));
  EXPECT_EQ(large.error, "color.hdr " + std::string(kPaletteTooLargeText));
  const PaletteResult bad = LoadPalette(folder.Write("color.hdr", kMagicLine + "1 2\n"));
  EXPECT_EQ(bad.error, "color.hdr line 2 " + std::string(kPaletteBadEntryText));
  EXPECT_FALSE(LoadPalette(folder.path()).palette);  // a folder
}

}  // namespace
}  // namespace orv
