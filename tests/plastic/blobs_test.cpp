#include "plastic/blobs.h"

#include <gtest/gtest.h>

#include "classify_test_util.h"

namespace orv {
namespace {

std::vector<std::int32_t> Labels(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> set;
  for (const auto& r : rows)
    for (char c : r) set.push_back(c == '#' ? 1 : 0);
  return LabelBlobs(set, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
}

TEST(BlobLabels, AsTheQuickLabellingGivesThem) {
  // (0, 0), (2, 0) and (1, 1): (1, 1) takes the label of its up-left neighbour; nothing links it to (2, 0).
  EXPECT_EQ(Labels({"#.#", ".#."}), (std::vector<std::int32_t>{1, 0, 2, 0, 1, 0}));
  // New labels in order of creation on a line of its own.
  EXPECT_EQ(Labels({"#.#.#.#"}), (std::vector<std::int32_t>{1, 0, 2, 0, 3, 0, 4}));
  // Up-right is looked at when up-left and up are empty; a pixel below nothing starts a new label.
  EXPECT_EQ(Labels({"#..#", "..##", "#..."}), (std::vector<std::int32_t>{1, 0, 0, 2, 0, 0, 2, 2, 3, 0, 0, 0}));
  // A U: the arms 1 and 2 meet side by side on the bottom line, eq[2] := 1.
  EXPECT_EQ(Labels({"#.#", "#.#", "###"}), (std::vector<std::int32_t>{1, 0, 1, 1, 0, 1, 1, 1, 1}));
  // Line 1 reads 1 1 2 2 3: the pairs (1, 2) and (2, 3) set eq[2] := 1, then eq[3] := eq[2] = 1.
  EXPECT_EQ(Labels({"#.#.#", "#####"}), (std::vector<std::int32_t>{1, 0, 1, 0, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(LabelBlobs({}, 0, 0).empty());
}

TEST(BlobLabels, OneLookupLeavesAChainHalfMerged) {
  // Line 1 merges 2-3 first (eq[3] := 2), line 2 then merges 1-2 (eq[2] := 1). Label 3 is looked up once and
  // becomes 2, not 1: one connected shape ends as two blobs.
  EXPECT_EQ(Labels({"#.#.#", "#.###", "#####"}),
            (std::vector<std::int32_t>{1, 0, 1, 0, 2, 1, 0, 1, 1, 2, 1, 1, 1, 1, 1}));
}

TEST(BlobClasses, MajorityWithTiesToTheLowerClass) {
  struct Case {
    std::vector<std::string> before;
    int classCount;
    std::vector<std::string> after;
  } cases[] = {
      {{"0000011111", "0000011111"}, 2, {"0000000000", "0000000000"}},  // 10 red, 10 green: red
      {{"0000011111", "1111133333", "3333333333"}, 4,
       {"3333333333", "3333333333", "3333333333"}},                     // 5 red, 10 green, 15 blue: blue
      {{"220", "..."}, 3, {"222", "..."}},                              // two yellow outvote one red
      {{"0?1", "?.."}, 2, {"000", "0.."}},                              // unclassified takes the blob's class
      {{"??.1", "??.?"}, 2, {"??.1", "??.1"}},                          // no votes: stays unclassified
      {{"0.2", "..."}, 3, {"0.2", "..."}},                              // three classes of an EV model all count
      {{"05", ".."}, 2, {"00", ".."}},                                  // a class beyond the model does not vote
  };
  for (const auto& c : cases) {
    ClassMap m = test::MapFromText(c.before);
    AnalyseBlobs(m, c.classCount);
    EXPECT_EQ(test::MapToText(m), c.after) << c.before[0];
  }
  ClassMap m = test::MapFromText({"0000011111", "1111133333", "33333....."});
  AnalyseBlobs(m, 4);
  EXPECT_EQ(test::MapToText(m)[0], "1111111111");  // 5 red, 10 green, 10 blue: green (tie with blue, lower index)
}

TEST(BlobClasses, RecordsInOrderOfFirstPixel) {
  ClassMap m = test::MapFromText({"00.1", "...1", "2..."});
  const auto a = AnalyseBlobs(m, 3);
  ASSERT_EQ(a.blobs.size(), 3u);
  EXPECT_EQ(a.blobs[0].label, 1);
  EXPECT_EQ(a.blobs[0].pixels, 2);
  EXPECT_EQ(a.blobs[0].cls, 0);
  EXPECT_EQ(a.blobs[1].label, 2);
  EXPECT_EQ(a.blobs[1].pixels, 2);
  EXPECT_EQ(a.blobs[1].cls, 1);
  EXPECT_EQ(a.blobs[2].label, 3);
  EXPECT_EQ(a.blobs[2].cls, 2);
}

TEST(BlobClasses, ManyClassesAndManyBlobsAreCountedSparsely) {
  // A checkerboard of single pixels with a huge class count: one blob per set pixel, each keeps its class.
  ClassMap m;
  m.samples = 64;
  m.lines = 64;
  for (int l = 0; l < 64; ++l)
    for (int s = 0; s < 64; ++s) m.classes.push_back(l % 2 == 0 && s % 2 == 0 ? (s * 7 + l) % 5000 : kMaskedPixel);
  const ClassMap before = m;
  const auto a = AnalyseBlobs(m, 1 << 20);
  EXPECT_EQ(a.blobs.size(), 32u * 32u);
  EXPECT_EQ(m.classes, before.classes);
}

}  // namespace
}  // namespace orv
