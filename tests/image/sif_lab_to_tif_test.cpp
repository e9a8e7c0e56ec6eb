/*
 * Tests the Lab SIF to TIFF converter and the time-left helpers. ConvertSifLabToTif reports the
 * line count through OnMaximum, then every tenth line through OnLine, and consults IsCancelled.
 * Each TIFF is read back with libtiff and compared pixel by pixel with LabTiffPixel. Every refusal
 * must come before OnMaximum, and no refusal, cancellation or mid-run truncation may leave an
 * output or a stray file in the folder. StartSifLabToTif runs the same conversion on its own
 * thread, one priority step below the caller, and hands the result to a callback.
 */
#include "image/sif_lab_to_tif.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>

#include "common/time_left.h"
#include "image/export_tiff.h"
#include "image/lab_sif_util.h"
#include "sif/sif_test_util.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::LabSifBytes;
using test::LabSifShape;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The text is hours, two-digit minutes and two-digit seconds: 3725 s is 1 h, 2 min and 5 s, and
// negative values print as zero.
TEST(TimeLeft, TextAndEstimate) {
  const std::pair<std::int64_t, const char*> texts[] = {
      {3725, "1h 02m 05"}, {0, "0h 00m 00"}, {59, "0h 00m 59"}, {3600, "1h 00m 00"},
      {36000 + 3540 + 1, "10h 59m 01"}, {-5, "0h 00m 00"},
  };
  for (const auto& [seconds, text] : texts) EXPECT_EQ(FormatTimeLeft(seconds), text) << seconds;

  // Milliseconds become seconds with ties rounded to even, so 1500 and 2500 both give 2.
  EXPECT_EQ(ElapsedSeconds(1499), 1);
  EXPECT_EQ(ElapsedSeconds(1500), 2);  // halves to even
  EXPECT_EQ(ElapsedSeconds(2500), 2);
  EXPECT_EQ(ElapsedSeconds(0), 0);

  EXPECT_FALSE(SecondsLeft(10, 100, 0));  // nothing done yet: no estimate
  // The expected values fit Round(elapsed * total / done) - elapsed. For (1, 5, 2) that is
  // Round(2.5) = 2, minus 1, giving 1. For (3, 5, 2) it is Round(7.5) = 8, minus 3, giving 5.
  EXPECT_EQ(SecondsLeft(10, 100, 10), 90);
  EXPECT_EQ(SecondsLeft(1, 5, 2), 1);   // Round(2.5) = 2
  EXPECT_EQ(SecondsLeft(3, 5, 2), 5);   // Round(7.5) = 8
  EXPECT_EQ(SecondsLeft(7, 30, 30), 0);
  EXPECT_EQ(SecondsLeft(0, 30, 10), 0);
}

// Everything read back from a TIFF with libtiff.
struct Tiff {
  std::uint32_t width = 0, length = 0, rowsPerStrip = 0;
  std::uint16_t spp = 0, bps = 0, orientation = 0, planar = 0, unit = 0, photometric = 0, compression = 0;
  float xres = 0, yres = 0;
  // Three bytes per pixel, line after line, in the order TIFFReadScanline returns them.
  std::vector<std::uint8_t> pixels;
};

// If the file cannot be opened, a test failure is recorded and the zeroed Tiff is returned, so
// later size checks fail instead of reading through a null handle.
Tiff ReadTiff(const std::filesystem::path& path) {
  Tiff c;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(t, nullptr) << path;
  if (!t) return c;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &c.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &c.length);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &c.spp);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &c.bps);
  TIFFGetField(t, TIFFTAG_ORIENTATION, &c.orientation);
  TIFFGetField(t, TIFFTAG_PLANARCONFIG, &c.planar);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &c.xres);
  TIFFGetField(t, TIFFTAG_YRESOLUTION, &c.yres);
  TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &c.unit);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &c.photometric);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &c.compression);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &c.rowsPerStrip);
  // Sized for three bytes per pixel; each line read must return 1, libtiff's success value.
  c.pixels.resize(3 * std::size_t{c.width} * c.length);
  for (std::uint32_t l = 0; l < c.length; ++l)
    EXPECT_EQ(TIFFReadScanline(t, c.pixels.data() + 3 * std::size_t{c.width} * l, l, 0), 1);
  TIFFClose(t);
  return c;
}

// Records what the converter reports, from whatever thread.
class Recorder : public SifLabProgress {
 public:
  void OnMaximum(int lines) override {
    std::lock_guard g(lock);
    maximum = lines;
    // getpriority can legitimately return -1, so errno is cleared first. Passing the SYS_gettid id
    // reads the nice value of the calling thread alone, which lets the priority test see the
    // worker's own value.
    errno = 0;
    nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  }
  void OnLine(int line) override {
    {
      std::lock_guard g(lock);
      lines.push_back(line);
    }
    // onLine runs outside the lock, so a callback that blocks or resizes the input does not hold
    // it.
    if (onLine) onLine(line);
  }
  // Cancellation turns on once the last reported line reaches cancelAfter; the default -1 never
  // cancels.
  bool IsCancelled() const override { return cancelAfter >= 0 && !lines.empty() && lines.back() >= cancelAfter; }

