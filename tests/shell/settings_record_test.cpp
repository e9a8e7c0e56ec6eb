/*
 * Tests the 872-byte settings record and the 1280-byte recent-files record. Covered are the
 * defaults for a missing file, little-endian values at fixed offsets, round trips of every field,
 * short files read with a zero tail, and byte-exact rewriting of records whose bool bytes, padding
 * or string tails hold any values. kSettingsLayout is walked so that changing one member is shown
 * to rewrite only that field's bytes. RuntimeSettings::Apply is checked to accept only valid
 * values and an absolute temporary folder. RecentFiles is checked to keep five names, most recent
 * first, each fitting in 255 bytes.
 */
#include "shell/settings_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <variant>

#include "common/le_io.h"
#include "platform/platform.h"
#include "shell/test_folder.h"

namespace orv {
namespace {

template <typename T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  // Reads a little-endian T starting at the byte offset, independent of host byte order.
  return GetLE<T>(bytes, offset);
}

using Image = std::array<std::uint8_t, SettingsRecord::kSize>;

// The seed makes each image repeatable; every byte of the full record size gets the low byte of
// one generator output.
Image RandomImage(unsigned seed) {
  std::mt19937 gen(seed);
  Image image;
  for (auto& b : image) b = static_cast<std::uint8_t>(gen());
  return image;
}

// Offsets of the bool fields and of the padding, written out here rather than taken from the layout table.
constexpr std::size_t kBoolOffsets[] = {16, 552, 553, 572, 592, 608, 865, 866};
// Bytes between fields that hold no value; the tests fill them with patterns to show that the
// writer keeps whatever was read there.
constexpr std::size_t kPaddingOffsets[] = {17,  18,  19,  20,  21,  22,  23,  554, 555, 573,
                                           574, 575, 582, 583, 593, 594, 595, 601, 602, 603, 869};

std::vector<std::uint8_t> Bytes(const Image& image) { return {image.begin(), image.end()}; }

// The defaults build the illuminant path inside the folder passed to Load, and Save must write
// exactly kSize bytes.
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
  // The kind code picks how the bytes at that offset are read: 0 float, 1 int32, 2 single byte, 3
  // double, 4 uint16.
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
  // The illuminant string has its length byte at 40 and its characters from 41; its field runs up
  // to 296, where the observer string starts.
  EXPECT_EQ(bytes[40], illum.size());
  EXPECT_EQ(std::string(bytes.begin() + 41, bytes.begin() + 41 + illum.size()), illum);
  // The temporary folder string has its length byte at 609.
  EXPECT_EQ(bytes[609], r.temporaryFolder.size());
  // Padding is zero.
  for (std::size_t off : {17u, 23u, 554u, 555u, 573u, 575u, 582u, 583u, 593u, 601u, 603u})
    EXPECT_EQ(bytes[off], 0) << off;
  // Every byte after the illuminant text, up to the end of its field at 296, must be zero.
  for (std::size_t off = 41 + illum.size(); off < 296; ++off) ASSERT_EQ(bytes[off], 0) << off;
}

TEST(SettingsRecord, RoundTripsEveryField) {
  // Every field gets a value other than its default, so a field that fails to serialise would show
  // up as a difference.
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
  // The 300 characters are cut to 255 on writing, so the expected record is resized before the
  // comparison.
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
  // Writing the record read back must also give the identical bytes.
  EXPECT_EQ(back.ToBytes(), bytes);
}

