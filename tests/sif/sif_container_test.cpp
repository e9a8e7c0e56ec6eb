/*
 * Exercises TSifContainer, which places several SpectralImage members on one millimetre grid
 * through a pixel origin per member. From that it derives the area common to all members, maps a
 * pixel of one member to the matching pixel of another, and blends a visible and an infrared
 * member into one union spectrum. Members are added with AddMember and placed with SetOrigin, and
 * only after that are the area, Locate, MemberPixel and UnionSpectrum queried. Other tests cover
 * reading the .sch header, Load with caller-supplied open and close callbacks or with the
 * container owning its members, and Write, which saves the header beside one file per member.
 * Expected pixels are computed apart from the container by Expected.
 */
#include "sif/sif_container.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "colour/resample.h"
#include "common/ini_file.h"
#include "common/rounding.h"
#include "container_test_util.h"
#include "sif/spectral_image.h"
#include "sif_test_util.h"

namespace orv {
namespace {

using test::MemberShape;
using test::SchText;
using test::TempFolder;
using test::WriteMember;
using test::WriteText;

class SifContainerTest : public ::testing::Test {
 protected:
  // Writes the member and opens it, failing the test without stopping it if the open fails, so the
  // returned pointer may be null.
  std::unique_ptr<SpectralImage> Open(const std::string& name, const MemberShape& m) {
    WriteMember(dir_ / name, m);
    auto r = SpectralImage::Open(dir_ / name);
    EXPECT_NE(r.image, nullptr) << name;
    return std::move(r.image);
  }
  TempFolder dir_;
};

// The container's expected pixel of member j at (dx, dy), computed apart from the code under test.
int Expected(double d, double pitch, int origin, int count) {
  return static_cast<int>(std::clamp<std::int64_t>(RoundHalfEven(d / pitch) + origin, 0, count - 1));
}

TEST_F(SifContainerTest, CommonAreaOfTwoMembers) {
  // 0.1 mm per pixel in both, extents 50 x 80 mm and 60 x 40 mm, origins (10, 20) and (5, 8).
  MemberShape a{.samples = 500, .lines = 800, .widthMm = 50.0f, .lengthMm = 80.0f, .bands = 5, .onDisk = true};
  MemberShape b{.samples = 600, .lines = 400, .widthMm = 60.0f, .lengthMm = 40.0f, .bands = 5, .onDisk = true};
  auto m0 = Open("a.sif", a), m1 = Open("b.sif", b);
  TSifContainer c;
  // An empty container is expected to report this default name, trailing space included.
  EXPECT_EQ(c.name(), "Sif Union ");
  c.AddMember(m0.get());
  c.AddMember(m1.get());
  c.SetOrigin(0, 10, 20);
  c.SetOrigin(1, 5, 8);
  c.SetOrigin(7, 1, 1);  // outside the list: only recomputes
  // Each member spans -origin * pitch to (count - origin) * pitch, and the area is their overlap.
  // Left is max(-1.0, -0.5) = -0.5, right is min(49, 59.5) = 49, top is max(-2.0, -0.8) = -0.8 and
  // bottom is min(78, 39.2) = 39.2.
  EXPECT_FLOAT_EQ(c.left(), -0.5f);
  EXPECT_FLOAT_EQ(c.right(), 49.0f);
  EXPECT_FLOAT_EQ(c.top(), -0.8f);
  EXPECT_FLOAT_EQ(c.bottom(), 39.2f);
  // Column 0 of the member whose origin lies least far in is on the left edge, and inside.
  const auto loc = c.Locate(m1.get(), 0, 0);
  EXPECT_EQ(loc.member, 1);
  EXPECT_TRUE(c.Inside(loc.dx, c.top()));
  EXPECT_FALSE(c.Inside(std::nextafter(c.left(), -1.0f), 0.0f));
  // Without an image, Locate reports member -1.
  EXPECT_EQ(c.Locate(nullptr, 0, 0).member, -1);
  // A point 1 mm right of the origin in member 0 is column round(1.0 / 0.1) + 5 = 15 of member 1.
  const auto one = c.Locate(m0.get(), 20, 20);
  EXPECT_NEAR(one.dx, 1.0f, 1e-6f);
  EXPECT_EQ(c.MemberPixel(1, one.dx, one.dy)->s, 15);
  // dy is (20 - 20) * 0.1 = 0, so the line is member 1's origin row, 8.
  EXPECT_EQ(c.MemberPixel(1, one.dx, one.dy)->l, 8);
}

TEST_F(SifContainerTest, PointsOfDifferingPitchesAndOriginsAgreeWithDistanceFromOrigin) {
  // Pitches 0.1, 0.25 and 0.3 mm per sample (and others per line); the middle one ends exactly on the area's far
  // edge, so the finer member's last columns fall within half a pixel of it.
  MemberShape fine{.samples = 100, .lines = 80, .widthMm = 10.0f, .lengthMm = 8.0f};
  // Pitches are 0.1 / 0.1, 0.25 / 0.4 and 0.3 / 0.5 mm per sample / line. With coarse at origin
  // (1, 2), the area is 0..10 mm by 0..7 mm, and mid ends exactly at 10 mm.
  MemberShape mid{.samples = 40, .lines = 20, .widthMm = 10.0f, .lengthMm = 8.0f, .firstNm = 900.0f, .stepNm = 10.0f,
                 .bands = 81};
  MemberShape coarse{.samples = 36, .lines = 16, .widthMm = 10.8f, .lengthMm = 8.0f, .bands = 31, .seed = 3};
  auto m0 = Open("fine.sif", fine), m1 = Open("mid.sif", mid), m2 = Open("coarse.sif", coarse);
  TSifContainer c;
  c.AddMember(m0.get());
  c.AddMember(m1.get());
  c.AddMember(m2.get());
  c.SetOrigin(0, 0, 0);
  c.SetOrigin(1, 0, 0);
  c.SetOrigin(2, 1, 2);
  const SpectralImage* images[] = {m0.get(), m1.get(), m2.get()};
  int farEdgeHits = 0;
  for (int j = 0; j < 3; ++j) {
    const SpectralImage& from = *images[j];
    for (int l = 0; l < from.lines(); ++l)
      for (int s = 0; s < from.samples(); ++s) {
        const auto loc = c.Locate(&from, s, l);
        ASSERT_EQ(loc.member, j);
        // A point outside the area must map to no pixel.
        if (!c.Inside(loc.dx, loc.dy)) {
          EXPECT_FALSE(c.MemberPixel(0, loc.dx, loc.dy));
          continue;
        }
        for (int k = 0; k < 3; ++k) {
          const SpectralImage& to = *images[k];
          const auto p = c.MemberPixel(k, loc.dx, loc.dy);
          ASSERT_TRUE(p);
          const double qs = static_cast<double>(loc.dx) / to.mmPerSample();
          // This counts points whose rounded column falls past the member's last sample. Column 99
          // of fine is 9.9 mm, which is 39.6 in mid and rounds to 40, one past its last column, so
          // Expected clamps it to 39.
          if (RoundHalfEven(qs) + c.member(k).x >= to.samples()) ++farEdgeHits;
          EXPECT_EQ(p->s, Expected(loc.dx, to.mmPerSample(), c.member(k).x, to.samples()));
          EXPECT_EQ(p->l, Expected(loc.dy, to.mmPerLine(), c.member(k).y, to.lines()));
          EXPECT_LT(p->s, to.samples());
          EXPECT_LT(p->l, to.lines());
          // Mapping a pixel back into its own member must return the very same pixel.
          if (k == j) {
            EXPECT_TRUE(p->s == s && p->l == l) << j << " " << s << " " << l;
          }
        }
      }
  }
  EXPECT_GT(farEdgeHits, 0) << "the far edge case was not reached";
}

TEST_F(SifContainerTest, UnionBlendsVisibleAndInfraredInEitherMemberOrder) {
  MemberShape vis{.samples = 20, .lines = 10, .widthMm = 10.0f, .lengthMm = 5.0f};
  MemberShape ir{.samples = 16, .lines = 12, .widthMm = 6.0f, .lengthMm = 9.0f, .firstNm = 905.0f, .stepNm = 7.0f,
                .bands = 120, .seed = 5};
  auto v = Open("v.sif", vis), r = Open("r.sif", ir);
  // Both member orders are tried so that the choice of visible and infrared follows the spectra,
  // not the position in the list.
  for (const bool irFirst : {false, true}) {
    TSifContainer c;
    c.AddMember(irFirst ? r.get() : v.get());
    c.AddMember(irFirst ? v.get() : r.get());
    // The visible member is 0.5 mm per pixel at origin (4, 2), and the infrared one 0.375 by 0.75
    // mm at (6, 3). The area is -2..3.75 mm across and -1..4 mm down.
    const int vi = irFirst ? 1 : 0, ri = 1 - vi;
    c.SetOrigin(vi, 4, 2);
    c.SetOrigin(ri, 6, 3);
    const auto chosen = c.ChooseUnionMembers();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->visible, vi);
    EXPECT_EQ(chosen->infrared, ri);
    for (const auto& [s, l] : std::vector<std::pair<int, int>>{{4, 2}, {0, 0}, {11, 9}, {7, 5}, {9, 3}}) {
      const auto u = c.UnionSpectrum(v.get(), s, l);
      ASSERT_EQ(u.status, TSifContainer::UnionStatus::kOk) << s << " " << l << " " << u.message;
      // Independently: the two pixels, their spectra, the two splines.
      const auto pv = c.MemberPixel(vi, u.location.dx, u.location.dy);
      const auto pr = c.MemberPixel(ri, u.location.dx, u.location.dy);
      ASSERT_TRUE(pv && pr);
      EXPECT_EQ(pv->s, s);
      // Rebuilds a member's spectrum without the container: its reflectance is resampled by
      // ResampleSpectrum onto n points, 5 nm apart, starting at first.
      auto spline = [](const SpectralImage& im, int ps, int pl, double first, int n) {
        std::vector<float> refl(static_cast<std::size_t>(im.bands()));
        bool over = false;
        EXPECT_TRUE(im.ReadSpectrum(ps, pl, refl, over));
        std::vector<double> x, y(refl.begin(), refl.end()), t, out(static_cast<std::size_t>(n));
        for (const auto& b : im.bandTable()) x.push_back(b.wavelength);
        for (int i = 0; i < n; ++i) t.push_back(first + 5.0 * i);
        EXPECT_TRUE(ResampleSpectrum(x, y, t, out));
        return out;
      };
      const auto vv = spline(*v, pv->s, pv->l, 400.0, 121);
      const auto rv = spline(*r, pr->s, pr->l, 900.0, 161);
      // Union index i is at 400 + 5i nm, and the infrared grid starts at 900 nm, so index i pairs
      // with rv[i - 100]. Index 116 is 980 nm, with a visible weight of 0.2.
      EXPECT_EQ(u.values[0], vv[0]);
      EXPECT_EQ(u.values[99], vv[99]);    // 895 nm: visible only
      EXPECT_EQ(u.values[100], vv[100]);  // 900 nm: weight 1
      EXPECT_DOUBLE_EQ(u.values[110], 0.5 * vv[110] + 0.5 * rv[10]);  // 950 nm: the mean
      EXPECT_DOUBLE_EQ(u.values[116], 0.2 * vv[116] + 0.8 * rv[16]);
      EXPECT_EQ(u.values[120], rv[20]);  // 1000 nm: weight 0
      EXPECT_EQ(u.values[121], rv[21]);
      EXPECT_EQ(u.values[260], rv[160]);
    }
    // Outside the common area: the infrared member ends 3.75 mm right of the origin.
    const auto out = c.UnionSpectrum(v.get(), 19, 9);
    EXPECT_EQ(out.status, TSifContainer::UnionStatus::kOutside);
    for (double x : out.values) ASSERT_EQ(x, -1.0);
  }
  // The weights fall from 1 at 900 nm to 0 at 1000 nm, one entry per 5 nm step.
  const auto w = UnionBlendWeights();
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(w[10], 0.5);
  EXPECT_EQ(w[20], 0.0);
}

TEST_F(SifContainerTest, NoUnionWithoutAVisibleAndAnInfraredMemberAmongTheFirstTwo) {
  struct Case {
    const char* what;
    std::vector<MemberShape> members;
  };
  const MemberShape vis{.samples = 8, .lines = 6};
  // The infrared shape covers 950..1640 nm, and mid starts at 550 nm.
  const MemberShape ir{.samples = 8, .lines = 6, .firstNm = 950.0f, .stepNm = 10.0f, .bands = 70};
  MemberShape vis4 = vis, ir4 = ir, mid = vis;
  vis4.bands = 4;
  ir4.bands = 4;
  mid.firstNm = 550.0f;
  const Case cases[] = {
      {"one member", {vis}},
      {"two visible", {vis, vis}},
      {"two infrared", {ir, ir}},
      {"visible of 4 bands", {vis4, ir}},
      {"infrared of 4 bands", {vis, ir4}},
      {"first starts between 500 and 600 nm", {mid, ir}},
      {"the infrared member is the third", {vis, vis, ir}},
  };
  for (const Case& k : cases) {
    std::vector<std::unique_ptr<SpectralImage>> images;
    TSifContainer c;
    for (std::size_t i = 0; i < k.members.size(); ++i) {
      images.push_back(Open("m" + std::to_string(i) + ".sif", k.members[i]));
      c.AddMember(images.back().get());
    }
    // Each case names the one condition that stops a union. UnionSpectrum must then report
    // kNoUnion with the fixed text.
    EXPECT_FALSE(c.ChooseUnionMembers()) << k.what;
    const auto u = c.UnionSpectrum(images[0].get(), 1, 1);
    EXPECT_EQ(u.status, TSifContainer::UnionStatus::kNoUnion) << k.what;
    EXPECT_EQ(u.message, kNoUnionText);
    // The member's own spectrum is still there for the readout.
    std::vector<float> w, y;
    EXPECT_TRUE(c.MemberSpectrum(0, 0.0f, 0.0f, w, y)) << k.what;
    // MemberSpectrum gives one wavelength per band of member 0 whether or not a union exists.
    EXPECT_EQ(w.size(), static_cast<std::size_t>(k.members[0].bands));
  }
}

TEST_F(SifContainerTest, HeaderChecksFailBeforeAnythingOpens) {
  MemberShape m{.samples = 8, .lines = 6};
  WriteMember(dir_ / "a.sif", m);
  WriteMember(dir_ / "b.sif", m);
  // The origins come out as x0=1, y0=2, x1=3 and y1=4.
  const std::string ok = SchText({"a.sif", "b.sif"}, {1, 2, 3, 4});
  // Changes only the first occurrence of from, starting from the valid text each time.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = ok;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    const char* what;
    std::string text;
    SchError error;
  };
  const Case cases[] = {
      {"wrong sign", replace("sign=sif container header", "sign=sif container"), SchError::kWrongSign},
      {"no sign", replace("sign=sif container header", ""), SchError::kWrongSign},
      {"no nfiles", replace("nfiles=2", ""), SchError::kNoFiles},
      {"nfiles 0", replace("nfiles=2", "nfiles=0"), SchError::kNoFiles},
      {"nfiles negative", replace("nfiles=2", "nfiles=-3"), SchError::kNoFiles},
      {"nfiles not a number", replace("nfiles=2", "nfiles=two"), SchError::kNoFiles},
      // A hostile count: the third name is missing, and nothing was sized from the count.
      {"nfiles huge", replace("nfiles=2", "nfiles=2147483647"), SchError::kEmptyName},
      {"empty name", replace("file1=b.sif", "file1="), SchError::kEmptyName},
      {"missing member", replace("file1=b.sif", "file1=c.sif"), SchError::kMemberMissing},
      {"member is a folder", replace("file1=b.sif", "file1=."), SchError::kMemberMissing},
      {"name of a folder", replace("file1=b.sif", "file1=sub/"), SchError::kEmptyName},
      {"missing x", replace("x1=3", ""), SchError::kOriginMissing},
      {"y of -1", replace("y0=2", "y0=-1"), SchError::kOriginMissing},
      {"x not a number", replace("x0=1", "x0=1.5"), SchError::kOriginMissing},
  };
  for (const Case& k : cases) {
    WriteText(dir_ / "u.sch", k.text);
    const SchReadResult read = ReadSchFile(dir_ / "u.sch");
    EXPECT_EQ(read.error, k.error) << k.what;
    EXPECT_FALSE(SchErrorMessage(read, dir_ / "u.sch").empty());
    int opens = 0;
    TSifContainer c;
    std::string message;
    // Load must fail with -1 on the header alone: the open callback is never called, and the
    // container stays empty with its default name.
    EXPECT_EQ(c.Load(dir_ / "u.sch", [&](const std::filesystem::path&) -> SpectralImage* { ++opens; return nullptr; },
                     [](SpectralImage*) {}, &message),
              -1)
        << k.what;
    EXPECT_EQ(opens, 0) << k.what;
    EXPECT_EQ(c.MemberCount(), 0);
    EXPECT_EQ(c.name(), "Sif Union ");
    EXPECT_EQ(message, SchErrorMessage(read, dir_ / "u.sch"));
  }
  // A header path that does not exist gives kMissing.
  EXPECT_EQ(ReadSchFile(dir_ / "none.sch").error, SchError::kMissing);
  // Keys in any case, as INI files go; a negative origin other than -1 is a position like any other.
  WriteText(dir_ / "u.sch", replace("x0=1", "X0=-4"));
  const SchReadResult read = ReadSchFile(dir_ / "u.sch");
  ASSERT_EQ(read.error, SchError::kNone);
  EXPECT_EQ(read.contents.members[0].x, -4);
  // Member names are resolved against the header's folder.
  EXPECT_EQ(read.contents.members[1].file, dir_ / "b.sif");
}