  std::mutex lock;
  int maximum = -1;
  int nice = 0;
  std::vector<int> lines;
  int cancelAfter = -1;
  std::function<void(int)> onLine;
};

class SifLabToTif : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteBytes(dir_ / name, bytes);
    return dir_ / name;
  }
  TempFolder dir_;
};

// The edge pixels and a varied picture, 25 lines of 250 samples over 25.4 mm: every byte as the shared encoder
// makes it, every tag, progress at 0, 10 and 20.
TEST_F(SifLabToTif, RoundTripReadBackWithLibtiff) {
  const auto pixel = [](int s, int l) {
    if (l == 0 && s == 0) return LabTriple{100.0f, -3.6f, 12.6f};
    if (l == 0 && s == 1) return LabTriple{50.2f, 12.5f, -12.5f};
    if (l == 0 && s == 2) return LabTriple{104.0f, 0.0f, 0.0f};
    return test::DefaultLabPixel(s, l);
  };
  // The default shape is 25 lines of 250 samples, as the checks below expect.
  const auto in = Write("in.sif", LabSifBytes({}, pixel));
  Recorder progress;
  const SifLabToTifResult r = ConvertSifLabToTif(in, dir_ / "out.tif", &progress);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.file, dir_ / "out.tif");
  EXPECT_EQ(r.lines, 25);
  EXPECT_EQ(r.samples, 250);
  EXPECT_EQ(progress.maximum, 25);
  EXPECT_EQ(progress.lines, (std::vector<int>{0, 10, 20}));

  const Tiff t = ReadTiff(dir_ / "out.tif");
  EXPECT_EQ(t.width, 250u);
  EXPECT_EQ(t.length, 25u);
  EXPECT_EQ(t.spp, 3);
  EXPECT_EQ(t.bps, 8);
  EXPECT_EQ(t.orientation, 1);
  EXPECT_EQ(t.planar, 1);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_CIELAB);
  EXPECT_EQ(t.compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_EQ(t.rowsPerStrip, 1u);
  EXPECT_EQ(t.unit, RESUNIT_INCH);
  // 250 samples over 25.4 mm, which is one inch, give 250 pixels per inch. The vertical 25 is 25
  // lines over that same inch.
  EXPECT_FLOAT_EQ(t.xres, 250.0f);
  EXPECT_FLOAT_EQ(t.yres, 25.0f);  // no length: the width stands in
  ASSERT_EQ(t.pixels.size(), 25u * 250 * 3);
  // L is scaled to 0..255 and clipped: 100 gives 255, 50.2 gives 128 and 104 gives 255. a and b
  // are rounded to signed bytes with ties to even: -3.6 becomes -4, stored as 252, 12.5 becomes
  // 12, and -12.5 becomes -12, stored as 244.
  EXPECT_EQ((std::vector<int>(t.pixels.begin(), t.pixels.begin() + 9)),
            (std::vector<int>{255, 252, 13, 128, 12, 256 - 12, 255, 0, 0}));
  for (int l = 0; l < 25; ++l)
    for (int s = 0; s < 250; ++s) {
      const auto want = LabTiffPixel(pixel(s, l));
      const std::size_t at = 3 * (static_cast<std::size_t>(l) * 250 + s);
      ASSERT_EQ((std::array<std::uint8_t, 3>{t.pixels[at], t.pixels[at + 1], t.pixels[at + 2]}), want)
          << s << " " << l;
    }
  EXPECT_EQ(dir_.Entries().size(), 2u);  // input and output, nothing beside them
}

TEST_F(SifLabToTif, ProgressEveryTenthLine) {
  for (const auto& [lines, expected] : std::vector<std::pair<int, std::vector<int>>>{
           {1, {0}}, {10, {0}}, {11, {0, 10}}, {31, {0, 10, 20, 30}}}) {
    const auto in = Write("in.sif", LabSifBytes({.lines = lines, .samples = 4}));
    Recorder progress;
    ASSERT_TRUE(ConvertSifLabToTif(in, dir_ / "out.tif", &progress).ok);
    EXPECT_EQ(progress.lines, expected) << lines;
    EXPECT_EQ(ReadTiff(dir_ / "out.tif").length, static_cast<std::uint32_t>(lines));
  }
}

