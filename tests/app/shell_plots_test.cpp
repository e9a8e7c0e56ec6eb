// The spectrum chart: marker, axis fitting, zoom, "1:1", automatic scaling, plot modes, pointer readout.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <vector>

#include "app_test_support.h"
#include "common/number_format.h"

using orv::AxisRange;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::ui::MainForm;
using orv::ui::PlotMode;
using orv::ui::SpectrumChartView;

namespace {

// One spectrum as two parallel vectors of equal length, a wavelength in nm and a value for each
// point.
struct Spectrum {
  std::vector<double> wavelengths;
  std::vector<double> values;
};

// Spreads `count` points evenly over first..last, so `count` must be at least 2 because the step
// divides by count - 1; values rise by 0.01 per point from `base`, plus 0.000123 so that
// formatting to five digits is tested. Example: Evenly(400, 700, 31) has a 10 nm step, and point
// 15 is 550 nm with value 0.1 + 0.15 + 0.000123 = 0.250123.
Spectrum Evenly(double first, double last, int count, double base = 0.1) {
  Spectrum s;
  for (int i = 0; i < count; ++i) {
    s.wavelengths.push_back(first + (last - first) * i / (count - 1));
    s.values.push_back(base + 0.01 * i + 0.000123);
  }
  return s;
}

// Finds a named child or aborts the whole run with qFatal, so a renamed widget fails at once
// instead of through a null pointer.
template <typename T>
T* Child(QObject* root, const char* name) {
  T* child = root->findChild<T*>(name);
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

}  // namespace

class PlotsTest : public QObject {
  Q_OBJECT

  ScriptedUi* ui_ = nullptr;
  // Created in init and deleted in cleanup, so each test function starts with a new folder and
  // main form.
  ProgramFolder* folder_ = nullptr;
  std::unique_ptr<MainForm> form_;
  SpectrumChartView* view_ = nullptr;

  // The readout label for plot k, named "markerValue1" to "markerValue5".
  QString MarkerValue(int k) { return Child<QLabel>(form_.get(), qPrintable(QString("markerValue%1").arg(k)))->text(); }
  // Clicks the chart where the given data point is drawn, so the test depends on ViewPositionOf
  // matching the axes' current ranges.
  void Click(double wavelength, double reflectance) {
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, view_->ViewPositionOf(wavelength, reflectance));
  }

 private slots:
  void init() {
    ui_ = new ScriptedUi;
    folder_ = new ProgramFolder;
    form_ = MakeMainForm(*folder_);
    view_ = form_->spectrumPanel()->chartView();
  }

  // Tears down in reverse order of creation; the form goes first because it was made from the
  // folder.
  void cleanup() {
    form_.reset();
    delete folder_;
    delete ui_;
  }

  void markerReadsTheValueOfEachPlot() {
    const Spectrum s = Evenly(400, 700, 31);
    form_->PlotSpectrum(s.wavelengths, s.values);
    Click(550, 0.5);
    QCOMPARE(form_->spectrumPanel()->markerCaption(), QString("Marker at 550 nm"));
    QCOMPARE(MarkerValue(1), " " + QString::fromStdString(orv::FormatGeneral(s.values[15], 5)));
    // 0.250123 at five significant digits, behind a leading space.
    QCOMPARE(MarkerValue(1), QString(" 0.25012"));
    QCOMPARE(MarkerValue(2), QString(" ---"));  // an empty plot

    // A plot added later is read at the marker straight away.
    form_->SetCurrentPlot(2);
    // A 5 nm step, so 550 nm is point 30, with value 0.5 + 0.30 + 0.000123.
    const Spectrum wide = Evenly(400, 1000, 121, 0.5);
    form_->PlotSpectrum(wide.wavelengths, wide.values);
    QCOMPARE(MarkerValue(2), " " + QString::fromStdString(orv::FormatGeneral(wide.values[30], 5)));

    Child<QToolButton>(form_.get(), "clearMarkerButton")->click();
    QCOMPARE(form_->spectrumPanel()->markerCaption(), QString("Marker"));
    QCOMPARE(MarkerValue(1), QString(" ---"));
    QCOMPARE(view_->marker(), 0.0);
  }

