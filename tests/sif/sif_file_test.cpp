/*
 * Tests the file readers ReadSifHeader, ProbeSifVersion and ReadSifData on byte images built by
 * SyntheticScan and OldHeaderFile. The images are served from memory through MemoryByteSource or
 * written into a TempFolder. ReadSifHeader fills a SifHeader and, optionally, a SifLayout of
 * section offsets and sizes. ReadSifData takes a header and caller-sized buffers for the band
 * table, image data, dark and white references and coefficients. Success is a version number (10,
 * 12, 14, 15, 16) from the header read and 0 from the data read; failures return the kSif codes or
 * -1. ProbeSifVersion judges the magic alone and accepts magics that the full header read refuses.
 */
#include "sif/sif_file.h"

#include <gtest/gtest.h>

#include <chrono>

#include "sif_test_util.h"

namespace orv {
namespace {

using test::OldHeaderFile;
using test::SmallScan;
using test::TempFolder;

// One magic string with the code ReadSifHeader must return for it and the code ProbeSifVersion
// must return; the probe gives -1 only for the 1.0 magic in the table below.
struct MagicCase {
  const char* magic;
  int headerCode;
  int probeCode;
};

class SifMagicTest : public ::testing::TestWithParam<MagicCase> {};

// Each magic on an otherwise valid file of its version, so only the magic decides.
TEST_P(SifMagicTest, HeaderAndProbeCodes) {
  const MagicCase c = GetParam();
  std::vector<std::uint8_t> file = SyntheticScan(SmallScan(kSifVersion16)).FileBytes();
  const std::string_view m(c.magic);
  // Characters 2 to 4 of the magic hold the version, e.g. "1.4" in "QX1.4.MD", and each known
  // version gets a body in its own layout so the file is otherwise valid; every other magic keeps
  // the version 16 body.
  if (m.substr(2, 3) == "1.0" || m.substr(2, 3) == "1.2") file = OldHeaderFile(m, "x", 1, 1, "", 0.0);
  if (m.substr(2, 3) == "1.4") file = SyntheticScan(SmallScan(kSifVersion14)).FileBytes();
  if (m.substr(2, 3) == "1.5") file = SyntheticScan(SmallScan(kSifVersion15)).FileBytes();
  // Every magic in the table is 8 characters, so only the magic bytes are replaced and the body
  // stays as built.
  std::copy(m.begin(), m.end(), file.begin());
  MemoryByteSource source(file);
  SifHeader h;
  EXPECT_EQ(ReadSifHeader(source, h), c.headerCode);
  // Both readers share one source; for "qx1.6.MD" or "QX1.6.MX" the probe still answers 16, so it
  // does not check every character the header read does.
  EXPECT_EQ(ProbeSifVersion(source), c.probeCode);
}

INSTANTIATE_TEST_SUITE_P(
    Magics, SifMagicTest,
    ::testing::Values(MagicCase{"QX1.0.MD", 10, -1}, MagicCase{"QX1.2.MD", 12, 12}, MagicCase{"QX1.4.MD", 14, 14},
                      MagicCase{"QX1.5.MD", 15, 15}, MagicCase{"QX1.6.MD", 16, 16},
                      // An unknown minor digit passes the quick probe only.
                      MagicCase{"QX1.7.MD", kSifBadMagic, 16}, MagicCase{"QX1.3.MD", kSifBadMagic, 16},
                      MagicCase{"QX1,6.MD", kSifBadMagic, 16}, MagicCase{"qx1.6.MD", kSifBadMagic, 16},
                      MagicCase{"QX1.6.MX", kSifBadMagic, 16}, MagicCase{"QX2.6.MD", kSifBadMagic, 16}));

// A missing file and a folder give kSifCannotOpen from both readers. An empty file is kSifBadMagic
// for the header read but kSifCannotOpen for the probe. The bare 8-byte magic satisfies the probe
// (16) but not the header read, which needs the whole header.
TEST(SifFile, MissingFolderAndTinyFiles) {
  TempFolder dir;
  SifHeader h;
  EXPECT_EQ(ReadSifHeader(dir / "none.sif", h), kSifCannotOpen);
  EXPECT_EQ(ProbeSifVersion(dir / "none.sif"), kSifCannotOpen);
  EXPECT_EQ(ReadSifHeader(dir.path(), h), kSifCannotOpen);
  TPixelForReflect table;
  TReflVisDati coeff;
  // The open failure is reported even though the empty buffers fit no header.
  EXPECT_EQ(ReadSifData(dir / "none.sif", h, table, {}, {}, {}, coeff), kSifCannotOpen);

  test::WriteBytes(dir / "empty.sif", {});
  EXPECT_EQ(ReadSifHeader(dir / "empty.sif", h), kSifBadMagic);
  EXPECT_EQ(ProbeSifVersion(dir / "empty.sif"), kSifCannotOpen);
  test::WriteBytes(dir / "magic.sif", {'Q', 'X', '1', '.', '6', '.', 'M', 'D'});
  EXPECT_EQ(ReadSifHeader(dir / "magic.sif", h), kSifInvalidLayout);
  EXPECT_EQ(ProbeSifVersion(dir / "magic.sif"), 16);
}

// Old 1.0 and 1.2 headers are mapped into the common SifHeader: name cut to 10 and comments to 100
// characters (the helper stored 11 and 103), 100 mm by 100 mm, 31 bands, data type 0, not on disk.
// Their data is never read: ReadSifData returns -1.
TEST(SifFile, OldHeadersAreNormalisedAndTheirDataRefused) {
  for (const char* magic : {"QX1.0.MD", "QX1.2.MD"}) {
    SCOPED_TRACE(magic);
    const auto file = OldHeaderFile(magic, "OldScanName", 480, 640, std::string(103, 'k'), 36526.5);
    MemoryByteSource source(file);
    SifHeader h;
    // magic[4] is the minor digit, '0' for "QX1.0.MD", giving 10; otherwise 12.
    ASSERT_EQ(ReadSifHeader(source, h), magic[4] == '0' ? 10 : 12);
    EXPECT_EQ(h.name(), "OldScanNam");
    EXPECT_EQ(h.comments(), std::string(100, 'k'));
    EXPECT_EQ(h.acquiredAt, 36526.5);
    EXPECT_EQ(h.lines, 480);
    EXPECT_EQ(h.samples, 640);
    EXPECT_EQ(h.widthMm, 100.0f);
    EXPECT_EQ(h.lengthMm, 100.0f);
    EXPECT_EQ(h.bands, 31);
    EXPECT_EQ(h.dataType, 0);
    EXPECT_EQ(h.onDisk, 0);
    TPixelForReflect table;
    TReflVisDati coeff;
    EXPECT_EQ(ReadSifData(source, h, table, {}, {}, {}, coeff), -1);
    // The whole old header must be there.
    const std::vector<std::uint8_t> cut(file.begin(), file.end() - 1);
    // Dropping the last of the 8 + 136 bytes leaves the old header incomplete.
    EXPECT_EQ(ReadSifHeader(MemoryByteSource(cut), h), kSifInvalidLayout);
  }
}

// Version 14 reports 121 bands regardless, zeroed reserved bytes, and its band table right after 8
// magic bytes plus the 136-byte short header, at 144.
TEST(SifFile, Version14HasFixedBandsAndTableAfterTheShortHeader) {
  SyntheticScan scan(SmallScan(kSifVersion14));
  auto file = scan.FileBytes();
  SifHeader h;
  SifLayout layout;
  ASSERT_EQ(ReadSifHeader(MemoryByteSource(file), h, &layout), 14);
  EXPECT_EQ(h.bands, 121);
  EXPECT_EQ(h.dataType, 0);
  EXPECT_EQ(h.onDisk, 0);
  EXPECT_EQ(h.reserved, decltype(h.reserved){});
  EXPECT_EQ(layout.bandTableOffset, 144u);
  EXPECT_EQ(h.name(), scan.header().name());
  EXPECT_EQ(h.acquiredAt, scan.header().acquiredAt);
  EXPECT_EQ(h.widthMm, scan.header().widthMm);
  EXPECT_EQ(h.lengthMm, scan.header().lengthMm);
  EXPECT_EQ(layout.fileBytes, file.size());
}

// Each band costs 16 bytes (a 12-byte band table entry and a 4-byte float coefficient), and each
// sample-band 4 bytes (two 16-bit references). With 61 bands and 9 samples the data starts at 148
// + 976 + 2196 = 3320.
TEST(SifFile, Version15WithSixtyOneBands) {
  SyntheticScanOptions o = SmallScan(kSifVersion15);
  o.bands = 61;
  const auto file = SyntheticScan(o).FileBytes();
  SifHeader h;
  SifLayout layout;
  ASSERT_EQ(ReadSifHeader(MemoryByteSource(file), h, &layout), 15);
  EXPECT_EQ(h.bands, 61);
  EXPECT_EQ(layout.bandTableOffset, 148u);
  EXPECT_EQ(layout.dataOffset, 148u + 16 * 61 + 4u * o.samples * 61);
}

// Version 16 sections begin at 288 (8 magic + 280 header). An L*a*b* pixel is three floats, 12
// bytes, so 100 x 200 pixels add 240000 bytes after the references.
TEST(SifFile, LabFileSizeAndDataOffset) {
  SyntheticScanOptions o;
  o.lab = true;
  o.lines = 100;
  o.samples = 200;
  const SyntheticScan scan(o);
  const auto file = scan.FileBytes();
  EXPECT_EQ(file.size(), 288u + 16 * 121 + 4 * 200 * 121 + 100 * 200 * 12);
  SifHeader h;
  SifLayout layout;
  ASSERT_EQ(ReadSifHeader(MemoryByteSource(file), h, &layout), 16);
  EXPECT_EQ(layout.dataOffset, 288u + 16 * 121 + 4 * 200 * 121);
  EXPECT_EQ(h, scan.header());
}

// Every section read back as written, for each readable version and both data types.
TEST(SifFile, ReadSifDataReturnsEverySection) {
  for (const auto& o : {SmallScan(14), SmallScan(15), SmallScan(16), SmallScan(16, true), SmallScan(16, false, true)}) {
    // Trace label is version * 10 plus 2 for L*a*b* and 1 for file-backed, e.g. 162 and 161.
    SCOPED_TRACE(o.version * 10 + o.lab * 2 + o.onDisk);
    const SyntheticScan scan(o);
    const auto file = scan.FileBytes();
    SifHeader h;
    SifLayout layout;
    ASSERT_EQ(ReadSifHeader(MemoryByteSource(file), h, &layout), o.version);
    std::vector<std::uint16_t> dark(scan.darkRef().size()), white(scan.whiteRef().size());
    // A file-backed image passes an empty data buffer; the other sections are still read and
    // compared.
    std::vector<std::uint8_t> data(o.onDisk ? 0 : layout.dataBytes);
    TPixelForReflect table;
    TReflVisDati coeff;
    ASSERT_EQ(ReadSifData(MemoryByteSource(file), h, table, data, dark, white, coeff), 0);
    EXPECT_EQ(dark, scan.darkRef());
    EXPECT_EQ(white, scan.whiteRef());
    EXPECT_EQ(coeff, scan.whiteCoeff());
    ASSERT_EQ(table.size(), scan.bandTable().size());
    for (std::size_t b = 0; b < table.size(); ++b) {
      EXPECT_EQ(table[b].pixel, scan.bandTable()[b].pixel);
      EXPECT_EQ(table[b].wavelength, scan.bandTable()[b].wavelength);
    }
    if (!o.onDisk) {
      EXPECT_EQ(data, scan.Data());
    }
  }
}

// Each buffer must have exactly the size the header implies; one element short on dark, white or
// data gives kSifReadFailed. h is default-constructed here and the correctly sized call still
// succeeds, so ReadSifData does not need a header read first.
TEST(SifFile, BuffersThatDoNotMatchTheHeaderAreRefused) {
  const SyntheticScan scan(SmallScan());
  const auto file = scan.FileBytes();
  const MemoryByteSource source(file);
  std::vector<std::uint16_t> dark(scan.darkRef().size()), white(scan.whiteRef().size());
  std::vector<std::uint8_t> data(scan.DataBytes());
  std::vector<std::uint16_t> shortRef(dark.size() - 1);
  std::vector<std::uint8_t> shortData(data.size() - 1);
  SifHeader h;
  TPixelForReflect table;
  TReflVisDati coeff;
  EXPECT_EQ(ReadSifData(source, h, table, data, shortRef, white, coeff), kSifReadFailed);
  EXPECT_EQ(ReadSifData(source, h, table, data, dark, shortRef, coeff), kSifReadFailed);
  EXPECT_EQ(ReadSifData(source, h, table, shortData, dark, white, coeff), kSifReadFailed);
  EXPECT_EQ(ReadSifData(source, h, table, data, dark, white, coeff), 0);
}

// A source whose bytes around one offset cannot be read, as a file that changed under the reader.
class FailingSource final : public ByteSource {
 public:
  // Wraps a MemoryByteSource; a read fails when its range [offset, offset + size) covers failAt,
  // e.g. failAt 100 fails a 50-byte read at 80 but not one at 101.
  FailingSource(std::span<const std::uint8_t> bytes, std::uint64_t failAt) : inner_(bytes), failAt_(failAt) {}
  std::optional<std::uint64_t> Size() const override { return inner_.Size(); }
  bool ReadExactAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (failAt_ >= offset && failAt_ < offset + out.size()) return false;
    return inner_.ReadExactAt(offset, out);
  }

