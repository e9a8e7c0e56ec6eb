/*
 * Tests saving as SIF: the extension rule and the question about the save name, and SaveSif
 * writing a version 1.6 file for every kind of input. It also covers saving a file-backed image
 * over its own file, switching a file-backed image to its saved copy, and failures that keep the
 * target file and leave no other files behind.
 */
#include <gtest/gtest.h>

#include "export_test_util.h"
#include "image/export_sif.h"

namespace orv {
namespace {

using test::OpenScan;
using test::ReadBytes;
using test::SmallScan;
using test::TempFolder;

// No question is asked for .sif or for no extension; any other extension, including .sif in
// another case, is asked about. Yes replaces the last extension with .sif and No keeps the name. A
// name without an extension gains .sif either way, and a dot in a folder name does not count.
TEST(SifSaveName, ExtensionRuleComparesExactly) {
  struct Case {
    const char* chosen;
    const char* question;  // "" when nothing is asked
    const char* yes;
    const char* no;
  };
  const Case cases[] = {
      {"a.sif", "", "a.sif", "a.sif"},
      {"a", "", "a.sif", "a.sif"},
      {"dir.x/a", "", "dir.x/a.sif", "dir.x/a.sif"},
      {"a.tif", "Change extension .tif to .sif?", "a.sif", "a.tif"},
      {"a.SIF", "Change extension .SIF to .sif?", "a.sif", "a.SIF"},
      {"scan.v2.Sif", "Change extension .Sif to .sif?", "scan.v2.sif", "scan.v2.Sif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const auto q = SifExtensionQuestion(c.chosen);
    // value_or("") turns "no question" into the empty string that the table uses.
    EXPECT_EQ(q.value_or(""), c.question);
    EXPECT_EQ(SifSaveName(c.chosen, true), c.yes);
    EXPECT_EQ(SifSaveName(c.chosen, false), c.no);
  }
}

// In memory: a version 1.6 file of the image (older versions come out as 1.6 with the same pixels); file-backed:
// the data file byte for byte.
TEST(SaveSif, WritesTheImageInEveryForm) {
  TempFolder dir;
  // Versions 14, 15 and 16, an L*a*b* image and a file-backed image.
  for (const auto& o : {SmallScan(14), SmallScan(15), SmallScan(16), SmallScan(16, true), SmallScan(16, false, true)}) {
    SCOPED_TRACE(o.version * 10 + o.lab * 2 + o.onDisk);
    const auto image = OpenScan(o, dir / "in.sif");
    ASSERT_NE(image, nullptr);
    const ExportResult r = SaveSif(*image, dir / "out.sif");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.files, std::vector<std::filesystem::path>{dir / "out.sif"});
    SyntheticScanOptions as16 = o;
    as16.version = kSifVersion16;
    // The expected file is the same scan generated as version 1.6.
    EXPECT_EQ(ReadBytes(dir / "out.sif"), SyntheticScan(as16).FileBytes());
    auto back = SpectralImage::Open(dir / "out.sif");
    ASSERT_NE(back.image, nullptr);
    EXPECT_EQ(back.sifCode, kSifVersion16);
    // The saved copy reopens the same way as its source, in memory or file-backed.
    EXPECT_EQ(back.image->onDisk(), o.onDisk);
  }
}

TEST(SaveSif, FileBackedImageSavedOverItsOwnFileKeepsIt) {
  TempFolder dir;
  const auto image = OpenScan(SmallScan(16, false, true), dir / "own.sif");
  ASSERT_NE(image, nullptr);
  const auto before = ReadBytes(dir / "own.sif");
  // Saving over its own file leaves the bytes unchanged and writes no temporary file.
  const ExportResult r = SaveSif(*image, dir / "own.sif");
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(ReadBytes(dir / "own.sif"), before);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"own.sif"});
  // The image still reads its pixels.
  std::vector<float> spectrum(13);
  bool over = false;
  EXPECT_TRUE(image->ReadSpectrum(3, 4, spectrum, over));
}

// After a save, a file-backed image can read from the saved file; never from one too short for its data, and an image
// in memory reads from no file.
TEST(SaveSif, FileBackedImageSwitchesToItsSavedCopy) {
  TempFolder dir;
  const auto image = OpenScan(SmallScan(16, false, true), dir / "temp.sif");
  const auto memory = OpenScan(SmallScan(), dir / "m.sif");
  ASSERT_TRUE(image && memory);
  ASSERT_TRUE(SaveSif(*image, dir / "saved.sif").ok);
  auto bytes = ReadBytes(dir / "saved.sif");
  bytes.pop_back();
  test::WriteBytes(dir / "short.sif", bytes);
  // A copy one byte short and a missing file are both refused, and the source path stays the same.
  EXPECT_FALSE(image->SwitchSourceFile(dir / "short.sif"));
  EXPECT_FALSE(image->SwitchSourceFile(dir / "missing.sif"));
  EXPECT_EQ(image->sourcePath(), dir / "temp.sif");
  // An in-memory image refuses to switch, even to a valid copy.
  EXPECT_FALSE(memory->SwitchSourceFile(dir / "saved.sif"));
  ASSERT_TRUE(image->SwitchSourceFile(dir / "saved.sif"));
  // Removing the old file shows that the following read comes from saved.sif.
  std::filesystem::remove(dir / "temp.sif");
  EXPECT_EQ(image->sourcePath(), dir / "saved.sif");
  std::vector<float> spectrum(13);
  bool over = false;
  EXPECT_TRUE(image->ReadSpectrum(8, 6, spectrum, over));
}

TEST(SaveSif, FailureKeepsTheExistingFileAndLeavesNothing) {
  TempFolder dir;
  const auto memory = OpenScan(SmallScan(), dir / "m.sif");
  const auto disk = OpenScan(SmallScan(16, false, true), dir / "d.sif");
  ASSERT_TRUE(memory && disk);
  for (const SpectralImage* image : {memory.get(), disk.get()}) {
    const ExportResult r = SaveSif(*image, dir / "no" / "such.sif");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Cannot create file " + (dir / "no" / "such.sif").string());
  }
  // A disk that fills up halfway through.
  std::filesystem::create_directory(dir / "out");
  test::WriteBytes(dir / "out" / "keep.sif", {'o', 'l', 'd'});
  for (const SpectralImage* image : {memory.get(), disk.get()}) {
    // The child may write at most 2000 bytes per file, and each image must fail with the disk-full
    // message.
    test::ExpectCleanFailureOnFullDisk(2000, [&] {
      const ExportResult r = SaveSif(*image, dir / "out" / "keep.sif");
      return !r.ok && r.message == "Data not saved... Probably disk full!";
    });
    EXPECT_EQ(ReadBytes(dir / "out" / "keep.sif"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out")) left.push_back(e.path().filename());
    // The failed save leaves only the old keep.sif.
    EXPECT_EQ(left, std::vector<std::string>{"keep.sif"});
  }
}

}  // namespace
}  // namespace orv