TEST_F(SifContainerTest, AMemberThatFailsToOpenClosesTheOthersAndLeavesNothing) {
  MemberShape m{.samples = 8, .lines = 6};
  WriteMember(dir_ / "a.sif", m);
  WriteMember(dir_ / "b.sif", m);
  WriteText(dir_ / "bad.sif", "QX1.6.MD not really");
  // The broken member comes third, so two members are already open when it fails.
  WriteText(dir_ / "u.sch", SchText({"a.sif", "b.sif", "bad.sif"}, {0, 0, 0, 0, 0, 0}));
  std::vector<std::unique_ptr<SpectralImage>> windows;  // what the application's open windows would be
  int closed = 0;
  TSifContainer c;
  const auto open = [&](const std::filesystem::path& f) -> SpectralImage* {
    auto r = SpectralImage::Open(f);
    if (!r.image) return nullptr;
    windows.push_back(std::move(r.image));
    return windows.back().get();
  };
  const auto close = [&](SpectralImage* image) {
    ++closed;
    std::erase_if(windows, [image](const auto& w) { return w.get() == image; });
  };
  std::string message;
  EXPECT_EQ(c.Load(dir_ / "u.sch", open, close, &message), -1);
  // Both members opened before the failure are handed back to close, so no window is left open.
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(windows.empty());
  EXPECT_EQ(c.MemberCount(), 0);
  EXPECT_EQ(c.name(), "Sif Union ");
  // The owning load reports the member's own message.
  TSifContainer owning;
  // Without callbacks, the container opens the members itself and passes on the failing member's
  // message.
  EXPECT_EQ(owning.Load(dir_ / "u.sch", &message), -1);
  EXPECT_EQ(message, (dir_ / "bad.sif").string() + " is not a Spectral Image file!");
  EXPECT_EQ(owning.MemberCount(), 0);

  WriteText(dir_ / "u.sch", SchText({"a.sif", "b.sif"}, {3, 1, 0, 2}));
  ASSERT_EQ(owning.Load(dir_ / "u.sch", &message), 0) << message;
  EXPECT_EQ(owning.MemberCount(), 2);
  // After a successful load, the name becomes the header's file name, and the origins come from
  // the offset section: member 0 at (3, 1), member 1 at (0, 2).
  EXPECT_EQ(owning.name(), "u.sch");
  EXPECT_EQ(owning.member(0).x, 3);
  EXPECT_EQ(owning.member(1).y, 2);
  EXPECT_EQ(owning.member(1).image->sourcePath(), dir_ / "b.sif");
}

