/*
 * Checks RGB reconstruction of spectral images against ExpectedBitmap, which applies the
 * single-pixel conversions one pixel at a time. PrepareRgbBuffer must set up an RgbBuffer, in
 * memory or in a temporary file, before ReconstructRgb or Reconstruction::Start fills it; Start
 * refuses a buffer that is unprepared or of another geometry. The fixture writes synthetic scans
 * into a scratch folder and reopens them, and Render runs the whole sequence and copies the buffer
 * out through an identity lookup. Further tests cover progress reports, cancellation and read
 * failures (each discarding the result and its file), buffer file names and memory fallback, the
 * display encoder and the initial band choice.
 */
#include "colour/reconstruction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "colour/colour_test_util.h"
#include "colour/resample.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::InstalledTables;
using test::ScratchFolder;

// Records what a reconstruction reports; cancels once `cancelAfter` lines have been reported.
class RecordingSink : public ProgressSink {
 public:
  // A negative `cancelAfter` never cancels; otherwise the job is cancelled once that many lines
  // have been reported, so 1 cancels right after the first report.
  explicit RecordingSink(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  void OnStart(int totalLines) override { total = totalLines; }
  // Workers may report from several threads at once, so the vector is guarded by the mutex, while
  // `cancelled` is atomic because IsCancelled reads it without the lock.
  void OnLine(int line) override {
    std::lock_guard guard(mutex);
    reported.push_back(line);
    if (cancelAfter_ >= 0 && static_cast<int>(reported.size()) >= cancelAfter_) cancelled = true;
  }
  bool IsCancelled() const override { return cancelled.load(); }

  // Stays -1 unless OnStart is called; written without the lock and only read after the job has
  // returned.
  int total = -1;
  std::mutex mutex;
  std::vector<int> reported;
  std::atomic<bool> cancelled{false};

 private:
  int cancelAfter_;
};

// Temporary RGB files anywhere under `folder`.
int RgbFilesUnder(const std::filesystem::path& folder) {
  // Adds 1 for each entry whose extension equals kRgbFileExtension; used to show that no buffer
  // file outlives its buffer.
  int n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    n += e.path().extension() == kRgbFileExtension;
  return n;
}

// What every pixel must show: the single-pixel conversions applied one pixel at a time.
std::vector<std::uint8_t> ExpectedBitmap(const SpectralImage& image, const ColorimetryTables& tables,
                                         ColourMode mode = ColourMode::kLab, BandChoice bands = {}) {
  // Rows are PaddedSamples wide (101 samples give 104), three bytes per pixel, zero-filled so
  // padding columns stay black; bytes are stored blue, green, red.
  const int padded = PaddedSamples(image.samples());
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(padded) * image.lines() * 3, 0);
  std::vector<float> spectrum(static_cast<std::size_t>(image.bands()));
  for (int l = 0; l < image.lines(); ++l) {
    for (int s = 0; s < image.samples(); ++s) {
      std::uint8_t* out = &bitmap[(static_cast<std::size_t>(l) * padded + s) * 3];
      DisplayColour c;
      // An L*a*b* image shows its stored colours whatever the mode, which the band-mode test on an
      // L*a*b* scan relies on when it compares with the default call.
      if (image.isLab()) {
        LabTriple px;
        EXPECT_TRUE(image.ReadLab(s, l, px));
        c = GetLabValueLab(px, true, tables).colour;
      } else {
        bool over = false;
        EXPECT_TRUE(image.ReadSpectrum(s, l, spectrum, over));
        if (mode == ColourMode::kWavelengthRgb) {
          auto byte = [&](int b) {
            const float r = spectrum[b];
            // A reflectance above 1 gives 255; otherwise the product with 255 is truncated, e.g.
            // 0.998 gives 254.49 and so 254.
            return static_cast<std::uint8_t>(r > 1.0f ? 255 : static_cast<int>(r * 255.0f));
          };
          // The band choice picks the spectrum band for each channel independently; the same band
          // may feed more than one.
          c = {byte(bands.blue), byte(bands.green), byte(bands.red)};
        } else {
          c = GetLabValueS(spectrum, image.bandTable(), true, tables).colour;
        }
      }
      out[0] = c.blue;
      out[1] = c.green;
      out[2] = c.red;
    }
  }
  return bitmap;
}

