// The analysis views: the hidden "Acquisition Analysis" window of an image window (three tabs of counts), the
// "L*a*b* Graph" of a region (only with "Show color values" and "Show 3D L*a*b*"), and "Main Setup".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>

#include "app_test_support.h"
#include "image/acquisition_analysis.h"
#include "image/roi_options.h"
#include "image/ui/graph3d_form.h"
#include "image/ui/image_analysis_form.h"
#include "image_test_files.h"
#include "shell/main_setup.h"
#include "shell/settings_record.h"
#include "shell/ui/main_setup_form.h"
#include "sif/reflectance.h"
#include "sif/spectral_image.h"

using orv::test::FlushDeletes;
using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::SmallScanOptions;
using orv::test::WriteScan;
using orv::ui::TGraph3DForm;
using orv::ui::TImageAnalysisForm;
using orv::ui::TImageForm;
using orv::ui::TMainSetupForm;

namespace {

QList<double> Ys(QLineSeries* s) {
  QList<double> y;
  for (const QPointF& p : s->points()) y.append(p.y());
  return y;
}

template <typename T>
QList<double> AsDoubles(const std::vector<T>& v) {
  QList<double> out;
  for (const T& x : v) out.append(static_cast<double>(x));
  return out;
}

// With ORVALEN_LOOK_DIR set (a run under an X server with a window manager), a picture of the whole screen as the
// user sees it at this point.
void Look(const QString& name) {
  const QString dir = qEnvironmentVariable("ORVALEN_LOOK_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QTest::qWait(800);
  QProcess::execute("import", {"-window", "root", dir + "/" + name});
}

TMainSetupForm* OpenSetup(orv::ui::MainForm& form) {
  orv::ui::RegisterMainSetupWindow(form);  // as the program does after creating the main window
  return qobject_cast<TMainSetupForm*>(form.ShowToolWindow(orv::ui::ToolWindow::MainSetup));
}

}  // namespace

class ImageAnalysisTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    FlushDeletes();
    orv::SetReflectanceLimit(orv::kDefaultReflectanceLimit);
    orv::ProcessSetupValues() = {};
    orv::ProcessRoiOptions() = {};
  }

  void acquisitionAnalysisFollowsThePointReadout() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif", SmallScanOptions(false, true))});
    TImageForm* w = ImageWindows(*form).front();
    QAction* action = w->findChild<QAction*>("acquisitionAnalysisAction");
    QVERIFY(action && !action->isVisible());  // built, not shown in this edition
    action->trigger();
    TImageAnalysisForm* a = w->analysisForm();
    QVERIFY(a && a->isVisible());
    QCOMPARE(a->windowTitle(), QString("Acquisition Analysis"));
    QCOMPARE(a->tabs()->count(), 3);
    QCOMPARE(a->tabs()->tabText(0), QString("Point"));
    QCOMPARE(a->tabs()->tabText(2), QString("Spatial Reflectance"));
    QCOMPARE(a->spatialBand()->count(), 31);
    QCOMPARE(a->spatialBand()->itemText(0), QString("400"));
    QCOMPARE(a->spatialBand()->itemText(30), QString("700"));
    QCOMPARE(a->spatialBand()->itemData(12).toInt(), 12);
    QCOMPARE(a->reflectanceBand()->currentIndex(), 0);
    // "Reset Scale" exactly while "Auto Scale" is off: off on "Point" (fixed 0..4095), on on "Spatial".
    QVERIFY(!a->pointAutoScale()->isChecked() && a->pointResetScale()->isEnabled());
    QVERIFY(a->spatialAutoScale()->isChecked() && !a->spatialResetScale()->isEnabled());
    QCOMPARE(a->pointCountsAxis()->max(), 4095.0);

    // Choosing a band before any click plots line 0.
    a->spatialBand()->setCurrentIndex(5);
    orv::LineProfile p;
    QVERIFY(orv::ReadLineProfile(*w->image(), 0, 5, p));
    QCOMPARE(Ys(a->series(1, 2)), AsDoubles(p.sample));

    // A click: the pixel's counts over all bands, the clicked line at each tab's band.
    w->ReadPoint(6, 9);
    QCOMPARE(a->line(), 9);
    orv::PointCounts c;
    QVERIFY(orv::ReadPointCounts(*w->image(), 6, 9, c));
    QCOMPARE(Ys(a->series(0, 0)), AsDoubles(c.white));
    QCOMPARE(Ys(a->series(0, 1)), AsDoubles(c.dark));
    QCOMPARE(Ys(a->series(0, 2)), AsDoubles(c.sample));
    QCOMPARE(a->series(0, 0)->points().front().x(), 400.0);
    QVERIFY(orv::ReadLineProfile(*w->image(), 9, 5, p));
    QCOMPARE(Ys(a->series(1, 0)), AsDoubles(p.white));
    QCOMPARE(Ys(a->series(1, 2)), AsDoubles(p.sample));
    QVERIFY(orv::ReadLineProfile(*w->image(), 9, 0, p));
    QCOMPARE(Ys(a->series(2, 0)), AsDoubles(p.reflectance));
    a->reflectanceBand()->setCurrentIndex(20);
    QVERIFY(orv::ReadLineProfile(*w->image(), 9, 20, p));
    QCOMPARE(Ys(a->series(2, 0)), AsDoubles(p.reflectance));
    for (int tab : {0, 1, 2}) {
      a->tabs()->setCurrentIndex(tab);
      Look(QString("analysis_tab%1.png").arg(tab));
    }

    // "Auto Scale" on "Point" follows the data; "Reset Scale" puts 4095 back.
    a->pointAutoScale()->setChecked(true);
    QVERIFY(!a->pointResetScale()->isEnabled());
    QCOMPARE(a->pointCountsAxis()->max(), *std::max_element(c.white.begin(), c.white.end()) * 1.0);
    a->pointAutoScale()->setChecked(false);
    a->pointResetScale()->click();
    QCOMPARE(a->pointCountsAxis()->max(), 4095.0);

    // The command shows the same window again; closing it lets the image window forget it.
    action->trigger();
    QCOMPARE(w->analysisForm(), a);
    a->close();
    FlushDeletes();
    QVERIFY(w->analysisForm() == nullptr);
    w->ReadPoint(1, 1);  // no window, nothing to update
    action->trigger();
    QVERIFY(w->analysisForm() != nullptr);
    w->close();
    FlushDeletes();
    QVERIFY(ImageWindows(*form).isEmpty());
  }

  // An L*a*b* image holds no counts: the window says so and a click plots nothing.
  void acquisitionAnalysisOfALabImage() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "lab.sif", SmallScanOptions(true))});
    TImageForm* w = ImageWindows(*form).front();
    w->AcquisitionAnalysisClick();
    TImageAnalysisForm* a = w->analysisForm();
    QVERIFY(a != nullptr);
    QCOMPARE(a->findChild<QLabel*>("analysisNote")->text(), QString("Line profile not supported on L*a*b* images."));
    w->ReadPoint(3, 3);
    QCOMPARE(a->series(0, 2)->count(), 0);
    QCOMPARE(a->series(1, 2)->count(), 0);
    QVERIFY(ui.texts().isEmpty());
  }

  void labGraphOnlyWithBothOptions() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    const orv::RoiImageGeometry g = orv::RoiGeometryOf(*w->image());
    orv::Roi roi = orv::BeginRoi(g, 2, 2, orv::kRoiEllipse);
    QVERIFY(orv::ReleaseRoi(roi, g, 37, 27));
    orv::RoiEvaluationOptions options;
    options.points = true;
    orv::RoiStatistics st;
    QVERIFY(orv::EvaluateRoi(*w->image(), roi, options, form->colourTables(), st));
    QVERIFY(st.n > 0);

    orv::SettingsRecord& s = form->settings();
    for (auto [colour, threeD] : {std::pair{false, true}, {true, false}, {false, false}}) {
      s.showColourValues = colour;
      s.show3dLab = threeD;
      QVERIFY(orv::ui::OpenLabGraph(w, s, "scan.sif", *w->image(), roi, st, 1) == nullptr);
    }
    s.showColourValues = true;
    s.show3dLab = true;
    orv::RoiStatistics none;
    QVERIFY(orv::ui::OpenLabGraph(w, s, "scan.sif", *w->image(), roi, none, 1) == nullptr);

    TGraph3DForm* graph = orv::ui::OpenLabGraph(w, s, "scan.sif", *w->image(), roi, st, 4);
    QVERIFY(graph && graph->isVisible());
    QCOMPARE(graph->windowTitle(), QString("L*a*b* ROI N. 4 on scan.sif"));
    QCOMPARE(graph->paintArea()->points().size(), st.points.size());
    // The paint area is the client area less 18 pixels each way.
    graph->resize(318, 268);
    QCOMPARE(graph->paintArea()->size(), QSize(300, 250));
    // The first view looks down the L* axis.
    QCOMPARE(graph->azimuthBar()->value(), 0);
    QCOMPARE(graph->elevationBar()->value(), 0);
    QCOMPARE(graph->paintArea()->view().elevation, 90);
    QCOMPARE(graph->azimuthBar()->maximum(), 90);
    Look("graph_top.png");
    graph->azimuthBar()->setValue(30);
    graph->elevationBar()->setValue(70);
    Look("graph_turned.png");
    QCOMPARE(graph->azimuthBar()->toolTip(), QString::fromUtf8("30\u00B0"));
    const orv::LabView v = graph->paintArea()->view();
    QCOMPARE(v.azimuth, 30);
    QCOMPARE(v.elevation, 20);
    // Every point is one pixel of its colour where the core puts it (the last drawn wins where points meet).
    const QImage picture = graph->paintArea()->grab().toImage();
    const orv::RoiPoint& last = st.points.back();
    const orv::LabScreenPoint at = orv::ProjectLabPoint(v, last.a, last.b, last.z);
    QCOMPARE(picture.pixelColor(at.x, at.y), QColor(last.colour.red, last.colour.green, last.colour.blue));
    const auto axes = orv::ProjectLabAxes(v);
    QCOMPARE(picture.pixelColor(axes[0].from.x, axes[0].from.y), QColor(255, 0, 0));

    // The table: the core's rows; the button switches between plot and table.
    QCOMPARE(graph->table()->rowCount(), 7 + 121);
    QCOMPARE(graph->table()->item(0, 0)->text(), QString("Name:"));
    QCOMPARE(graph->table()->item(1, 1)->text(), QString("X1=2"));
    QCOMPARE(graph->table()->item(2, 4)->text(), QString(" std.d."));
    QVERIFY(!graph->table()->isVisible());
    graph->gridButton()->click();
    QVERIFY(graph->table()->isVisible() && !graph->paintArea()->isVisible());
    Look("graph_table.png");
    graph->gridButton()->click();
    QVERIFY(!graph->table()->isVisible() && graph->paintArea()->isVisible());

    // Each evaluation a new window; earlier ones stay until closed; closing frees them.
    TGraph3DForm* second = orv::ui::OpenLabGraph(w, s, "scan.sif", *w->image(), roi, st, 5);
    QVERIFY(second && second != graph && graph->isVisible());
    QPointer<TGraph3DForm> watched(graph);
    graph->close();
    FlushDeletes();
    QVERIFY(watched.isNull());
  }

  void mainSetupFillsGreysAndStores() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TMainSetupForm* setup = OpenSetup(*form);
    Look("setup_open.png");
    QVERIFY(setup && setup->isVisible());
    QCOMPARE(setup->windowTitle(), QString("Main Setup"));
    QCOMPARE(OpenSetup(*form), setup);  // one at a time
    auto edit = [&](const char* name) { return setup->findChild<QLineEdit*>(name); };
    auto check = [&](const char* name) { return setup->findChild<QCheckBox*>(name); };
    QCOMPARE(edit("maxEdit")->text(), QString("1.20"));
    QCOMPARE(edit("limitEdit")->text(), QString("1.0000"));
    QCOMPARE(edit("secondLimitEdit")->text(), QString("0.000001"));
    QCOMPARE(edit("framesBlackEdit")->text(), QString("10"));
    QCOMPARE(edit("observerEdit")->text(), QString("CIE1964.tv"));
    QCOMPARE(edit("roiFileEdit")->text(), QString("--"));
    QVERIFY(!edit("startOffsetEdit")->isEnabled());
    QVERIFY(!check("acquisitionToDiskCheck")->isEnabled() && !check("acquisitionToDiskCheck")->isChecked());
    QVERIFY(!check("rgbToDiskCheck")->isEnabled());

    // Greying: limits with "Edge included", the rectangle and its labels with "Automatic Roi", the file with
    // "Automatic Roi from File"; the two automatic options exclude each other.
    QVERIFY(edit("limitEdit")->isEnabled());
    check("edgeIncludedCheck")->setChecked(true);
    QVERIFY(!edit("limitEdit")->isEnabled() && !edit("secondLimitEdit")->isEnabled());
    QVERIFY(!edit("roiLeftEdit")->isEnabled() && !setup->findChild<QLabel*>("roiTopLabel")->isEnabled());
    check("autoRoiCheck")->setChecked(true);
    QVERIFY(edit("roiLeftEdit")->isEnabled() && setup->findChild<QLabel*>("roiTopLabel")->isEnabled());
    QVERIFY(!setup->findChild<QPushButton*>("roiFileButton")->isEnabled());
    check("autoRoiFileCheck")->setChecked(true);
    QVERIFY(!check("autoRoiCheck")->isChecked() && !edit("roiLeftEdit")->isEnabled());
    QVERIFY(setup->findChild<QPushButton*>("roiFileButton")->isEnabled());
    Look("setup_greyed.png");
    setup->findChild<QTabWidget*>("setupPages")->setCurrentIndex(3);
    Look("setup_misc.png");

    // OK without a region file: "Invalid ROI File!", the box unchecked, nothing stored, the dialog open.
    edit("maxEdit")->setText("0.5");
    edit("minEdit")->setText("1.0");
    setup->findChild<QPushButton*>("okButton")->click();
    QCOMPARE(ui.texts(), QStringList{"Invalid ROI File!"});
    QVERIFY(setup->isVisible());
    QVERIFY(!check("autoRoiFileCheck")->isChecked());
    QCOMPARE(form->settings().plotMax, 1.2);

    // OK again: stored, swapped, applied, closed.
    check("show3dCheck")->setChecked(true);
    setup->findChild<QComboBox*>("spectralResCombo")->setCurrentText("5 nm");
    QPointer<TMainSetupForm> watched(setup);
    setup->findChild<QPushButton*>("okButton")->click();
    FlushDeletes();
    QVERIFY(watched.isNull());
    QCOMPARE(form->settings().plotMin, 0.5);
    QCOMPARE(form->settings().plotMax, 1.0);
    QVERIFY(form->settings().show3dLab);
    QCOMPARE(form->settings().colorimetricSampling, 61);
    QVERIFY(orv::ProcessRoiOptions().edgeIncluded);

    // Reopened, it shows what was stored; Cancel stores nothing.
    setup = OpenSetup(*form);
    QVERIFY(setup != nullptr);
    QCOMPARE(edit("maxEdit")->text(), QString("1.00"));
    QVERIFY(check("edgeIncludedCheck")->isChecked());
    edit("maxEdit")->setText("9");
    setup->findChild<QPushButton*>("cancelButton")->click();
    FlushDeletes();
    QCOMPARE(form->settings().plotMax, 1.0);
    // Escape closes it too, and the next opening makes a new window.
    setup = OpenSetup(*form);
    watched = setup;
    QTest::keyClick(setup, Qt::Key_Escape);
    FlushDeletes();
    QVERIFY(watched.isNull());
    QVERIFY(OpenSetup(*form) != nullptr);
  }

  void tableButtonsActAtOnceAndCancelKeepsThem() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    std::string flat = "[ILLUMINANT]\n";
    for (int nm = 400; nm <= 700; nm += 10) flat += std::to_string(nm) + "=100\n";
    folder.Write("flat.lpd", flat);
    const float whiteBefore = form->colourTables().whitePoint().Xn;
    TMainSetupForm* setup = OpenSetup(*form);
    ui.AnswerOpen({folder.file("flat.lpd")});
    setup->findChild<QPushButton*>("illuminantButton")->click();
    QCOMPARE(ui.openRequests().back().filters,
             QStringList{"Illuminant relative spectral power distribution (*.lpd)"});
    QCOMPARE(setup->findChild<QLineEdit*>("illuminantEdit")->text(), QString("flat.lpd"));
    setup->findChild<QTabWidget*>("setupPages")->setCurrentIndex(2);
    Look("setup_image.png");
    QCOMPARE(form->colourTables().illuminant()[0], 100.0f);
    QVERIFY(form->colourTables().whitePoint().Xn != whiteBefore);
    setup->findChild<QPushButton*>("cancelButton")->click();
    FlushDeletes();
    QCOMPARE(form->settings().illuminantFile, (folder / "flat.lpd").string());
    QCOMPARE(form->colourTables().illuminant()[0], 100.0f);
    QVERIFY(ui.texts().isEmpty());

    // A region file that is not a set is refused at once.
    folder.Write("other.roi", "<OTHER/>");
    setup = OpenSetup(*form);
    setup->findChild<QCheckBox*>("autoRoiFileCheck")->setChecked(true);
    ui.AnswerOpen({folder.file("other.roi")});
    setup->findChild<QPushButton*>("roiFileButton")->click();
    QCOMPARE(ui.texts(), QStringList{"Not a ROI set file"});
    QCOMPARE(setup->findChild<QLineEdit*>("roiFileEdit")->text(), QString("--"));
    setup->close();
    // Put the installed illuminant back for the other tests of this process.
    std::vector<orv::TableMessage> m;
    orv::ChangeProcessTableFile(orv::TableFileKind::kIlluminant, folder / "illuminantD65.lpd", folder.path(), m);
  }
};

QTEST_MAIN(ImageAnalysisTest)
#include "image_analysis_test.moc"
