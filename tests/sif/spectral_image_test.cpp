/*
 * Tests SpectralImage and the free rules it uses: Reflectance, ChooseDisplayBands,
 * ComputeOpenBlockSizes and the process-wide reflectance limit. Images are opened from files
 * written by SyntheticScan or created from staged parts. They serve spectra, raw lines and L*a*b*
 * triples, either from a cube held in memory or, when the header's onDisk is set, from the file on
 * each call. The tests require both paths to give identical values. A refused or failed read must
 * leave the caller's buffers and over-range flag as they were.
 */
#include "sif/spectral_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "sif_test_util.h"

namespace orv {
namespace {

using test::SmallScan;
using test::TempFolder;

// ---- the reflectance rule ----

struct ReflectanceCase {
  std::uint16_t raw, dark, white;
  float coeff;
  float expected;
};

class ReflectanceRuleTest : public ::testing::TestWithParam<ReflectanceCase> {};

// EXPECT_EQ compares floats exactly, so each expected value is computed in the order the rule
// uses.
TEST_P(ReflectanceRuleTest, Value) {
  const auto c = GetParam();
  EXPECT_EQ(Reflectance(c.raw, c.dark, c.white, c.coeff), c.expected);
}

// Plain ratio traced: (1100 - 200) / (2000 - 200) = 900 / 1800 = 0.5; raw at or below dark, or
// white not above dark, gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, ReflectanceRuleTest,
                         ::testing::Values(ReflectanceCase{200, 200, 3800, 1.0f, 0.0f},   // raw at the dark level
                                           ReflectanceCase{150, 200, 3800, 1.0f, 0.0f},   // below dark: no wrap-around
                                           ReflectanceCase{900, 200, 200, 1.0f, 0.0f},    // white not above dark
                                           ReflectanceCase{900, 300, 250, 1.0f, 0.0f},    // white below dark
                                           ReflectanceCase{1100, 200, 2000, 1.0f, 0.5f},  // plain ratio
                                           ReflectanceCase{2900, 200, 2000, 1.0f, 1.5f},  // above the white reference
                                           ReflectanceCase{65535, 0, 1, 1.0f, 65535.0f},  // extremes stay finite
                                           ReflectanceCase{200, 200, 200, 1.0f, 0.0f},    // 0 / 0 leaks no NaN
                                           // divide first, then multiply, in single precision
                                           ReflectanceCase{301, 200, 3800, 0.97f, 101.0f / 3600.0f * 0.97f}));

// ---- display bands ----

TPixelForReflect Table(float first, float step, int count) {
  TPixelForReflect t(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) t[static_cast<std::size_t>(i)].wavelength = first + step * static_cast<float>(i);
  return t;
}

struct DisplayCase {
  const char* what;
  TPixelForReflect table;
  std::array<std::uint16_t, 3> expected;
};

// ChooseDisplayBands returns three band indices; even a one-band or empty table gives {0, 0, 0},
// and a 10-band table gives {8, 9, 9}, all within the table.
TEST(DisplayBands, Rules) {
  const DisplayCase cases[] = {
      {"400-1000 nm by 5", Table(400, 5, 121), {7, 31, 53}},
      {"700-1000 nm", Table(700, 5, 61), {8, 16, 24}},
      {"wholly below 430 nm", Table(300, 4, 30), {8, 16, 24}},
      {"a threshold is not exceeded by an equal band", Table(420, 10, 30), {2, 14, 25}},
      {"searches stop at the last band", Table(400, 10, 20), {4, 16, 19}},
      {"short near-infrared table stays inside", Table(900, 10, 10), {8, 9, 9}},
      {"one band", Table(1000, 1, 1), {0, 0, 0}},
      {"no table", {}, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseDisplayBands(c.table), c.expected) << c.what;
}

// ---- the size rule of opening ----

TEST(OpenSizeRule, ThirtyTwoBitProducts) {
  SifHeader h;
  h.bands = 256;
  h.lines = 2000;
  h.samples = 2000;
  ASSERT_TRUE(ComputeOpenBlockSizes(h).has_value());
  EXPECT_EQ(ComputeOpenBlockSizes(h)->cubeBytes, 2048000000);
  h.lines = 4000;
  EXPECT_FALSE(ComputeOpenBlockSizes(h).has_value());
  h.onDisk = 1;  // only the references and one line
  ASSERT_TRUE(ComputeOpenBlockSizes(h).has_value());
  // File-backed, the cube block is one line: 2000 samples x 256 bands x 2 bytes.
  EXPECT_EQ(ComputeOpenBlockSizes(h)->cubeBytes, 2000 * 256 * 2);
  h.onDisk = 0;
  h.dataType = 1;
  h.lines = h.samples = 14000;  // 14000 * 14000 * 12 > 2^31
  EXPECT_FALSE(ComputeOpenBlockSizes(h).has_value());
}

// ---- opening ----

class SpectralImageFiles : public ::testing::Test {
 protected:
  std::filesystem::path Write(const SyntheticScanOptions& o, const char* name = "scan.sif") {
    const auto path = dir_ / name;
    EXPECT_EQ(SyntheticScan(o).Write(path), SifWriteError::kNone);
    return path;
  }
  // Returns the opened image, expecting no error.
  std::unique_ptr<SpectralImage> OpenOk(const std::filesystem::path& path) {
    auto r = SpectralImage::Open(path);
    EXPECT_EQ(r.error, OpenError::kNone);
    return std::move(r.image);
  }
  TempFolder dir_;
};

TEST_F(SpectralImageFiles, CreationTakesGeometryFromTheHeader) {
  SyntheticScanOptions o = SmallScan();
  o.lines = 500;
  o.samples = 250;
  SyntheticScan scan(o);
  auto bytes = scan.FileBytes();
  // lengthMm 0, widthMm 50
  SifHeader h = scan.header();
  h.widthMm = 50.0f;
  h.lengthMm = 0.0f;
  const auto hb = h.ToBytes();
  std::copy(hb.begin(), hb.end(), bytes.begin() + 8);
  // a band marked for single-wavelength images
  bytes[288 + 12 * 3 + 8] = 1;
  test::WriteBytes(dir_ / "g.sif", bytes);
  auto image = OpenOk(dir_ / "g.sif");
  ASSERT_NE(image, nullptr);
  EXPECT_FLOAT_EQ(image->mmPerSample(), 0.2f);
  EXPECT_FLOAT_EQ(image->mmPerLine(), 0.1f);
  EXPECT_EQ(image->header().lengthMm, 50.0f);
  EXPECT_EQ(image->samples(), 250);
  EXPECT_EQ(image->lines(), 500);
  EXPECT_EQ(image->bands(), 13);
  // 288 + 16 * 13 + 4 * 250 * 13 = 288 + 208 + 13000 = 13496.
  EXPECT_EQ(image->dataOffset(), 288 + 16 * 13 + 4 * 250 * 13);
  EXPECT_EQ(image->LineBytes(), 250u * 13 * 2);
  for (const auto& band : image->bandTable()) EXPECT_FALSE(band.selected);
  EXPECT_EQ(image->sourcePath(), dir_ / "g.sif");
}

TEST_F(SpectralImageFiles, OpenErrorsAndTheirMessages) {
  test::WriteBytes(dir_ / "text.sif", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  test::WriteBytes(dir_ / "old.sif", test::OldHeaderFile("QX1.0.MD", "old", 10, 10, "", 0.0));
  struct Case {
    std::filesystem::path path;
    OpenError error;
  };
  // A missing file, a text file and a folder all read as not a spectral image; the old 1.0 file
  // parses but its data cannot be read.
  const Case cases[] = {{dir_ / "missing.sif", OpenError::kNotSpectralImage},
                        {dir_ / "text.sif", OpenError::kNotSpectralImage},
                        {dir_.path(), OpenError::kNotSpectralImage},
                        {dir_ / "old.sif", OpenError::kDataNotRead}};
  for (const auto& c : cases) {
    const auto r = SpectralImage::Open(c.path);
    EXPECT_EQ(r.image, nullptr);
    EXPECT_EQ(r.error, c.error) << c.path;
  }
  EXPECT_EQ(OpenErrorMessage(OpenError::kNotSpectralImage, "a.sif"), "a.sif is not a Spectral Image file!");
  EXPECT_EQ(OpenErrorMessage(OpenError::kOutOfMemory, "a.sif"), "Not enough system memory");
  // kDataNotRead uses the out-of-memory wording, with an exclamation mark.
  EXPECT_EQ(OpenErrorMessage(OpenError::kDataNotRead, "a.sif"), "Not enough system memory!");
}

// 4000 x 2000 x 256 counts do not fit the 32-bit size rule: refused before anything is allocated. The file
// is sparse, so it costs no disk.
TEST_F(SpectralImageFiles, OversizedCubeIsReportedAsMemoryFailure) {
  SifHeader h;
  h.lines = 4000;
  h.samples = 2000;
  h.bands = 256;
  const auto layout = ComputeSifLayout(16, h);
  ASSERT_TRUE(layout);
  const auto path = dir_ / "big.sif";
  {
    std::vector<std::uint8_t> head{'Q', 'X', '1', '.', '6', '.', 'M', 'D'};
    const auto hb = h.ToBytes();
    head.insert(head.end(), hb.begin(), hb.end());
    test::WriteBytes(path, head);
  }
  std::error_code ec;
  // resize_file extends the file with zeros to the layout's full size without writing them.
  std::filesystem::resize_file(path, layout->fileBytes, ec);
  if (ec) GTEST_SKIP() << "no sparse file: " << ec.message();
  const auto r = SpectralImage::Open(path);
  // The open is refused as a memory failure, not as a bad file.
  EXPECT_EQ(r.error, OpenError::kOutOfMemory);
  // The same image file-backed needs one line only, and opens.
  h.onDisk = 1;
  const auto hb = h.ToBytes();
  std::vector<std::uint8_t> head{'Q', 'X', '1', '.', '6', '.', 'M', 'D'};
  head.insert(head.end(), hb.begin(), hb.end());
  {
    // Opened for input and output so the new header overwrites the start without truncating the
    // sparse file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  }
  const auto backed = SpectralImage::Open(path);
  ASSERT_EQ(backed.error, OpenError::kNone);
  EXPECT_TRUE(backed.image->onDisk());
  EXPECT_EQ(backed.image->CountsInMemory(), nullptr);
}

// The four readers: counts and L*a*b*, in memory and from the file, agree with the generator and with each
// other for every pixel.
TEST_F(SpectralImageFiles, MemoryAndFileReadersAgree) {
  // The same options always give the same data here, so this scan matches the files written below.
  const SyntheticScan scan(SmallScan());
  const auto inMemory = OpenOk(Write(SmallScan(), "m.sif"));
  const auto fromFile = OpenOk(Write(SmallScan(16, false, true), "f.sif"));
  ASSERT_TRUE(inMemory && fromFile);
  ASSERT_NE(inMemory->CountsInMemory(), nullptr);
  EXPECT_EQ(fromFile->CountsInMemory(), nullptr);
  EXPECT_TRUE(fromFile->onDisk());
  const auto data = scan.Data();
  // Counts are pixel-interleaved: index (line * samples + sample) * bands + band. Each sample has
  // one dark and one white spectrum, shared by every line.
  const auto* counts = reinterpret_cast<const std::uint16_t*>(data.data());
  const int n = scan.options().bands;
  std::vector<float> a(n), b(n);
  std::vector<std::uint16_t> raw(n), dark(n), white(n);
  for (int l = 0; l < scan.options().lines; ++l) {
    for (int s = 0; s < scan.options().samples; ++s) {
      bool overA = false, overB = false;
      RawCounts rc{raw, dark, white};
      ASSERT_TRUE(inMemory->ReadSpectrum(s, l, a, overA));
      // RawCounts receives the raw count and both references for each band.
      ASSERT_TRUE(fromFile->ReadSpectrum(s, l, b, overB, &rc));
      EXPECT_EQ(a, b);
      EXPECT_EQ(overA, overB);
      for (int k = 0; k < n; ++k) {
        const std::size_t i = (static_cast<std::size_t>(l) * scan.options().samples + s) * n + k;
        ASSERT_EQ(raw[k], counts[i]);
        ASSERT_EQ(dark[k], scan.darkRef()[s * n + k]);
        ASSERT_EQ(white[k], scan.whiteRef()[s * n + k]);
        ASSERT_EQ(a[k], Reflectance(raw[k], dark[k], white[k], scan.whiteCoeff()[k]));
      }
    }
  }
  std::vector<std::uint8_t> lineA(inMemory->LineBytes()), lineB(fromFile->LineBytes());
  ASSERT_TRUE(inMemory->ReadLine(3, lineA));
  ASSERT_TRUE(fromFile->ReadLine(3, lineB));
  EXPECT_EQ(lineA, lineB);
  EXPECT_TRUE(std::equal(lineA.begin(), lineA.end(), data.begin() + 3 * lineA.size()));

  const SyntheticScan labScan(SmallScan(16, true));
  const auto labMemory = OpenOk(Write(SmallScan(16, true), "lm.sif"));
  const auto labFile = OpenOk(Write(SmallScan(16, true, true), "lf.sif"));
  ASSERT_TRUE(labMemory && labFile);
  ASSERT_NE(labMemory->LabInMemory(), nullptr);
  EXPECT_EQ(labFile->LabInMemory(), nullptr);
  EXPECT_EQ(labMemory->CountsInMemory(), nullptr);
  const auto labData = labScan.Data();
  for (int l = 0; l < labScan.options().lines; ++l) {
    for (int s = 0; s < labScan.options().samples; ++s) {
      LabTriple x, y;
      ASSERT_TRUE(labMemory->ReadLab(s, l, x));
      ASSERT_TRUE(labFile->ReadLab(s, l, y));
      float stored[3];
      // Each L*a*b* pixel is three floats, 12 bytes, in the same pixel order.
      std::memcpy(stored, labData.data() + (static_cast<std::size_t>(l) * labScan.options().samples + s) * 12, 12);
      EXPECT_EQ(x.L, stored[0]);
      EXPECT_EQ(x.a, stored[1]);
      EXPECT_EQ(x.b, stored[2]);
      EXPECT_EQ(y.L, x.L);
      EXPECT_EQ(y.a, x.a);
      EXPECT_EQ(y.b, x.b);
    }
  }
  EXPECT_EQ(labMemory->LineBytes(), 9u * 12);
}

TEST_F(SpectralImageFiles, ReadersRefuseWhatTheyCannotServe) {
  const auto counts = OpenOk(Write(SmallScan(), "c.sif"));
  const auto lab = OpenOk(Write(SmallScan(16, true), "l.sif"));
  ASSERT_TRUE(counts && lab);
  std::vector<float> out(13, -7.0f);
  std::vector<std::uint16_t> shortRaw(12);
  bool over = false;
  LabTriple t{-1, -1, -1};
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {9, 0}, {0, 7}, {9, 7}};
  for (auto [s, l] : outside) {
    EXPECT_FALSE(counts->ReadSpectrum(s, l, out, over)) << s << "," << l;
    EXPECT_FALSE(lab->ReadLab(s, l, t));
    std::vector<std::uint8_t> line(counts->LineBytes());
    // Uses the line itself when out of range, else 7, one past the last.
    EXPECT_FALSE(counts->ReadLine(l < 0 || l >= 7 ? l : 7, line));
  }
  // An output shorter than the 13 bands is refused, as is a short raw array; an L*a*b* image
  // serves no spectra and a counts image no L*a*b*.
  EXPECT_FALSE(counts->ReadSpectrum(0, 0, std::span<float>(out).first(12), over));
  RawCounts rc{shortRaw, {}, {}};
  EXPECT_FALSE(counts->ReadSpectrum(0, 0, out, over, &rc));
  EXPECT_FALSE(lab->ReadSpectrum(0, 0, out, over));
  EXPECT_FALSE(counts->ReadLab(0, 0, t));
  // No refused call touched the output, the triple or the over flag.
  EXPECT_EQ(out, std::vector<float>(13, -7.0f));
  EXPECT_EQ(t.L, -1.0f);
  EXPECT_FALSE(over);
}

// A file-backed image whose file lost its data: the read fails, and the caller's arrays keep what they held.
TEST_F(SpectralImageFiles, FileBackedReadThatReturnsNothingFails) {
  const auto path = Write(SmallScan(16, false, true));
  const auto image = OpenOk(path);
  ASSERT_TRUE(image);
  std::vector<float> out(13, -3.0f);
  bool over = false;
  ASSERT_TRUE(image->ReadSpectrum(8, 6, out, over));
  // Pixel (8, 6) starts (6 * 9 + 8) * 13 * 2 = 1612 bytes into the data, past the 100 kept; pixel
  // (3, 0) spans bytes 78 to 103, of which only 22 remain.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(image->dataOffset()) + 100);
  std::fill(out.begin(), out.end(), -3.0f);
  std::vector<std::uint16_t> raw(13, 77);
  RawCounts rc{raw, {}, {}};
  EXPECT_FALSE(image->ReadSpectrum(8, 6, out, over, &rc));  // nothing there
  EXPECT_FALSE(image->ReadSpectrum(3, 0, out, over, &rc));  // only part of the spectrum there
  EXPECT_EQ(out, std::vector<float>(13, -3.0f));
  EXPECT_EQ(raw, std::vector<std::uint16_t>(13, 77));
  std::vector<std::uint8_t> line(image->LineBytes());
  EXPECT_FALSE(image->ReadLine(6, line));
}

TEST_F(SpectralImageFiles, OverRangeFollowsTheProcessWideLimit) {
  // One pixel above its white reference: raw 3000, dark 200, white 2000 with coefficient 1.
  SyntheticScan scan(SmallScan());
  auto bytes = scan.FileBytes();
  SifHeader h;
  SifLayout layout;
  ASSERT_EQ(ReadSifHeader(MemoryByteSource(bytes), h, &layout), 16);
  const std::size_t n = 13;
  const int s = 2, l = 4, b = 5;
  const auto put16 = [&](std::uint64_t offset, std::uint16_t v) { std::memcpy(bytes.data() + offset, &v, 2); };
  const float one = 1.0f;
  // Coefficients are floats per band, references 16-bit per sample-band at 2 * (s * n + b), and
  // counts at 2 * ((l * 9 + s) * n + b) for 9 samples.
  std::memcpy(bytes.data() + layout.coeffOffset + 4 * b, &one, 4);
  put16(layout.darkOffset + 2 * (s * n + b), 200);
  put16(layout.whiteOffset + 2 * (s * n + b), 2000);
  put16(layout.dataOffset + 2 * ((l * 9 + s) * n + b), 3000);
  test::WriteBytes(dir_ / "over.sif", bytes);
  const auto image = OpenOk(dir_ / "over.sif");
  ASSERT_TRUE(image);
  ASSERT_EQ(ReflectanceLimit(), 1.0f);
  std::vector<float> out(n);
  bool over = false;
  ASSERT_TRUE(image->ReadSpectrum(s, l, out, over));
  // (3000 - 200) / (2000 - 200) = 2800 / 1800, about 1.56, above the limit of 1.0, so over is set.
  EXPECT_FLOAT_EQ(out[b], 2800.0f / 1800.0f);
  EXPECT_TRUE(over);
  // With a limit of 2.0, 1.56 is no longer over.
  SetReflectanceLimit(2.0f);
  over = false;
  ASSERT_TRUE(image->ReadSpectrum(s, l, out, over));
  EXPECT_FALSE(over);
  // The flag is only ever set by a read, never cleared.
  over = true;
  ASSERT_TRUE(image->ReadSpectrum(s, l, out, over));
  EXPECT_TRUE(over);
  // The limit is process-wide, and other tests assert the default, so it is restored.
  SetReflectanceLimit(kDefaultReflectanceLimit);
}

// Threads reading different pixels of one file-backed image get what a single thread gets.
TEST_F(SpectralImageFiles, ConcurrentFileBackedReadersMatchSequentialReads) {
  SyntheticScanOptions o = SmallScan(16, false, true);
  o.lines = 40;
  o.samples = 50;
  const auto image = OpenOk(Write(o));
  ASSERT_TRUE(image);
  const int n = o.bands, pixels = o.lines * o.samples;
  std::vector<float> expected(static_cast<std::size_t>(pixels) * n);
  // Sequential reference values, one n-band slot per pixel.
  for (int p = 0; p < pixels; ++p) {
    bool over = false;
    ASSERT_TRUE(image->ReadSpectrum(p % o.samples, p / o.samples, std::span<float>(expected).subspan(p * n, n), over));
  }
  constexpr int kThreads = 4;
  std::vector<float> got(expected.size(), -1.0f);
  std::vector<int> failures(kThreads, 0);
  {
    // The jthreads join when this block ends, before the results are checked.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 5; ++round) {
          // Each thread walks its own pixels in its own order, so the reads interleave.
          for (int p = t; p < pixels; p += kThreads) {
            const int q = (round % 2) ? pixels - 1 - p : p;
            // A pixel is read only by the thread whose index is q modulo kThreads, so no two
            // threads write the same slot of got.
            if (q % kThreads != t) continue;
            bool over = false;
            if (!image->ReadSpectrum(q % o.samples, q / o.samples, std::span<float>(got).subspan(q * n, n), over))
              ++failures[t];
          }
        }
      });
    }
  }
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  EXPECT_EQ(got, expected);
}