class ReconstructionTest : public ::testing::Test {
 protected:
  // Writing the scan to a file and reopening it lets the "from file" options read the cube from
  // disk; a failure is recorded and an empty pointer returned, which callers assert on.
  std::unique_ptr<SpectralImage> Scan(SyntheticScanOptions o, const std::string& name = "scan.sif") {
    const std::filesystem::path path = folder.path() / name;
    EXPECT_EQ(SyntheticScan(o).Write(path), SifWriteError::kNone);
    SpectralImage::OpenResult r = SpectralImage::Open(path);
    EXPECT_TRUE(r.image) << static_cast<int>(r.error);
    return std::move(r.image);
  }
  // The buffer geometry is taken from the image, so Start accepts it; the image path is passed for
  // naming a disk buffer after the scan.
  RgbBufferRequest Request(const SpectralImage& image, bool onDisk) const {
    RgbBufferRequest q;
    q.samples = image.samples();
    q.lines = image.lines();
    q.rgbOnDisk = onDisk;
    q.temporaryFolder = folder.path() / "temp";  // does not exist yet
    q.imagePath = image.sourcePath();
    return q;
  }
  std::vector<std::uint8_t> Render(const SpectralImage& image, unsigned workers, bool onDisk,
                                   ReconstructionSettings settings = {}) {
    RgbBuffer buffer;
    const RgbBufferPrepared p = PrepareRgbBuffer(buffer, Request(image, onDisk));
    EXPECT_TRUE(p.ok) << p.message;
    EXPECT_EQ(buffer.onDisk(), onDisk);
    // Only the worker count is overridden; mode and bands from the caller are kept.
    settings.workers = workers;
    const ReconstructionResult r = ReconstructRgb(image, tables, buffer, settings);
    EXPECT_EQ(r.status, ReconstructionStatus::kCompleted) << r.message;
    // Pre-filled with 0xAB so any byte the copy fails to write shows up as a mismatch.
    std::vector<std::uint8_t> bitmap(buffer.size(), 0xAB);
    EXPECT_TRUE(CopyRgbToBitmap(buffer, bitmap, IdentityLut()));
    return bitmap;
  }

  ScratchFolder folder;
  // Colorimetry tables loaded from the installed data files, shared by every render in a test.
  ColorimetryTables tables = InstalledTables();
};

// Every kind of image, in memory and from its file, gives the single-pixel result whatever the number of
// workers and wherever the RGB buffer lives.
TEST_F(ReconstructionTest, SameBitmapForEveryWorkerCountAndBuffer) {
  struct Kind {
    const char* what;
    SyntheticScanOptions options;
  };
  // Every kind is 23 lines of 101 samples, so the padding to 104 columns is exercised each time.
  auto opts = [](int bands, float first, float step, bool lab, bool onDisk) {
    SyntheticScanOptions o;
    o.lines = 23;
    o.samples = 101;  // padded to 104
    o.bands = bands;
    o.firstNm = first;
    o.stepNm = step;
    o.lab = lab;
    o.onDisk = onDisk;
    return o;
  };
  // The spectral kinds cover each way bands are mapped to colour points (every second band, direct
  // 31, spline and first 31 bands), and the L*a*b* kinds the stored-colour path; each is read both
  // from memory and from its file.
  const Kind kinds[] = {
      {"121 bands 400..1000 nm", opts(121, 400, 5, false, false)},
      {"121 bands from file", opts(121, 400, 5, false, true)},
      {"31 bands", opts(31, 400, 10, false, false)},
      {"spline 380..780 nm", opts(81, 380, 5, false, false)},
      {"spline from file", opts(81, 380, 5, false, true)},
      {"first 31 of 420..1000 nm", opts(117, 420, 5, false, false)},
      {"L*a*b*", opts(3, 400, 5, true, false)},
      {"L*a*b* from file", opts(3, 400, 5, true, true)},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    const auto image = Scan(k.options);
    ASSERT_TRUE(image);
    const std::vector<std::uint8_t> expected = ExpectedBitmap(*image, tables);
    // Six renders per kind (three worker counts, two buffer locations), all compared with the one
    // expected bitmap.
    for (unsigned workers : {1u, 2u, 8u}) {
      for (bool onDisk : {false, true}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers, on disk " << onDisk);
        EXPECT_EQ(Render(*image, workers, onDisk), expected);
      }
    }
    // Each render's buffer is local to Render, so by now every disk-mode buffer has been destroyed
    // and the test expects its file gone with it.
    EXPECT_EQ(RgbFilesUnder(folder.path()), 0);
  }
}

