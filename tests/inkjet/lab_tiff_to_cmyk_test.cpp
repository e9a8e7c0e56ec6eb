// The TIFF converter: line ranges and worker counts, pixel decoding, whole conversions held to a pixel-by-pixel
// oracle (the table walk) with 1, 2 and 8 workers, the tags and side files, and refusals, aborts and write
// failures that leave nothing behind.
#include "inkjet/lab_tiff_to_cmyk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <random>
#include <set>

#include "inkjet/lab_tiff_util.h"
#include "shell/test_folder.h"

namespace orv {
namespace {

using test::Decoded;
using test::ReadTiff;
using test::TestFolder;
using test::TiffLayout;
using test::WriteLabTiff;

// 120 random entries on a 10 by 12 grid; the fixed seed 3 makes the table the same on every run,
// with L in 0 to 99.9 and a and b in -100 to 99.9, in tenths.
TColorDataArray SmallTable() {
  TColorDataArray t;
  std::mt19937 rng(3);
  for (int i = 0; i < 120; ++i) {
    TColorData e;
    e.Row = i / 12;
    e.Column = i % 12;
    e.L = static_cast<double>(rng() % 1000) / 10.0;
    e.a = static_cast<double>(rng() % 2000) / 10.0 - 100;
    e.b = static_cast<double>(rng() % 2000) / 10.0 - 100;
    e.C = static_cast<int>(rng() % 101), e.M = static_cast<int>(rng() % 101);
    e.Y = static_cast<int>(rng() % 101), e.K = static_cast<int>(rng() % 101);
    t.push_back(e);
  }
  // Entry 7 becomes the paper: its random values are overwritten with no ink and a bright
  // near-neutral Lab.
  t[7].C = t[7].M = t[7].Y = t[7].K = 0;  // the paper
  t[7].L = 96.4, t[7].a = -0.5, t[7].b = 2.5;
  return t;
}

// The three outputs of one input, computed pixel by pixel with the table walk.
struct Expected {
  std::vector<std::uint8_t> cmyk, preview, gamut;
  std::int64_t tested = 0, out = 0;
};

// Converts each pixel on its own with a brute-force walk, appending the CMYK bytes, the preview
// Lab bytes and the gamut-map Lab bytes, and summing the tested and out-of-gamut counts.
Expected Oracle(const std::vector<std::uint8_t>& input, int bits, const TColorDataArray& table,
                const ConversionParams& p) {
  Expected x;
  LabToCmyk walk(table, p, SearchKind::kBruteForce);
  const WhiteEntry white = FindWhiteEntry(table);
  // Pixel count from byte size: 3 samples of bits / 8 bytes each, e.g. an 8-bit 9 × 5 image is 135
  // bytes, 45 pixels; 16 bits doubles the bytes per pixel.
  const std::size_t n = input.size() / (3 * (bits / 8));
  for (std::size_t i = 0; i < n; ++i) {
    const LabValue v = bits == 8 ? DecodeLab8(&input[3 * i])
                                 : DecodeLab16(reinterpret_cast<const std::uint16_t*>(input.data()) + 3 * i);
    const PixelResult r = walk.Convert(v.L, v.a, v.b);
    x.cmyk.insert(x.cmyk.end(), r.bytes.begin(), r.bytes.end());
    // Paper pixels preview as the white entry's Lab bytes, all others as the Lab bytes of the
    // nearest table entry.
    std::array<std::uint8_t, 3> prv = white.labBytes;
    if (!r.paper) {
      const TColorData& e = table[static_cast<std::size_t>(walk.Nearest(v.L, v.a, v.b))];
      prv = TableLabBytes(e.L, e.a, e.b);
    }
    // The gamut map is the preview with out-of-gamut pixels replaced by the fixed out-of-gamut
    // colour.
    const auto gmt = r.outOfGamut ? kOutOfGamutLabBytes : prv;
    x.preview.insert(x.preview.end(), prv.begin(), prv.end());
    x.gamut.insert(x.gamut.end(), gmt.begin(), gmt.end());
    x.tested += r.tested;
    x.out += r.outOfGamut;
  }
  return x;
}

TEST(LabTiffLayout, RangesAndWorkerCounts) {
  // 100 lines over 4 workers give inclusive ranges, the first three of 26 lines and the last of
  // 22, covering 0 to 99 once.
  const auto r = WorkerRanges(100, 4);
  ASSERT_EQ(r.size(), 4u);
  const std::pair<std::int64_t, std::int64_t> want[] = {{0, 25}, {26, 51}, {52, 77}, {78, 99}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r[k].first, want[k].first);
    EXPECT_EQ(r[k].last, want[k].second);
  }
  // More workers than lines: the lines are each converted once, the workers beyond have nothing.
  const auto few = WorkerRanges(3, 8);
  std::vector<int> seen(3, 0);
  for (const LineRange& x : few)
    for (std::int64_t l = x.first; l <= x.last; ++l) {
      ASSERT_GE(l, 0);
      ASSERT_LT(l, 3);
      ++seen[static_cast<std::size_t>(l)];
    }
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 1}));
  // Single-line strips or uncompressed data keep all 4 processors, while 8-line deflate strips and
  // LZW with UINT32_MAX rows per strip (the TIFF value for one strip holding the whole image) fall
  // to one worker.
  EXPECT_EQ(WorkerCountFor(1, COMPRESSION_ADOBE_DEFLATE, 4), 4);
  EXPECT_EQ(WorkerCountFor(8, COMPRESSION_NONE, 4), 4);
  EXPECT_EQ(WorkerCountFor(8, COMPRESSION_ADOBE_DEFLATE, 4), 1);
  EXPECT_EQ(WorkerCountFor(UINT32_MAX, COMPRESSION_LZW, 4), 1);
}