// ---- creation from staged parts ----

SpectralImageParts PartsOf(const SyntheticScan& scan) {
  SpectralImageParts p;
  p.header = scan.header();
  p.bandTable = scan.bandTable();
  p.whiteCoeff = scan.whiteCoeff();
  p.darkRef = scan.darkRef();
  p.whiteRef = scan.whiteRef();
  const auto data = scan.Data();
  p.cube = *ImageBlock::Allocate(data.size());
  std::copy(data.begin(), data.end(), p.cube.data());
  return p;
}

TEST(SpectralImageCreate, PartsMustMatchTheHeader) {
  const SyntheticScan scan(SmallScan());
  OpenError e = OpenError::kNone;
  {
    auto p = PartsOf(scan);
    // Create clears selection flags and picks display bands by ChooseDisplayBands; SetBandSelected
    // refuses index 13 of 13 bands.
    p.bandTable[4].selected = true;
    auto image = SpectralImage::Create(std::move(p), &e);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->bandTable()[4].selected);
    EXPECT_EQ(image->displayBands(), ChooseDisplayBands(scan.bandTable()));
    EXPECT_TRUE(image->SetBandSelected(4, true));
    EXPECT_FALSE(image->SetBandSelected(13, true));
  }
  // Each breaker spoils one match between parts and header: an empty cube, a cube one 16-bit count
  // short, a reference, table or coefficient array of the wrong length, or 300 bands, which no
  // part matches.
  const std::function<void(SpectralImageParts&)> breakers[] = {
      [](SpectralImageParts& p) { p.cube = ImageBlock(); },
      [](SpectralImageParts& p) { p.cube = *ImageBlock::Allocate(p.cube.size() - 2); },
      [](SpectralImageParts& p) { p.darkRef.pop_back(); },
      [](SpectralImageParts& p) { p.whiteRef.push_back(0); },
      [](SpectralImageParts& p) { p.bandTable.pop_back(); },
      [](SpectralImageParts& p) { p.whiteCoeff.pop_back(); },
      [](SpectralImageParts& p) { p.header.bands = 300; },
      [](SpectralImageParts& p) { p.header.onDisk = 1; },  // no source file to read from
  };
  for (std::size_t i = 0; i < std::size(breakers); ++i) {
    auto p = PartsOf(scan);
    breakers[i](p);
    EXPECT_EQ(SpectralImage::Create(std::move(p), &e), nullptr) << i;
    // Every mismatch is reported as kDataNotRead with no image.
    EXPECT_EQ(e, OpenError::kDataNotRead);
  }
}

// SetName cuts to 10 characters like SifHeader::SetName, and SetWhiteCoeff takes only one
// coefficient per band, here 13.
TEST(SpectralImageCreate, EditableHeaderAndCoefficients) {
  const SyntheticScan scan(SmallScan());
  auto image = SpectralImage::Create(PartsOf(scan));
  ASSERT_NE(image, nullptr);
  image->SetName("ABCDEFGHIJKLMNO");
  EXPECT_EQ(image->header().name(), "ABCDEFGHIJ");
  EXPECT_FALSE(image->SetWhiteCoeff(TReflVisDati(12, 1.0f)));
  EXPECT_TRUE(image->SetWhiteCoeff(TReflVisDati(13, 1.0f)));
  EXPECT_EQ(image->whiteCoeff()[0], 1.0f);
}

}  // namespace
}  // namespace orv