TEST_F(ReconstructionTest, PaddingColumnsAreBlack) {
  SyntheticScanOptions o;
  o.lines = 7;
  o.samples = 101;
  const auto image = Scan(o);
  const std::vector<std::uint8_t> bitmap = Render(*image, 2, false);
  // 104 padded columns times 7 lines times 3 bytes.
  ASSERT_EQ(bitmap.size(), 104u * 7 * 3);
  int lit = 0;
  for (int l = 0; l < 7; ++l) {
    for (int s = 0; s < 104; ++s) {
      const std::uint8_t* p = &bitmap[(l * 104 + s) * 3];
      if (s >= 101) {
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << l << " " << s;
      } else {
        // Of the 707 real pixels (7 × 101), more than 600 must be lit, so an all-black result
        // cannot pass.
        lit += p[0] + p[1] + p[2] > 0;
      }
    }
  }
  EXPECT_GT(lit, 600);
}

// An image made by hand: dark 100 and white 1100 everywhere, coefficient 1, so counts map to known
// reflectances.
std::unique_ptr<SpectralImage> HandMadeImage(const std::vector<std::uint16_t>& pixelCounts, int bands) {
  const int samples = static_cast<int>(pixelCounts.size());
  SpectralImageParts parts;
  parts.header.lines = 1;
  parts.header.samples = static_cast<std::uint16_t>(samples);
  parts.header.bands = bands;
  parts.header.widthMm = 10.0f;
  parts.bandTable.resize(bands);
  for (int b = 0; b < bands; ++b) parts.bandTable[b].wavelength = 400.0f + 10.0f * b;
  parts.whiteCoeff.assign(bands, 1.0f);
  parts.darkRef.assign(static_cast<std::size_t>(samples) * bands, 100);
  parts.whiteRef.assign(static_cast<std::size_t>(samples) * bands, 1100);
  // Sized in bytes: two bytes per 16-bit count, samples × bands of them, with a pixel's bands
  // stored together.
  std::optional<ImageBlock> cube = ImageBlock::Allocate(static_cast<std::size_t>(samples) * bands * 2);
  EXPECT_TRUE(cube);
  auto* counts = reinterpret_cast<std::uint16_t*>(cube->data());
  for (int s = 0; s < samples; ++s)
    for (int b = 0; b < bands; ++b) counts[s * bands + b] = static_cast<std::uint16_t>(pixelCounts[s] + b);
  parts.cube = std::move(*cube);
  return SpectralImage::Create(std::move(parts));
}

TEST_F(ReconstructionTest, BandModePutsReflectanceIntoTheChannels) {
  // Band b of a pixel holds its count + b; bands 0, 1 and 2 are blue, green and red.
  const std::vector<std::uint16_t> counts = {1100, 600, 1300, 100, 50, 1098};
  const auto image = HandMadeImage(counts, 3);
  ASSERT_TRUE(image);
  ReconstructionSettings settings;
  settings.mode = ColourMode::kWavelengthRgb;
  settings.bands = {0, 1, 2};
  const std::vector<std::uint8_t> bitmap = Render(*image, 1, false, settings);
  const std::uint8_t expected[][3] = {
      {255, 255, 255},  // 1.0, then above 1
      {127, 127, 128},  // 0.5 -> 127.5, 0.501 -> 127.755, 0.502 -> 128.01: truncated
      {255, 255, 255},  // 1.2
      {0, 0, 0},        // raw equal to dark; 0.001 * 255 and 0.002 * 255 truncate to 0
      {0, 0, 0},        // below dark
      {254, 254, 255},  // 0.998 -> 254.49, 0.999 -> 254.745, 1.0
  };
  for (int s = 0; s < 6; ++s)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(bitmap[s * 3 + c], expected[s][c]) << s << " " << c;
  // The hand-worked values must also agree with the general per-pixel formula.
  EXPECT_EQ(bitmap, ExpectedBitmap(*image, tables, ColourMode::kWavelengthRgb, settings.bands));
}

