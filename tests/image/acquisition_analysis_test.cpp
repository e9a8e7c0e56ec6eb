// The counts behind a pixel and a line.
#include <gtest/gtest.h>

#include "colour/colour_test_util.h"
#include "image/acquisition_analysis.h"
#include "image/lab_sif_util.h"
#include "sif/sif_test_util.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

// 4 samples x 3 lines x 2 bands with references chosen per sample: sample 2 has white = dark, sample 3 a white
// below its dark.
std::unique_ptr<SpectralImage> SmallImage() {
  const int S = 4, L = 3, N = 2;
  SpectralImageParts parts;
  parts.header.lines = L;
  parts.header.samples = S;
  parts.header.bands = N;
  parts.header.widthMm = 4;
  parts.header.lengthMm = 3;
  parts.bandTable.resize(N);
  parts.bandTable[0].wavelength = 500;
  parts.bandTable[1].wavelength = 600;
  parts.whiteCoeff.assign(N, 0.5f);  // not applied to the line reflectance
  const std::uint16_t dark[S] = {100, 200, 300, 400};
  const std::uint16_t white[S] = {1100, 1200, 300, 350};
  for (int s = 0; s < S; ++s)
    for (int b = 0; b < N; ++b) {
      // References are stored sample by sample with the bands innermost, so sample s band b sits
      // at s*N + b; adding b keeps the two bands of a sample apart.
      parts.darkRef.push_back(static_cast<std::uint16_t>(dark[s] + b));
      parts.whiteRef.push_back(static_cast<std::uint16_t>(white[s] + b));
    }
  // Two bytes per count over S*L*N values, laid out line, then sample, then band; the count grows
  // by 100 per line, 300 per sample and 1 per band, so each value names its own pixel and band.
  auto cube = ImageBlock::Allocate(S * L * N * 2);
  auto* c = reinterpret_cast<std::uint16_t*>(cube->data());
  for (int l = 0; l < L; ++l)
    for (int s = 0; s < S; ++s)
      for (int b = 0; b < N; ++b) c[(l * S + s) * N + b] = static_cast<std::uint16_t>(50 + 100 * l + 300 * s + b);
  parts.cube = std::move(*cube);
  return SpectralImage::Create(std::move(parts));
}

TEST(LineProfile, ReferencesRawCountsAndReflectance) {
  const auto image = SmallImage();
  ASSERT_TRUE(image);
  LineProfile p;
  ASSERT_TRUE(ReadLineProfile(*image, 1, 1, p));
  EXPECT_EQ(p.dark, (std::vector<std::uint16_t>{101, 201, 301, 401}));
  EXPECT_EQ(p.white, (std::vector<std::uint16_t>{1101, 1201, 301, 351}));
  EXPECT_EQ(p.sample, (std::vector<std::uint16_t>{151, 451, 751, 1051}));
  ASSERT_EQ(p.reflectance.size(), 4u);
  // Sample 0 gives (151 - 101) / (1101 - 101) = 50/1000, the bare ratio, although the image
  // carries white coefficients of 0.5; sample 1 gives (451 - 201) / (1201 - 201) = 250/1000.
  EXPECT_DOUBLE_EQ(p.reflectance[0], 50.0 / 1000.0);  // no white coefficient
  EXPECT_DOUBLE_EQ(p.reflectance[1], 250.0 / 1000.0);
  EXPECT_EQ(p.reflectance[2], 0.0);  // white = dark
  EXPECT_EQ(p.reflectance[3], 0.0);  // white below dark

  // A raw count below the dark one gives a negative reflectance.
  ASSERT_TRUE(ReadLineProfile(*image, 0, 0, p));
  EXPECT_EQ(p.sample[0], 50);
  EXPECT_DOUBLE_EQ(p.reflectance[0], -50.0 / 1000.0);
}