TEST(SettingsRecord, ShortFileLeavesZeroTail) {
  test::TestFolder dir;
  SettingsRecord full = SettingsRecord::Defaults(dir.path());
  auto bytes = full.ToBytes();
  // Only the first 300 bytes of a full default image are written.
  dir.Write("settings", std::string(reinterpret_cast<const char*>(bytes.data()), 300));
  SettingsRecord r = SettingsRecord::Load(dir.path());
  EXPECT_EQ(r.plotMax, 1.2);                       // inside the 300 bytes
  EXPECT_EQ(r.illuminantFile, full.illuminantFile);
  // The string at 296 keeps its length byte; its characters past the end of the file read as zero.
  ASSERT_EQ(r.observerFile.size(), full.observerFile.size());
  EXPECT_EQ(r.observerFile.substr(0, 3), full.observerFile.substr(0, 3));
  EXPECT_EQ(r.observerFile.find_first_not_of('\0', 3), std::string::npos);
  // Fields wholly past the end read as zero, not as their defaults.
  EXPECT_EQ(r.virtualWhite, 0);
  EXPECT_EQ(r.colorimetricSampling, 0);
  EXPECT_EQ(r.temporaryFolder, "");

  dir.Write("settings", "");
  // An empty file yields a value-initialised record, not the defaults that a missing file gives.
  EXPECT_EQ(SettingsRecord::Load(dir.path()), SettingsRecord{});
}

// Random images, all 0xFF, bool bytes holding values other than 0 and 1, and patterned padding and
// string tails must all come back unchanged, both through FromBytes and ToBytes and through Load
// and Save.
TEST(SettingsRecord, HandMadeRecordsComeBackByteForByte) {
  std::vector<std::pair<std::string, Image>> cases;
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) cases.emplace_back("random " + std::to_string(seed), RandomImage(seed));
  Image full;
  full.fill(0xFF);
  cases.emplace_back("all 0xFF", full);
  // Each of these bool byte values reads as true and must still be written back as the same byte.
  for (std::uint8_t odd : {2, 0x7F, 0x80, 0xFF}) {
    SettingsRecord r = SettingsRecord::Defaults("/opt/orvalen");
    Image image = r.ToBytes();
    for (std::size_t off : kBoolOffsets) image[off] = odd;
    cases.emplace_back("bools " + std::to_string(odd), image);
  }
  {
    Image image = SettingsRecord::Defaults("/opt/orvalen").ToBytes();
    // Each padding byte gets its own value, 0xA0 plus the offset mod 16, so a byte moved to
    // another place would also show.
    for (std::size_t off : kPaddingOffsets) image[off] = static_cast<std::uint8_t>(0xA0 + off % 16);
    // Characters after each string's end, and a length byte of 255 in the last string.
    for (std::size_t off = 200; off < 296; ++off) image[off] = 'g';
    // A length of 255 makes the temporary folder fill its whole character area.
    image[609] = 255;
    cases.emplace_back("padding and string tails", image);
  }
  test::TestFolder dir;
  for (const auto& [name, image] : cases) {
    const SettingsRecord r = SettingsRecord::FromBytes(image);
    EXPECT_EQ(r.ToBytes(), image) << name;
    // Through the file as the program reads and writes it.
    dir.Write("settings", std::string(image.begin(), image.end()));
    ASSERT_TRUE(SettingsRecord::Load(dir.path()).Save(dir.path())) << name;
    EXPECT_EQ(dir.Read("settings"), Bytes(image)) << name;
  }
  // A short file comes back whole, its missing tail zero.
  const Image random = RandomImage(9);
  dir.Write("settings", std::string(random.begin(), random.begin() + 300));
  ASSERT_TRUE(SettingsRecord::Load(dir.path()).Save(dir.path()));
  // The record saved from a 300-byte file is those bytes followed by zeros up to kSize.
  std::vector<std::uint8_t> expected(random.begin(), random.begin() + 300);
  expected.resize(SettingsRecord::kSize, 0);
  EXPECT_EQ(dir.Read("settings"), expected);
}

