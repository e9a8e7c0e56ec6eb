// The calibration pattern marked on an image window with the right button, its yellow outlines, "Elaborate
// Pattern" and the "Pattern Analysis Result" window's reference and Photoshop curve files.
#include <QAction>
#include <QLineSeries>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include "app_test_support.h"
#include "colour/ui/progress_form.h"
#include "image/ui/image_form.h"
#include "image/ui/image_roi.h"
#include "image/ui/image_view.h"
#include "image/view_geometry.h"
#include "inkjet/acv_file.h"
#include "inkjet/crv_file.h"
#include "inkjet/ui/image_marking.h"
#include "inkjet/ui/pattern_curve_form.h"
#include "inkjet/ui/pattern_zone_form.h"
#include "inkjet/chart_fixtures.h"
#include "inkjet/table_measure.h"
#include "inkjet/ui/inkjet_session.h"
#include "inkjet/ui/tiff_param_form.h"
#include "inkjet/ui/view_cmyk_form.h"
#include "shell/ui/tool_windows.h"
#include <QHeaderView>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "shell/ui/main_form.h"
#include "../image/image_mouse.h"
#include "../image/image_test_files.h"

using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::MoveMouse;
using orv::test::PositionOf;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::WriteScan;
using orv::ui::CalibrationPattern;
using orv::ui::ProfilingPatterns;
using orv::ui::TPatternZoneForm;
using orv::ui::TImageForm;
using orv::ui::TPatternCurveForm;

namespace {

// Four levels 10 mm wide on a 40 x 30 mm chart; masstone and background below.
constexpr char kPattern[] =
    "<PatternProfile><Info Firm='1' Version='1' Description='ramp' mmx='40' mmy='30'/>"
    "<Levels Height='8' Width='8' NLevels='4'><L0 X='1' Y='1' CV='100'/><L1 X='11' Y='1' CV='75'/>"
    "<L2 X='21' Y='1' CV='50'/><L3 X='31' Y='1' CV='25'/></Levels>"
    "<References Height='8' Width='8' NLevels='2'><L0 X='1' Y='15' CV='100'/><L1 X='11' Y='15' CV='0'/>"
    "</References></PatternProfile>";

// A fixed analysis for the curve window: five points at 0, 25, 50, 75 and 100 with values from 20
// to 90, the raw curve equal to the curve, and only the mode varying between calls.
orv::PatternAnalysis Analysis(orv::CurveMode mode) {
  orv::PatternAnalysis an;
  an.mode = mode;
  an.n = 4;
  an.curve = {{0, 20}, {25, 35}, {50, 50}, {75, 70}, {100, 90}};
  an.raw = an.curve;
  an.masstone = 18;
  an.background = 90;
  return an;
}

}  // namespace

class ChartWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function, so the inkjet environment variable is set before any form is
  // made.
  void init() { qputenv(orv::ui::kShowInkjetEnvironment, "1"); }

  void MarkingDrawsYellowSquaresAndElaborates() {
    ProgramFolder folder;
    // The main form reads Pattern4A.xml from the program folder when it is created; patternCount
    // then reports the pattern's four levels.
    folder.Write("Pattern4A.xml", kPattern);
    ScriptedUi ui;
    orv::SyntheticScanOptions o;
    o.lines = 60;
    o.samples = 80;
    const QString file = WriteScan(folder, "scan.sif", o);
    auto form = MakeMainForm(folder);
    QCOMPARE(form->patternCount(), 4);
    form->OpenCommandLineFiles({file});
    TImageForm* w = ImageWindows(*form).front();
    auto* calibration = w->findChild<QMenu*>("calibrationMenu");
    QVERIFY(calibration->menuAction()->isVisible());
    QVERIFY(calibration->menuAction()->isEnabled());
    orv::ui::ImageChartMarking* marking = w->chartMarking();
    QVERIFY(marking != nullptr);

    // Without "Mark Pattern" the right button draws a region, not the pattern.
    QTest::mousePress(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 2, 2));
    MoveMouse(*w, PositionOf(*w, 60, 45), Qt::RightButton);
    QTest::mouseRelease(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 60, 45));
    QVERIFY(!marking->squares());
    QVERIFY(w->rois() != nullptr);
    const std::size_t regions = w->rois()->list().rois().size();
    // The drag left exactly one region; later checks compare against this count.
    QCOMPARE(regions, std::size_t{1});

    // Mark Pattern arms the marking for a single right-button drag.
    marking->markAction()->trigger();
    QVERIFY(marking->marking());
    QVERIFY(marking->markAction()->isChecked());
    QTest::mousePress(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 2, 2));
    MoveMouse(*w, PositionOf(*w, 60, 45), Qt::RightButton);
    // The squares already exist while the button is held, before any release.
    QVERIFY(marking->squares());
    // The core placement for a drag from (2, 2) to (60, 45) in image coordinates, which the
    // marking must reproduce.
    const auto expected = orv::PlaceCalibrationSquares(*CalibrationPattern::Get().pattern(), w->image(), 2, 2, 60, 45);
    QCOMPARE(marking->squares()->levels.size(), std::size_t{4});
    for (std::size_t i = 0; i < 4; ++i) QCOMPARE(marking->squares()->levels[i].left, expected->levels[i].left);
    // Moving back up and left keeps the squares.
    MoveMouse(*w, PositionOf(*w, 1, 1), Qt::RightButton);
    QCOMPARE(marking->squares()->levels[3].left, expected->levels[3].left);
    QTest::mouseRelease(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 1, 1));
    // The release ends the marking: no region was added, nothing is left dragged in the region
    // list, and the action is unchecked again.
    QCOMPARE(w->rois()->list().rois().size(), regions);  // the marking drew no region
    QVERIFY(!w->rois()->dragged());
    QVERIFY(!marking->marking());
    QVERIFY(!marking->markAction()->isChecked());

    // The inner rectangle's outline is yellow on the picture, its inside is not.
    const orv::TLevelSquareS& s = marking->squares()->levels[1];
    // Level 1's inner rectangle: the pixel one below its top-left corner and its bottom-right
    // corner lie on the yellow outline, while the pixel one step in diagonally is inside it and
    // not yellow.
    const QImage& bitmap = w->bitmap();
    QCOMPARE(QColor(bitmap.pixel(static_cast<int>(s.innerLeft()), static_cast<int>(s.innerTop()) + 1)),
             QColor(255, 255, 0));
    QCOMPARE(QColor(bitmap.pixel(static_cast<int>(s.innerRight()), static_cast<int>(s.innerBottom()))),
             QColor(255, 255, 0));
    QVERIFY(QColor(bitmap.pixel(static_cast<int>(s.innerLeft()) + 1, static_cast<int>(s.innerTop()) + 1)) !=
            QColor(255, 255, 0));

    // "Elaborate Pattern" in the Kubelka-Munk mode opens the analysis window on the measured curve.
    w->findChild<QAction*>("elaborationMode2Action")->trigger();
    QCOMPARE(marking->mode(), orv::CurveMode::kKubelkaMunk);
    // While the levels are measured the shared progress window shows "Please Wait..." over 0 .. 4.
    struct Seen {
      QString caption;
      int maximum;
      int position;
      bool visible;
    };
    std::vector<Seen> seen;
    // A zero-interval timer fires on every turn of the event loop while elaboration runs, so it
    // samples the progress window in the middle of the run; seen must not be empty.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (auto* p : w->findChildren<orv::ui::TProgressForm*>())
        seen.push_back({p->caption(), p->maximum(), p->position(), p->isVisible()});
    });
    watch.start();
    w->findChild<QAction*>("elaboratePatternAction")->trigger();
    watch.stop();
    QVERIFY(!seen.empty());
    for (const Seen& x : seen) {
      QCOMPARE(x.caption, QString("Please Wait..."));
      QCOMPARE(x.maximum, 4);
      QVERIFY(x.visible);
    }
    // The last sample stands at 4, after all four levels have been measured.
    QCOMPARE(seen.back().position, 4);
    // Checked after trigger returns, so the progress window has gone by the time the analysis
    // window is up.
    QVERIFY(w->findChildren<orv::ui::TProgressForm*>().isEmpty());  // gone once the analysis is done
    TPatternCurveForm* curves = marking->curveForm();
    QVERIFY(curves != nullptr);
    QVERIFY(curves->isVisible());
    QCOMPARE(curves->windowTitle(), QString("Pattern Analysis Result"));
    QCOMPARE(curves->acquiredSeries()->count(), 5);
    QCOMPARE(curves->leftAxis()->titleText(), QString("K-M T (mean)"));
    QVERIFY(!curves->rescalingAction()->isEnabled());
    QCOMPARE(curves->acquiredSeries()->at(4), QPointF(100, 1));
  }

  void ZoneWindowAndProfilingMarking() {
    ProgramFolder folder;
    ScriptedUi ui;
    orv::SyntheticScanOptions o;
    o.lines = 60;
    o.samples = 80;
    const QString file = WriteScan(folder, "scan.sif", o);
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({file});
    TImageForm* w = ImageWindows(*form).front();
    auto* profiling = w->findChild<QMenu*>("profilingMenu");
    QVERIFY(profiling->menuAction()->isVisible());
    auto* zoneAction = w->findChild<QAction*>("definePatternZoneAction");
    // aboutToShow is emitted by hand, so the menu updates its actions without being opened.
    emit profiling->aboutToShow();
    QVERIFY(!zoneAction->isEnabled());  // no pattern yet

    // A 4 x 6 profiling pattern; counting from 0, its last patch is at row 3, column 5, which is
    // what the bottom and right edits show.
    folder.Write("chart.tpm", orv::test::ProfilingXml(4, 6));
    QVERIFY(ProfilingPatterns::Get().Load(folder / "chart.tpm").ok());
    emit profiling->aboutToShow();
    QVERIFY(zoneAction->isEnabled());
    zoneAction->trigger();
    TPatternZoneForm* zone = ProfilingPatterns::Get().ZoneForm(w);
    QVERIFY(zone->isVisible());
    QCOMPARE(zone->windowTitle(), QString("Pattern Zone"));
    // The first opening starts from the first and the last patch and applies that zone.
    QCOMPARE(zone->bottomRowEdit()->text(), QString("3"));
    QCOMPARE(zone->rightColumnEdit()->text(), QString("5"));
    QCOMPARE(ProfilingPatterns::Get().working()->mmx, 72.5);
    // An inverted zone is refused and the window stays.
    zone->topRowEdit()->setText("2");
    zone->bottomRowEdit()->setText("1");
    zone->findChild<QPushButton*>("okButton")->click();
    QCOMPARE(ui.texts().last(), QString("Parameter out of range"));
    QVERIFY(zone->isVisible());
    // Rows 1 to 2 and columns 2 to 4 make 2 x 3 = 6 patches, as NPatches shows.
    zone->topRowEdit()->setText("1");
    zone->leftColumnEdit()->setText("2");
    zone->bottomRowEdit()->setText("2");
    zone->rightColumnEdit()->setText("4");
    zone->findChild<QPushButton*>("okButton")->click();
    QVERIFY(!zone->isVisible());
    QCOMPARE(ProfilingPatterns::Get().working()->NPatches, 6);
    // The same window again, with the values last typed.
    zoneAction->trigger();
    // The same image window gets back the same zone window.
    QCOMPARE(ProfilingPatterns::Get().ZoneForm(w), zone);
    QCOMPARE(zone->topRowEdit()->text(), QString("1"));
    zone->close();

    // Profiling marking: six patch squares, measured at once through the profiler's hook.
    std::size_t measured = 0;
    // The hook receives the placed squares; only their count is kept.
    ProfilingPatterns::Get().onMarked = [&](const std::vector<orv::TLevelSquareS>& s) { measured = s.size(); };
    orv::ui::ImageChartMarking* marking = w->chartMarking();
    marking->profilingMarkAction()->trigger();
    QVERIFY(marking->profilingMarking());
    QTest::mousePress(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 3, 3));
    MoveMouse(*w, PositionOf(*w, 70, 50), Qt::RightButton);
    QTest::mouseRelease(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 70, 50));
    // One square for each of the six patches in the zone.
    QCOMPARE(measured, std::size_t{6});
    QVERIFY(!marking->profilingMarking());
    // Counted row by row over rows 1 and 2 and columns 2 to 4, index 4 is the second patch of row
    // 2, which is column 3.
    const orv::TLevelSquareS s = ProfilingPatterns::Get().patchSquares()[4];
    QCOMPARE(s.row, 2);
    QCOMPARE(s.column, 3);
    QCOMPARE(QColor(w->bitmap().pixel(static_cast<int>(s.innerLeft()), static_cast<int>(s.innerTop()))),
             QColor(255, 255, 0));
    // Closing the window drops the squares that point at its image.
    w->close();
    // The squares are checked only after pending deletions have run, once the closed window is
    // gone.
    orv::test::FlushDeletes();
    QVERIFY(ProfilingPatterns::Get().patchSquares().empty());
    // The shared singleton is reset so the next test starts with no hook and no pattern.
    ProfilingPatterns::Get().onMarked = nullptr;
    ProfilingPatterns::Get().Discard();
  }

  // The setup dialog's pattern file gives the table a profiling marking measures; a table that does not fit the
  // chart drops it again.
  void PatternFileAndMarkingMeasureTheTable() {
    ProgramFolder folder;
    ScriptedUi ui;
    orv::SyntheticScanOptions o;
    o.lines = 60;
    o.samples = 80;
    const QString file = WriteScan(folder, "scan.sif", o);
    auto form = MakeMainForm(folder);
    orv::ui::RegisterToolWindows(*form);
    form->OpenCommandLineFiles({file});
    TImageForm* w = ImageWindows(*form).front();
    form->findChild<QAction*>("inkJetSetupAction")->trigger();
    auto* setup = form->findChild<orv::ui::TTiffParamForm*>();
    QVERIFY(setup);
    // The profiler belongs to the session singleton, so the setup dialog and the image window work
    // on the same table.
    orv::TProfiler& profiler = orv::ui::InkjetSession::Get().profiler();

    // A file that is no pattern: its message, no pattern, the table as it was.
    const orv::TColorDataArray before = profiler.table();
    // Firm 3 and no Version attribute; the message mentions Version.
    folder.Write("bad.tpm", "<PatternProfile><Info Firm='3'/></PatternProfile>");
    ui.AnswerOpen({folder.file("bad.tpm")});
    setup->findChild<QPushButton*>("patternFileBrowseButton")->click();
    QVERIFY(ui.texts().last().contains("Version"));
    QVERIFY(!ProfilingPatterns::Get().loaded());
    QVERIFY(!profiler.patternLoaded());
    QCOMPARE(profiler.table(), before);
    QVERIFY(setup->findChild<QLineEdit*>("patternFileEdit")->text().isEmpty());

    // A ready table (as after loading one): "Start Elaboration" follows it, and loading a pattern disables it.
    QAction* start = w->findChild<QAction*>("startElaborationAction");
    // Stands in for a loaded table: the flag is set and the change signal is sent by hand.
    profiler.setTableReady(true);
    emit orv::ui::InkjetSession::Get().tableChanged();
    QVERIFY(start->isEnabled());

    folder.Write("chart.tpm", orv::test::ProfilingXml(4, 6));
    ui.AnswerOpen({folder.file("chart.tpm")});
    setup->findChild<QPushButton*>("patternFileBrowseButton")->click();
    QVERIFY(!start->isEnabled());
    QCOMPARE(ui.openRequests().last().filters, QStringList{"Pattern File (*.tpm)"});
    QCOMPARE(ui.openRequests().last().defaultSuffix, QString("tpm"));
    QCOMPARE(setup->findChild<QLineEdit*>("patternFileEdit")->text(), QString("chart.tpm"));
    QVERIFY(setup->findChild<QLineEdit*>("colorTableEdit")->text().isEmpty());
    QVERIFY(ProfilingPatterns::Get().loaded());
    QVERIFY(profiler.patternLoaded());
    QVERIFY(!profiler.tableReady());
    // A zeroed table of 24 entries for the 4 x 6 pattern, row by row, so its last entry, index 23,
    // is at row 3, column 5.
    const orv::TColorDataArray zeroed = orv::TableForPattern(*ProfilingPatterns::Get().loaded());
    QCOMPARE(profiler.table(), zeroed);
    QCOMPARE(profiler.table()[23].Row, 3);
    QCOMPARE(profiler.table()[23].Column, 5);
    setup->findChild<QPushButton*>("viewMapButton")->click();
    orv::ui::TViewCMYKForm* viewer = setup->viewer();
    QVERIFY(viewer && viewer->isVisible());
    QVERIFY(viewer->incomplete());
    // Headers and the widest values fit their columns.
    auto* grid = viewer->findChild<QTableWidget*>("colorTableGrid");
    // Nine columns; from column 6 on they hold numbers, so those must also fit "-128.00".
    for (int c = 0; c < 9; ++c) {
      const int needed = std::max(grid->horizontalHeader()->fontMetrics().horizontalAdvance(
                                      grid->horizontalHeaderItem(c)->text()),
                                  c >= 6 ? grid->fontMetrics().horizontalAdvance("-128.00") : 0);
      QVERIFY2(grid->columnWidth(c) > needed, qPrintable(grid->horizontalHeaderItem(c)->text()));
    }

    // Marking the chart measures every placed patch at once, as the core measuring does, and the open viewer
    // shows it.
    emit w->findChild<QMenu*>("profilingMenu")->aboutToShow();
    orv::ui::ImageChartMarking* marking = w->chartMarking();
    marking->profilingMarkAction()->trigger();
    QVERIFY(marking->profilingMarking());
    QTest::mousePress(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 3, 3));
    MoveMouse(*w, PositionOf(*w, 76, 56), Qt::RightButton);
    QTest::mouseRelease(w->imageControl(), Qt::RightButton, {}, PositionOf(*w, 76, 56));
    // Without a zone set in this test, the drag from (3, 3) to (76, 56) places all 24 patches.
    const std::vector<orv::TLevelSquareS> squares = ProfilingPatterns::Get().patchSquares();
    QCOMPARE(squares.size(), std::size_t{24});
    orv::TColorDataArray expected = zeroed;
    // Measuring a copy of the zeroed table on the same squares must give the table the marking
    // produced, with all 24 entries measured.
    QCOMPARE(orv::MeasureColorTable(expected, squares, orv::ProcessColorimetry()).measured, 24);
    QCOMPARE(profiler.table(), expected);
    for (const orv::TColorData& e : profiler.table()) {
      QVERIFY(e.L > 0.0);
      QVERIFY(e.reflectance[15] > 0.0f);
    }
    QVERIFY(profiler.table()[0].L != profiler.table()[23].L);
    // Every patch is measured, yet the table is still not marked ready.
    QVERIFY(!profiler.tableReady());
    QVERIFY(!viewer->incomplete());
    // Column 6 shows L with two decimals.
    QCOMPARE(viewer->grid()->item(23, 6)->text(), QString::number(expected[23].L, 'f', 2));

    // A table of another grid drops the chart, its squares and the pattern edit.
    orv::TColorDataArray other(9);
    // A 3 x 3 grid: row i / 3, column i % 3, so i = 5 is row 1, column 2; L runs from 50 to 58.
    for (int i = 0; i < 9; ++i) {
      other[static_cast<std::size_t>(i)].Row = i / 3;
      other[static_cast<std::size_t>(i)].Column = i % 3;
      other[static_cast<std::size_t>(i)].L = 50.0 + i;
    }
    folder.Write("other.clm", orv::ColorTableText(other, {9, 3, 3}, false, "01/01/2026"));
    ui.AnswerOpen({folder.file("other.clm")});
    setup->findChild<QPushButton*>("colorTableBrowseButton")->click();
    // The nine-entry table replaces the chart's; since it does not fit the 4 x 6 pattern, the
    // pattern, its squares and the pattern edit are all cleared.
    QCOMPARE(profiler.table().size(), std::size_t{9});
    QVERIFY(!profiler.patternLoaded());
    QVERIFY(!ProfilingPatterns::Get().loaded());
    QVERIFY(ProfilingPatterns::Get().patchSquares().empty());
    QVERIFY(setup->findChild<QLineEdit*>("patternFileEdit")->text().isEmpty());
    QCOMPARE(viewer->grid()->rowCount(), 9);
    w->close();
    orv::test::FlushDeletes();
  }

  void StartUpDiscardsABadPattern() {
    ProgramFolder folder;
    // Info has no Version attribute, so start-up reports the file and loads no pattern.
    folder.Write("Pattern4A.xml", "<PatternProfile><Info Firm='1'/></PatternProfile>");
    ScriptedUi ui;
    auto form = MakeMainForm(folder);
    QCOMPARE(form->patternCount(), 0);
    QVERIFY(!CalibrationPattern::Get().pattern());
    QVERIFY(ui.texts().join("\n").contains("Pattern4A.xml: Element Info has no attribute Version"));
  }

  void CurveWindowFilesAndErrors() {
    ProgramFolder folder(false);
    ScriptedUi ui;
    TPatternCurveForm form;
    form.SetAcquired(Analysis(orv::CurveMode::kLightness));
    QCOMPARE(form.leftAxis()->titleText(), QString("L*"));
    QVERIFY(form.rescalingAction()->isEnabled());

    // Without a reference: the export's error, no dialog, nothing written.
    form.findChild<QAction*>("savePhotoshopAction")->trigger();
    QCOMPARE(ui.texts().last(), QString::fromUtf8(orv::kReferenceNotLoadedError.data()));
    QVERIFY(ui.saveRequests().isEmpty());

    // Save the acquired curve as a reference (".crv" added), then load it back as the reference.
    ui.AnswerSave(folder.file("ref"));
    form.findChild<QAction*>("saveReferenceAction")->trigger();
    QVERIFY(folder.Exists("ref.crv"));
    QCOMPARE(ui.saveRequests().last().filters, QStringList{"Pattern Curve File (*.crv)"});

    // A curve of another mode or level count is refused; the reference stays absent.
    orv::CurveSet other{Analysis(orv::CurveMode::kReflectanceMean).curve, orv::CurveMode::kReflectanceMean, 0, 1};
    QVERIFY(orv::WriteCrvFile(folder / "other.crv", other));
    ui.AnswerOpen({folder.file("other.crv")});
    form.findChild<QAction*>("loadReferenceAction")->trigger();
    QCOMPARE(ui.texts().last(), QString("Different Elaboration Modes: cannot load file!"));
    QVERIFY(!form.reference());
    QCOMPARE(form.referenceSeries()->count(), 0);
    // Three points in Lightness mode: the mode matches, but the level count does not.
    orv::CurveSet three{{{0, 1}, {50, 2}, {100, 3}}, orv::CurveMode::kLightness, 1, 3};
    QVERIFY(orv::WriteCrvFile(folder / "three.crv", three));
    // Calling LoadReference directly returns false with the same message as the menu path.
    QVERIFY(!form.LoadReference(folder.file("three.crv")));
    QCOMPARE(ui.texts().last(), QString("Different Number of Levels: cannot load file!"));

    ui.AnswerOpen({folder.file("ref.crv")});
    form.findChild<QAction*>("loadReferenceAction")->trigger();
    QVERIFY(form.reference());
    QCOMPARE(form.referenceSeries()->count(), 5);

    // Eight control points, version 2: 6 + 4 * 8 bytes, ".acv" added.
    form.findChild<QAction*>("controlPoints8Action")->trigger();
    form.findChild<QAction*>("photoshopVersion2Action")->trigger();
    ui.AnswerSave(folder.file("tone"));
    form.findChild<QAction*>("savePhotoshopAction")->trigger();
    const std::vector<std::uint8_t> acv = folder.Read("tone.acv");
    QCOMPARE(acv.size(), std::size_t{38});
    QCOMPARE(acv[1], std::uint8_t{2});
    QCOMPARE(acv[5], std::uint8_t{8});
    QCOMPARE(form.controlPoints().size(), std::size_t{8});

    // A new analysis in another mode drops the reference.
    form.SetAcquired(Analysis(orv::CurveMode::kReflectanceMean));
    QVERIFY(!form.reference());
    QCOMPARE(form.referenceSeries()->count(), 0);
    QCOMPARE(form.leftAxis()->titleText(), QString("R (mean)"));
  }
};

// Creates the application and runs every private slot of the test class.
QTEST_MAIN(ChartWindowsTest)
#include "chart_windows_test.moc"
