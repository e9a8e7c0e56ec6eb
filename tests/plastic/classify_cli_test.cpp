// orvalen-cli classify on the installation's plastics scan with the project's engines, checked against Apply Model,
// blob analysis and the statistics run in-process, and its refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli_test_support.h"
#include "plastic/engine_classifier.h"
#include "plastic/plastic_view_model.h"
#include "plastic_test_util.h"
#include "shell/program_folder.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::Cli;
using test::Field;

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Decodes in BGR order so the result compares directly with PictureBgr; any failure gives an empty
// vector, and a row stride of 0 means packed rows.
std::vector<std::uint8_t> ReadRgbPng(const std::filesystem::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGR;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

// Writes a list without spaces, the same form as the CLI's output, so fields can be compared as
// text.
std::string Json(const std::vector<std::int64_t>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

class ClassifyCliTest : public ::testing::Test {
 protected:
  // Each test gets its own program folder holding engines and calibrations, and the environment
  // variable points the CLI to it.
  void SetUp() override {
    test::LinkEngines(folder_.path());
    test::CopyCalibrations(folder_.path());
    ::setenv(kProgramFolderVariable, folder_.path().c_str(), 1);
  }
  // Unsetting the variable keeps one test's folder from leaking into the next.
  void TearDown() override { ::unsetenv(kProgramFolderVariable); }
  std::string Scan() const { return (test::BinDir() / "plastics.sif").string(); }

  test::ScratchFolder folder_;
};

TEST_F(ClassifyCliTest, AgreesWithApplyModelBlobsAndStatistics) {
  const auto picture = folder_ / "classes.png";
  const auto pixels = folder_ / "pixels.csv";
  // The threshold pairs 950 with 0.05, the same band and level the in-process mask uses below;
  // from the caption "Image [Belt 7]" the sample name becomes the bracketed "Belt 7".
  const auto r = Cli({"classify", Scan(), "--threshold", "950,0.05", "--caption", "Image [Belt 7]", "--picture",
                      picture.string(), "--pixels", pixels.string()});
  ASSERT_EQ(r.code, 0) << r.err;

  // The same steps in-process.
  auto image = test::OpenOrNull(Scan());
  ASSERT_TRUE(image);
  PredictionEngine engine(folder_.path());
  ASSERT_TRUE(engine.SelectEngine(1));
  engine.InitAndLoadAutomatic();
  ASSERT_TRUE(engine.engineReady()) << engine.message();
  EngineClassifier classifier(engine);
  const auto wl = BandWavelengths(image->bandTable());
  // The mask is made at the band nearest 950 with level 0.05, matching the CLI arguments.
  const auto mask = CreatePlasticMask2(*image, NearestBand(wl, 950.0), 0.05);
  const ApplyModelResult applied = ApplyModel(*image, &*mask.mask, classifier);
  ASSERT_TRUE(applied.ok) << applied.error;
  PlasticViewModel view;
  view.SetSample("Belt 7", AreaPerPixel(image->header()));
  view.SetClassification(applied.map, applied.counts, classifier.classNames(), applied.classValues);
  // Blob analysis with default options, as the CLI applies it when it is not switched off.
  view.BlobAnalysisAndUpdate({});

  const std::string& out = r.out;
  EXPECT_EQ(Field(out, "sampleName"), "\"Belt 7\"");
  EXPECT_EQ(Field(out, "classCount"), "4");
  EXPECT_EQ(Field(out, "classNames"), "[\"PP\",\"PE\",\"PET\",\"PS\"]");
  // Counts and class sizes come from ApplyModel before blob analysis, while stats come from the
  // view after it.
  EXPECT_EQ(Field(out, "counts"), Json(applied.counts));
  EXPECT_EQ(Field(out, "masked"), std::to_string(applied.masked));
  EXPECT_EQ(Field(out, "unclassified"), std::to_string(applied.unclassified));
  EXPECT_EQ(Field(out, "blobAnalysis"), "true");
  EXPECT_EQ(Field(Field(out, "stats"), "total"), std::to_string(view.stats().total));
  EXPECT_EQ(Field(Field(out, "stats"), "pie"), Json(view.stats().pie));
  EXPECT_NE(out.find("\"memo\":[\"PP: "), std::string::npos);
  EXPECT_GT(applied.masked, 0);
  EXPECT_GT(view.blobs().blobs.size(), 10u);
  // Every unmasked pixel belongs to a blob.
  std::int64_t inBlobs = 0;
  for (const Blob& b : view.blobs().blobs) inBlobs += b.pixels;
  // Unclassified pixels are in blobs too, so only masked pixels are missing from the total.
  EXPECT_EQ(inBlobs, image->samples() * image->lines() - applied.masked);

  // The picture: the final colours; the pixel list: the engine's classes and values.
  int w = 0, h = 0;
  // The PNG holds the view's picture, that is, the colours after blob analysis, not the raw class
  // map.
  EXPECT_EQ(ReadRgbPng(picture, w, h), view.picture().PictureBgr());
  EXPECT_EQ(w, image->samples());
  EXPECT_EQ(h, image->lines());
  const std::string csv = ReadText(pixels);
  // The header must start at offset 0.
  ASSERT_EQ(csv.rfind("s,l,class,value\n", 0), 0u);
  std::size_t rows = 0;
  for (char c : csv) rows += c == '\n';
  // One row per classified pixel: the line count minus the header equals the unmasked pixels minus
  // the unclassified ones.
  EXPECT_EQ(static_cast<std::int64_t>(rows) - 1,
            image->samples() * image->lines() - applied.masked - applied.unclassified);
  const auto first = applied.map.classes.begin() +
                     (std::find_if(applied.map.classes.begin(), applied.map.classes.end(), [](int c) { return c >= 0; }) -
                      applied.map.classes.begin());
  // p is the index of the first pixel with a class of 0 or more, the first row of the list.
  const std::size_t p = static_cast<std::size_t>(first - applied.map.classes.begin());
  char line[128];
  // With 320 samples per line, s = p % 320 and l = p / 320; 17 significant digits print the double
  // value exactly.
  std::snprintf(line, sizeof line, "%zu,%zu,%d,%.17g\n", p % 320, p / 320, applied.map.classes[p], applied.values[p]);
  // Offset 16 is the length of the header "s,l,class,value\n".
  EXPECT_EQ(csv.substr(16, std::strlen(line)), line);

  // One sample in the cumulative results: PP and PE of the corrected counts.
  const std::string cumulative = Field(out, "cumulative");
  // The cumulative results take the view's counts, which blob analysis has corrected, not
  // ApplyModel's counts.
  EXPECT_EQ(Field(cumulative, "ppPixels"), std::to_string(view.counts()[0]));
  EXPECT_EQ(Field(cumulative, "pePixels"), std::to_string(view.counts()[1]));
  EXPECT_EQ(Field(cumulative, "rows").rfind("[[\"Belt 7\",", 0), 0u);
}

TEST_F(ClassifyCliTest, SeveralImagesConfigurationNamesAndOptions) {
  // The ini's plastic names replace the engine's class names, and autoblobanalysis=0 turns blob
  // analysis off.
  std::ofstream(folder_ / "Orvix.ini") << "[info]\nSign=Orvalen IniFile\n[system]\ntype=d2u\n[d2u]\n"
                                          "NofPlastics=4\nPlastic1=polypropylene\nPlastic2=polyethylene\n"
                                          "Plastic3=PET\nPlastic4=polystyrene\nautoblobanalysis=0\n";
  const auto two = Cli({"classify", Scan(), Scan(), "--default-mask"});
  ASSERT_EQ(two.code, 0) << two.err;
  EXPECT_NE(two.out.find("\"classNames\":[\"polypropylene\",\"polyethylene\",\"PET\",\"polystyrene\"]"),
            std::string::npos);
  EXPECT_NE(two.out.find("\"blobAnalysis\":false,\"blobs\":[]"), std::string::npos);  // autoblobanalysis=0
  const std::string rows = Field(Field(two.out, "cumulative"), "rows");
  // Rows start with "[[", so the first sample's name sits at offset 2.
  EXPECT_EQ(rows.find("\"plastics.sif\""), 2u);
  EXPECT_NE(rows.find("],[\"plastics.sif\""), std::string::npos);  // two samples

  const auto none = Cli({"classify", Scan(), "--no-cumulative", "--no-blobs", "--engine", "kq"});
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(Field(none.out, "cumulative"), "null");
  // KQ values are all -1: class 0's mirror to 2 (the last bin), the others stay in bin 0.
  const std::string histogram = Field(none.out, "histogram");
  const std::string counts = Field(none.out, "counts");
  // Skipping the opening bracket, stoll reads the first count, the PP pixels.
  const std::int64_t pp = std::stoll(counts.substr(1));
  EXPECT_EQ(histogram.substr(histogram.rfind(',') + 1), std::to_string(pp) + "]");
}

TEST_F(ClassifyCliTest, RefusalsWriteNothing) {
  const auto picture = folder_ / "kept.png";
  // The picture already holds "old", so the final check shows that no refused run overwrote it.
  std::ofstream(picture) << "old";
  SyntheticScanOptions labOptions;
  labOptions.lab = true;
  labOptions.lines = 4;
  labOptions.samples = 5;
  labOptions.bands = 13;
  const auto lab = folder_ / "lab.sif";
  // A tiny lab scan, used below as an image that classify refuses.
  ASSERT_EQ(SyntheticScan(labOptions).Write(lab), SifWriteError::kNone);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"classify"}, 2, "usage"},
      {{"classify", Scan(), Scan(), "--picture", picture.string()}, 2, "usage"},
      {{"classify", Scan(), "--threshold", "950"}, 2, "usage"},
      {{"classify", Scan(), "--engine", "xx"}, 2, ""},
      {{"classify", Scan(), "--calibration", (folder_ / "none.xml").string(), "--picture", picture.string()}, 1,
       "Calibration file missing!"},
      {{"classify", lab.string(), "--picture", picture.string()}, 1, ""},
      {{"classify", (folder_ / "missing.sif").string(), "--picture", picture.string()}, 1, ""},
      {{"classify", Scan(), "--picture", picture.string(), "--pixels", (folder_ / "no" / "p.csv").string()}, 1, ""},
  };
  for (const auto& c : cases) {
    const auto r = Cli(c.args);
    // The last argument names the case in the failure message.
    EXPECT_EQ(r.code, c.code) << c.args.back() << ": " << r.err;
    // A refusal prints nothing to standard output.
    EXPECT_TRUE(r.out.empty());
    // An empty expected message matches any error text.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadText(picture), "old");
}

}  // namespace
}  // namespace orv
