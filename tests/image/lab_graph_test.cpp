// The L*a*b* graph: where points and axes fall for a view, and the table of a region.
#include <gtest/gtest.h>

#include "image/lab_graph.h"

namespace orv {
namespace {

TEST(LabGraphView, CentreAndScalesComeFromThePaintArea) {
  const LabView v = MakeLabView(301, 151, 0, 90);
  EXPECT_EQ(v.centreX, 150);  // truncated halves
  EXPECT_EQ(v.centreY, 75);
  EXPECT_DOUBLE_EQ(v.scaleX, 301 / 150.0);
  EXPECT_DOUBLE_EQ(v.scaleY, 151 / 150.0);
}

TEST(LabGraphView, TenGreyPixelsAllFallOnTheCentre) {
  for (int az : {0, 30, 45, 90})
    for (int el : {0, 45, 90}) {
      const LabView v = MakeLabView(300, 200, az, el);
      for (int i = 0; i < 10; ++i) {
        const LabScreenPoint p = ProjectLabPoint(v, 0.0f, 0.0f, 50.0f - 50.0f);
        EXPECT_EQ(p.x, 150);
        EXPECT_EQ(p.y, 100);
      }
    }
}

TEST(LabGraphView, LookingDownTheLAxisAGrowsRightAndBUpWhateverL) {
  const LabView v = MakeLabView(300, 300, 0, 90);  // centre 150, scale 2
  struct Case {
    float a, b;
    int x, y;
  };
  for (const Case& c : {Case{10, 0, 170, 150}, Case{0, 10, 150, 130}, Case{-10, -20, 130, 190}, Case{0.7f, -0.7f, 151, 151},
                        Case{-0.4f, 0.4f, 150, 150}}) {
    for (float z : {-50.0f, -13.0f, 0.0f, 7.5f, 60.0f}) {
      const LabScreenPoint p = ProjectLabPoint(v, c.a, c.b, z);
      EXPECT_EQ(p.x, c.x) << c.a << " " << c.b << " " << z;
      EXPECT_EQ(p.y, c.y) << c.a << " " << c.b << " " << z;
    }
  }
}

TEST(LabGraphView, TurnedViewTruncatesTowardZero) {
  const LabView v = MakeLabView(300, 300, 30, 60);
  // x = trunc((cos30 * 10 + 0.5 * 20) * 2) + 150 = trunc(37.32) + 150; y = 150 - trunc((0.5 * 5 + sin60 * 20) * 2).
  LabScreenPoint p = ProjectLabPoint(v, 10.0f, 20.0f, 5.0f);
  EXPECT_EQ(p.x, 187);
  EXPECT_EQ(p.y, 111);
  // Negative products are cut toward zero too: trunc(-37.32) = -37.
  p = ProjectLabPoint(v, -10.0f, -20.0f, -5.0f);
  EXPECT_EQ(p.x, 113);
  EXPECT_EQ(p.y, 189);
}

TEST(LabGraphView, AxesTurnWithTheCloud) {
  // From above: a* across, b* up, L* a single spot at the centre.
  auto axes = ProjectLabAxes(MakeLabView(300, 300, 0, 90));
  EXPECT_EQ(axes[0].name, "a*");
  EXPECT_EQ(axes[0].from.x, 30);
  EXPECT_EQ(axes[0].to.x, 270);
  EXPECT_EQ(axes[0].to.y, 150);
  EXPECT_EQ(axes[1].name, "b*");
  EXPECT_EQ(axes[1].to.x, 150);
  EXPECT_EQ(axes[1].to.y, 30);  // the label where points of b* = +60 are drawn
  EXPECT_EQ(axes[1].from.y, 270);
  EXPECT_EQ(axes[2].from.x, axes[2].to.x);
  EXPECT_EQ(axes[2].from.y, axes[2].to.y);

  // From the side: L* rises from the bottom of the cloud to its top.
  axes = ProjectLabAxes(MakeLabView(300, 300, 0, 0));
  EXPECT_EQ(axes[2].from.y, 270);
  EXPECT_EQ(axes[2].to.y, 30);
  EXPECT_EQ(axes[0].from.y, 270);  // a* lies at L* - 50 = -60

  // Turned: each axis end lands exactly where a point at that end is drawn.
  for (int az : {0, 20, 45, 90})
    for (int el : {0, 35, 90}) {
      const LabView v = MakeLabView(400, 300, az, el);
      const auto a = ProjectLabAxes(v);
      auto same = [&](LabScreenPoint s, float pa, float pb, float pz) {
        const LabScreenPoint p = ProjectLabPoint(v, pa, pb, pz);
        EXPECT_EQ(s.x, p.x) << az << " " << el;
        EXPECT_EQ(s.y, p.y) << az << " " << el;
      };
      same(a[0].to, 60, 0, -60);
      same(a[1].to, 0, 60, -60);
      same(a[1].from, 0, -60, -60);
      same(a[2].to, 0, 0, 60);
    }
}

TEST(LabGraphView, AnglesAreHeldToTheScrollBars) {
  const LabView v = MakeLabView(10, 10, -5, 400);
  EXPECT_EQ(v.azimuth, 0);
  EXPECT_EQ(v.elevation, 90);
  // A hostile point does not overflow.
  const LabScreenPoint p = ProjectLabPoint(MakeLabView(300, 300, 0, 90), 3e38f, -3e38f, 0.0f);
  EXPECT_GT(p.x, 0);
  EXPECT_GT(p.y, 0);
}

TEST(LabGraphTable, RowsAndNumberForms) {
  Roi roi;
  roi.x0 = 3;
  roi.y0 = 4;
  roi.x1 = 13;
  roi.y1 = 24;
  RoiStatistics st;
  st.n = 5;
  st.hasColour = true;
  st.colour.L = 55.1234f;
  st.colour.a = -1.23456f;
  st.colour.b = 1234.5f;
  st.minimum = {50.0, -2.0, 0.0};
  st.maximum = {60.0, 0.5, 0.0001};
  st.stdDev = {0.123456, 12.3456, 0.0};
  st.mean = {0.5f, 0.25f};
  TPixelForReflect bands(2);
  bands[0].wavelength = 400.0f;
  bands[1].wavelength = 412.5f;

  const LabGraphTable t = MakeLabGraphTable("scan.sif", roi, st, bands, false);
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[0], (std::array<std::string, 5>{"Name:", "scan.sif", "", "", ""}));
  EXPECT_EQ(t[1], (std::array<std::string, 5>{"position:", "X1=3", "X2=13", "Y1=4", "Y2=24"}));
  EXPECT_EQ(t[2], (std::array<std::string, 5>{"", " mean", " min", " max", " std.d."}));
  EXPECT_EQ(t[3], (std::array<std::string, 5>{"  L*", "55.120", "50.000", "60.000", "0.123"}));
  EXPECT_EQ(t[4], (std::array<std::string, 5>{"  a*", "-1.235", "-2.000", "0.500", "12.350"}));
  EXPECT_EQ(t[5], (std::array<std::string, 5>{"  b*", "1235.000", "0.000", "0.000", "0.000"}));
  EXPECT_EQ(t[6], (std::array<std::string, 5>{"lambda", "reflectance", "", "", ""}));
  EXPECT_EQ(t[7][0], "400.000");
  EXPECT_EQ(t[7][1], "0.500");
  EXPECT_EQ(t[8][0], "412.500");

  // An L*a*b* image's mean is no spectrum; a region without pixels has no table.
  EXPECT_EQ(MakeLabGraphTable("lab.sif", roi, st, bands, true).size(), 7u);
  st.n = 0;
  EXPECT_TRUE(MakeLabGraphTable("scan.sif", roi, st, bands, false).empty());
  EXPECT_EQ(LabGraphTitle(3, "scan.sif"), "L*a*b* ROI N. 3 on scan.sif");
}

}  // namespace
}  // namespace orv
