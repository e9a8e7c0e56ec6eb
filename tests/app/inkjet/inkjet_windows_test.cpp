// The ink-jet windows: hidden entry points and the switch that shows them, the setup dialog's snap-back edits,
// enabling rules and "OK", the colour table viewer's red rows and status, and the TIFF converter's run, refusal
// and "Abort".
//
// With ORVALEN_SCREENSHOT_DIR set, the three windows are saved there as PNG files.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app_test_support.h"
#include "colour/colorimetry.h"
#include "colour/ui/progress_form.h"
#include "inkjet/image_to_cmyk.h"
#include "image/image_test_files.h"
#include "inkjet/color_table.h"
#include "inkjet/lab_tiff_util.h"
#include "inkjet/ui/inkjet_session.h"
#include "inkjet/ui/tif_profiler_form.h"
#include "inkjet/ui/tiff_param_form.h"
#include "inkjet/ui/view_cmyk_form.h"
#include "shell/settings_record.h"
#include "sif/spectral_image.h"
#include "image/ui/image_form.h"
#include "shell/ui/tool_windows.h"

using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::ui::InkjetSession;
using orv::ui::TProgressForm;
using orv::ui::TTifProfilerForm;
using orv::ui::TTiffParamForm;
using orv::ui::TViewCMYKForm;