TEST_F(ReconstructionTest, BandsOutsideTheImageAreRefused) {
  const auto image = HandMadeImage({500, 600}, 3);
  RgbBuffer buffer;
  ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(*image, false)).ok);
  // Valid bands here are 0 to 2; Start returns no job and writes a message naming the offending
  // band, 3 for red in the first choice and −1 for blue in the second.
  for (BandChoice bad : {BandChoice{0, 1, 3}, BandChoice{-1, 0, 0}}) {
    ReconstructionSettings settings;
    settings.mode = ColourMode::kWavelengthRgb;
    settings.bands = bad;
    std::string error;
    EXPECT_EQ(Reconstruction::Start(*image, tables, buffer, settings, nullptr, &error), nullptr);
    EXPECT_EQ(error,
              bad.red == 3 ? "Band 3 is outside the image's 3 bands." : "Band -1 is outside the image's 3 bands.");
  }
  // In L*a*b* mode three bands at 400..420 nm cannot give a colour at all.
  const ReconstructionResult r = ReconstructRgb(*image, tables, buffer, {});
  EXPECT_EQ(r.status, ReconstructionStatus::kFailed);
  EXPECT_EQ(r.message, kTooFewBandsForColourMessage);
}

TEST_F(ReconstructionTest, BandModeOnAnLabImageShowsItsColours) {
  SyntheticScanOptions o;
  o.lab = true;
  o.lines = 5;
  o.samples = 9;
  const auto image = Scan(o);
  ReconstructionSettings settings;
  // Stored modes are decoded from their low byte, so 0x0101 reads as 1, band mode.
  settings.mode = ColourModeFromStored(0x0101);  // only the low byte counts
  ASSERT_EQ(settings.mode, ColourMode::kWavelengthRgb);
  settings.bands = {0, 1, 2};
  // Even in band mode the L*a*b* image must equal its default L*a*b* rendering.
  EXPECT_EQ(Render(*image, 2, false, settings), ExpectedBitmap(*image, tables));
}

// Of 35 lines only 0, 10, 20 and 30 are reported, each exactly once whatever the worker count; a
// multiset is used because reports from several workers may arrive out of order and a duplicate
// would still show.
TEST_F(ReconstructionTest, ProgressEveryTenthLine) {
  SyntheticScanOptions o;
  o.lines = 35;
  o.samples = 8;
  const auto image = Scan(o);
  RgbBuffer buffer;
  ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(*image, false)).ok);
  for (unsigned workers : {1u, 3u}) {
    RecordingSink sink;
    ReconstructionSettings settings;
    settings.workers = workers;
    ASSERT_EQ(ReconstructRgb(*image, tables, buffer, settings, &sink).status, ReconstructionStatus::kCompleted);
    EXPECT_EQ(sink.total, 35);
    std::multiset<int> lines(sink.reported.begin(), sink.reported.end());
    EXPECT_EQ(lines, (std::multiset<int>{0, 10, 20, 30}));
  }
}

// With 400 lines and a report every tenth line, a full run gives 40 reports; fewer than 40 shows
// the workers stopped early after the cancel.
TEST_F(ReconstructionTest, CancelDiscardsTheResultAndLeavesNoFile) {
  SyntheticScanOptions o;
  o.lines = 400;
  o.samples = 64;
  const auto image = Scan(o);
  for (bool onDisk : {false, true}) {
    RgbBuffer buffer;
    ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(*image, onDisk)).ok);
    const std::filesystem::path file = buffer.fileName();
    // Preparation creates the file at once, and only in disk mode.
    EXPECT_EQ(std::filesystem::exists(file), onDisk);
    RecordingSink sink(1);  // cancel as soon as line 0 is reported
    ReconstructionSettings settings;
    settings.workers = 2;
    const ReconstructionResult r = ReconstructRgb(*image, tables, buffer, settings, &sink);
    EXPECT_EQ(r.status, ReconstructionStatus::kCancelled);
    // A cancelled job must empty the buffer and release its memory as well as remove any file.
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(buffer.memory().empty());
    EXPECT_EQ(RgbFilesUnder(folder.path()), 0);
    EXPECT_LT(sink.reported.size(), 40u);  // stopped long before the end
  }
}

