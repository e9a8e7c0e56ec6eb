// The image conversion: padded width with uninked margin, pixels held to the table walk, tags, the preview
// picture's colours, and cancel and refusals that leave nothing behind.
#include "inkjet/image_to_cmyk.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <set>

#include "colour/colour_test_util.h"
#include "image/lab_sif_util.h"
#include "inkjet/lab_tiff_util.h"
#include "shell/test_folder.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

using test::TestFolder;

// Builds a 60-entry table on 6 rows of 10 columns; the modular formulas spread Lab and ink values,
// e.g. entry 1 gets L 42, a -47, b -29 and C 1, M 3, Y 7, K 11.
TColorDataArray Table() {
  TColorDataArray t;
  for (int i = 0; i < 60; ++i) {
    TColorData e;
    e.Row = i / 10;
    e.Column = i % 10;
    e.L = 5 + (i * 37) % 90;
    e.a = (i * 53) % 200 - 100;
    e.b = (i * 71) % 200 - 100;
    e.C = i % 101, e.M = (i * 3) % 101, e.Y = (i * 7) % 101, e.K = (i * 11) % 101;
    t.push_back(e);
  }
  // Entry 4 is left with no ink at all, so the table holds one uninked entry.
  t[4].C = t[4].M = t[4].Y = t[4].K = 0;
  return t;
}

// Progress sink that records the last line reported and asks for cancellation once that line
// reaches the given one; before any report last is -1, so nothing is cancelled yet.
class CancelAt final : public ImageCmykProgress {
 public:
  explicit CancelAt(int line) : line_(line) {}
  void OnLine(int line) override { last = line; }
  bool IsCancelled() const override { return last >= line_; }
  int last = -1;

 private:
  int line_;
};

TEST(ImageToCmyk, PaddedLinesOfTheTableWalkWithTagsAndPreview) {
  TestFolder dir;
  test::LabSifShape shape;
  shape.samples = 10;
  shape.lines = 7;
  shape.widthMm = 20.0f;
  shape.lengthMm = 14.0f;
  const auto bytes = test::LabSifBytes(shape);
  dir.Write("lab.sif", std::string(bytes.begin(), bytes.end()));
  auto opened = SpectralImage::Open(dir / "lab.sif");
  ASSERT_TRUE(opened.image);
  const SpectralImage& image = *opened.image;
  const ColorimetryTables tables = test::InstalledTables();
  const TColorDataArray table = Table();
  ImageCmykJob job;
  job.output = dir / "out.cmyk";
  job.preview = true;
  job.gamutPreview = true;
  job.params.reproducibility = true;
  job.params.interpolation = true;
  job.params.de = 15;
  const ImageCmykResult r = ConvertImageToCmyk(image, tables, table, job);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.file, dir / "out.tif");
  // Ten samples come back as width 12; with PaddedWidth(1) giving 4 and PaddedWidth(12) giving 12,
  // these expectations fit rounding up to a multiple of four.
  EXPECT_EQ(r.width, 12);
  EXPECT_EQ(PaddedWidth(12), 12);
  EXPECT_EQ(PaddedWidth(1), 4);
  const test::Decoded d = test::ReadTiff(r.file);
  EXPECT_EQ(d.width, 12u);
  EXPECT_EQ(d.height, 7u);
  EXPECT_EQ(d.spp, 4);
  EXPECT_EQ(d.photometric, PHOTOMETRIC_SEPARATED);
  EXPECT_EQ(d.rowsPerStrip, 1u);
  // Resolution is samples per inch of the physical size: 10 samples over 20 mm is 10 × 25.4 / 20 =
  // 12.7, and 7 lines over 14 mm is also 12.7.
  EXPECT_FLOAT_EQ(d.x, 10 * 25.4f / 20.0f);
  EXPECT_FLOAT_EQ(d.y, 7 * 25.4f / 14.0f);
  EXPECT_EQ(d.unit, RESUNIT_INCH);

  // A brute-force table walk with the job's own parameters is the oracle each unpadded pixel is
  // checked against.
  LabToCmyk walk(table, job.params, SearchKind::kBruteForce);
  std::int64_t tested = 0, out = 0;
  for (int l = 0; l < 7; ++l)
    for (int s = 0; s < 12; ++s) {
      const std::uint8_t* px = &d.pixels[(static_cast<std::size_t>(l) * 12 + s) * 4];
      // The preview is laid out at the padded width too, so it is indexed with 12 per line, not
      // 10.
      const DisplayColour shown = r.preview[static_cast<std::size_t>(l) * 12 + s];
      if (s >= 10) {  // the margin: no ink, black preview
        EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0);
        EXPECT_EQ(shown, DisplayColour{});
        continue;
      }
      LabTriple lab;
      ASSERT_TRUE(image.ReadLab(s, l, lab));
      // Each pixel's Lab is read and converted by the oracle, then compared byte for byte with the
      // file.
      const ColourSample c = GetLabValueLab(lab, false, tables);
      const PixelResult want = walk.Convert(c.L, c.a, c.b);
      EXPECT_EQ(std::vector<std::uint8_t>(px, px + 4), std::vector<std::uint8_t>(want.bytes.begin(), want.bytes.end()));
      tested += want.tested;
      out += want.outOfGamut;
      if (want.outOfGamut) {
        EXPECT_EQ(shown, kOutOfGamutColour);
      } else {
        const TColorData& e = table[static_cast<std::size_t>(walk.Nearest(c.L, c.a, c.b))];
        EXPECT_EQ(shown, TableDisplayColour(e.L, e.a, e.b, tables));
      }
    }
  EXPECT_EQ(r.tested, tested);
  EXPECT_EQ(r.outOfGamut, out);
  // Guards that this image and table really produce out-of-gamut pixels, so the out-of-gamut
  // preview branch above was exercised.
  EXPECT_GT(out, 0);
  EXPECT_EQ(r.completion, ImageCompletionText(tested, out));

  // Without the out-of-gamut preview, paper shows the white's colour.
  job.gamutPreview = false;
  // With threshold 5 every pixel whose L is above 5 is expected to show the white entry's colour.
  job.params.threshold = 5;
  const ImageCmykResult w = ConvertImageToCmyk(image, tables, table, job);
  ASSERT_TRUE(w.ok);
  const DisplayColour white = FindWhiteEntry(table, tables).colour;
  int paper = 0;
  for (int l = 0; l < 7; ++l)
    for (int s = 0; s < 10; ++s) {
      LabTriple lab;
      image.ReadLab(s, l, lab);
      if (GetLabValueLab(lab, false, tables).L > 5) {
        EXPECT_EQ(w.preview[static_cast<std::size_t>(l) * 12 + s], white);
        ++paper;
      }
    }
  // At least one pixel must pass the brightness check, so the white comparison is not vacuous.
  EXPECT_GT(paper, 0);
}