namespace {

void Shot(QWidget* w, const QString& name) {
  const QByteArray dir = qgetenv("ORVALEN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// A 4 x 3 table with two patches never measured.
void WriteTable(const ProgramFolder& folder, const std::string& name) {
  orv::TColorDataArray t;
  for (int i = 0; i < 12; ++i) {
    orv::TColorData e;
    e.Row = i / 3;
    e.Column = i % 3;
    e.L = i == 4 || i == 9 ? 0 : 10 + 7 * i;
    e.a = i == 4 || i == 9 ? 0 : i - 6;
    e.b = i == 4 || i == 9 ? 0 : 6 - i;
    e.C = 8 * i, e.M = 100 - 8 * i, e.K = i % 2 ? 20 : 0;
    t.push_back(e);
  }
  std::string message;
  QVERIFY(orv::SaveColorTable((folder / name), t, orv::GridOfTable(t), false, message).has_value());
}

// Opens a small scan with the ink-jet commands shown, as the switch shows them; the window of that scan.
orv::ui::TImageForm* OpenScanWithProfilingMenu(orv::ui::MainForm& form, const ProgramFolder& folder) {
  qputenv(orv::ui::kShowInkjetVariable, "1");
  form.OpenCommandLineFiles({orv::test::WriteScan(folder, "scan.sif", orv::test::SmallScanOptions(true))});
  qunsetenv(orv::ui::kShowInkjetVariable);
  return ImageWindows(form).front();
}

}  // namespace

class InkjetWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void entryPointsHiddenUnlessAsked() {
    for (const bool shown : {false, true}) {
      ScriptedUi ui;
      ProgramFolder folder;
      if (shown)
        qputenv(orv::ui::kShowInkjetVariable, "1");
      else
        qunsetenv(orv::ui::kShowInkjetVariable);
      auto form = MakeMainForm(folder);
      orv::ui::RegisterToolWindows(*form);
      auto* setup = form->findChild<QAction*>("inkJetSetupAction");
      auto* convert = form->findChild<QAction*>("tifLabToTifCmykAction");
      QVERIFY(setup && convert);
      QCOMPARE(setup->isVisible(), shown);
      QCOMPARE(convert->isVisible(), shown);
      QVERIFY(!convert->isEnabled());  // no table yet
    }
    qunsetenv(orv::ui::kShowInkjetVariable);
  }

  void setupDialogEditsAndEnabling() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    orv::ui::RegisterToolWindows(*form);
    form->findChild<QAction*>("inkJetSetupAction")->trigger();
    auto* w = form->findChild<TTiffParamForm*>();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Ink-Jet Color Matching - Setup"));
    const QStringList defaults{"1.00", "1.00", "1.00", "90.00", "20.00", "100.00", "2.00"};
    for (int i = 0; i < TTiffParamForm::kEditCount; ++i)
      QCOMPARE(w->edit(static_cast<TTiffParamForm::Edit>(i))->text(), defaults[i]);
    // Letters snap back at once; an emptied edit too.
    QLineEdit* beta = w->edit(TTiffParamForm::kBeta);
    beta->selectAll();
    QTest::keyClicks(beta, "x");
    QCOMPARE(beta->text(), QString("100.00"));
    beta->selectAll();
    QTest::keyClick(beta, Qt::Key_Backspace);
    QCOMPARE(beta->text(), QString("100.00"));
    // "2" into the L* weight is taken as typed; "0.5" can be typed though 0 alone is no weight.
    QLineEdit* kl = w->edit(TTiffParamForm::kL);
    kl->selectAll();
    QTest::keyClicks(kl, "2");
    QCOMPARE(InkjetSession::Get().params().kL, 2.0);
    QLineEdit* ka = w->edit(TTiffParamForm::ka);
    ka->selectAll();
    QTest::keyClicks(ka, "0.5");
    QCOMPARE(InkjetSession::Get().params().ka, 0.5);
    ka->selectAll();
    QTest::keyClicks(ka, "0");
    emit ka->editingFinished();
    QCOMPARE(ka->text(), QString("0.50"));  // 0 refused: the value in force comes back
    QLineEdit* radius = w->edit(TTiffParamForm::kRadius);
    radius->selectAll();
    QTest::keyClicks(radius, "0");
    emit radius->editingFinished();
    QCOMPARE(radius->text(), QString("20.00"));
    QCOMPARE(InkjetSession::Get().params().radius, 20.0);
    QCOMPARE(w->edit(TTiffParamForm::kThreshold)->toolTip(),
             QString("Colors with L* > of this value will be set to C=0, M=0, Y=0, K=0"));

    auto* interp = w->findChild<QCheckBox*>("useInterpolationCheck");
    auto* params = w->findChild<QGroupBox*>("parametersGroup");
    auto* preview = w->findChild<QCheckBox*>("inkJetPreviewCheck");
    auto* repro = w->findChild<QCheckBox*>("reproducibilityTestCheck");
    auto* gamut = w->findChild<QCheckBox*>("outOfGamutPreviewCheck");
    auto* reproGroup = w->findChild<QGroupBox*>("reproducibilityGroup");
    QVERIFY(!params->isEnabled());
    QVERIFY(!gamut->isEnabled());
    QVERIFY(!reproGroup->isEnabled());
    interp->click();
    QVERIFY(params->isEnabled());
    QVERIFY(InkjetSession::Get().params().interpolation);
    repro->click();
    QVERIFY(reproGroup->isEnabled());
    QVERIFY(!gamut->isEnabled());  // needs the ink-jet preview too
    preview->click();
    QVERIFY(gamut->isEnabled());
    gamut->click();
    QVERIFY(InkjetSession::Get().gamutPreview());
    preview->click();  // unchecking the preview unchecks and disables the gamut preview
    QVERIFY(!gamut->isEnabled());
    QVERIFY(!gamut->isChecked());
    QVERIFY(!InkjetSession::Get().gamutPreview());
    Shot(w, "inkjet-setup");
    // "OK" stores the ink-jet preview option; until then it is not in force.
    preview->click();
    QVERIFY(!form->runtime().inkjetPreview);
    w->findChild<QPushButton*>("okButton")->click();
    QVERIFY(form->runtime().inkjetPreview);
    QVERIFY(form->settings().inkjetPreview);
    QVERIFY(!w->isVisible());
    InkjetSession::Get().params() = orv::ConversionParams{};
  }

