/*
 * Covers the region list and region set text. The list numbers regions from 0 and keeps its
 * counter across deletions. Sets are written as XML, where the file form carries Index and the
 * clipboard form does not. Parsing refuses a whole document when any element is bad. AddRoiSet
 * places parsed millimetre boxes back on pixels, skipping duplicates and keeping the masks within
 * a byte budget. Every list uses the same fixed 100 x 60 geometry, and Drawn builds regions on it
 * by begin and release.
 */
#include "image/roi_set_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "colour/colour_test_util.h"

namespace orv {
namespace {

// 100 samples by 60 lines, at 0.5 mm per sample and 0.25 mm per line.
const RoiImageGeometry kImage{100, 60, 0.5f, 0.25f};

// EXPECT rather than ASSERT, because a fatal assertion cannot return from a helper that yields a
// value.
Roi Drawn(int s0, int l0, int s1, int l1, std::uint8_t shape = kRoiRectangle) {
  Roi roi = BeginRoi(kImage, s0, l0, shape);
  EXPECT_TRUE(ReleaseRoi(roi, kImage, s1, l1));
  return roi;
}

TEST(RoiListTest, DeletingKeepsNumbersAndTheCounterGoesOn) {
  RoiList list(kImage);
  list.AddEvaluated(Drawn(1, 1, 5, 5));
  list.AddEvaluated(Drawn(10, 1, 15, 5));
  list.AddEvaluated(Drawn(20, 1, 25, 5));
  ASSERT_NE(list.FindShown(2), nullptr);
  // FindShown takes the shown, 1-based number; Remove takes a span of stored numbers.
  const int two[] = {list.FindShown(2)->number};
  list.Remove(two);
  ASSERT_EQ(list.rois().size(), 2u);
  EXPECT_EQ(list.rois()[0].number + 1, 1);
  EXPECT_EQ(list.rois()[1].number + 1, 3);
  EXPECT_EQ(list.AddEvaluated(Drawn(30, 1, 35, 5)).number + 1, 4);
  // A crop region takes the counter without advancing it.
  EXPECT_EQ(list.AddUnevaluated(Drawn(40, 1, 45, 5)).number + 1, 5);
  // Regions numbered 0, 1, 2 and 3 were evaluated, so the counter stands at 4.
  EXPECT_EQ(list.counter(), 4);
}

TEST(RoiSetTextTest, FilesCarryIndexFirstTheClipboardDoesNot) {
  RoiList list(kImage);
  list.AddEvaluated(Drawn(20, 10, 50, 40));
  Roi& second = list.AddEvaluated(Drawn(4, 8, 7, 11, kRoiEllipse));
  second.caption = "a \"b\" & <c>";
  const Roi* rois[] = {&list.rois()[0], &list.rois()[1]};
  // The first region spans pixels 20..50 by 10..40. That gives absLeft 20 × 0.5 = 10, absTop 10 ×
  // 0.25 = 2.5, absWidth (31 − 1) × 0.5 = 15 and absHeight 30 × 0.25 = 7.5. The caption escapes
  // quotes, ampersands and '<', but leaves '>' as it is.
  EXPECT_EQ(RoiSetText(rois, true),
            "<SAVED_ROIS>\n"
            "  <Roi_1 Index=\"0\" LabelCaption=\"\" ShapeForm=\"0\" ShowIndex=\"False\" ShowLabel=\"False\" "
            "absHeight=\"7.5\" absWidth=\"15\" absTop=\"2.5\" absLeft=\"10\" absUnitX=\"\" absUnitY=\"\" />\n"
            "  <Roi_2 Index=\"1\" LabelCaption=\"a &quot;b&quot; &amp; &lt;c>\" ShapeForm=\"3\" ShowIndex=\"False\" "
            "ShowLabel=\"False\" absHeight=\"0.75\" absWidth=\"1.5\" absTop=\"2\" absLeft=\"2\" absUnitX=\"\" "
            "absUnitY=\"\" />\n"
            "</SAVED_ROIS>\n");
  const std::string clip = RoiSetText(rois, false);
  EXPECT_TRUE(IsRoiClipboardText(clip));
  // The first "Index=\"" found lies inside "ShowIndex", 4 characters ("Show") after it starts.
  EXPECT_EQ(clip.find("Index=\""), clip.find("ShowIndex=\"") + 4);  // only ShowIndex, no Index attribute

  // Read back: the same regions, the caption intact.
  const RoiSetParse parsed = ParseRoiSet(clip);
  ASSERT_TRUE(parsed.error.empty());
  ASSERT_EQ(parsed.entries.size(), 2u);
  EXPECT_EQ(parsed.entries[1].caption, "a \"b\" & <c>");
  EXPECT_EQ(parsed.entries[1].shape, kRoiEllipse);
  EXPECT_EQ(parsed.entries[0].absWidth, 15.0f);

  test::ScratchFolder scratch;
  const auto file = scratch.Write("set.roi", RoiSetText(rois, true));
  // The XML check runs only where xmllint is installed.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
  }
}

TEST(RoiSetAddTest, SameSetTwiceIsAddedOnce) {
  RoiList list(kImage);
  list.AddEvaluated(Drawn(20, 10, 50, 40));
  list.AddEvaluated(Drawn(4, 8, 7, 11, kRoiEllipse));
  const Roi* rois[] = {&list.rois()[0], &list.rois()[1]};
  const RoiSetParse parsed = ParseRoiSet(RoiSetText(rois, true));
  RoiList other(kImage);
  // AddRoiSet returns how many entries it added. A second pass, or the list the set came from,
  // already holds those boxes with those shapes.
  EXPECT_EQ(AddRoiSet(other, parsed.entries), 2u);
  EXPECT_EQ(AddRoiSet(other, parsed.entries), 0u);
  EXPECT_EQ(AddRoiSet(list, parsed.entries), 0u);
  ASSERT_EQ(other.rois().size(), 2u);
  EXPECT_EQ(other.rois()[1].left, 4);
  EXPECT_EQ(other.rois()[1].width, 4);
  // A 4 x 4 ellipse loses its four corners: 12 pixels.
  EXPECT_EQ(other.rois()[1].MaskPixels(), 12u);
  EXPECT_EQ(other.counter(), 2);
  // Same box, other shape: not a duplicate.
  RoiSetEntry e = parsed.entries[1];
  e.shape = kRoiRectangle;
  EXPECT_EQ(AddRoiSet(other, std::span(&e, 1)), 1u);
}

TEST(RoiSetAddTest, FitAndRoundingRules) {
  // 100 x 60 pixels of 0.5 x 0.25 mm.
  struct Case {
    float left, top, width, height;  // mm
    bool added;
    int pl, pt, pw, ph;  // pixels when added
  };
  // Pixels come from millimetres divided by the pitch. For example, width 1.0 / 0.5 = 2 steps
  // gives 3 pixels, and 49.5 / 0.5 = 99 steps gives 100.
  const Case cases[] = {
      {1.25f, 0.625f, 1.0f, 0.5f, true, 2, 2, 3, 3},     // 2.5 and 2.5 round to 2 (halves to even)
      {1.75f, 0.875f, 1.0f, 0.5f, true, 4, 4, 3, 3},     // 3.5 -> 4
      {0.0f, 0.0f, 49.5f, 14.75f, true, 0, 0, 100, 60},  // the whole image
      {0.0f, 0.0f, 50.0f, 15.0f, true, 0, 0, 100, 60},   // ends at samples / lines: fits, held to the image
      {0.0f, 0.0f, 50.5f, 1.0f, false, 0, 0, 0, 0},      // ends past samples
      {50.0f, 0.0f, 0.0f, 1.0f, false, 0, 0, 0, 0},      // starts at samples
      {0.0f, 15.0f, 1.0f, 0.0f, false, 0, 0, 0, 0},      // starts at lines
      {-0.5f, 0.0f, 1.0f, 1.0f, false, 0, 0, 0, 0},      // starts before the image
      {1e30f, 0.0f, 1.0f, 1.0f, false, 0, 0, 0, 0},      // far beyond any pixel
  };
  for (const Case& c : cases) {
    RoiList list(kImage);
    // Heights come before widths and tops before lefts, following the attribute order of the
    // files.
    const RoiSetEntry e{"Roi_1", "x", 0, false, true, c.height, c.width, c.top, c.left, "mm", "mm"};
    EXPECT_EQ(AddRoiSet(list, std::span(&e, 1)), c.added ? 1u : 0u) << c.left << " " << c.top << " " << c.width;
    if (!c.added || list.rois().empty()) continue;
    const Roi& r = list.rois()[0];
    EXPECT_EQ(r.left, c.pl);
    EXPECT_EQ(r.top, c.pt);
    EXPECT_EQ(r.width, c.pw);
    EXPECT_EQ(r.height, c.ph);
    // For the 50 mm case the pixels are held to 100, but absWidth stays 50.
    EXPECT_EQ(r.absWidth, c.width);  // the set's millimetres are kept
    EXPECT_EQ(r.caption, "x");
    EXPECT_EQ(r.unitX, "mm");
    EXPECT_TRUE(r.showLabel);
    EXPECT_LE(r.x1, 99);
    EXPECT_LE(r.y1, 59);
  }
  // No pixel size: nothing placed, nothing divided by zero.
  for (const RoiImageGeometry g : {RoiImageGeometry{100, 60, 0.0f, 0.25f}, RoiImageGeometry{100, 60, 0.5f, std::numeric_limits<float>::quiet_NaN()}}) {
    RoiList list(g);
    const RoiSetEntry e{"Roi_1", "", 0, false, false, 1.0f, 1.0f, 1.0f, 1.0f, "", ""};
    EXPECT_EQ(AddRoiSet(list, std::span(&e, 1)), 0u);
  }
}

TEST(RoiSetAddTest, MasksStayWithinTheWindowsBudget) {
  // Regions of 10 x 10 pixels (100 mask bytes) at different places; a budget of 250 bytes takes two.
  std::vector<RoiSetEntry> entries;
  // 4.5 / 0.5 and 2.25 / 0.25 are each 9 steps, so each region is 10 x 10 pixels; left 5 mm × i
  // puts region i at pixel 10 × i.
  for (int i = 0; i < 5; ++i)
    entries.push_back({"Roi_" + std::to_string(i + 1), "", 0, false, false, 2.25f, 4.5f, 0.0f, 5.0f * i, "", ""});
  RoiList list(kImage);
  EXPECT_EQ(AddRoiSet(list, entries, 250), 2u);
  EXPECT_EQ(list.rois()[1].left, 10);
  // The first two entries are duplicates, and any of the other three would bring the 200 mask
  // bytes already held to 300. So the budget counts existing masks too.
  EXPECT_EQ(AddRoiSet(list, entries, 250), 0u);
  EXPECT_EQ(AddRoiSet(list, entries), 3u);
}

TEST(RoiSetParseTest, RefusesWholeDocuments) {
  const std::string good =
      "<Roi_1 LabelCaption=\"a\" ShapeForm=\"2\" ShowIndex=\"True\" ShowLabel=\"false\" absHeight=\"1\" "
      "absWidth=\"1\" absTop=\"1\" absLeft=\"1\" absUnitX=\"\" absUnitY=\"\"/>";
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  // An error in one element empties the whole result. ShowIndex accepts "True", "0" and "1";
  // "false" in lower case is taken for ShowLabel.
  const Case cases[] = {
      {"<SAVED_ROIS>" + good + "</SAVED_ROIS>", ""},
      {"<SAVED_ROIS/>", ""},
      {"<OTHER>" + good + "</OTHER>", "Not a ROI set file"},
      {"", "Not a ROI set file"},
      {"<SAVED_ROIS>" + good, "Not a ROI set file"},  // not well formed
      {"plain text", "Not a ROI set file"},
      {"<SAVED_ROIS>" + good + "<Roi_2 ShapeForm=\"4\"/></SAVED_ROIS>",
       "ROI set element Roi_2: ShapeForm '4' is not a shape code 0..3"},
      {"<SAVED_ROIS>" + good + "<Roi_7 ShapeForm=\"1\" ShowIndex=\"yes\"/></SAVED_ROIS>",
       "ROI set element Roi_7: ShowIndex 'yes' is not True or False"},
      {"<SAVED_ROIS><Roi_3 ShapeForm=\"0\" ShowIndex=\"0\" ShowLabel=\"1\" absHeight=\"1,5\"/></SAVED_ROIS>",
       "ROI set element Roi_3: absHeight '1,5' is not a number"},
      {"<SAVED_ROIS><Roi_3 ShapeForm=\"0\" ShowIndex=\"0\" ShowLabel=\"1\" absHeight=\"1\" absWidth=\"1\" "
       "absTop=\"1\"/></SAVED_ROIS>",
       "ROI set element Roi_3: absLeft '' is not a number"},
      {"<SAVED_ROIS><Roi_3 ShapeForm=\"0\" ShowIndex=\"0\" ShowLabel=\"1\" absHeight=\"1\" absWidth=\"1\" "
       "absTop=\"1\" absLeft=\"nan\"/></SAVED_ROIS>",
       "ROI set element Roi_3: absLeft 'nan' is not a number"},
  };
  for (const Case& c : cases) {
    const RoiSetParse p = ParseRoiSet(c.text);
    EXPECT_EQ(p.error, c.error) << c.text;
    if (!c.error.empty()) {
      EXPECT_TRUE(p.entries.empty());
    }
  }
  EXPECT_TRUE(ParseRoiSet("<SAVED_ROIS>" + good + "</SAVED_ROIS>").entries[0].showIndex);
  // Clipboard text must begin with the opening tag itself, and a self-closed empty set does not
  // count.
  EXPECT_FALSE(IsRoiClipboardText(" <SAVED_ROIS>"));
  EXPECT_FALSE(IsRoiClipboardText("<SAVED_ROIS/>"));
  // A name without an extension gets .roi; one with .xml is kept as given.
  EXPECT_EQ(RoiSetSaveName("/a/b/set"), std::filesystem::path("/a/b/set.roi"));
  EXPECT_EQ(RoiSetSaveName("/a/b/set.xml"), std::filesystem::path("/a/b/set.xml"));
}

}  // namespace
}  // namespace orv
