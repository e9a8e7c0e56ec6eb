// The per-pixel conversion: the rules of the nearest entry, of interpolation and of the reproducibility test,
// and the pruned search held to the whole-table walk on tables made to produce ties.
#include "inkjet/lab_to_cmyk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace orv {
namespace {

TColorData E(double L, double a, double b, int c, int m = 0, int y = 0, int k = 0) {
  TColorData e;
  e.L = L;
  e.a = a;
  e.b = b;
  e.C = c;
  e.M = m;
  e.Y = y;
  e.K = k;
  return e;
}

PixelResult Convert(const TColorDataArray& t, const ConversionParams& p, double L, double a, double b) {
  LabToCmyk c(t, p);
  return c.Convert(L, a, b);
}

TEST(ConvertPixel, ThresholdAndNearestWithoutInterpolation) {
  const TColorDataArray t{E(95, 0, 0, 0), E(88, 1, 1, 10, 20, 30, 40), E(50, 0, 0, 100)};
  ConversionParams p;
  PixelResult r = Convert(t, p, 95, 0, 0);
  EXPECT_TRUE(r.paper);
  EXPECT_EQ(r.inks, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(r.nearest, -1);
  r = Convert(t, p, 90, 0, 0);  // at the threshold: converted
  EXPECT_FALSE(r.paper);
  EXPECT_EQ(r.nearest, 1);
  EXPECT_EQ(r.inks, (std::array<std::int32_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(r.bytes, (std::array<std::uint8_t, 4>{26, 51, 76, 102}));
  p.interpolation = true;  // with interpolation the threshold itself is paper
  r = Convert(t, p, 90, 0, 0);
  EXPECT_TRUE(r.paper);
}

TEST(ConvertPixel, WeightsAndTies) {
  // A differs by 3 in L*, B by 5 in a*: the L* weight as typed multiplies L* differences.
  const TColorDataArray t{E(53, 0, 0, 1), E(50, 5, 0, 2)};
  ConversionParams p;
  EXPECT_EQ(Convert(t, p, 50, 0, 0).nearest, 0);
  p.kL = 2;
  EXPECT_EQ(Convert(t, p, 50, 0, 0).nearest, 1);
  p.kL = 0.5;
  p.ka = 0.25;
  EXPECT_EQ(Convert(t, p, 50, 0, 0).nearest, 1);
  // Equal distances: the first entry in table order, measured or not.
  const TColorDataArray tie{E(0, 0, 0, 7), E(40, 0, 0, 1), E(60, 0, 0, 2), E(40, 0, 0, 3)};
  EXPECT_EQ(Convert(tie, ConversionParams{}, 50, 0, 0).nearest, 1);
  EXPECT_EQ(Convert(tie, ConversionParams{}, 1, 0, 0).nearest, 0);
}

TEST(ConvertPixel, InterpolationWeightsRoundingAndFallbacks) {
  ConversionParams p;
  p.interpolation = true;
  // Neighbours at D = 0.2 and D = 1: weights e^-1 and e^-5.
  const TColorDataArray t{E(50.2, 0, 0, 100), E(50, 1, 0, 0), E(50, 0, 20, 50)};
  PixelResult r = Convert(t, p, 50, 0, 0);
  const double w1 = std::exp(-1.0), w2 = std::exp(-5.0);
  EXPECT_EQ(r.inks[0], static_cast<int>(std::lround(100 * w1 / (w1 + w2))));  // the entry at D = 20 is out
  EXPECT_EQ(r.nearest, -1);
  // Only neighbours at D >= radius: paper.
  r = Convert({E(70, 0, 0, 10), E(50, 0, -20.5, 10)}, p, 50, 0, 0);
  EXPECT_TRUE(r.paper);
  // Means of 30.5 and 31.5 round to even; a mean above 100 is capped.
  EXPECT_EQ(Convert({E(50, 1, 0, 30), E(50, -1, 0, 31)}, p, 50, 0, 0).inks[0], 30);
  EXPECT_EQ(Convert({E(50, 1, 0, 31), E(50, -1, 0, 32)}, p, 50, 0, 0).inks[0], 32);
  // An exact match weighs 1 and the others still count.
  r = Convert({E(50, 0, 0, 0), E(50, 2, 0, 100)}, p, 50, 0, 0);
  EXPECT_EQ(r.inks[0], static_cast<int>(std::lround(100 * std::exp(-10.0) / (1 + std::exp(-10.0)))));
  // All weights underflow: the nearest entry's inks.
  p.beta = 1e9;
  r = Convert({E(50, 3, 0, 40), E(50, 1, 0, 60)}, p, 50, 0, 0);
  EXPECT_EQ(r.inks[0], 60);
  EXPECT_EQ(r.nearest, 1);
  // A negative beta that overflows the weights: the nearest entry's inks, not a wrapped number.
  p.beta = -1e9;
  r = Convert({E(50, 3, 0, 40), E(50, 1, 0, 60)}, p, 50, 0, 0);
  EXPECT_EQ(r.inks[0], 60);
}

TEST(ConvertPixel, ReproducibilityTest) {
  ConversionParams p;
  p.reproducibility = true;
  const TColorDataArray t{E(50, 0, 0, 1)};
  PixelResult r = Convert(t, p, 52, 0, 0);
  EXPECT_TRUE(r.tested);
  EXPECT_FALSE(r.outOfGamut);
  EXPECT_EQ(r.nearest, 0);
  r = Convert(t, p, 52.01, 0, 0);
  EXPECT_TRUE(r.outOfGamut);
  r = Convert(t, p, 99, 0, 0);  // paper is tested too
  EXPECT_TRUE(r.paper);
  EXPECT_TRUE(r.tested);
  EXPECT_TRUE(r.outOfGamut);
  // The test is unweighted: a large L* weight does not move it.
  p.kL = 10;
  EXPECT_FALSE(Convert(t, p, 51.9, 0, 0).outOfGamut);
}

TEST(ConvertPixel, BytesTextsAndParameters) {
  EXPECT_EQ(InkByte(50), 128);
  EXPECT_EQ(InkByte(100), 255);
  EXPECT_EQ(InkByte(1), 3);  // 2.55
  EXPECT_EQ(InkByte(0), 0);
  EXPECT_EQ(TiffCompletionText(true, 1000, 37), "Profiling completed! In-Gamut color estimation: 96.3%");
  EXPECT_EQ(TiffCompletionText(false, 1000, 37), "Profiling completed!");
  EXPECT_EQ(TiffCompletionText(true, 0, 0), "Profiling completed!");
  EXPECT_EQ(ImageCompletionText(1000, 37), "Profiling completed!\nIn-Gamut color estimation: 96.3%.");
  EXPECT_FALSE(ImageCompletionText(0, 0));
  ConversionParams p;
  EXPECT_TRUE(CheckConversionParams(p).empty());
  for (auto change : std::initializer_list<void (*)(ConversionParams&)>{
           [](ConversionParams& q) { q.kL = 0; }, [](ConversionParams& q) { q.ka = 0; },
           [](ConversionParams& q) { q.kb = 0; }, [](ConversionParams& q) { q.radius = 0; },
           [](ConversionParams& q) { q.radius = -1; }, [](ConversionParams& q) { q.beta = NAN; }}) {
    ConversionParams q;
    change(q);
    EXPECT_FALSE(CheckConversionParams(q).empty());
  }
}

// Every field of one colour's result, and the nearest entry, from a pruned search and from the table walk.
void ExpectSameChoice(LabToCmyk& pruned, LabToCmyk& walk, double L, double a, double b) {
  const PixelResult x = pruned.Convert(L, a, b), y = walk.Convert(L, a, b);
  ASSERT_EQ(x.inks, y.inks) << L << " " << a << " " << b;
  ASSERT_EQ(x.bytes, y.bytes);
  ASSERT_EQ(x.paper, y.paper);
  ASSERT_EQ(x.nearest, y.nearest) << L << " " << a << " " << b;
  ASSERT_EQ(x.tested, y.tested);
  ASSERT_EQ(x.outOfGamut, y.outOfGamut);
  ASSERT_EQ(pruned.Nearest(L, a, b), walk.Nearest(L, a, b)) << L << " " << a << " " << b;
}

// The pruned searches (grid and tree) against the table walk: every field of every result equal, on tables with
// repeated colours, never-measured entries, colours on a lattice (many equal distances) and colours outside the
// range of TIFF input, over weights that include awkward reciprocals and negative values, small and large radii,
// and colours on the grid's cell faces, decoded from 8- and 16-bit TIFF values, and outside its range.
TEST(ConvertPixel, PrunedSearchesChooseWhatTheTableWalkChooses) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Setting {
    double kL, ka, kb, radius, beta;
    bool interpolation;
  };
  const Setting settings[] = {{1, 1, 1, 20, 100, false},       {1, 1, 1, 20, 100, true},
                              {3, 0.7, 1.0 / 3, 8, 50, true},   {0.5, 2, 2, 35, 10, true},
                              {1.0 / 7, 1, 9, 5, 300, false},   {-2, 1, 1, 12, 1, true},
                              {1e-3, 1e3, 1, 0.5, -40, true},   {1, 1, 1, 400, 1e6, true},
                              {1.0 / 3, -1.0 / 3, 0.1, 1e-3, 100, true}};
  for (int table = 0; table < 7; ++table) {
    TColorDataArray t;
    const int n = 50 + table * 250;
    for (int i = 0; i < n; ++i) {
      TColorData e;
      if (table % 2 == 0) {  // lattice: exact ties, also against colours on cell faces
        e.L = 10 * static_cast<int>(unit(rng) * 11);
        e.a = 8 * static_cast<int>(unit(rng) * 33) - 128;
        e.b = 10 * static_cast<int>(unit(rng) * 21) - 100;
      } else {
        e.L = unit(rng) * 100;
        e.a = unit(rng) * 200 - 100;
        e.b = unit(rng) * 200 - 100;
      }
      if (table == 5 && i % 3 == 0) {  // beyond the range of TIFF input
        e.L = unit(rng) * 300 - 100;
        e.a = unit(rng) * 800 - 400;
      }
      if (i % 17 == 0) e.L = e.a = e.b = 0;  // never measured
      if (i % 23 == 0 && i > 0) e = t[static_cast<std::size_t>(i / 2)];
      e.C = static_cast<int>(unit(rng) * 101);
      e.M = static_cast<int>(unit(rng) * 101);
      e.Y = i % 101;
      e.K = (i * 7) % 101;
      t.push_back(e);
    }
    for (const Setting& s : settings) {
      SCOPED_TRACE(testing::Message() << "table " << table << " k " << s.kL << " " << s.ka << " " << s.kb << " radius "
                                      << s.radius << " interpolation " << s.interpolation);
      ConversionParams p;
      p.kL = s.kL;
      p.ka = s.ka;
      p.kb = s.kb;
      p.radius = s.radius;
      p.beta = s.beta;
      p.interpolation = s.interpolation;
      p.reproducibility = true;
      LabToCmyk grid(t, p, SearchKind::kGrid), tree(t, p, SearchKind::kTree), walk(t, p, SearchKind::kBruteForce);
      ASSERT_EQ(grid.search(), SearchKind::kGrid);
      ASSERT_EQ(tree.search(), SearchKind::kTree);
      LabToCmyk copy(grid);  // another worker's copy: the same structure, the same choices
      for (int q = 0; q < 2400; ++q) {
        double L, a, b;
        switch (q % 6) {
          case 0: {  // on the lattice or on an entry: ties and D = 0
            const TColorData& e = t[static_cast<std::size_t>(q) % t.size()];
            L = q % 4 ? e.L : 5 * static_cast<int>(unit(rng) * 21);
            a = e.a;
            b = q % 5 ? e.b : 4 * static_cast<int>(unit(rng) * 65) - 128;
            break;
          }
          case 1: {  // on cell faces of any grid (cells halve the range; at most 4096 along an axis)
            const double parts = std::ldexp(1.0, static_cast<int>(rng() % 13));
            L = 100.0 * std::floor(unit(rng) * (parts + 1)) / parts;
            a = -128.0 + 256.0 * std::floor(unit(rng) * (parts + 1)) / parts;
            b = -128.0 + 256.0 * std::floor(unit(rng) * (parts + 1)) / parts;
            break;
          }
          case 2: {  // an 8-bit TIFF value
            L = static_cast<double>(rng() % 256) / 255.0 * 100.0;
            a = static_cast<double>(static_cast<int>(rng() % 256) - 128);
            b = static_cast<double>(static_cast<int>(rng() % 256) - 128);
            break;
          }
          case 3: {  // a 16-bit TIFF value
            L = static_cast<double>(rng() % 65536) / 65535.0 * 100.0;
            a = static_cast<double>(static_cast<std::int16_t>(rng() % 65536)) / 256.0;
            b = static_cast<double>(static_cast<std::int16_t>(rng() % 65536)) / 256.0;
            break;
          }
          default:  // anywhere, in and a little beyond the grid's range
            L = unit(rng) * 110 - 5;
            a = unit(rng) * 270 - 135;
            b = unit(rng) * 270 - 135;
        }
        ExpectSameChoice(grid, walk, L, a, b);
        ExpectSameChoice(tree, walk, L, a, b);
        ASSERT_EQ(copy.Nearest(L, a, b), walk.Nearest(L, a, b));
      }
    }
  }
}

// Tables and settings at the edges of the grid: one entry, identical entries, entries or weights too large for
// its rounding allowance (the tree or the walk takes over), far-away colours, NaN.
TEST(ConvertPixel, PrunedSearchesAtTheEdges) {
  struct Case {
    const char* name;
    TColorDataArray table;
    ConversionParams params;
    SearchKind expected;  // what kGrid actually uses
  };
  ConversionParams interp;
  interp.interpolation = true;
  interp.reproducibility = true;
  ConversionParams bigWeight = interp;
  bigWeight.kL = 1.5e10;  // weighted L* of the range beyond the grid's reach, of the entries not
  ConversionParams wide = interp;
  wide.radius = 1e300;
  wide.beta = 1e-300;
  TColorDataArray same(700, E(50, 10, -10, 40, 30, 20, 10));
  same[350].C = 99;  // copies: only the first can be nearest, all are neighbours
  TColorDataArray clusters;
  for (int i = 0; i < 600; ++i) clusters.push_back(E(20 + (i % 3) * 30, (i % 2) * 50, 0, i % 101));
  const std::vector<Case> cases{
      {"one entry", {E(60, 5, 5, 30, 40, 50, 60)}, interp, SearchKind::kGrid},
      {"identical entries", same, interp, SearchKind::kGrid},
      {"few distinct colours", clusters, interp, SearchKind::kGrid},
      {"huge entries", {E(1e300, 0, 0, 5), E(50, 0, 0, 6), E(-1e14, 3, 3, 7)}, interp, SearchKind::kBruteForce},
      {"entry beyond the range", {E(50, 0, 0, 6), E(400, -900, 900, 7), E(-5, 3, 3, 8)}, interp, SearchKind::kGrid},
      {"huge weight", {E(50, 0, 0, 6), E(51, 3, 3, 7)}, bigWeight, SearchKind::kTree},
      {"huge radius", clusters, wide, SearchKind::kGrid},
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool interpolation : {false, true}) {
      ConversionParams p = c.params;
      p.interpolation = interpolation;
      LabToCmyk grid(c.table, p), walk(c.table, p, SearchKind::kBruteForce);
      EXPECT_EQ(grid.search(), c.expected);
      for (int q = 0; q < 600; ++q)
        ExpectSameChoice(grid, walk, unit(rng) * 100, unit(rng) * 256 - 128, unit(rng) * 256 - 128);
      for (double L : {-1e200, 0.0, 50.0, 100.0, 1e13, 1e301}) ExpectSameChoice(grid, walk, L, 0, 0);
      for (double v : {-128.0, 128.0, 127.99609375}) ExpectSameChoice(grid, walk, 100, v, -v);
      EXPECT_EQ(grid.Nearest(NAN, 0, 0), walk.Nearest(NAN, 0, 0));
    }
  }
  // Entries one unit in the last place inside, at and outside the radius: D of a one-axis difference is that
  // difference exactly, so only the first is a neighbour.
  for (double radius : {0.1, 0.3, 7.7, 20.0, 33.3}) {
    SCOPED_TRACE(radius);
    ConversionParams p = interp;
    p.radius = radius;
    p.beta = 1;
    const TColorDataArray edge{E(std::nextafter(radius, 0.0), 0, 0, 100), E(radius, 0, 0, 0),
                               E(std::nextafter(radius, 1e9), 0, 0, 0), E(0, 0, std::nextafter(radius, 0.0), 0)};
    LabToCmyk grid(edge, p), walk(edge, p, SearchKind::kBruteForce);
    ExpectSameChoice(grid, walk, 0, 0, 0);
    EXPECT_EQ(grid.Convert(0, 0, 0).inks[0], 50);  // the first and the last: 100 and 0 with equal weights
  }
  // Copies of a colour: the first is the nearest one, each of them weighs in.
  LabToCmyk grid(same, interp);
  const PixelResult r = grid.Convert(50, 10, -10);
  EXPECT_EQ(r.nearest, 0);
  EXPECT_EQ(r.inks[0], 40);  // 699 weights of 40 and one of 99: 40.08
}

}  // namespace
}  // namespace orv