  void tableLoadAndViewer() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    // Shown, so that the converter's command reports its enabled state (a hidden action reads as disabled).
    qputenv(orv::ui::kShowInkjetVariable, "1");
    orv::ui::RegisterToolWindows(*form);
    qunsetenv(orv::ui::kShowInkjetVariable);
    WriteTable(folder, "table.clm");
    form->findChild<QAction*>("inkJetSetupAction")->trigger();
    auto* w = form->findChild<TTiffParamForm*>();
    ui.AnswerOpen({folder.file("table.clm")});
    w->findChild<QPushButton*>("colorTableBrowseButton")->click();
    QCOMPARE(w->findChild<QLineEdit*>("colorTableEdit")->text(), QString("table.clm"));
    QVERIFY(form->findChild<QAction*>("tifLabToTifCmykAction")->isEnabled());
    w->findChild<QPushButton*>("viewMapButton")->click();
    TViewCMYKForm* v = w->viewer();
    QVERIFY(v && v->isVisible());
    QCOMPARE(v->windowTitle(), QString("Color Table"));
    QTableWidget* g = v->grid();
    QCOMPARE(g->rowCount(), 12);
    QCOMPARE(g->columnCount(), 9);
    QCOMPARE(g->horizontalHeaderItem(6)->text(), QString("L*"));
    QCOMPARE(g->item(1, 6)->text(), QString("17.00"));
    QCOMPARE(g->item(4, 6)->text(), QString("0.00"));
    QCOMPARE(g->item(4, 0)->background().color(), QColor(Qt::red));
    QVERIFY(g->item(3, 0)->background().style() == Qt::NoBrush);
    auto* status = v->findChild<QLabel*>("statusLabel");
    QCOMPARE(status->text(), QString("Some L*a*b* data are unavailable"));
    Shot(v, "inkjet-color-table");
    // A broken file: the error is shown, the table stays, the converter's command goes off.
    folder.Write("bad.clm", "<PatternTable><Info Version=\"0.3\"/><Patches Number=\"3\"></Patches></PatternTable>");
    ui.AnswerOpen({folder.file("bad.clm")});
    w->findChild<QPushButton*>("colorTableBrowseButton")->click();
    QVERIFY(ui.texts().last().contains("bad.clm"));
    QCOMPARE(InkjetSession::Get().profiler().table().size(), 12u);
    QVERIFY(!form->findChild<QAction*>("tifLabToTifCmykAction")->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Saving under chart.txt writes chart.clm, with reflectance when the second filter is chosen.
    ui.AnswerSave(folder.file("chart.txt"), 2);
    v->SaveClick();
    QVERIFY(QFileInfo::exists(folder.file("chart.clm")));
    QVERIFY(!QFileInfo::exists(folder.file("chart.txt")));
  }