TEST(LineProfile, RefusesWhatIsNotThere) {
  const auto image = SmallImage();
  LineProfile p;
  std::string why;
  // Lines -1 and 3 fall outside the 3 lines, and bands -1 and 2 fall outside the 2 bands; each
  // refusal must also leave a reason in why.
  for (auto [l, b] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
    EXPECT_FALSE(ReadLineProfile(*image, l, b, p, &why)) << l << " " << b;
    EXPECT_FALSE(why.empty());
  }
  PointCounts c;
  // ReadPointCounts takes the sample before the line: sample 4 is one past the 4 samples.
  EXPECT_FALSE(ReadPointCounts(*image, 4, 0, c, &why));
  EXPECT_FALSE(ReadPointCounts(*image, 0, -1, c, &why));
}

TEST(PointCounts, WhiteDarkAndRawOfEveryBand) {
  const auto image = SmallImage();
  PointCounts c;
  ASSERT_TRUE(ReadPointCounts(*image, 1, 2, c));
  EXPECT_EQ(c.sample, (std::vector<std::uint16_t>{550, 551}));
  EXPECT_EQ(c.dark, (std::vector<std::uint16_t>{200, 201}));
  EXPECT_EQ(c.white, (std::vector<std::uint16_t>{1200, 1201}));
}

TEST(LineProfile, FileBackedImageReadsTheSameLine) {
  test::ScratchFolder scratch;
  SyntheticScanOptions o;
  o.samples = 40;
  o.lines = 12;
  o.bands = 31;
  o.stepNm = 10.0f;
  const auto memoryFile = scratch.path() / "m.sif";
  // The same scan is written twice, once held in memory and once marked onDisk, so the two read
  // paths can be compared pixel for pixel.
  ASSERT_EQ(SyntheticScan(o).Write(memoryFile), SifWriteError::kNone);
  o.onDisk = true;
  const auto diskFile = scratch.path() / "d.sif";
  ASSERT_EQ(SyntheticScan(o).Write(diskFile), SifWriteError::kNone);
  const auto memory = SpectralImage::Open(memoryFile).image;
  const auto disk = SpectralImage::Open(diskFile).image;
  ASSERT_TRUE(memory && disk && disk->onDisk() && !memory->onDisk());
  for (auto [l, b] : {std::pair{0, 0}, {7, 13}, {11, 30}}) {
    LineProfile a, d;
    ASSERT_TRUE(ReadLineProfile(*memory, l, b, a));
    ASSERT_TRUE(ReadLineProfile(*disk, l, b, d));
    EXPECT_EQ(a.sample, d.sample);
    EXPECT_EQ(a.reflectance, d.reflectance);
    // Each sample's count is the pixel's own raw count.
    for (int s : {0, 17, 39}) {
      PointCounts c;
      ASSERT_TRUE(ReadPointCounts(*disk, s, l, c));
      // The profile is indexed by sample and the point counts by band, so element s of the one
      // must equal element b of the other.
      EXPECT_EQ(c.sample[static_cast<std::size_t>(b)], a.sample[static_cast<std::size_t>(s)]);
      EXPECT_EQ(c.dark[static_cast<std::size_t>(b)], a.dark[static_cast<std::size_t>(s)]);
      EXPECT_EQ(c.white[static_cast<std::size_t>(b)], a.white[static_cast<std::size_t>(s)]);
    }
  }
}

TEST(LineProfile, LabImageIsRefused) {
  test::ScratchFolder scratch;
  const auto file = scratch.path() / "lab.sif";
  test::WriteBytes(file, test::LabSifBytes({}));
  const auto image = SpectralImage::Open(file).image;
  ASSERT_TRUE(image && image->isLab());
  LineProfile p;
  PointCounts c;
  std::string why;
  EXPECT_FALSE(ReadLineProfile(*image, 0, 0, p, &why));
  // For an L*a*b* image the reason is the fixed refusal text, compared exactly.
  EXPECT_EQ(why, kLineProfileLabRefused);
  EXPECT_FALSE(ReadPointCounts(*image, 0, 0, c, &why));
}

}  // namespace
}  // namespace orv