TEST_F(SifContainerTest, WritingPutsMembersFirstAndSurvivesResavingUnderItsOwnName) {
  MemberShape mem{.samples = 12, .lines = 9, .seed = 2};
  MemberShape disk{.samples = 10, .lines = 7, .firstNm = 950.0f, .bands = 30, .onDisk = true, .seed = 4};
  auto a = Open("a.sif", mem), b = Open("b.sif", disk);
  const auto aBytes = test::ReadBytes(dir_ / "a.sif");
  const auto bBytes = test::ReadBytes(dir_ / "b.sif");
  TSifContainer c;
  c.AddMember(a.get());
  c.AddMember(b.get());
  c.SetOrigin(0, 2, 3);
  c.SetOrigin(1, 4, 5);
  std::filesystem::create_directory(dir_ / "out");
  // Given a .txt name, Write puts the header in a file with the .sch extension and names the
  // members after its stem plus the index.
  auto w = c.Write(dir_ / "out" / "union.txt");
  ASSERT_TRUE(w.ok) << w.message;
  EXPECT_EQ(w.header, dir_ / "out" / "union.sch");
  ASSERT_EQ(w.files.size(), 2u);
  EXPECT_EQ(w.files[0], dir_ / "out" / "union0.sif");
  EXPECT_EQ(w.files[1], dir_ / "out" / "union1.sif");
  EXPECT_EQ(c.name(), "union.sch");
  // The member file bytes must equal the sources, whether the member was held in memory or read
  // from disk.
  EXPECT_EQ(test::ReadBytes(w.files[0]), aBytes);  // in memory, written as version 1.6
  EXPECT_EQ(test::ReadBytes(w.files[1]), bBytes);  // file-backed, copied
  const auto ini = IniFile::Load(w.header);
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->ReadString("info", "sign", ""), "sif container header");
  EXPECT_EQ(ini->ReadInteger("info", "nfiles", 0), 2);
  EXPECT_EQ(ini->ReadString("files", "file1", ""), "union1.sif");
  EXPECT_EQ(ini->ReadInteger("offset", "x1", 0), 4);
  EXPECT_EQ(ini->ReadInteger("offset", "y0", 0), 3);

  // Loaded back: members read from the written files (the second file-backed); saved again under the same name.
  TSifContainer back;
  std::string message;
  ASSERT_EQ(back.Load(w.header, &message), 0) << message;
  ASSERT_TRUE(back.member(1).image->onDisk());
  // Saving again onto the same files must leave their bytes unchanged and keep the file-backed
  // member readable. Pixel (9, 6) is its last.
  const auto again = back.Write(w.header);
  ASSERT_TRUE(again.ok) << again.message;
  EXPECT_EQ(test::ReadBytes(w.files[0]), aBytes);
  EXPECT_EQ(test::ReadBytes(w.files[1]), bBytes);
  EXPECT_EQ(back.member(1).image->sourcePath(), w.files[1]);
  std::vector<float> refl(30);
  bool over = false;
  EXPECT_TRUE(back.member(1).image->ReadSpectrum(9, 6, refl, over));

  // A failure on a member leaves no header behind: the folder refuses new files.
  std::filesystem::create_directory(dir_ / "ro");
  std::filesystem::permissions(dir_ / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root ignores the folder permissions, so the failure can only be provoked for another user.
  if (::geteuid() != 0) {
    const auto failed = c.Write(dir_ / "ro" / "u.sch");
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.message.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ro" / "u.sch"));
    // A failed write keeps the container's previous name.
    EXPECT_EQ(c.name(), "union.sch");
  }
  // Full rights are restored so the temporary folder can be removed.
  std::filesystem::permissions(dir_ / "ro", std::filesystem::perms::owner_all);
}