TEST(SettingsRecord, AChangedFieldRewritesOnlyItsOwnBytes) {
  const Image image = RandomImage(42);
  // Each layout entry gives an offset, a size and a member pointer held in a variant.
  for (const SettingsField& f : kSettingsLayout) {
    SettingsRecord r = SettingsRecord::FromBytes(image);
    std::visit(
        [&r](auto member) {
          using T = std::remove_reference_t<decltype(r.*member)>;
          // Strings swap between two texts, bools are negated and numbers swap between 7 and 8, so
          // the new value always differs from the one read.
          if constexpr (std::is_same_v<T, std::string>)
            r.*member = r.*member == "/changed" ? "/other" : "/changed";
          else if constexpr (std::is_same_v<T, bool>)
            r.*member = !(r.*member);
          else
            r.*member = r.*member == T(7) ? T(8) : T(7);
        },
        f.member);
    const Image written = r.ToBytes();
    bool changedInside = false;
    for (std::size_t i = 0; i < image.size(); ++i) {
      // Every byte outside [offset, offset + size) must match the original, and at least one byte
      // inside must differ.
      const bool inside = i >= f.offset && i < f.offset + f.size;
      if (!inside) {
        ASSERT_EQ(written[i], image[i]) << "field at " << f.offset << " changed byte " << i;
      }
      changedInside = changedInside || (inside && written[i] != image[i]);
    }
    EXPECT_TRUE(changedInside) << f.offset;
    EXPECT_EQ(SettingsRecord::FromBytes(written), r) << f.offset;
  }
}

// A bool keeps the byte it was read from as long as its value equals the value read: 2 read as
// true and set back to true is written as 2. A value that changed is written as 0 or 1.
TEST(SettingsRecord, ABoolKeepsItsByteUntilItsValueChanges) {
  Image image{};
  image[552] = 2;  // "Stretch", true
  image[553] = 7;  // "Show 3D L*a*b*", true
  SettingsRecord r = SettingsRecord::FromBytes(image);
  ASSERT_TRUE(r.stretch);
  r.stretch = false;  // the user turns it off ...
  r.stretch = true;   // ... and on again: the value read, so the byte read
  r.show3dLab = false;
  Image written = r.ToBytes();
  EXPECT_EQ(written[552], 2);
  EXPECT_EQ(written[553], 0);
  r = SettingsRecord::FromBytes(written);
  r.show3dLab = true;  // a bool the program sets is written as 1
  EXPECT_EQ(r.ToBytes()[553], 1);
  // A string that changes is written in full: length, characters, zero fill over the old tail.
  image.fill(0);
  image[609] = 3;
  for (std::size_t off = 610; off < 865; ++off) image[off] = 'q';
  r = SettingsRecord::FromBytes(image);
  r.temporaryFolder = "/t";
  written = r.ToBytes();
  EXPECT_EQ(written[609], 2);
  EXPECT_EQ(std::string(written.begin() + 610, written.begin() + 612), "/t");
  for (std::size_t off = 612; off < 865; ++off) ASSERT_EQ(written[off], 0) << off;
}

// Apply uses the stored temporary folder only when it is an absolute path on this platform, which
// here means it starts with '/'. Drive letters, UNC names, relative and empty paths fall back to
// DefaultTemporaryFolder, and the record keeps the stored text and its bytes unchanged.
TEST(RuntimeSettings, OnlyAnAbsoluteTemporaryFolderIsUsed) {
  struct Case { const char* stored; const char* used; };  // nullptr: the default temporary folder
  const Case cases[] = {
      {"c:\\ORVIX_TEMP", nullptr}, {"C:\\", nullptr},      {"D:/x", nullptr},  {"d:", nullptr},
      {"temp", nullptr},           {"./scratch", nullptr}, {"", nullptr},      {"\\\\server\\share", nullptr},
      {"/scratch", "/scratch"},    {"/", "/"},             {"/tmp/c:\\x", "/tmp/c:\\x"},
  };
  for (const auto& c : cases) {
    // As an older record holds it: read from the bytes, and written back unchanged.
    SettingsRecord stored;
    stored.temporaryFolder = c.stored;
    const auto bytes = stored.ToBytes();
    const SettingsRecord r = SettingsRecord::FromBytes(bytes);
    RuntimeSettings rt;
    rt.Apply(r);
    EXPECT_EQ(rt.temporaryFolder, c.used ? std::string(c.used) : DefaultTemporaryFolder()) << c.stored;
    EXPECT_EQ(r.temporaryFolder, c.stored);
    EXPECT_EQ(r.ToBytes(), bytes) << c.stored;
  }
  EXPECT_TRUE(std::filesystem::path(DefaultTemporaryFolder()).is_absolute());
}