  void aClickOutsideThePlotAreaPlacesNoMarker() {
    const Spectrum s = Evenly(400, 700, 31);
    form_->PlotSpectrum(s.wavelengths, s.values);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(view_->marker(), 0.0);
    QCOMPARE(MarkerValue(1), QString(" ---"));
  }

  void theWavelengthAxisFitsThePlots() {
    // Data from 380 to 1000 nm; the fitted axis still starts at 400, so fitting does not follow
    // the data below 400.
    const Spectrum wide = Evenly(380, 1000, 63);
    form_->PlotSpectrum(wide.wavelengths, wide.values);
    QVERIFY(form_->FitWavelengthAxis());
    QCOMPARE(form_->spectrumPanel()->wavelengthRange(), (AxisRange{400, 1000}));

    Child<QToolButton>(form_.get(), "clearPlotsButton")->click();
    QCOMPARE(form_->spectrumPanel()->wavelengthRange(), (AxisRange{400, 700}));
    QCOMPARE(form_->currentPlot(), 1);
    // A step of 296 / 37 = 8 nm, so the data stay inside the default 400..700 range.
    const Spectrum visible = Evenly(402, 698, 38);
    form_->PlotSpectrum(visible.wavelengths, visible.values);
    QVERIFY(!form_->FitWavelengthAxis());  // 402..698 is 400..700 already
    QCOMPARE(form_->spectrumPanel()->wavelengthRange(), (AxisRange{400, 700}));

    // After a wider axis the same plot brings it back to 400..700.
    view_->wavelengthAxis()->setRange(300, 1100);
    QVERIFY(form_->FitWavelengthAxis());
    QCOMPARE(form_->spectrumPanel()->wavelengthRange(), (AxisRange{400, 700}));
  }

