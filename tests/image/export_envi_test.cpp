/*
 * Tests the ENVI export: the header text and its default band choice, the pairing of data and
 * header names, and ExportEnvi on synthetic images held in memory and file-backed. Raw-count
 * export copies the whole version 1.6 SIF file as the data file. Reflectance export writes float32
 * spectra in pixel-interleaved order, taken from the image's own spectrum reader. The remaining
 * tests cover refusals for L*a*b* images, the overwrite question, exports whose names collide with
 * the image's own file, and a disk that fills up during the write.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "export_test_util.h"
#include "image/export_envi.h"
#include "sif/reflectance.h"

namespace orv {
namespace {

using test::OpenScan;
using test::ReadBytes;
using test::SmallScan;
using test::TempFolder;

// Builds a band table that holds only the given wavelengths, one entry per value, with the other
// fields zero and false.
TPixelForReflect Bands(std::initializer_list<float> nm) {
  TPixelForReflect t;
  for (float w : nm) t.push_back({0, w, false});
  return t;
}

// Lines end in CR LF, and the last one has no break. For counts, lines is 300 + 2 because the dark
// and white reference lines come before the image. The header offset is 288 + 16 * 3 = 336, the
// same rule checked against the real file further down. Data type 12 matches the 2-byte counts.
TEST(EnviHeader, LinesAsWrittenWithoutFinalBreak) {
  const auto table = Bands({450.0f, 550.0f, 650.0f});
  EXPECT_EQ(EnviHeaderText(EnviKind::kCounts, 4, 300, table),
            "ENVI\r\n"
            "description = {spectral file exported from Orvalen}\r\n"
            "samples = 4\r\n"
            "lines   = 302\r\n"
            "bands   = 3\r\n"
            "header offset = 336\r\n"
            "file type = Other\r\n"
            "data type = 12\r\n"
            "interleave = bip\r\n"
            "byte order = 0\r\n"
            "default bands = { 1, 1, 1 }\r\n"
            "wavelength = { \r\n"
            "450.000, 550.000, 650.000 }");
  // Reflectances have no offset and no extra lines, and use data type 4 for float32. Wavelengths
  // print with three decimals, so 400.12345 becomes 400.123 and 1234.5678 becomes 1234.568.
  EXPECT_EQ(EnviHeaderText(EnviKind::kReflectance, 4, 300, Bands({400.12345f, 1234.5678f})),
            "ENVI\r\n"
            "description = {reflectance file exported from Orvalen}\r\n"
            "samples = 4\r\n"
            "lines   = 300\r\n"
            "bands   = 2\r\n"
            "header offset = 0\r\n"
            "file type = Other\r\n"
            "data type = 4\r\n"
            "interleave = bip\r\n"
            "byte order = 0\r\n"
            "default bands = { 1, 1, 1 }\r\n"
            "wavelength = { \r\n"
            "400.123, 1234.568 }");
}

// The three default bands are 1-based, descending and never above the band count. For example, 31
// bands give 25, 15, 5, nine bands give 9, 6, 2, and three or fewer give 1, 1, 1.
TEST(EnviHeader, DefaultBandsStayWithinTheBands) {
  struct Case {
    int bands;
    std::array<int, 3> expected;
  };
  const Case cases[] = {{31, {25, 15, 5}},  {121, {100, 60, 20}}, {9, {9, 6, 2}},  {3, {1, 1, 1}}, {2, {1, 1, 1}},
                        {1, {1, 1, 1}},     {15, {10, 6, 2}},     {21, {20, 12, 4}}, {256, {215, 129, 43}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bands);
    EXPECT_EQ(EnviDefaultBands(c.bands), c.expected);
  }
}

// Only the last extension is dropped or replaced. A dot in a folder name is not an extension, and
// scan.x.y keeps scan.x.
TEST(EnviNames, DataWithoutExtensionHeaderWithHdr) {
  EXPECT_EQ(EnviFileNames("a/scan.hdr").data, "a/scan");
  EXPECT_EQ(EnviFileNames("a/scan.hdr").header, "a/scan.hdr");
  EXPECT_EQ(EnviFileNames("a/scan").data, "a/scan");
  EXPECT_EQ(EnviFileNames("a/scan").header, "a/scan.hdr");
  EXPECT_EQ(EnviFileNames("a.b/scan.x.y").header, "a.b/scan.x.hdr");
}

// Reinterprets the bytes as host floats; a trailing remainder of fewer than four bytes is dropped.
std::vector<float> FloatsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// Answers every overwrite question No.
const AskYesNo kNo = [](const std::string&) { return false; };

// Raw counts: the data file is the version 1.6 file, and at the header offset lie the dark and white references
// and the image lines. Reflectance: N float32 per pixel by the image's own reflectance rule.
TEST(EnviExport, CountsAndReflectancesInMemoryAndFromFile) {
  TempFolder dir;
  // Runs once with the image in memory and once file-backed.
  for (bool onDisk : {false, true}) {
    SCOPED_TRACE(onDisk);
    // Emptying the folder between passes keeps the first pass's outputs from raising an overwrite
    // question, which kNo would refuse.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    SyntheticScanOptions o = SmallScan(16, false, onDisk);
    const SyntheticScan scan(o);
    const auto image = OpenScan(o, dir / "in.sif");
    ASSERT_NE(image, nullptr);
    // The sizes SmallScan produces: 9 samples, 7 lines and 13 bands.
    const int S = 9, L = 7, N = 13;

    ExportResult r = ExportEnvi(*image, dir / "raw.hdr", EnviKind::kCounts, kNo);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.files, (std::vector<std::filesystem::path>{dir / "raw", dir / "raw.hdr"}));
    const auto raw = ReadBytes(dir / "raw");
    // The data file is the synthetic version 1.6 file byte for byte, whichever way the image is
    // held.
    EXPECT_EQ(raw, scan.FileBytes());
    // With 13 bands the counts start at 288 + 208 = 496. They are followed by L + 2 = 9 lines of 9
    // * 13 two-byte counts, 2106 bytes, so the file is 2602 bytes in all.
    const std::size_t offset = 288 + 16 * N;
    ASSERT_EQ(raw.size(), offset + std::size_t{L + 2} * S * N * 2);
    // The dark reference line comes first, then the white one, then the image lines.
    EXPECT_EQ(0, std::memcmp(raw.data() + offset, scan.darkRef().data(), S * N * 2));
    EXPECT_EQ(0, std::memcmp(raw.data() + offset + S * N * 2, scan.whiteRef().data(), S * N * 2));
    const auto hdr = ReadBytes(dir / "raw.hdr");
    EXPECT_EQ(std::string(hdr.begin(), hdr.end()), EnviHeaderText(EnviKind::kCounts, S, L, image->bandTable()));

    r = ExportEnvi(*image, dir / "refl.hdr", EnviKind::kReflectance, kNo);
    ASSERT_TRUE(r.ok) << r.message;
    const auto values = FloatsOf(ReadBytes(dir / "refl"));
    ASSERT_EQ(values.size(), std::size_t{L} * S * N);
    std::vector<float> spectrum(N);
    std::size_t differing = 0;
    for (int l = 0; l < L; ++l)
      for (int s = 0; s < S; ++s) {
        bool over = false;
        // Each reflectance is compared bit for bit with ReadSpectrum by memcmp, so NaN matches NaN
        // where == would not.
        ASSERT_TRUE(image->ReadSpectrum(s, l, spectrum, over));
        for (int b = 0; b < N; ++b) {
          // Pixel-interleaved layout: all bands of a pixel are stored together, and the pixels of
          // a line follow in order.
          const float v = values[(static_cast<std::size_t>(l) * S + s) * N + b];
          differing += std::memcmp(&v, &spectrum[b], 4) != 0;
        }
      }
    EXPECT_EQ(differing, 0u);
    const auto rhdr = ReadBytes(dir / "refl.hdr");
    EXPECT_EQ(std::string(rhdr.begin(), rhdr.end()), EnviHeaderText(EnviKind::kReflectance, S, L, image->bandTable()));
  }
}

TEST(EnviExport, RefusalsWriteNothing) {
  TempFolder dir;
  const auto lab = OpenScan(SmallScan(16, true), dir / "lab.sif");
  ASSERT_NE(lab, nullptr);
  bool asked = false;
  // Records whether anything was asked. asked staying false proves the L*a*b* refusal comes before
  // the overwrite check.
  const AskYesNo ask = [&](const std::string&) { return asked = true; };
  for (EnviKind kind : {EnviKind::kCounts, EnviKind::kReflectance}) {
    const ExportResult r = ExportEnvi(*lab, dir / "x.hdr", kind, ask);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Saving Lab file in ENVI format not supported");
  }
  EXPECT_FALSE(asked);

  // An existing data file: No leaves both files; Yes replaces them.
  const auto image = OpenScan(SmallScan(), dir / "in.sif");
  test::WriteBytes(dir / "x", {'o', 'l', 'd'});
  test::WriteBytes(dir / "x.hdr", {'h'});
  std::string question;
  // The question names only the data file's file name, and on No it also becomes the result
  // message.
  const ExportResult no = ExportEnvi(*image, dir / "x.hdr", EnviKind::kCounts, [&](const std::string& q) {
    question = q;
    return false;
  });
  EXPECT_FALSE(no.ok);
  EXPECT_EQ(question, "File x exists! Overwrite?");
  EXPECT_EQ(no.message, question);
  EXPECT_EQ(ReadBytes(dir / "x"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadBytes(dir / "x.hdr"), (std::vector<std::uint8_t>{'h'}));
  // Yes replaces both files, and the data file becomes 7 * 9 * 13 * 4 = 3276 bytes of
  // reflectances.
  EXPECT_TRUE(ExportEnvi(*image, dir / "x.hdr", EnviKind::kReflectance, [](const std::string&) { return true; }).ok);
  EXPECT_EQ(ReadBytes(dir / "x").size(), 7u * 9 * 13 * 4);

  auto names = dir.Entries();
  std::sort(names.begin(), names.end());
  // No temporary files are left beside the outputs.
  EXPECT_EQ(names, (std::vector<std::string>{"in.sif", "lab.sif", "x", "x.hdr"}));
}

// A file-backed image whose data file has the ENVI data name: the raw-count copy is skipped (the file already
// is that copy), the reflectances may not replace it, nor may a header.
TEST(EnviExport, TheImagesOwnFileIsNeverReplaced) {
  TempFolder dir;
  // The image is opened file-backed from scan, which is exactly the data name that scan.hdr pairs
  // with.
  const auto image = OpenScan(SmallScan(16, false, true), dir / "scan");
  ASSERT_NE(image, nullptr);
  const auto before = ReadBytes(dir / "scan");
  const AskYesNo yes = [](const std::string&) { return true; };

  ExportResult r = ExportEnvi(*image, dir / "scan.hdr", EnviKind::kCounts, yes);
  ASSERT_TRUE(r.ok) << r.message;
  // The counts export leaves that file as it is and writes only the header.
  EXPECT_EQ(ReadBytes(dir / "scan"), before);
  EXPECT_TRUE(std::filesystem::exists(dir / "scan.hdr"));

  std::filesystem::remove(dir / "scan.hdr");
  // Reflectances would overwrite the file the image reads from, so the export fails despite Yes
  // and writes no header.
  r = ExportEnvi(*image, dir / "scan.hdr", EnviKind::kReflectance, yes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, EnviOwnFileMessage(dir / "scan"));
  EXPECT_EQ(ReadBytes(dir / "scan"), before);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"scan"});

  // Opened under a name ending in .hdr: the header would replace it.
  const auto hdrNamed = OpenScan(SmallScan(16, false, true), dir / "other.hdr");
  // Here the header name equals the image's own file, so the counts export is refused as well and
  // no data file named other is written.
  r = ExportEnvi(*hdrNamed, dir / "other.hdr", EnviKind::kCounts, yes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, EnviOwnFileMessage(dir / "other.hdr"));
  EXPECT_FALSE(std::filesystem::exists(dir / "other"));
}

TEST(EnviExport, FailedWriteLeavesBothFilesAsTheyWere) {
  TempFolder dir;
  const auto memory = OpenScan(SmallScan(), dir / "m.sif");
  const auto disk = OpenScan(SmallScan(16, false, true), dir / "d.sif");
  ASSERT_TRUE(memory && disk);
  const AskYesNo yes = [](const std::string&) { return true; };
  // A missing folder is reported with the header path that was given, not with the data path.
  const ExportResult missing = ExportEnvi(*memory, dir / "no" / "x.hdr", EnviKind::kCounts, yes);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.message, "Cannot create file " + (dir / "no" / "x.hdr").string());

  std::filesystem::create_directory(dir / "out");
  test::WriteBytes(dir / "out" / "x", {'o', 'l', 'd'});
  test::WriteBytes(dir / "out" / "x.hdr", {'h'});
  for (const SpectralImage* image : {memory.get(), disk.get()})
    for (EnviKind kind : {EnviKind::kCounts, EnviKind::kReflectance}) {
      // The 1500-byte file limit is below both data sizes, 2602 bytes of counts and 3276 bytes of
      // reflectances, so every write runs out partway through the file in the child process.
      test::ExpectCleanFailureOnFullDisk(1500, [&] {
        const ExportResult r = ExportEnvi(*image, dir / "out" / "x.hdr", kind, yes);
        return !r.ok && r.message == kDataNotSavedText;
      });
      // After each failed attempt, the old x and x.hdr are intact and nothing else is in the
      // folder.
      EXPECT_EQ(ReadBytes(dir / "out" / "x"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
      EXPECT_EQ(ReadBytes(dir / "out" / "x.hdr"), (std::vector<std::uint8_t>{'h'}));
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(dir / "out")) left.push_back(e.path().filename());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"x", "x.hdr"}));
    }
}

}  // namespace
}  // namespace orv