TEST_F(SifContainerTest, ANeverSavedFileBackedMemberMovesToItsNewFile) {
  MemberShape disk{.samples = 10, .lines = 7, .onDisk = true};
  auto a = Open("temp.sif", disk);
  const auto bytes = test::ReadBytes(dir_ / "temp.sif");
  TSifContainer c;
  // Passing saved = false marks the member as never saved.
  c.AddMember(a.get(), /*saved=*/false);
  const auto w = c.Write(dir_ / "j.sch");
  ASSERT_TRUE(w.ok) << w.message;
  // The member is moved rather than copied: its data now lives only in j0.sif, and it counts as
  // saved.
  EXPECT_EQ(a->sourcePath(), dir_ / "j0.sif");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "temp.sif"));
  EXPECT_EQ(test::ReadBytes(dir_ / "j0.sif"), bytes);
  EXPECT_TRUE(c.member(0).saved);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Saved again with the members the other way round: each file-backed member's data file becomes the other's
// target, and each must still be copied from its own bytes.
TEST_F(SifContainerTest, ResavingWithTheMembersSwappedCopiesEachFromItsOwnBytes) {
  MemberShape a{.samples = 10, .lines = 7, .onDisk = true, .seed = 8};
  MemberShape b{.samples = 6, .lines = 5, .firstNm = 950.0f, .bands = 40, .onDisk = true, .seed = 9};
  WriteMember(dir_ / "u0.sif", a);
  WriteMember(dir_ / "u1.sif", b);
  const auto aBytes = test::ReadBytes(dir_ / "u0.sif"), bBytes = test::ReadBytes(dir_ / "u1.sif");
  WriteText(dir_ / "u.sch", SchText({"u0.sif", "u1.sif"}, {1, 1, 2, 2}));
  TSifContainer loaded;
  std::string message;
  // Both members are file-backed, reading from u0.sif and u1.sif.
  ASSERT_EQ(loaded.Load(dir_ / "u.sch", &message), 0) << message;
  TSifContainer swapped;
  swapped.AddMember(loaded.member(1).image);
  swapped.AddMember(loaded.member(0).image);
  // Writing the swapped container to the same header makes each member's target the other's source
  // file.
  const auto w = swapped.Write(dir_ / "u.sch");
  ASSERT_TRUE(w.ok) << w.message;
  EXPECT_EQ(test::ReadBytes(dir_ / "u0.sif"), bBytes);
  EXPECT_EQ(test::ReadBytes(dir_ / "u1.sif"), aBytes);
  // Each image now points at its new file and still reads its last pixel there; pixel (5, 4) is
  // the last of b's.
  EXPECT_EQ(swapped.member(0).image->sourcePath(), dir_ / "u0.sif");
  EXPECT_EQ(swapped.member(1).image->sourcePath(), dir_ / "u1.sif");
  std::vector<float> refl(40);
  bool over = false;
  EXPECT_TRUE(swapped.member(0).image->ReadSpectrum(5, 4, refl, over));
  // The folder must hold only u.sch, u0.sif and u1.sif.
  EXPECT_EQ(dir_.Entries().size(), 3u);  // no staged file left
}

}  // namespace
}  // namespace orv