TEST(LabTiffLayout, Decoding) {
  // 8-bit: L byte 255 scales to 100, and a and b are signed bytes, so 0x80 is -128 and 0x7F is
  // 127.
  const std::uint8_t p8[] = {255, 0x80, 0x7F};
  const LabValue a = DecodeLab8(p8);
  EXPECT_EQ(a.L, 100.0);
  EXPECT_EQ(a.a, -128.0);
  EXPECT_EQ(a.b, 127.0);
  // 16-bit: L 65535 is 100, and a and b are signed with 256 per unit, so 0xFF00 (-256) is -1 and
  // 0x0100 (256) is 1.
  const std::uint16_t p16[] = {65535, 0xFF00, 0x0100};
  const LabValue b = DecodeLab16(p16);
  EXPECT_EQ(b.L, 100.0);
  EXPECT_EQ(b.a, -1.0);
  EXPECT_EQ(b.b, 1.0);
  // Side file names put the suffix before the last extension only: out.x.tif becomes
  // out.x_gmt.tif.
  EXPECT_EQ(PreviewTiffPath("/d/out.tif"), std::filesystem::path("/d/out_prv.tif"));
  EXPECT_EQ(GamutTiffPath("/d/out.x.tif"), std::filesystem::path("/d/out.x_gmt.tif"));
}

// Progress sink recording the line total and worker count at start and the latest lines-done
// count; it requests cancellation once that count reaches cancelAt, and never while cancelAt is 0.
class Recorder final : public LabTiffProgress {
 public:
  void OnStart(std::int64_t lines, int workers) override {
    startLines = lines;
    startWorkers = workers;
  }
  void OnLines(std::int64_t done) override { last = done; }
  bool IsCancelled() const override { return cancelAt > 0 && last >= cancelAt; }
  std::int64_t startLines = -1, last = 0, cancelAt = 0;
  int startWorkers = 0;
};