  void converterRunRefusalAndAbort() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    orv::ui::RegisterToolWindows(*form);
    WriteTable(folder, "table.clm");
    QCOMPARE(InkjetSession::Get().LoadColorTable(folder.file("table.clm")).result, 0);
    form->findChild<QAction*>("tifLabToTifCmykAction")->trigger();
    auto* w = form->findChild<TTifProfilerForm*>();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Tif File Color Converter"));
    QCOMPARE(w->findChild<QLineEdit*>("colorTableInUseEdit")->text(), QString("table.clm"));
    orv::test::TiffLayout layout;
    layout.width = 50;
    layout.height = 40;
    orv::test::WriteLabTiff((folder / "in.tif"), layout);
    QSignalSpy ended(w, &TTifProfilerForm::conversionEnded);
    InkjetSession::Get().params().reproducibility = true;
    w->SetPaths(folder.file("in.tif"), folder.file("out.tif"));
    w->findChild<QPushButton*>("startButton")->click();
    QVERIFY(!w->findChild<QPushButton*>("startButton")->isEnabled());
    QVERIFY(w->findChild<QLabel*>("timeLeftLabel")->isVisible());
    Shot(w, "inkjet-tif-converter");
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.last().at(0).toBool(), true);
    QVERIFY(ui.texts().last().startsWith("Profiling completed! In-Gamut color estimation: "));
    QVERIFY(QFileInfo::exists(folder.file("out.tif")));
    QVERIFY(w->findChild<QPushButton*>("startButton")->isEnabled());
    QVERIFY(!w->findChild<QLabel*>("timeLeftLabel")->isVisible());

    // An RGB file: "Not a Lab Tif File!", back to idle, nothing written.
    orv::test::TiffLayout rgb;
    rgb.photometric = PHOTOMETRIC_RGB;
    orv::test::WriteLabTiff((folder / "rgb.tif"), rgb);
    w->SetPaths(folder.file("rgb.tif"), folder.file("rgbout.tif"));
    w->findChild<QPushButton*>("startButton")->click();
    QVERIFY(ended.wait(20000));
    QCOMPARE(ui.texts().last(), QString("Not a Lab Tif File!"));
    QCOMPARE(ui.shown().last().kind, orv::ui::MessageKind::Error);
    QVERIFY(!QFileInfo::exists(folder.file("rgbout.tif")));
    QVERIFY(w->findChild<QPushButton*>("startButton")->isEnabled());

    // "Abort": nothing kept, no box.
    orv::test::TiffLayout big;
    big.width = 400;
    big.height = 3000;
    orv::test::WriteLabTiff((folder / "big.tif"), big);
    ui.ClearShown();
    w->SetPaths(folder.file("big.tif"), folder.file("bigout.tif"));
    w->findChild<QPushButton*>("startButton")->click();
    w->findChild<QPushButton*>("abortButton")->click();
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.last().at(0).toBool(), false);
    QVERIFY(ui.shown().isEmpty());
    QVERIFY(!QFileInfo::exists(folder.file("bigout.tif")));
    InkjetSession::Get().params() = orv::ConversionParams{};
  }

  // "Start Elaboration" of an image window: the menu shown by the switch, the command following the table, the
  // CMYK file with the padded width, the completion box, and "Cancel" leaving nothing.
  void imageStartElaboration() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    orv::ui::TImageForm* w = OpenScanWithProfilingMenu(*form, folder);
    auto* menu = w->findChild<QMenu*>("profilingMenu");
    QVERIFY(menu && menu->menuAction()->isVisible());
    QAction* start = w->findChild<QAction*>("startElaborationAction");
    WriteTable(folder, "table.clm");
    QCOMPARE(InkjetSession::Get().LoadColorTable(folder.file("table.clm")).result, 0);
    QVERIFY(start->isEnabled());
    InkjetSession::Get().params().reproducibility = true;
    ui.ClearShown();  // the table's warning: it has no entry without ink
    ui.AnswerSave(folder.file("cmyk.out"));
    start->trigger();
    QCOMPARE(ui.saveRequests().last().caption, QString("Select Output File"));
    QTRY_VERIFY_WITH_TIMEOUT(!ui.texts().isEmpty(), 30000);
    QVERIFY2(ui.texts().last().startsWith("Profiling completed!\nIn-Gamut color estimation: "), qPrintable(ui.texts().join(" / ")));
    QVERIFY(ui.texts().last().endsWith("%."));
    const orv::test::Decoded d = orv::test::ReadTiff((folder / "cmyk.tif"));
    QCOMPARE(d.width, 16u);  // 16 samples: already a multiple of 4
    QCOMPARE(d.height, 12u);
    QCOMPARE(d.spp, std::uint16_t(4));
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QMenuBar*>()->actions().front()->isEnabled(), 5000);
    InkjetSession::Get().params() = orv::ConversionParams{};
  }

  // The progress window's "Time Left:" row: hidden unless asked for; each tick shows
  // Round(elapsed * maximum / P) - elapsed with elapsed = Round(ms / 1000), both half to even.
  void progressTimeLeft() {
    {
      TProgressForm plain;
      QVERIFY(!plain.timeLeftShown());
    }
    struct Case {
      std::int64_t ms;
      int position;
      const char* text;
    };
    const Case cases[] = {
        {5000, 0, ""},              // nothing done yet: no estimate
        {10000, 50, "0h 00m 30"},   // 10 * 200 / 50 - 10
        {2500, 100, "0h 00m 02"},   // elapsed 2.5 -> 2
        {3500, 150, "0h 00m 01"},   // elapsed 4; 5.33 -> 5
        {3000, 80, "0h 00m 05"},    // 7.5 -> 8
        {3725000, 100, "1h 02m 05"},
        {7000, 200, "0h 00m 00"},
    };
    for (const Case& c : cases) {
      TProgressForm progress;
      std::int64_t now = 1000000;
      progress.SetClock([&now] { return now; });
      progress.SetMaximumIfUnset(200);
      progress.StartTimeLeft();
      QVERIFY(progress.timeLeftShown());
      auto* timer = progress.findChild<QTimer*>("timeLeftTimer");
      QVERIFY(timer && timer->isActive());
      QCOMPARE(timer->interval(), 1000);
      if (c.position > 0) progress.Position(c.position - 1);
      now += c.ms;
      progress.TimerTick();
      QCOMPARE(progress.timeLeftText(), QString(c.text));
    }
  }

  // "Preview" of the image window: enabled after a conversion with the ink-jet preview option on, showing the
  // conversion's preview colours when checked and the normal picture when unchecked; with the option off it stays
  // disabled and the normal picture stays on screen.
  void imagePreview() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    orv::ui::TImageForm* w = OpenScanWithProfilingMenu(*form, folder);
    QAction* start = w->findChild<QAction*>("startElaborationAction");
    QAction* preview = w->findChild<QAction*>("previewAction");
    QVERIFY(start && preview);
    QVERIFY(preview->isCheckable());
    QVERIFY(!preview->isEnabled());
    WriteTable(folder, "table.clm");
    QCOMPARE(InkjetSession::Get().LoadColorTable(folder.file("table.clm")).result, 0);
    const QImage normal = w->bitmap().copy();

    // The same conversion in the core gives the expected preview.
    orv::ImageCmykJob job;
    job.output = folder / "expected.tif";
    job.params = InkjetSession::Get().params();
    job.preview = true;
    const orv::ImageCmykResult expected =
        orv::ConvertImageToCmyk(*w->image(), orv::ProcessColorimetry(), InkjetSession::Get().profiler().table(), job);
    QVERIFY(expected.ok);
    QCOMPARE(expected.preview.size(), std::size_t(w->bitmap().width()) * std::size_t(w->bitmap().height()));

    form->runtime().inkjetPreview = true;
    ui.ClearShown();
    ui.AnswerSave(folder.file("cmyk.tif"));
    start->trigger();
    // The progress window of the run, with its time left.
    TProgressForm* progress = w->findChild<TProgressForm*>();
    QVERIFY(progress != nullptr);
    QCOMPARE(progress->caption(), QString("L*a*b* -> CMYK conversion... [scan.sif]"));
    QVERIFY(progress->timeLeftShown());
    QCOMPARE(progress->maximum(), w->image()->lines());
    QAction* firstMenu = w->findChild<QMenuBar*>()->actions().front();
    QVERIFY(!firstMenu->isEnabled());  // the menus wait for the conversion
    QTRY_VERIFY_WITH_TIMEOUT(firstMenu->isEnabled(), 30000);
    QVERIFY2(ui.texts().isEmpty(), qPrintable(ui.texts().join(" / ")));  // nothing tested: no statistics
    QVERIFY(preview->isEnabled());
    QVERIFY(w->findChild<TProgressForm*>() == nullptr);  // destroyed, not left open
    QCOMPARE(w->bitmap(), normal);  // not checked yet

    preview->trigger();
    QVERIFY(preview->isChecked());
    const QImage& shown = w->bitmap();
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const orv::DisplayColour c = expected.preview[std::size_t(y) * std::size_t(shown.width()) + std::size_t(x)];
        if (shown.pixel(x, y) != qRgb(c.red, c.green, c.blue)) ++differing;
      }
    QCOMPARE(differing, 0);
    QVERIFY(w->bitmap() != normal);

    preview->trigger();
    QVERIFY(!preview->isChecked());
    QCOMPARE(w->bitmap(), normal);

    // Option off: the next conversion leaves "Preview" disabled, and a checked item no longer shows the preview.
    preview->setChecked(true);
    form->runtime().inkjetPreview = false;
    ui.ClearShown();
    ui.AnswerSave(folder.file("cmyk2.tif"));
    start->trigger();
    QVERIFY(!firstMenu->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(firstMenu->isEnabled(), 30000);
    QVERIFY(QFileInfo::exists(folder.file("cmyk2.tif")));
    QVERIFY(!preview->isEnabled());
    QCOMPARE(w->bitmap(), normal);
    InkjetSession::Get().params() = orv::ConversionParams{};
  }
};

QTEST_MAIN(InkjetWindowsTest)
#include "inkjet_windows_test.moc"