// Every refusal: its text before the conversion starts, no output under the name (a previous file stays as it was) and nothing beside it.
TEST_F(SifLabToTif, RefusalsLeaveTheOutputAsItWas) {
  const std::string version = std::string(kSifVersionErrorText);
  const std::string info = std::string(kSifInfoErrorText);
  const std::string notLab = std::string(kNotSifLabText);
  // Returns a copy with its last n bytes removed.
  auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  // Writes a counts scan of version v to a scratch file, reads it back and removes the scratch, so
  // only in.sif and out.tif remain for the entry count.
  auto countsFile = [&](int v) {
    test::WriteBytes(dir_ / "tmp", {});
    EXPECT_EQ(SyntheticScan(test::SmallScan(v)).Write(dir_ / "tmp"), SifWriteError::kNone);
    auto b = ReadBytes(dir_ / "tmp");
    std::filesystem::remove(dir_ / "tmp");
    return b;
  };
  const auto good = LabSifBytes({.lines = 5, .samples = 6});
  const std::uint64_t need = good.size();
  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // Grouped by message. Empty input and the older version magics give the version text. A bad
  // minor digit, a foreign magic, a short header or bad band, line or sample counts give the info
  // text. Non-Lab data gives the not-Lab text. A full header with data missing gives the
  // truncation text, where 5 * 6 * 12 = 360 bytes is what the no-image-data case removes.
  const std::vector<Case> cases = {
      {"version 1.5", countsFile(kSifVersion15), version},
      {"version 1.4", countsFile(kSifVersion14), version},
      {"version 1.0", test::OldHeaderFile("QX1.0.MD", "old", 5, 6, "", 0.0), version},
      {"version 1.2 magic on a lab file", LabSifBytes({.lines = 5, .samples = 6, .magic = "QX1.2.MD"}), version},
      {"minor digit 7", LabSifBytes({.lines = 5, .samples = 6, .magic = "QX1.7.MD"}), info},
      {"foreign magic", LabSifBytes({.lines = 5, .samples = 6, .magic = "ZZ1.6.MD"}), info},
      {"empty", {}, version},
      {"header cut short", cut(good, good.size() - 100), info},
      {"spectral", countsFile(kSifVersion16), notLab},
      {"data type 7", LabSifBytes({.lines = 5, .samples = 6, .dataType = 7}), notLab},
      {"no bands", LabSifBytes({.lines = 5, .samples = 6, .bands = 0}), info},
      {"257 bands", LabSifBytes({.lines = 5, .samples = 6, .bands = 257}), info},
      {"negative bands", LabSifBytes({.lines = 5, .samples = 6, .bands = -3}), info},
      {"no lines", LabSifBytes({.lines = 0, .samples = 6}), info},
      {"no samples", LabSifBytes({.lines = 5, .samples = 0}), info},
      {"one byte short", cut(good, 1), TruncatedSifMessage("in.sif", need, need - 1)},
      {"no image data", cut(good, 5 * 6 * 12), TruncatedSifMessage("in.sif", need, need - 360)},
  };
  // Each case gets a fresh in.sif and a three-byte out.tif that must survive untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto in = Write("in.sif", c.bytes);
    WriteBytes(dir_ / "out.tif", {1, 2, 3});
    Recorder progress;
    const SifLabToTifResult r = ConvertSifLabToTif(in, dir_ / "out.tif", &progress);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(progress.maximum, -1);  // refused before the conversion starts
    EXPECT_EQ(ReadBytes(dir_ / "out.tif"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir_.Entries().size(), 2u);
  }
  // A missing input gives the same info text.
  EXPECT_EQ(ConvertSifLabToTif(dir_ / "missing.sif", dir_ / "out.tif").message, info);

  // The output naming the input, also through another spelling: refused, the input stays.
  const auto in = Write("in.sif", good);
  // Both spellings, the second with a "." component, must be recognised as the input itself.
  for (const auto& out : {dir_ / "in.sif", dir_ / "." / "in.sif"}) {
    EXPECT_EQ(ConvertSifLabToTif(in, out).message, SameFileMessage(out));
    EXPECT_EQ(ReadBytes(in), good);
  }
}