// WaitFor returns false while the job still runs, so the loop stands in for a window polling
// between events; onFinished must fire exactly once and Finish then gives the result.
TEST_F(ReconstructionTest, WindowDrivesTheJobWithoutBlocking) {
  SyntheticScanOptions o;
  o.lines = 60;
  o.samples = 50;
  const auto image = Scan(o);
  RgbBuffer buffer;
  ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(*image, false)).ok);
  std::atomic<int> finishedCalls{0};
  ReconstructionSettings settings;
  settings.onFinished = [&] { ++finishedCalls; };
  std::string error;
  std::unique_ptr<Reconstruction> job = Reconstruction::Start(*image, tables, buffer, settings, nullptr, &error);
  ASSERT_TRUE(job) << error;
  int polls = 0;
  while (!job->WaitFor(std::chrono::milliseconds(5))) ++polls;  // the window processes events here
  EXPECT_TRUE(job->IsFinished());
  EXPECT_EQ(finishedCalls.load(), 1);
  EXPECT_EQ(job->Finish().status, ReconstructionStatus::kCompleted);
  std::vector<std::uint8_t> bitmap(buffer.size());
  ASSERT_TRUE(CopyRgbToBitmap(buffer, bitmap, IdentityLut()));
  EXPECT_EQ(bitmap, ExpectedBitmap(*image, tables));

  // A job dropped while running cancels itself and discards its result.
  job = Reconstruction::Start(*image, tables, buffer, settings, nullptr, &error);
  ASSERT_TRUE(job);
  // Dropping a running job cancels it, and its onFinished still runs once, bringing the count to
  // 2.
  job.reset();
  EXPECT_EQ(finishedCalls.load(), 2);
}

TEST_F(ReconstructionTest, UnreadableLineFailsAndDiscards) {
  SyntheticScanOptions o;
  o.lines = 30;
  o.samples = 20;
  o.onDisk = true;
  const auto image = Scan(o, "short.sif");
  // The file loses its last lines while the image is open.
  const auto size = std::filesystem::file_size(folder.path() / "short.sif");
  std::filesystem::resize_file(folder.path() / "short.sif", size - image->LineBytes() * 5);
  RgbBuffer buffer;
  ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(*image, true)).ok);
  const ReconstructionResult r = ReconstructRgb(*image, tables, buffer, {});
  EXPECT_EQ(r.status, ReconstructionStatus::kFailed);
  EXPECT_EQ(r.message, "Line 25 of the image cannot be read.");
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(RgbFilesUnder(folder.path()), 0);
}

TEST_F(ReconstructionTest, StartRefusesABufferOfAnotherGeometry) {
  SyntheticScanOptions o;
  o.lines = 4;
  o.samples = 4;
  const auto image = Scan(o);
  RgbBuffer buffer;
  std::string error;
  // An unprepared buffer is refused with the not-ready message; one allocated with 8 and 4 does
  // not match the 4 × 4 image and is refused too.
  EXPECT_EQ(Reconstruction::Start(*image, tables, buffer, {}, nullptr, &error), nullptr);
  EXPECT_EQ(error, kRgbBufferNotReadyMessage);
  ASSERT_TRUE(buffer.AllocateMemory(8, 4, SIZE_MAX));
  EXPECT_EQ(Reconstruction::Start(*image, tables, buffer, {}, nullptr, &error), nullptr);
}

class RgbBufferTest : public ::testing::Test {
 protected:
  // 10 samples pad to 12, so a prepared buffer holds 12 × 3 × 3 = 108 bytes.
  RgbBufferRequest Request(bool onDisk) const {
    RgbBufferRequest q;
    q.samples = 10;
    q.lines = 3;
    q.rgbOnDisk = onDisk;
    q.temporaryFolder = folder.path() / "a" / "b";
    q.imagePath = "/data/scans/leaf.sif";
    return q;
  }
  ScratchFolder folder;
};

// The time-stamped name is the image stem, an underscore, then year, month, day, hour, minute and
// second followed by three millisecond digits; mktime reads the fields as local time, and tm_isdst
// −1 lets it decide daylight saving. PaddedSamples rounds up to a multiple of 4.
TEST_F(RgbBufferTest, FileNames) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  t.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(42);
  EXPECT_EQ(TimeStampedRgbFileName("/data/scans/leaf.sif", when), "leaf_20240307090503042.rgb");
  EXPECT_EQ(FallbackRgbFileName("/data/scans/leaf.sif"), "leaf.rgb");
  EXPECT_EQ(PaddedSamples(101), 104);
  EXPECT_EQ(PaddedSamples(100), 100);
  EXPECT_EQ(PaddedSamples(1), 4);
}