TEST(LabTiffConversion, EqualsThePixelOracleForEveryLayoutAndWorkerCount) {
  TestFolder dir;
  const TColorDataArray table = SmallTable();
  struct Case {
    TiffLayout layout;
    int processors;
    int workers;
    bool interpolation;
  };
  std::vector<Case> cases;
  // Each worker count runs an 8-bit case without interpolation and a 16-bit case (seed 5) with it,
  // expecting as many workers as processors offered.
  for (int workers : {1, 2, 8}) {
    cases.push_back({TiffLayout{}, workers, workers, false});
    TiffLayout s16;
    s16.bits = 16;
    s16.seed = 5;
    cases.push_back({s16, workers, workers, true});
  }
  TiffLayout strips;  // compressed in strips of 5 lines: one worker reads them in order
  strips.rowsPerStrip = 5;
  strips.resolution = false;
  cases.push_back({strips, 8, 1, true});
  TiffLayout plain;  // uncompressed strips: any order
  plain.rowsPerStrip = 4;
  plain.compression = COMPRESSION_NONE;
  cases.push_back({plain, 3, 3, false});
  TiffLayout tiny;  // more workers than lines
  tiny.height = 3;
  tiny.width = 1;
  // Eight workers stay 8 even with only 3 lines; the extra ranges are simply empty.
  cases.push_back({tiny, 8, 8, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.layout.bits << " rows/strip " << c.layout.rowsPerStrip << " workers "
                                    << c.processors);
    // The same in.tif is rewritten for each case, and the pixel bytes WriteLabTiff returns feed
    // the oracle.
    const auto input = WriteLabTiff(dir / "in.tif", c.layout);
    LabTiffJob job;
    job.input = dir / "in.tif";
    job.output = dir / "out.tif";
    job.preview = true;
    job.gamutMap = true;
    job.processors = c.processors;
    job.params.reproducibility = true;
    job.params.interpolation = c.interpolation;
    job.params.de = 6;
    Recorder rec;
    const LabTiffResult r = ConvertLabTiffToCmyk(job, table, &rec);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.workers, c.workers);
    EXPECT_EQ(rec.startWorkers, c.workers);
    // Progress ends with lines done equal to the image height, whatever the worker count.
    EXPECT_EQ(rec.last, c.layout.height);
    const Expected x = Oracle(input, c.layout.bits, table, job.params);
    EXPECT_EQ(r.tested, x.tested);
    EXPECT_EQ(r.outOfGamut, x.out);
    EXPECT_EQ(r.message, TiffCompletionText(true, x.tested, x.out));
    const Decoded cmyk = ReadTiff(dir / "out.tif"), prv = ReadTiff(dir / "out_prv.tif"),
                  gmt = ReadTiff(dir / "out_gmt.tif");
    EXPECT_EQ(cmyk.pixels, x.cmyk);
    EXPECT_EQ(prv.pixels, x.preview);
    EXPECT_EQ(gmt.pixels, x.gamut);
    // All three outputs share one layout whatever the input's: 8 bits, one row per strip, deflate,
    // contiguous, top-left; resolution tags are copied only when the input has them.
    for (const Decoded* d : {&cmyk, &prv, &gmt}) {
      EXPECT_FALSE(d->readFailed);
    EXPECT_EQ(d->width, c.layout.width);
      EXPECT_EQ(d->height, c.layout.height);
      EXPECT_EQ(d->bits, 8);
      EXPECT_EQ(d->rowsPerStrip, 1u);
      EXPECT_EQ(d->compression, COMPRESSION_ADOBE_DEFLATE);
      EXPECT_EQ(d->planar, PLANARCONFIG_CONTIG);
      EXPECT_EQ(d->orientation, ORIENTATION_TOPLEFT);
      EXPECT_EQ(d->hasX, c.layout.resolution);
      EXPECT_EQ(d->hasUnit, c.layout.resolution);
      if (c.layout.resolution) {
        EXPECT_EQ(d->x, 150.0f);
        EXPECT_EQ(d->y, 75.5f);
        EXPECT_EQ(d->unit, RESUNIT_INCH);
      }
    }
    // The CMYK file has 4 separated samples; the preview is CIELab and the gamut map has 3
    // samples.
    EXPECT_EQ(cmyk.spp, 4);
    EXPECT_EQ(cmyk.photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_EQ(prv.photometric, PHOTOMETRIC_CIELAB);
    EXPECT_EQ(gmt.spp, 3);
    // The table walk writes the same bytes.
    job.search = SearchKind::kBruteForce;
    job.output = dir / "walk.tif";
    ASSERT_TRUE(ConvertLabTiffToCmyk(job, table).ok);
    EXPECT_EQ(ReadTiff(dir / "walk.tif").pixels, cmyk.pixels);
  }
}

TEST(LabTiffConversion, GamutMapWithoutPreviewAndNoSideFilesUnlessAsked) {
  TestFolder dir;
  const TColorDataArray table = SmallTable();
  const auto input = WriteLabTiff(dir / "in.tif", TiffLayout{});
  LabTiffJob job;
  job.input = dir / "in.tif";
  job.output = dir / "o.tif";
  job.gamutMap = true;
  job.params.reproducibility = true;
  const LabTiffResult r = ConvertLabTiffToCmyk(job, table);
  ASSERT_TRUE(r.ok) << r.message;
  // A gamut map alone writes only _gmt.tif, and its pixels still equal the oracle's, which derives
  // them from the preview colours.
  EXPECT_FALSE(std::filesystem::exists(dir / "o_prv.tif"));
  EXPECT_EQ(ReadTiff(dir / "o_gmt.tif").pixels, Oracle(input, 8, table, job.params).gamut);
  job.gamutMap = false;
  job.output = dir / "p.tif";
  // Without reproducibility nothing is tested or counted and the message is the bare completion
  // text.
  job.params.reproducibility = false;
  const LabTiffResult plain = ConvertLabTiffToCmyk(job, table);
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.message, "Profiling completed!");
  EXPECT_EQ(plain.tested, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "p_gmt.tif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "p_prv.tif"));
}

// Nothing under the outputs' names but what was there, and nothing beside them.
void ExpectOnly(const TestFolder& dir, std::set<std::string> names) {
  std::set<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) found.insert(e.path().filename().string());
  EXPECT_EQ(found, names);
}