TEST_F(SifLabToTif, HostileSizeIsRefusedFromTheFileSize) {
  // The header alone, saying 65535 lines of 65535 samples and 256 bands.
  auto bytes = LabSifBytes({.lines = 1, .samples = 1, .bands = 256});
  // Overwrites the fields at offsets 8 + 24 and 8 + 26 with 65535, then cuts the file to 8 + 280 +
  // 1000 bytes.
  PutLE(std::span<std::uint8_t>(bytes), 8 + 24, std::uint16_t{65535});
  PutLE(std::span<std::uint8_t>(bytes), 8 + 26, std::uint16_t{65535});
  bytes.resize(8 + 280 + 1000);
  const auto in = Write("in.sif", bytes);
  // Computed in 64-bit, because 65535 * 65535 * 12 alone is about 5.2e10, beyond 32 bits. The
  // refusal must come before the progress starts.
  const std::uint64_t need = 288 + 16 * 256 + 4ull * 65535 * 256 + 65535ull * 65535 * 12;
  Recorder progress;
  const SifLabToTifResult r = ConvertSifLabToTif(in, dir_ / "out.tif", &progress);
  EXPECT_EQ(r.message, TruncatedSifMessage("in.sif", need, bytes.size()));
  EXPECT_EQ(progress.maximum, -1);  // refused before the progress starts
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.tif"));
  // Only in.sif remains.
  EXPECT_EQ(dir_.Entries().size(), 1u);
}

// The file shrinks while it is converted: the lines already read are not passed off as a file, and the
// stale buffer is not encoded.
TEST_F(SifLabToTif, InputCutWhileConvertingWritesNothing) {
  const auto bytes = LabSifBytes({.lines = 40, .samples = 8});
  const auto in = Write("in.sif", bytes);
  WriteBytes(dir_ / "out.tif", {9});
  Recorder progress;
  progress.onLine = [&](int line) {
    if (line == 10) std::filesystem::resize_file(in, bytes.size() - 20 * 8 * 12);
  };
  const SifLabToTifResult r = ConvertSifLabToTif(in, dir_ / "out.tif", &progress);
  EXPECT_FALSE(r.ok);
  // The message names the original size as needed and the shrunken size as found.
  EXPECT_EQ(r.message, TruncatedSifMessage("in.sif", bytes.size(), bytes.size() - 20 * 8 * 12));
  EXPECT_EQ(progress.lines, (std::vector<int>{0, 10}));
  // The earlier out.tif, holding the single byte 9, stays as it was.
  EXPECT_EQ(ReadBytes(dir_ / "out.tif"), std::vector<std::uint8_t>{9});
  EXPECT_EQ(dir_.Entries().size(), 2u);
}

TEST_F(SifLabToTif, CancelledConversionWritesNothing) {
  const auto in = Write("in.sif", LabSifBytes({.lines = 40, .samples = 8}));
  Recorder progress;
  progress.cancelAfter = 10;
  const SifLabToTifResult r = ConvertSifLabToTif(in, dir_ / "out.tif", &progress);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(progress.lines, (std::vector<int>{0, 10}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.tif"));
  EXPECT_EQ(dir_.Entries().size(), 1u);
}

// The worker: its own thread, one step below this one, the result handed over last.
TEST_F(SifLabToTif, WorkerRunsBelowNormalPriority) {
  const auto in = Write("in.sif", LabSifBytes({.lines = 21, .samples = 30}));
  errno = 0;
  // The nice value of this thread, read with errno cleared because getpriority can return -1.
  const int ownNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  Recorder progress;
  std::promise<SifLabToTifResult> ended;
  std::thread::id workerId;
  {
    // The callback records its thread and fulfils the promise. Leaving the block destroys the
    // jthread, which joins, so the later checks read values the worker has finished writing.
    std::jthread worker = StartSifLabToTif(in, dir_ / "out.tif", progress, [&](const SifLabToTifResult& r) {
      workerId = std::this_thread::get_id();
      ended.set_value(r);
    });
    const SifLabToTifResult r = ended.get_future().get();
    EXPECT_TRUE(r.ok) << r.message;
  }
  EXPECT_NE(workerId, std::this_thread::get_id());
  // One nice step below the caller, capped at 19, the highest nice value.
  EXPECT_EQ(progress.nice, std::min(ownNice + 1, 19));
  EXPECT_EQ(progress.lines, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(ReadTiff(dir_ / "out.tif").length, 21u);
}

TEST_F(SifLabToTif, StoppedWorkerWritesNothing) {
  const auto in = Write("in.sif", LabSifBytes({.lines = 200, .samples = 16}));
  Recorder progress;
  std::promise<void> atTen;
  std::promise<void> goOn;
  progress.onLine = [&](int line) {
    if (line == 10) {
      atTen.set_value();
      goOn.get_future().wait();
    }
  };
  SifLabToTifResult result;
  {
    std::jthread worker =
        StartSifLabToTif(in, dir_ / "out.tif", progress, [&](const SifLabToTifResult& r) { result = r; });
    atTen.get_future().wait();
    // The stop is requested before the worker is released, so it is already pending when the
    // worker resumes. The jthread's destructor then joins before result is read.
    worker.request_stop();
    goOn.set_value();
  }
  EXPECT_FALSE(result.ok);
  // No line after 10 is reported.
  EXPECT_EQ(progress.lines, (std::vector<int>{0, 10}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.tif"));
}

}  // namespace
}  // namespace orv