TEST(RuntimeSettings, OutOfRangeValuesKeepTheBuiltInOnes) {
  struct Case { int sampling; int smoothing; int mode; int wantSampling, wantSmoothing, wantMode; };
  // Sampling must be 31 or 61, otherwise 31 is used; smoothing 6 falls back to 2 while 0 is kept;
  // a mode outside 0 and 1 becomes 0.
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

// Add puts the newest name at index 0 and drops the oldest once all five are used. A name already
// listed moves to the top without being duplicated, and the others keep their order.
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

TEST(RecentFiles, ANameLongerThanAnEntryIsNeverStoredCut) {
  // One slash, kMaxNameBytes - 5 characters and ".sif" add up to kMaxNameBytes, which the assert
  // below shows is 255; the second name is one byte longer.
  const std::string longest = "/" + std::string(RecentFiles::kMaxNameBytes - 5, 'p') + ".sif";  // 255 bytes
  const std::string tooLong = "/" + std::string(RecentFiles::kMaxNameBytes - 4, 'p') + ".sif";  // 256 bytes
  ASSERT_EQ(longest.size(), 255u);
  RecentFiles r;
  for (const char* n : {"/a.sif", "/b.sif"}) EXPECT_TRUE(r.Add(n));
  const RecentFiles before = r;
  for (int close = 0; close < 3; ++close) {  // the same long file closed again and again
    // A name that is too long returns false and leaves the list exactly as it was, every time it
    // is added.
    EXPECT_FALSE(r.Add(tooLong));
    EXPECT_EQ(r, before);
  }
  EXPECT_FALSE(r.Add(std::string(1000, 'x')));
  EXPECT_EQ(r, before);
  EXPECT_EQ(RecentFileTooLongMessage(tooLong), "The path is too long to be kept in the recent files list: " + tooLong);

  // A name of exactly 255 bytes fits, keeps its whole text and is recognised when it closes again.
  EXPECT_TRUE(r.Add(longest));
  EXPECT_TRUE(r.Add("/c.sif"));
  EXPECT_TRUE(r.Add(longest));
  // Only four distinct names were added, so the fifth entry stays empty.
  EXPECT_EQ(r.entries, (std::array<std::string, 5>{longest, "/c.sif", "/b.sif", "/a.sif", ""}));
  test::TestFolder dir;
  ASSERT_TRUE(r.Save(dir.path()));
  EXPECT_EQ(RecentFiles::Load(dir.path()), r);

  // A record written before keeps its entries: a refused name leaves the file as it was.
  const auto written = dir.Read("recentfiles");
  RecentFiles loaded = RecentFiles::Load(dir.path());
  // Save after a refused name writes the file byte for byte as before.
  EXPECT_FALSE(loaded.Add(tooLong));
  ASSERT_TRUE(loaded.Save(dir.path()));
  EXPECT_EQ(dir.Read("recentfiles"), written);
}

// A missing file loads as empty. The file holds five entries of 256 bytes each, a length byte
// followed by up to 255 characters and zero fill; the third entry is all zero.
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
  // The first entry's length byte is 'z', which is 122, so 122 characters are read from that
  // entry's own bytes.
  EXPECT_EQ(h.entries[0].size(), 122u);  // 'z' = 122 characters
}

}  // namespace
}  // namespace orv