// Every preparation in disk mode makes a fresh time-stamped file and deletes the previous one; a
// second buffer asking for an existing name gets another, and both files are gone once their
// buffers are destroyed or replaced.
TEST_F(RgbBufferTest, DiskModeMakesANewFileEachTimeAndDeletesTheOldOne) {
  RgbBuffer buffer;
  RgbBufferPrepared p = PrepareRgbBuffer(buffer, Request(true));
  ASSERT_TRUE(p.ok) << p.message;
  const std::filesystem::path first = buffer.fileName();
  EXPECT_EQ(first.parent_path(), folder.path() / "a" / "b");  // created on the way
  EXPECT_EQ(first.filename().string().substr(0, 5), "leaf_");
  EXPECT_EQ(std::filesystem::file_size(first), 12u * 3 * 3);
  ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(true)).ok);
  EXPECT_NE(buffer.fileName(), first);
  EXPECT_FALSE(std::filesystem::exists(first));
  {
    RgbBuffer other;  // a second window of the same image never takes over the first one's file
    ASSERT_TRUE(
        other.CreateFile(12, 3, buffer.fileName().parent_path(), buffer.fileName().filename().string()).empty());
    EXPECT_NE(other.fileName(), buffer.fileName());
    EXPECT_TRUE(std::filesystem::exists(other.fileName()));
  }
  buffer = RgbBuffer();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "a" / "b"));
}

// A zero buffer limit forces disk mode under the fallback name, the image stem plus ".rgb", and
// Release deletes that file.
TEST_F(RgbBufferTest, MemoryThatRunsOut) {
  RgbBuffer buffer;
  RgbBufferRequest q = Request(false);
  q.limits.buffer = 0;  // the buffer itself cannot be had: disk mode, for good, named after the image
  RgbBufferPrepared p = PrepareRgbBuffer(buffer, q);
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_TRUE(p.rgbOnDisk);
  EXPECT_EQ(buffer.fileName().filename(), "leaf.rgb");
  buffer.Release();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "a" / "b"));

  q.limits.probe = 10;  // not even a probe of the size: the window gets no image
  p = PrepareRgbBuffer(buffer, q);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.message, kNotEnoughSystemMemoryMessage);

  // A folder that cannot be made.
  q = Request(true);
  // A path under a regular file cannot become a folder, so preparation fails with a message
  // starting with the creation-failed text.
  q.temporaryFolder = folder.Write("plainfile", "x") / "sub";
  p = PrepareRgbBuffer(buffer, q);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.message.rfind(kRgbFileCreateFailedText, 0), 0u);
}

// Preparing again with the same geometry keeps the same memory. Row 1 holds byte i at offset i;
// channel 2 is red, so pixel 1's blue (offset 3) stays 3 while its red (offset 5) becomes 250
// through the inverted lookup.
TEST_F(RgbBufferTest, MemoryBufferIsReusedAndCopiedThroughTheLookup) {
  RgbBuffer buffer;
  ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(false)).ok);
  const std::uint8_t* first = buffer.memory().data();
  std::vector<std::uint8_t> row(buffer.rowBytes());
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(buffer.WriteRow(1, row));
  ASSERT_TRUE(PrepareRgbBuffer(buffer, Request(false)).ok);
  EXPECT_EQ(buffer.memory().data(), first);

  DisplayLut lut = IdentityLut();
  for (int i = 0; i < 256; ++i) lut[i][2] = static_cast<std::uint8_t>(255 - i);  // red inverted
  std::vector<std::uint8_t> bitmap(buffer.size());
  ASSERT_TRUE(CopyRgbToBitmap(buffer, bitmap, lut));
  const std::size_t at = buffer.rowBytes();
  EXPECT_EQ(bitmap[at + 3], 3);        // blue as is
  EXPECT_EQ(bitmap[at + 5], 255 - 5);  // red through the lookup
  // One byte short of the buffer size is refused, as is row 3 of a three-line buffer.
  std::vector<std::uint8_t> small(buffer.size() - 1);
  EXPECT_FALSE(CopyRgbToBitmap(buffer, small, lut));
  EXPECT_FALSE(buffer.WriteRow(3, row));  // no such line
}

