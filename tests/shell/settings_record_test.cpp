#include "shell/settings_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/le_io.h"
#include "platform/platform.h"
#include "shell/test_folder.h"

namespace orv {
namespace {

template <typename T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return GetLE<T>(bytes, offset);
}

TEST(SettingsRecord, MissingFileGivesDefaultsAndSavesTheExactImage) {
  test::TestFolder dir;
  SettingsRecord r = SettingsRecord::Load(dir.path());
  EXPECT_EQ(r.plotMin, 0.0);
  EXPECT_EQ(r.plotMax, 1.2);
  EXPECT_TRUE(r.showColourValues);
  EXPECT_EQ(r.temporaryFolder, DefaultTemporaryFolder());
  EXPECT_EQ(r.illuminantFile, (dir.path() / "illuminantD65.lpd").string());

  ASSERT_TRUE(r.Save(dir.path()));
  auto bytes = dir.Read("settings");
  ASSERT_EQ(bytes.size(), 872u);
  struct Expect { std::size_t offset; double value; int kind; };  // kind: 0 float, 1 int32, 2 byte, 3 double, 4 u16
  const Expect expected[] = {
      {0, 30, 0},  {4, 160, 0},   {8, 10, 1},    {12, 10, 1},   {16, 1, 2},   {24, 0.0, 3},  {32, 1.2, 3},
      {552, 0, 2}, {553, 0, 2},   {556, 0, 0},   {568, 0, 1},   {576, 0, 1},  {580, 4095, 4}, {584, 1, 1},
      {588, 2, 1}, {592, 0, 2},   {596, 31, 1},  {600, 2, 2},   {604, 0, 1},  {608, 0, 2},   {865, 0, 2},
      {866, 0, 2}, {867, 1, 2},   {868, 0, 2},   {870, 0, 4},
  };
  for (const auto& e : expected) {
    switch (e.kind) {
      case 0: EXPECT_EQ(At<float>(bytes, e.offset), static_cast<float>(e.value)) << e.offset; break;
      case 1: EXPECT_EQ(At<std::int32_t>(bytes, e.offset), static_cast<std::int32_t>(e.value)) << e.offset; break;
      case 2: EXPECT_EQ(bytes[e.offset], static_cast<std::uint8_t>(e.value)) << e.offset; break;
      case 3: EXPECT_EQ(At<double>(bytes, e.offset), e.value) << e.offset; break;
      case 4: EXPECT_EQ(At<std::uint16_t>(bytes, e.offset), static_cast<std::uint16_t>(e.value)) << e.offset; break;
    }
  }
  // Strings: a length byte, the characters, zero fill.
  std::string illum = r.illuminantFile;
  EXPECT_EQ(bytes[40], illum.size());
  EXPECT_EQ(std::string(bytes.begin() + 41, bytes.begin() + 41 + illum.size()), illum);
  EXPECT_EQ(bytes[609], r.temporaryFolder.size());
  // Padding is zero.
  for (std::size_t off : {17u, 23u, 554u, 555u, 573u, 575u, 582u, 583u, 593u, 601u, 603u})
    EXPECT_EQ(bytes[off], 0) << off;
  for (std::size_t off = 41 + illum.size(); off < 296; ++off) ASSERT_EQ(bytes[off], 0) << off;
}

TEST(SettingsRecord, RoundTripsEveryField) {
  SettingsRecord r = SettingsRecord::Defaults("/opt/orvalen");
  r.startOffsetMm = 12;
  r.xAxisMm = 99.5f;
  r.framesForBlack = -3;
  r.show3dLab = true;
  r.stretch = true;
  r.sensorWidthMm = 6.5f;
  r.slitWidthUm = 30;
  r.frameRate = 100;
  r.resolutionPx = 640;
  r.squarePixel = true;
  r.lampMinutes = 123456;
  r.virtualWhite = 4000;
  r.motorXPort = 7;
  r.motorYPort = 8;
  r.moveWhite = true;
  r.colorimetricSampling = 61;
  r.pixelSmoothing = 5;
  r.acquisitionMode = 1;
  r.acquisitionToDisk = true;
  r.temporaryFolder = std::string(300, 'x');  // longer than a field holds: cut to 255
  r.inkjetPreview = true;
  r.rgbToDisk = true;
  r.acquisitionResolution = 3;
  r.sizeSpeedAutomatic = 1;
  r.virtualBlack = 77;
  auto bytes = r.ToBytes();
  SettingsRecord back = SettingsRecord::FromBytes(bytes);
  r.temporaryFolder.resize(255);
  EXPECT_EQ(back, r);
  EXPECT_EQ(back.ToBytes(), bytes);
}

TEST(SettingsRecord, ShortFileLeavesZeroTail) {
  test::TestFolder dir;
  SettingsRecord full = SettingsRecord::Defaults(dir.path());
  auto bytes = full.ToBytes();
  dir.Write("settings", std::string(reinterpret_cast<const char*>(bytes.data()), 300));
  SettingsRecord r = SettingsRecord::Load(dir.path());
  EXPECT_EQ(r.plotMax, 1.2);                       // inside the 300 bytes
  EXPECT_EQ(r.illuminantFile, full.illuminantFile);
  // The string at 296 keeps its length byte; its characters past the end of the file read as zero.
  ASSERT_EQ(r.observerFile.size(), full.observerFile.size());
  EXPECT_EQ(r.observerFile.substr(0, 3), full.observerFile.substr(0, 3));
  EXPECT_EQ(r.observerFile.find_first_not_of('\0', 3), std::string::npos);
  EXPECT_EQ(r.virtualWhite, 0);
  EXPECT_EQ(r.colorimetricSampling, 0);
  EXPECT_EQ(r.temporaryFolder, "");

  dir.Write("settings", "");
  EXPECT_EQ(SettingsRecord::Load(dir.path()), SettingsRecord{});
}

TEST(RuntimeSettings, OutOfRangeValuesKeepTheBuiltInOnes) {
  struct Case { int sampling; int smoothing; int mode; int wantSampling, wantSmoothing, wantMode; };
  const Case cases[] = {
      {45, 2, 0, 31, 2, 0}, {61, 5, 1, 61, 5, 1}, {31, 6, 2, 31, 2, 0}, {0, 0, -1, 31, 0, 0},
  };
  for (const auto& c : cases) {
    SettingsRecord r;
    r.colorimetricSampling = c.sampling;
    r.pixelSmoothing = static_cast<std::uint8_t>(c.smoothing);
    r.acquisitionMode = c.mode;
    r.temporaryFolder = "/scratch";
    r.moveWhite = true;
    RuntimeSettings rt;
    rt.Apply(r);
    EXPECT_EQ(rt.colorimetricSampling, c.wantSampling);
    EXPECT_EQ(rt.pixelSmoothing, c.wantSmoothing);
    EXPECT_EQ(rt.acquisitionMode, c.wantMode);
    EXPECT_TRUE(rt.moveWhite);
    EXPECT_EQ(rt.temporaryFolder, "/scratch");
  }
}

TEST(RecentFiles, MostRecentFirstWithoutDuplicates) {
  RecentFiles r;
  for (const char* n : {"a", "b", "c", "d", "e"}) r.Add(n);
  EXPECT_EQ(r.entries, (std::array<std::string, 5>{"e", "d", "c", "b", "a"}));
  r.Add("f");  // the oldest leaves
  EXPECT_EQ(r.entries, (std::array<std::string, 5>{"f", "e", "d", "c", "b"}));
  r.Add("d");  // entry 3 moves to the top, the others keep their order
  EXPECT_EQ(r.entries, (std::array<std::string, 5>{"d", "f", "e", "c", "b"}));
  r.Add("d");
  EXPECT_EQ(r.entries, (std::array<std::string, 5>{"d", "f", "e", "c", "b"}));
  r.Add("b");  // the last entry moves up
  EXPECT_EQ(r.entries, (std::array<std::string, 5>{"b", "d", "f", "e", "c"}));
}

TEST(RecentFiles, FileIsFiveFixedStrings) {
  test::TestFolder dir;
  EXPECT_EQ(RecentFiles::Load(dir.path()), RecentFiles{});
  RecentFiles r;
  r.Add("/data/one.sif");
  r.Add("/data/two.sif");
  ASSERT_TRUE(r.Save(dir.path()));
  auto bytes = dir.Read("recentfiles");
  ASSERT_EQ(bytes.size(), 1280u);
  EXPECT_EQ(bytes[0], 13);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 14), "/data/two.sif");
  EXPECT_EQ(bytes[256], 13);
  EXPECT_EQ(bytes[512], 0);
  EXPECT_EQ(RecentFiles::Load(dir.path()), r);

  // A hostile length byte cannot run past its 256-byte entry.
  std::vector<std::uint8_t> hostile(1280, 'z');
  RecentFiles h = RecentFiles::FromBytes(hostile);
  EXPECT_EQ(h.entries[0].size(), 122u);  // 'z' = 122 characters
}

}  // namespace
}  // namespace orv
