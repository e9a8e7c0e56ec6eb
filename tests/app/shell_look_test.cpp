// The main window filled the way image windows fill it: samples in every plot, chart and grid. Checks what the
// colour charts receive in each colour mode; with ORVALEN_SNAPSHOT_DIR set it also saves a picture of the window
// for a look at the layout.
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <vector>

#include "app_test_support.h"
#include "shell/ui/colour_panel.h"
#include "shell/ui/scatter_plot.h"

using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::ui::ColourReadout;
using orv::ui::MainForm;
using orv::ui::ScatterPlot;

namespace {

// The chart is found by object name; the result is null if no scatter plot has that name.
ScatterPlot* Points(MainForm& form, const char* chart) { return form.findChild<ScatterPlot*>(chart); }

// A smooth reflectance curve peaking at `peak` nm.
std::vector<float> Curve(const std::vector<float>& wavelengths, double peak, double height) {
  std::vector<float> v;
  for (float w : wavelengths) {
    v.push_back(static_cast<float>(0.08 + height * std::exp(-std::pow((w - peak) / 70.0, 2))));
  }
  return v;
}

// Writes a PNG only when ORVALEN_SNAPSHOT_DIR is set and non-empty, creating the directory first;
// otherwise it does nothing.
void SaveSnapshot(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("ORVALEN_SNAPSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  w.grab().save(dir + "/" + name, "PNG");
}

}  // namespace

class LookTest : public QObject {
  Q_OBJECT

 private slots:
  void samplesFillEveryView() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder, true, QSize(1600, 960));
    std::vector<float> wavelengths;
    for (int i = 0; i < 31; ++i) wavelengths.push_back(400.0f + 10.0f * i);
    std::vector<double> w(wavelengths.begin(), wavelengths.end());

    // Setting the property changes the check state without sending a click.
    form->findChild<QWidget*>("multipleButton")->setProperty("checked", true);
    struct Sample {
      const char* name;
      double peak, height;
      ColourReadout colour;
    };
    const Sample samples[] = {
        {"leaf.sif [x:12.40 - y:33.10]", 540, 0.35, {{51.2f, -38.5f, 41.0f}, 0.30f, 0.45f, 19.5f, 60, 140, 50}},
        {"brick.sif [x:80.00 - y:10.25]", 650, 0.55, {{48.7f, 42.3f, 30.2f}, 0.45f, 0.33f, 17.2f, 190, 70, 50}},
        {"sky.sif [x:5.50 - y:7.75]", 450, 0.60, {{62.0f, -5.0f, -40.5f}, 0.24f, 0.26f, 30.6f, 90, 150, 220}},
        {"sand.sif [x:42.00 - y:61.30]", 600, 0.45, {{74.1f, 6.3f, 28.8f}, 0.38f, 0.36f, 47.5f, 215, 185, 140}},
    };
    // Each sample is plotted and added to both grids and the colour charts before the next plot
    // slot. AddWavelengthRowIfNeeded adds a row only for the first sample, since all share one
    // wavelength set.
    for (const Sample& s : samples) {
      const std::vector<float> values = Curve(wavelengths, s.peak, s.height);
      form->PlotSpectrum(wavelengths, values);
      form->AddWavelengthRowIfNeeded(w);
      form->AddReflectanceRow(s.name, values);
      form->AddLabRow(s.name, s.colour.lab);
      form->ShowColourSample(s.colour);
      form->AdvancePlotSlot();
    }
    // The ROI row also carries standard deviations for the three std columns.
    form->AddLabRow("ROI 1 on leaf.sif", {50.9f, -37.2f, 40.1f}, orv::LabTriple{0.8f, 1.1f, 0.9f});
    // Clicks the chart at the position of 550 nm and reflectance 0.3.
    QTest::mouseClick(form->spectrumPanel()->chartView()->viewport(), Qt::LeftButton, {},
                      form->spectrumPanel()->chartView()->ViewPositionOf(550, 0.3));
    form->FitWavelengthAxis();

    QCOMPARE(Points(*form, "lightnessChart")->pointCount(), 4);
    QCOMPARE(Points(*form, "abChart")->pointCount(), 4);
    // The chromaticity chart gets points only in colour mode 1. In mode 0 it holds only the locus
    // outline.
    QCOMPARE(Points(*form, "chromaticityChart")->pointCount(), 0);  // another colour mode
    // The spectral locus of the loaded tables: 31 colour points, closed.
    const QList<QPointF>& locus = Points(*form, "chromaticityChart")->outline();
    // 31 locus points plus the first repeated at the end to close the outline.
    QCOMPARE(locus.size(), 32);
    QCOMPARE(locus.at(0), locus.at(31));
    // Point 1 is the second sample, brick, whose a* and b* are 42.3 and 30.2.
    QCOMPARE(Points(*form, "abChart")->pointAt(1), QPointF(42.3f, 30.2f));
    // The sand sample's last three values sum to 215 + 185 + 140 = 540, and 215 / 540 ≈ 0.3981.
    QCOMPARE(form->findChild<QLabel*>("redShareValue")->text(), QString("39.81 %"));  // 215 / 540
    QCOMPARE(form->findChild<QLabel*>("deltaEValue")->text(),
             QString("79.75"));  // the last sample against no reference
    SaveSnapshot(*form, "main_lab.png");

    // Tab index 1 switches the colour mode to 1. A sample shown now adds one point to the
    // chromaticity and luminance charts, while the lightness chart keeps its four.
    form->findChild<QTabWidget*>("colourSheets")->setCurrentIndex(1);
    QCOMPARE(form->colourMode(), 1);
    form->ShowColourSample(samples[0].colour);
    QCOMPARE(Points(*form, "chromaticityChart")->pointCount(), 1);
    QCOMPARE(Points(*form, "luminanceChart")->pointCount(), 1);
    QCOMPARE(Points(*form, "lightnessChart")->pointCount(), 4);
    SaveSnapshot(*form, "main_cie1931.png");

    // The button is unchecked and then clicked through the meta-object system, which empties both
    // the lightness and chromaticity charts.
    form->findChild<QWidget*>("clearPlotsButton")->setProperty("checked", false);
    QMetaObject::invokeMethod(form->findChild<QWidget*>("clearPlotsButton"), "click");
    QCOMPARE(Points(*form, "lightnessChart")->pointCount(), 0);
    QCOMPARE(Points(*form, "chromaticityChart")->pointCount(), 0);
  }
};

QTEST_MAIN(LookTest)
#include "shell_look_test.moc"