// The encoder must equal the direct conversion exactly, over 200,000 random XYZ triples in −5 to
// 120 for each model, including extreme gammas and negative or zero gain.
TEST(DisplayEncoder, EncodesExactlyAsTheDirectConversion) {
  auto model = [](float gamma, float gain, float offset) {
    DisplayModel m;
    m.matrix = {{{3.2f, -1.5f, -0.5f}, {-0.97f, 1.88f, 0.04f}, {0.056f, -0.2f, 1.06f}}};
    m.scale = 1.0f / 100.0f;
    m.invGamma = {1.0f / gamma, 1.0f / gamma, 1.0f / gamma};
    m.gain = {gain, gain, gain};
    m.offset = {offset, offset, offset};
    return m;
  };
  const DisplayModel models[] = {
      model(2.2f, 1, 0),  model(1.0f, 1, 0),   model(2.2f, 0.8f, 0.05f), model(1.8f, 1.3f, -0.2f),
      model(0.01f, 1, 0), model(100.0f, 1, 0), model(2.2f, -1, 0),       model(2.2f, 0, 0),
  };
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> xyz(-5.0f, 120.0f);
  for (const DisplayModel& m : models) {
    const DisplayEncoder encoder(m);
    for (int i = 0; i < 200000; ++i) {
      const float X = xyz(rng), Y = xyz(rng), Z = xyz(rng);
      ASSERT_EQ(encoder.Encode(X, Y, Z), XyzToDisplayColour(X, Y, Z, m)) << X << " " << Y << " " << Z;
    }
    // Right at and around the values where a channel steps up.
    for (int k = 1; k < 255; ++k) {
      // v is the linear red value at which channel k is reached, ((k / 255) · gain + offset)
      // raised to the gamma; X is chosen so that scale × 3.2 × X equals v, and values one step and
      // a tiny fraction either side are tried as well.
      const double v = std::pow((k / 255.0) * m.gain[0] + m.offset[0], 1.0 / m.invGamma[0]);
      for (double t : {v, std::nextafter(v, 0.0), std::nextafter(v, 2.0), v * (1 + 1e-13), v * (1 - 1e-11)}) {
        const float X = static_cast<float>(t / m.scale / 3.2);
        ASSERT_EQ(encoder.Encode(X, 0, 0), XyzToDisplayColour(X, 0, 0, m));
      }
    }
  }
}

// Band mode (stored mode 1) or any nonzero stored band keeps the stored bands. Otherwise, for n
// bands the choice is n/8, n/2 and 7n/8, rounded to nearest with halves to even and held to the
// last band: 4 bands give 0.5 → 0, 2 and 3.5 → 4 → 3. Plastic scans take the nearest band to each
// of 1210, 1406 and 1630 nm, the first on ties; when none lies within 1000 nm, bands 0, 0, 0 are
// used.
TEST(InitialBandChoice, TheThreeRules) {
  auto table = [](int n, float first, float step) {
    TPixelForReflect t(n);
    for (int i = 0; i < n; ++i) t[i].wavelength = first + step * i;
    return t;
  };
  struct Case {
    const char* what;
    std::int16_t mode;
    BandChoice stored;
    bool plastic;
    TPixelForReflect bands;
    BandChoice expected;
  };
  const Case cases[] = {
      {"band mode keeps the stored bands", 1, {0, 0, 0}, false, table(121, 400, 5), {0, 0, 0}},
      {"a stored band keeps them", 0, {0, 7, 0}, true, table(121, 400, 5), {0, 7, 0}},
      {"fractions of 121", 0, {}, false, table(121, 400, 5), {15, 60, 106}},  // 15.125, 60.5 (to even), 105.875
      {"fractions of 10", 0, {}, false, table(10, 400, 5), {1, 5, 9}},        // 1.25, 5, 8.75
      {"fractions of 4 held to the last band", 0, {}, false, table(4, 400, 5), {0, 2, 3}},  // 0.5, 2, 3.5 -> 4
      {"fractions of 1", 0, {}, false, table(1, 400, 5), {0, 0, 0}},
      {"no bands", 0, {}, false, {}, {0, 0, 0}},
      {"plastic: nearest bands", 0, {}, true, table(100, 1000, 7), {30, 58, 90}},         // 1210, 1406, 1630
      {"plastic: first of equal distances", 0, {}, true, table(3, 1204, 10), {0, 2, 2}},  // 1204/1214 around 1209
      {"plastic: nothing within 1000 nm", 0, {}, true, table(31, 100, 1), {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(InitialBandChoice(c.mode, c.stored, c.plastic, c.bands), c.expected) << c.what;
}

}  // namespace
}  // namespace orv
