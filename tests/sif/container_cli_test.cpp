// orvalen-cli union and join, run in-process on members of differing pitches, origins and member orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cli_test_support.h"
#include "colour/resample.h"
#include "common/ini_file.h"
#include "common/number_format.h"
#include "common/rounding.h"
#include "container_test_util.h"
#include "sif/sif_container.h"
#include "sif/spectral_image.h"
#include "sif_test_util.h"

namespace orv {
namespace {

using test::MemberShape;
using test::SchText;
using test::TempFolder;
using test::WriteMember;
using test::WriteText;

using test::Field;

// Splits a JSON number array such as "[1,2.5]" by dropping its brackets and cutting at commas. The
// trailing "," flushes the last item, and every item must parse as a float.
std::vector<double> Numbers(const std::string& array) {
  std::vector<double> values;
  std::string item;
  for (char c : array.substr(1, array.size() - 2) + ",") {
    if (c == ',') {
      values.push_back(*ParseFloat(item));
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  return values;
}

// The union at a point, computed from the files alone: pitches from the headers, pixels by distance from the
// origin, spectra through the image's reflectance, the library spline, the blend.
struct Member {
  std::unique_ptr<SpectralImage> image;
  int x, y;
};

// Returns no pixel when the mm offset lies outside the common area. Otherwise the offset is
// divided by the pitch, rounded half-even, shifted by the origin and clamped into the image.
// Example: visible pitch 0.2 mm, origin 12, dx = -1.2 gives -6 + 12 = column 6.
std::optional<std::pair<int, int>> PixelOf(const Member& m, double dx, double dy, float l, float r, float t,
                                           float b) {
  if (!(l <= dx && dx <= r && t <= dy && dy <= b)) return std::nullopt;
  const auto clampTo = [](std::int64_t v, int n) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, n - 1)); };
  return std::make_pair(clampTo(RoundHalfEven(dx / m.image->mmPerSample()) + m.x, m.image->samples()),
                        clampTo(RoundHalfEven(dy / m.image->mmPerLine()) + m.y, m.image->lines()));
}

// Reads the pixel's reflectance and resamples it with the library spline from the member's band
// wavelengths onto n points 5 nm apart. Visible uses 400 to 1000 nm (121 points); infrared uses
// 900 to 1700 nm (161 points).
std::vector<double> Resampled(const Member& m, std::pair<int, int> p, double first, int n) {
  std::vector<float> refl(static_cast<std::size_t>(m.image->bands()));
  bool over = false;
  EXPECT_TRUE(m.image->ReadSpectrum(p.first, p.second, refl, over));
  std::vector<double> x, y(refl.begin(), refl.end()), t, out(static_cast<std::size_t>(n));
  for (const auto& band : m.image->bandTable()) x.push_back(band.wavelength);
  for (int i = 0; i < n; ++i) t.push_back(first + 5.0 * i);
  EXPECT_TRUE(ResampleSpectrum(x, y, t, out));
  return out;
}

class ContainerCli : public ::testing::Test {
 protected:
  // Full path of a file in this test's temporary folder.
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  TempFolder dir_;
};

TEST_F(ContainerCli, JoinThenUnionMatchesAnIndependentComputationInEitherOrder) {
  // Visible: 0.2 x 0.25 mm pixels; infrared: 0.3 x 0.35 mm, fewer bands, 10 nm apart.
  WriteMember(dir_ / "vis.sif", {.samples = 50, .lines = 40, .widthMm = 10.0f, .lengthMm = 10.0f});
  // Infrared pitches: 9/30 = 0.3 mm and 9.8/28 = 0.35 mm; 81 bands from 902 nm at 10 nm steps
  // reach 1702 nm.
  WriteMember(dir_ / "ir.sif", {.samples = 30, .lines = 28, .widthMm = 9.0f, .lengthMm = 9.8f, .firstNm = 902.0f,
                                 .stepNm = 10.0f, .bands = 81, .onDisk = true, .seed = 7});
  // The same checks run with the infrared member listed first, to show the member order does not
  // change the results.
  for (const bool irFirst : {false, true}) {
    const std::string sch = P(irFirst ? "ri.sch" : "vr.sch");
    // Origins: the visible member at pixel (12, 9) and the infrared one at (4, 3).
    const cli::Args vis{P("vis.sif"), "12", "9"}, ir{P("ir.sif"), "4", "3"};
    cli::Args args{"join", sch};
    for (const auto& e : irFirst ? std::vector{ir, vis} : std::vector{vis, ir}) args.insert(args.end(), e.begin(), e.end());
    const auto joined = test::Cli(args);
    ASSERT_EQ(joined.code, 0) << joined.err;
    const std::string stem = irFirst ? "ri" : "vr";
    EXPECT_EQ(joined.out, "{\"header\":" + Field(joined.out, "header") + ",\"files\":[\"" + P(stem + "0.sif") +
                              "\",\"" + P(stem + "1.sif") + "\"]}\n");
    // Join copies each member under the container's stem; the visible copy must be byte-identical
    // to vis.sif.
    EXPECT_EQ(test::ReadBytes(P(stem + (irFirst ? "1" : "0") + ".sif")), test::ReadBytes(P("vis.sif")));

    std::vector<Member> members;
    for (int i = 0; i < 2; ++i) {
      auto r = SpectralImage::Open(P(stem + std::to_string(i) + ".sif"));
      ASSERT_TRUE(r.image);
      // Member 0 is the visible one unless infrared was joined first.
      const bool isVis = (i == 0) != irFirst;
      members.push_back({std::move(r.image), isVis ? 12 : 4, isVis ? 9 : 3});
    }
    // vi and ri are the container indexes of the visible and infrared members, whichever order
    // they were joined in.
    const int vi = irFirst ? 1 : 0, ri = 1 - vi;
    // Common area: left = -min(12*0.2, 4*0.3) = -1.2, right = min(10-2.4, 9-1.2) = 7.6,
    // top = -min(9*0.25, 3*0.35) = -1.05, bottom = min(10-2.25, 9.8-1.05) = 7.75.
    const float left = -static_cast<float>(4 * static_cast<double>(0.3f)), right = 7.6f;
    const float top = -static_cast<float>(3 * static_cast<double>(0.35f)), bottom = 7.75f;
    for (const int from : {0, 1}) {
      const SpectralImage& im = *members[from].image;
      // The points cover both corners, the origin and inner pixels; (28, 27) and (49, 39) fall
      // outside the smaller infrared image and are clamped just below.
      const std::vector<std::pair<int, int>> points{{0, 0},   {members[from].x, members[from].y}, {im.samples() - 1, im.lines() - 1},
                                                    {5, 30},  {im.samples() / 2, 2},             {7, 4},
                                                    {28, 27}, {49, 39}};
      for (auto [s, l] : points) {
        s = std::min(s, im.samples() - 1);
        l = std::min(l, im.lines() - 1);
        const auto r = test::Cli({"union", sch, std::to_string(s), std::to_string(l), "--member", std::to_string(from)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Field(r.out, "member"), std::to_string(from));
        EXPECT_EQ(Field(r.out, "members"), "2");
        EXPECT_EQ(Field(r.out, "visible"), std::to_string(vi));
        EXPECT_EQ(Field(r.out, "infrared"), std::to_string(ri));
        EXPECT_FLOAT_EQ(static_cast<float>(*ParseFloat(Field(r.out, "left"))), left);
        EXPECT_FLOAT_EQ(static_cast<float>(*ParseFloat(Field(r.out, "right"))), right);
        EXPECT_FLOAT_EQ(static_cast<float>(*ParseFloat(Field(r.out, "top"))), top);
        EXPECT_FLOAT_EQ(static_cast<float>(*ParseFloat(Field(r.out, "bottom"))), bottom);
        // The expected offset in mm from this member's origin; the tool reports it relative to the
        // shared origin.
        const double dx = (s - members[from].x) * static_cast<double>(im.mmPerSample());
        const double dy = (l - members[from].y) * static_cast<double>(im.mmPerLine());
        EXPECT_NEAR(*ParseFloat(Field(r.out, "dx")), dx, 1e-5);
        EXPECT_NEAR(*ParseFloat(Field(r.out, "dy")), dy, 1e-5);
        const auto values = Numbers(Field(r.out, "values"));
        // 261 values are the 5 nm grid from 400 to 1700 nm inclusive.
        ASSERT_EQ(values.size(), 261u);
        const auto wl = Numbers(Field(r.out, "wavelengths"));
        ASSERT_EQ(wl.size(), 261u);
        EXPECT_EQ(wl[0], 400);
        EXPECT_EQ(wl[260], 1700);
        // The point as reported (float32 mm, as the area's edges are held): column 0 of the member with the
        // least room left of the origin is then exactly on the area's edge, and inside.
        const float fdx = static_cast<float>(*ParseFloat(Field(r.out, "dx")));
        const float fdy = static_cast<float>(*ParseFloat(Field(r.out, "dy")));
        const auto edge = [&](const char* key) { return static_cast<float>(*ParseFloat(Field(r.out, key))); };
        const float el = edge("left"), er = edge("right"), et = edge("top"), eb = edge("bottom");
        const auto pv = PixelOf(members[vi], fdx, fdy, el, er, et, eb);
        const auto pr = PixelOf(members[ri], fdx, fdy, el, er, et, eb);
        const std::string where = stem + " from " + std::to_string(from) + " " + std::to_string(s) + "," +
                                  std::to_string(l);
        // Outside the common area every value is -1 and neither member has a pixel.
        if (!pv) {
          EXPECT_EQ(Field(r.out, "inside"), "false") << where;
          EXPECT_EQ(Field(r.out, "pixels"), "[null,null]") << where;
          for (double v : values) ASSERT_EQ(v, -1.0) << where;
          continue;
        }
        EXPECT_EQ(Field(r.out, "inside"), "true") << where;
        std::string pixels = "[";
        // Pixels are listed in container order, each in its own member's coordinates.
        for (int j = 0; j < 2; ++j) {
          const auto p = j == vi ? pv : pr;
          pixels += (j ? ",[" : "[") + std::to_string(p->first) + "," + std::to_string(p->second) + "]";
        }
        EXPECT_EQ(Field(r.out, "pixels"), pixels + "]") << where;
        const auto v = Resampled(members[vi], *pv, 400.0, 121);
        const auto ir = Resampled(members[ri], *pr, 900.0, 161);
        // Below 900 nm (j < 100) the visible spectrum is used; above 1000 nm the infrared. From
        // 900 to 1000 nm the weights blend linearly. Example j = 110 (950 nm): 0.5*v[110] +
        // 0.5*ir[10], since the infrared grid starts at j = 100.
        for (int j = 0; j < 261; ++j) {
          double want;
          if (j < 100)
            want = v[j];
          else if (j <= 120)
            want = (1.0 - (j - 100) / 20.0) * v[j] + ((j - 100) / 20.0) * ir[j - 100];
          else
            want = ir[j - 100];
          // The tolerance is near zero because the test repeats the tool's own arithmetic.
          ASSERT_NEAR(values[j], want, 1e-12 + 1e-12 * std::fabs(want)) << where << " j=" << j;
        }
      }
    }

    // The whole member as a cube: the same values as the points, in float32, lines then samples.
    const auto cube = test::Cli({"union", sch, "--cube", P("cube.f32"), "--member", std::to_string(ri)});
    ASSERT_EQ(cube.code, 0) << cube.err;
    const SpectralImage& irImage = *members[ri].image;
    const std::size_t points = static_cast<std::size_t>(irImage.samples()) * irImage.lines();
    EXPECT_EQ(cube.out, "{\"points\":" + std::to_string(points) + ",\"file\":\"" + P("cube.f32") + "\"}\n");
    const auto bytes = test::ReadBytes(P("cube.f32"));
    // Size is points × 261 bands × 4 bytes.
    ASSERT_EQ(bytes.size(), points * 261 * 4);
    // Each cube value must equal the point query's value rounded to float, at the corners, the
    // origin and an inner pixel.
    for (const auto& [s, l] : std::vector<std::pair<int, int>>{{0, 0}, {29, 27}, {4, 3}, {20, 10}}) {
      const auto r = test::Cli({"union", sch, std::to_string(s), std::to_string(l), "--member", std::to_string(ri)});
      const auto values = Numbers(Field(r.out, "values"));
      for (int j = 0; j < 261; ++j) {
        float f;
        std::memcpy(&f, bytes.data() + ((static_cast<std::size_t>(l) * irImage.samples() + s) * 261 + j) * 4, 4);
        ASSERT_EQ(f, static_cast<float>(values[j])) << s << "," << l << " j=" << j;
      }
    }
  }
}

// Two visible members (vv.sch) have no union. vi.sch places a visible and an infrared member, so
// only its argument errors are tested.
TEST_F(ContainerCli, RefusalsAndBadArguments) {
  WriteMember(dir_ / "a.sif", {.samples = 8, .lines = 6});
  WriteMember(dir_ / "b.sif", {.samples = 8, .lines = 6, .seed = 2});
  WriteMember(dir_ / "i.sif", {.samples = 8, .lines = 6, .firstNm = 950.0f, .bands = 60});
  WriteText(dir_ / "bad.sif", "not a spectral image");
  WriteText(dir_ / "vv.sch", SchText({"a.sif", "b.sif"}, {0, 0, 0, 0}));
  WriteText(dir_ / "vi.sch", SchText({"a.sif", "i.sif"}, {0, 0, 1, 1}));
  WriteText(dir_ / "vbad.sch", SchText({"a.sif", "bad.sif"}, {0, 0, 0, 0}));
  WriteText(dir_ / "zero.sch", "[info]\nsign=sif container header\nnfiles=0\n");
  // nfiles is huge but only file0 exists, so the refusal names member 1 instead of trying to read
  // two billion members.
  WriteText(dir_ / "huge.sch", "[info]\nsign=sif container header\nnfiles=2000000000\n[files]\nfile0=a.sif\n");
  struct Case {
    cli::Args args;
    int code;
    std::string err;  // the start of the message
  };
  // Code 1 marks a refusal of the files or values; code 2 marks a malformed command line. Each err
  // entry only has to match the start of stderr.
  const Case cases[] = {
      {{"union", P("vv.sch"), "1", "1"}, 1, std::string(kNoUnionText)},
      {{"union", P("vv.sch"), "--cube", P("x.f32")}, 1, std::string(kNoUnionText)},
      {{"union", P("vbad.sch"), "1", "1"}, 1, P("bad.sif") + " is not a Spectral Image file!"},
      {{"union", P("zero.sch"), "1", "1"}, 1, P("zero.sch") + " lists no member files!"},
      {{"union", P("huge.sch"), "1", "1"}, 1, P("huge.sch") + ": member 1 has no file name!"},
      {{"union", P("none.sch"), "1", "1"}, 1, P("none.sch")},
      {{"union", P("vi.sch"), "8", "1"}, 1, "Pixel (8, 1) is outside"},
      {{"union", P("vi.sch"), "1", "1", "--member", "2"}, 1, "Member 2 is not in"},
      {{"union", P("vi.sch"), "1", "1", "--member", "x"}, 2, "--member"},
      {{"union", P("vi.sch"), "1"}, 2, "usage"},
      {{"union", P("vi.sch"), "a", "1"}, 2, "union: the sample"},
      {{"union", P("vi.sch"), "1", "1", "--cube", P("x.f32")}, 2, "usage"},
      {{"union", P("vi.sch"), "--cube", P("nofolder/x.f32")}, 1, "Cannot create file"},
      {{"join", P("j.sch"), P("a.sif"), "0", "0"}, 1, "Cannot link less than 2 sif!"},
      {{"join", P("j.sch"), P("a.sif"), "0", "0", P("b.sif"), "0"}, 2, "usage"},
      {{"join", P("j.sch"), P("a.sif"), "0", "0", P("b.sif"), "0", "y"}, 2, "join: the top-left point"},
      {{"join", P("j.sch"), P("a.sif"), "0", "0", P("b.sif"), "-1", "0"}, 1, "join: the top-left point"},
      {{"join", P("j.sch"), P("a.sif"), "0", "0", P("bad.sif"), "0", "0"}, 1, P("bad.sif") + " is not"},
      {{"join", P("nofolder/j.sch"), P("a.sif"), "0", "0", P("b.sif"), "0", "0"}, 1, "Cannot create file"},
  };
  // Every case must fail with its code and message prefix and print nothing on stdout.
  for (const Case& k : cases) {
    const auto r = test::Cli(k.args);
    EXPECT_EQ(r.code, k.code) << k.args[1] << " " << r.err;
    EXPECT_EQ(r.err.substr(0, k.err.size()), k.err) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // Nothing was left behind by the refusals.
  for (const char* name : {"x.f32", "j.sch", "j0.sif", "j1.sif"}) EXPECT_FALSE(std::filesystem::exists(dir_ / name));
  // The four sif files and five sch files written above make nine, so no refusal created any file.
  EXPECT_EQ(dir_.Entries().size(), 9u);
}

}  // namespace
}  // namespace orv