 private:
  MemoryByteSource inner_;
  std::uint64_t failAt_;
};

// A cube large enough to be read in several pieces at once comes back whole, and one piece that cannot be
// read fails the whole read.
TEST(SifFile, LargeCubeIsReadWholeOrNotAtAll) {
  SyntheticScanOptions o;
  o.lines = 1100;
  o.samples = 1000;
  o.bands = 16;  // 35.2 MB of counts
  const auto file = SyntheticScan(o).FileBytes();
  SifHeader h;
  SifLayout layout;
  ASSERT_EQ(ReadSifHeader(MemoryByteSource(file), h, &layout), kSifVersion16);
  std::vector<std::uint16_t> dark(static_cast<std::size_t>(o.samples * o.bands)), white(dark.size());
  std::vector<std::uint8_t> data(layout.dataBytes);
  TPixelForReflect table;
  TReflVisDati coeff;
  ASSERT_EQ(ReadSifData(MemoryByteSource(file), h, table, data, dark, white, coeff), 0);
  // The data must equal the file's bytes from dataOffset on, byte for byte.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(layout.dataOffset)));

  // The first, middle and last data byte each break one piece of the read, and the whole call must
  // then report kSifReadFailed.
  for (std::uint64_t failAt : {layout.dataOffset, layout.dataOffset + layout.dataBytes / 2,
                               layout.dataOffset + layout.dataBytes - 1}) {
    EXPECT_EQ(ReadSifData(FailingSource(file, failAt), h, table, data, dark, white, coeff), kSifReadFailed)
        << failAt - layout.dataOffset;
  }
}

// A file cut anywhere, in particular at each section boundary, is refused by both readers; the full file
// is accepted.
TEST(SifFile, TruncatedFilesAreRefusedAtEverySize) {
  for (const auto& o : {SmallScan(14), SmallScan(15), SmallScan(16), SmallScan(16, true), SmallScan(16, false, true)}) {
    SCOPED_TRACE(o.version * 10 + o.lab * 2 + o.onDisk);
    const SyntheticScan scan(o);
    const auto file = scan.FileBytes();
    SifLayout layout;
    SifHeader h;
    ASSERT_EQ(ReadSifHeader(MemoryByteSource(file), h, &layout), o.version);
    std::vector<std::uint16_t> dark(scan.darkRef().size()), white(scan.whiteRef().size());
    std::vector<std::uint8_t> data(o.onDisk ? 0 : layout.dataBytes);
    for (std::size_t size = 0; size < file.size(); ++size) {
      const MemoryByteSource cut(std::span<const std::uint8_t>(file.data(), size));
      // Under 8 bytes the magic is incomplete; from 8 bytes up to one byte short every cut is
      // kSifInvalidLayout, so the header read checks the whole layout against the file size.
      const int expected = size < 8 ? kSifBadMagic : kSifInvalidLayout;
      ASSERT_EQ(ReadSifHeader(cut, h), expected) << "size " << size;
      TPixelForReflect table;
      TReflVisDati coeff;
      // ReadSifData reports the same code for every cut.
      ASSERT_EQ(ReadSifData(cut, h, table, data, dark, white, coeff), expected) << "size " << size;
    }
    // Bytes after the image data are tolerated.
    auto longer = file;
    longer.push_back(0);
    EXPECT_EQ(ReadSifHeader(MemoryByteSource(longer), h), o.version);
  }
}

// A label plus the four header fields written over a valid small scan.
struct HostileCase {
  const char* what;
  int bands;
  int lines;
  int samples;
  int dataType;
};

class SifHostileHeaderTest : public ::testing::TestWithParam<HostileCase> {};

// Headers that cannot describe an image, or that describe far more than the file holds, are refused from
// the header alone; nothing is sized from them.
TEST_P(SifHostileHeaderTest, RefusedAsInvalidLayout) {
  const HostileCase c = GetParam();
  auto file = SyntheticScan(SmallScan()).FileBytes();
  // The header body follows the 8-byte magic; it is parsed, four fields replaced and written back
  // in place, so everything else in the file stays valid.
  SifHeader h = SifHeader::FromBytes(std::span<const std::uint8_t>(file).subspan(8));
  h.bands = c.bands;
  // Lines and samples are 16-bit in the header; 65535 is the largest either can claim.
  h.lines = static_cast<std::uint16_t>(c.lines);
  h.samples = static_cast<std::uint16_t>(c.samples);
  h.dataType = c.dataType;
  const auto bytes = h.ToBytes();
  std::copy(bytes.begin(), bytes.end(), file.begin() + 8);
  SifHeader out;
  EXPECT_EQ(ReadSifHeader(MemoryByteSource(file), out), kSifInvalidLayout) << c.what;
}

// The small scan has 7 lines, so 8 claims one line more than the file holds; 256 bands passes the
// count check, as the "huge image" case relies on, while 257 does not; data types are 0 for counts
// and 1 for L*a*b*.
INSTANTIATE_TEST_SUITE_P(
    Headers, SifHostileHeaderTest,
    ::testing::Values(HostileCase{"no bands", 0, 7, 9, 0}, HostileCase{"negative bands", -1, 7, 9, 0},
                      HostileCase{"257 bands", 257, 7, 9, 0}, HostileCase{"huge band count", 0x7FFFFFFF, 7, 9, 0},
                      HostileCase{"no lines", 13, 0, 9, 0}, HostileCase{"no samples", 13, 7, 0, 0},
                      HostileCase{"unknown data type", 13, 7, 9, 2}, HostileCase{"negative data type", 13, 7, 9, -1},
                      HostileCase{"more lines than the file holds", 13, 8, 9, 0},
                      HostileCase{"huge image", 256, 65535, 65535, 0},
                      HostileCase{"huge L*a*b* image", 13, 65535, 65535, 1}));

// The file is only magic plus header. Both readers must refuse it, and the time bound checks that
// the refusal does no work that grows with the claimed size.
TEST(SifFile, HugeClaimInATinyFileFailsFast) {
  // A header claiming 65535 x 65535 x 256 with nothing behind it.
  SifHeader h;
  h.lines = h.samples = 65535;
  h.bands = 256;
  std::vector<std::uint8_t> file{'Q', 'X', '1', '.', '6', '.', 'M', 'D'};
  const auto bytes = h.ToBytes();
  file.insert(file.end(), bytes.begin(), bytes.end());
  const auto start = std::chrono::steady_clock::now();
  SifHeader out;
  TPixelForReflect table;
  TReflVisDati coeff;
  EXPECT_EQ(ReadSifHeader(MemoryByteSource(file), out), kSifInvalidLayout);
  EXPECT_EQ(ReadSifData(MemoryByteSource(file), out, table, {}, {}, {}, coeff), kSifInvalidLayout);
  // 20 bytes is the magic plus the first 12 header bytes, a cut inside the header.
  const std::vector<std::uint8_t> twenty(file.begin(), file.begin() + 20);
  EXPECT_EQ(ReadSifHeader(MemoryByteSource(twenty), out), kSifInvalidLayout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace orv