  void zoomingEndsWithTheDragAndOneToOneUndoesIt() {
    const Spectrum s = Evenly(400, 700, 31);
    form_->PlotSpectrum(s.wavelengths, s.values);
    auto* zoom = Child<QToolButton>(form_.get(), "zoomButton");
    zoom->click();
    QVERIFY(zoom->isChecked());
    const QPoint from = view_->ViewPositionOf(450, 1.0);
    const QPoint to = view_->ViewPositionOf(600, 0.2);
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view_->viewport(), to);
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, to);
    QVERIFY(!zoom->isChecked());
    QCOMPARE(view_->marker(), 0.0);  // a zoom drag is no marker click
    const AxisRange wl = form_->spectrumPanel()->wavelengthRange();
    // The drag's ends go through pixel positions, so the zoomed range is only matched within 1 nm
    // and 0.01.
    QVERIFY(std::abs(wl.min - 450) < 1.0 && std::abs(wl.max - 600) < 1.0);
    QCOMPARE(view_->wavelengthAxis()->tickInterval(), orv::WavelengthTickAfterZoom(wl));  // about 150 / 20
    const AxisRange refl = form_->spectrumPanel()->reflectanceRange();
    QVERIFY(std::abs(refl.min - 0.2) < 0.01 && std::abs(refl.max - 1.0) < 0.01);
    QCOMPARE(view_->reflectanceAxis()->tickInterval(), orv::AutomaticTickInterval(refl));

    Child<QToolButton>(form_.get(), "resetZoomButton")->click();
    // The "1:1" button restores the default ranges of 0..1.2 and 400..700, with a reflectance tick
    // of 0.2.
    QCOMPARE(form_->spectrumPanel()->reflectanceRange(), (AxisRange{0.0, 1.2}));
    QCOMPARE(view_->reflectanceAxis()->tickInterval(), 0.2);
    QCOMPARE(form_->spectrumPanel()->wavelengthRange(), (AxisRange{400, 700}));
  }

  void autoScaleFollowsTheData() {
    const Spectrum s = Evenly(400, 700, 31, 2.0);  // brighter than white: 2.0 .. 2.3
    auto* autoScale = Child<QToolButton>(form_.get(), "autoScaleButton");
    form_->PlotSpectrum(s.wavelengths, s.values);
    // The values 2.0..2.300123 lie above the axis, yet with automatic scaling off the range does
    // not change.
    QCOMPARE(form_->spectrumPanel()->reflectanceRange(), (AxisRange{0.0, 1.2}));  // up: the range stays
    autoScale->click();
    AxisRange r = form_->spectrumPanel()->reflectanceRange();
    QVERIFY(r.min <= 2.0 && r.min > 1.9 && r.max >= 2.3 && r.max < 2.4);
    const Spectrum dark = Evenly(400, 700, 31, 0.0);
    form_->SetCurrentPlot(2);
    // Plot 2 runs from 0.0 to 0.300123; with automatic scaling on, the range grows to cover both
    // plots rather than only the newest.
    form_->PlotSpectrum(dark.wavelengths, dark.values);
    r = form_->spectrumPanel()->reflectanceRange();
    QVERIFY(r.min <= 0.0 && r.max >= 2.3);
  }

  void singleReplacesAndMultipleAdvances() {
    auto* single = Child<QToolButton>(form_.get(), "singleButton");
    auto* multiple = Child<QToolButton>(form_.get(), "multipleButton");
    QVERIFY(single->isChecked() && !multiple->isChecked());
    // In single mode the slot does not move, so each new plot replaces the last one.
    QCOMPARE(form_->AdvancePlotSlot(), 1);
    multiple->click();
    QVERIFY(!single->isChecked());
    QCOMPARE(form_->plotMode(), PlotMode::Multiple);
    const Spectrum s = Evenly(400, 700, 31);
    std::vector<int> current;
    for (int i = 0; i < 6; ++i) {
      form_->PlotSpectrum(s.wavelengths, s.values);
      current.push_back(form_->AdvancePlotSlot());
    }
    // Starting from slot 1, each plot moves the slot forward one and it wraps after slot 5, so six
    // plots give 2, 3, 4, 5, 1, 2 and fill all five slots.
    QCOMPARE(current, (std::vector<int>{2, 3, 4, 5, 1, 2}));
    for (int k = 1; k <= 5; ++k) QCOMPARE(view_->plot(k)->count(), 31);
    single->click();
    QVERIFY(!multiple->isChecked());
    // Going back to single mode keeps the slot the multiple run stopped at.
    QCOMPARE(form_->AdvancePlotSlot(), 2);
  }

  void clearPlotsEmptiesEverything() {
    const Spectrum s = Evenly(400, 700, 31);
    form_->SetCurrentPlot(3);
    form_->PlotSpectrum(s.wavelengths, s.values);
    Click(550, 0.5);
    Child<QToolButton>(form_.get(), "clearPlotsButton")->click();
    for (int k = 1; k <= 5; ++k) {
      QCOMPARE(view_->plot(k)->count(), 0);
      QCOMPARE(MarkerValue(k), QString(" ---"));
    }
    // Clearing also resets the current slot to 1, even though plotting was last done in slot 3.
    QCOMPARE(form_->currentPlot(), 1);
  }

  void thePointerIsReadInTheAxisTitle() {
    QTest::mouseMove(view_->viewport(), view_->ViewPositionOf(551, 0.5));
    QCOMPARE(view_->wavelengthAxis()->titleText(), QString("Wavelength [nm] (551)"));
    QTest::mouseMove(view_->viewport(), QPoint(1, 1));
    // With no pointer reading, the title keeps trailing spaces, and the comparison is exact.
    QCOMPARE(view_->wavelengthAxis()->titleText(), QString("Wavelength [nm]        "));
  }

  void theChartGoesToTheClipboard() {
    QApplication::clipboard()->clear();
    Child<QToolButton>(form_.get(), "copyToClipboardButton")->click();
    const QPixmap copied = QApplication::clipboard()->pixmap();
    QVERIFY(!copied.isNull());
    // The pixmap is sized in device pixels: the view's size scaled by its device pixel ratio.
    QCOMPARE(copied.size(), view_->size() * view_->devicePixelRatioF());
  }
};

// Builds the QApplication and runs each private slot, with init before and cleanup after every
// test function.
QTEST_MAIN(PlotsTest)
#include "shell_plots_test.moc"