TEST(LabTiffConversion, RefusalsLeaveNothingBehind) {
  TestFolder dir;
  const TColorDataArray table = SmallTable();
  // Earlier files sit under the target names; out.tif's 7 bytes are checked again after every
  // refusal.
  dir.Write("out.tif", "earlier");
  dir.Write("out_prv.tif", "earlier");
  struct Case {
    std::string name;
    TiffLayout layout;
  };
  TiffLayout rgb;
  rgb.photometric = PHOTOMETRIC_RGB;
  TiffLayout four;
  four.samples = 4;
  TiffLayout tiled;
  tiled.tiled = true;
  TiffLayout bits4;
  bits4.bits = 4;
  bits4.compression = COMPRESSION_NONE;
  // RGB, four samples, tiles and 4-bit samples are each refused with the same not-Lab message,
  // even with preview and gamut map asked for.
  for (const Case& c : {Case{"rgb.tif", rgb}, Case{"four.tif", four}, Case{"tiled.tif", tiled},
                        Case{"bits4.tif", bits4}}) {
    WriteLabTiff(dir / c.name, c.layout);
    LabTiffJob job;
    job.input = dir / c.name;
    job.output = dir / "out.tif";
    job.preview = true;
    job.gamutMap = true;
    const LabTiffResult r = ConvertLabTiffToCmyk(job, table);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.message, kNotLabTifText) << c.name;
  }
  dir.Write("text.tif", "not a tiff at all");
  LabTiffJob job;
  job.output = dir / "out.tif";
  job.preview = true;
  // Text that is not a TIFF and a file that does not exist get the same message.
  for (const char* name : {"text.tif", "missing.tif"}) {
    job.input = dir / name;
    EXPECT_EQ(ConvertLabTiffToCmyk(job, table).message, kNotLabTifText);
  }
  WriteLabTiff(dir / "good.tif", TiffLayout{});
  job.input = dir / "good.tif";
  EXPECT_EQ(ConvertLabTiffToCmyk(job, {}).message, kEmptyColorTableText);
  // kL of 0 is refused; with kL back at 1, writing over the input file itself is refused too.
  job.params.kL = 0;
  EXPECT_FALSE(ConvertLabTiffToCmyk(job, table).ok);
  job.params.kL = 1;
  job.output = dir / "good.tif";  // the input itself
  EXPECT_FALSE(ConvertLabTiffToCmyk(job, table).ok);
  // No _gmt or other side file appeared, and out.tif still holds its 7 earlier bytes.
  ExpectOnly(dir, {"out.tif", "out_prv.tif", "rgb.tif", "four.tif", "tiled.tif", "bits4.tif", "text.tif", "good.tif"});
  EXPECT_EQ(dir.Read("out.tif").size(), 7u);
}

TEST(LabTiffConversion, AbortLeavesNothingBehind) {
  TestFolder dir;
  TiffLayout big;
  big.height = 400;
  WriteLabTiff(dir / "in.tif", big);
  dir.Write("out.tif", "earlier");
  // Cancel at 50 of 400 lines for 1, 2 and 8 workers: the result is aborted with an empty message,
  // progress stops short of 400, and only the input and the earlier out.tif remain.
  for (int workers : {1, 2, 8}) {
    LabTiffJob job;
    job.input = dir / "in.tif";
    job.output = dir / "out.tif";
    job.preview = true;
    job.gamutMap = true;
    job.processors = workers;
    Recorder rec;
    rec.cancelAt = 50;
    const LabTiffResult r = ConvertLabTiffToCmyk(job, SmallTable(), &rec);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(r.message.empty());
    EXPECT_LT(rec.last, 400);
    ExpectOnly(dir, {"in.tif", "out.tif"});
  }
}

TEST(LabTiffConversion, AWriteFailureStopsEveryWorkerAndLeavesNothing) {
  TestFolder dir;
  TiffLayout big;  // random bytes compress badly: about 1 MB of CMYK
  big.width = 500;
  big.height = 500;
  big.bits = 16;
  WriteLabTiff(dir / "in.tif", big);
  const TColorDataArray table = SmallTable();
  // SIGXFSZ is ignored so that passing the file-size limit makes the write fail with an error
  // instead of ending the process; the old handler is put back after the call.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // A 64 KiB soft limit, far below the roughly 1 MB of CMYK, forces a write failure
  // mid-conversion; the limit is restored right after the call, before any assertion runs.
  small.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  LabTiffJob job;
  job.input = dir / "in.tif";
  job.output = dir / "out.tif";
  job.processors = 2;
  job.params.interpolation = true;
  job.params.radius = 60;
  const LabTiffResult r = ConvertLabTiffToCmyk(job, table);
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.aborted);
  // The failure is not an abort, names the output file, and leaves no output behind, not even a
  // partial out.tif.
  EXPECT_NE(r.message.find("out.tif"), std::string::npos) << r.message;
  ExpectOnly(dir, {"in.tif"});
}

}  // namespace
}  // namespace orv