TEST(ImageToCmyk, CancelAndRefusalsLeaveNothing) {
  TestFolder dir;
  test::LabSifShape shape;
  shape.samples = 9;
  shape.lines = 30;
  const auto bytes = test::LabSifBytes(shape);
  dir.Write("lab.sif", std::string(bytes.begin(), bytes.end()));
  // An earlier out.tif of 7 bytes must survive every failing run below unchanged.
  dir.Write("out.tif", "earlier");
  auto opened = SpectralImage::Open(dir / "lab.sif");
  ASSERT_TRUE(opened.image);
  const ColorimetryTables tables;
  ImageCmykJob job;
  job.output = dir / "out.tif";
  job.params.reproducibility = true;
  CancelAt cancel(5);
  const ImageCmykResult r = ConvertImageToCmyk(*opened.image, tables, Table(), job, &cancel);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.tested, 0);
  EXPECT_FALSE(r.completion);
  EXPECT_EQ(ConvertImageToCmyk(*opened.image, tables, {}, job).message, kEmptyColorTableText);
  // A radius of 0 is refused; it is then set to 20 so the next refusal comes only from the missing
  // output folder.
  job.params.radius = 0;
  EXPECT_FALSE(ConvertImageToCmyk(*opened.image, tables, Table(), job).ok);
  job.params.radius = 20;
  job.output = dir / "missing" / "out.tif";
  EXPECT_FALSE(ConvertImageToCmyk(*opened.image, tables, Table(), job).ok);
  // Neither the cancel nor any refusal may leave a new or partial file: the folder holds just the
  // input and the earlier out.tif, whose 7-byte size shows it was not overwritten.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"lab.sif", "out.tif"}));
  EXPECT_EQ(dir.Read("out.tif").size(), 7u);
}

}  // namespace
}  // namespace orv
