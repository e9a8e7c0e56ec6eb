// The image window's "V400i2 Correction": the settings window (nearest entries, "Full Spectrum" only with "Smooth",
// stored on any close, one at a time) and the correction into the file chosen in "Save Corrected Image".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app_test_support.h"
#include "colour/shortwave_correction.h"
#include "colour/ui/shortwave_settings_form.h"
#include "image_test_files.h"
#include "sif/spectral_image.h"

using orv::ShortWaveSettings;
using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::WriteScan;
using orv::ui::MessageKind;
using orv::ui::TImageForm;
using orv::ui::TShortWaveSettingsForm;

namespace {

using orv::test::SmallScanOptions;

ShortWaveSettings Settings(float first, int degree, bool smooth, bool full) {
  ShortWaveSettings s;
  s.firstWavelength = first;
  s.curveDegree = degree;
  s.smooth = smooth;
  s.fullSpectrum = full;
  return s;
}

// Lets deleteLater() run.
void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace

class ImageShortWaveTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    if (TShortWaveSettingsForm* open = TShortWaveSettingsForm::instance()) open->close();
    Settle();
    orv::SetCurrentShortWaveSettings(ShortWaveSettings{});
  }

  void nearestEntryTakesTheFirstOfEquallyNear() {
    const QStringList w = TShortWaveSettingsForm::WavelengthEntries();
    QCOMPARE(w, (QStringList{"410", "420", "430", "440", "450", "460"}));
    struct Case {
      double value;
      int index;
    };
    for (const Case& c : {Case{450, 4}, Case{447, 4}, Case{445, 3}, Case{455, 4}, Case{300, 0}, Case{999, 5},
                          Case{415, 0}, Case{415.01, 1}}) {
      QCOMPARE(TShortWaveSettingsForm::NearestEntry(w, c.value), c.index);
    }
    QCOMPARE(TShortWaveSettingsForm::NearestEntry(TShortWaveSettingsForm::DegreeEntries(), 3), 2);
  }

  // Shift held: the settings window shows the current settings, "Full Spectrum" follows "Smooth", and closing in
  // any way stores the controls.
  void settingsWindowShowsAndStores() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif", SmallScanOptions())});
    TImageForm* w = ImageWindows(*form).front();
    QAction* action = w->findChild<QAction*>("v400i2CorrectionAction");
    QVERIFY(action && !action->isVisible());  // built, not shown in this edition
    QCOMPARE(action->text(), QString("V400i2 Correction"));

    for (int way = 0; way < 3; ++way) {
      orv::SetCurrentShortWaveSettings(Settings(445.0f, 3, false, true));
      w->V400i2Correction(true);
      TShortWaveSettingsForm* s = TShortWaveSettingsForm::instance();
      QVERIFY(s && s->isVisible());
      QCOMPARE(s->windowTitle(), QString("V400i2 Correction Settings"));
      QVERIFY(s->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      auto* first = s->findChild<QComboBox*>("firstWavelengthBox");
      auto* degree = s->findChild<QComboBox*>("curveDegreeBox");
      auto* smooth = s->findChild<QCheckBox*>("smoothBox");
      auto* full = s->findChild<QCheckBox*>("fullSpectrumBox");
      QCOMPARE(first->currentText(), QString("440"));  // 440 and 450 equally near: the first
      QCOMPARE(degree->currentText(), QString("3"));
      QVERIFY(!smooth->isChecked());
      QCOMPARE(smooth->text(), QString("Smooth"));
      QCOMPARE(full->text(), QString("Full Spectrum"));
      QVERIFY(full->isChecked() && !full->isEnabled());
      smooth->setChecked(true);
      QVERIFY(full->isEnabled());
      smooth->setChecked(false);
      QVERIFY(!full->isEnabled());
      smooth->setChecked(true);
      full->setChecked(false);
      first->setCurrentText("410");
      degree->setCurrentText("5");
      // A second request while it is open shows the same window.
      w->V400i2Correction(true);
      QCOMPARE(TShortWaveSettingsForm::instance(), s);
      // Nothing is stored until the window closes.
      QCOMPARE(orv::CurrentShortWaveSettings().curveDegree, 3);
      if (way == 0) s->findChild<QPushButton*>("okButton")->click();
      if (way == 1) s->close();
      if (way == 2) QTest::keyClick(s, Qt::Key_Escape);
      Settle();
      QVERIFY(TShortWaveSettingsForm::instance() == nullptr);  // freed when closed
      const ShortWaveSettings stored = orv::CurrentShortWaveSettings();
      QCOMPARE(stored.firstWavelength, 410.0f);
      QCOMPARE(stored.curveDegree, 5);
      QVERIFY(stored.smooth);
      QVERIFY(!stored.fullSpectrum);
    }
    QVERIFY(ui.shown().isEmpty());
  }

  // Shift up: "Save Corrected Image" preset to the data file's name + "_c.sif"; the corrected file is the one the
  // correction writes with the current settings, in memory and file-backed alike; cancel writes nothing.
  void correctionWritesTheChosenFile() {
    for (bool onDisk : {false, true}) {
      ScriptedUi ui;
      ProgramFolder folder;
      auto form = MakeMainForm(folder);
      form->OpenCommandLineFiles({WriteScan(folder, "scan.sif", SmallScanOptions(false, onDisk))});
      TImageForm* w = ImageWindows(*form).front();
      orv::SetCurrentShortWaveSettings(Settings(430.0f, 4, true, true));
      w->V400i2Correction(false);  // cancelled
      QCOMPARE(ui.saveRequests().size(), 1);
      const orv::ui::FileDialogRequest request = ui.saveRequests().front();
      QCOMPARE(request.caption, QString("Save Corrected Image"));
      QCOMPARE(request.filters, QStringList{"Spectral Image (*sif)"});
      QCOMPARE(request.fileName, folder.file("scan_c.sif"));
      QVERIFY(!folder.Exists("scan_c.sif"));

      ui.AnswerSave(folder.file("out.dat"));
      w->V400i2Correction(false);
      QVERIFY(ui.shown().isEmpty());
      QVERIFY(folder.Exists("out.sif"));
      const auto expected = orv::CorrectShortWave(*w->image(), orv::CurrentShortWaveSettings(), folder / "ref.sif");
      QVERIFY(expected.ok);
      QCOMPARE(folder.Read("out.sif"), folder.Read("ref.sif"));
      QCOMPARE(w->fileName(), folder.file("scan.sif"));  // the window is as it was
    }
  }

  void refusalIsShownAndNothingWritten() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "lab.sif", SmallScanOptions(true))});
    TImageForm* w = ImageWindows(*form).front();
    folder.Write("out.sif", "old");
    ui.AnswerSave(folder.file("out.sif"));
    w->V400i2Correction(false);
    QCOMPARE(ui.shown().size(), 1);
    QCOMPARE(ui.shown().front().kind, MessageKind::Error);
    QCOMPARE(ui.shown().front().text,
             QString("The short-wave correction needs an image of counts, not an L*a*b* image"));
    const auto kept = folder.Read("out.sif");
    QCOMPARE(std::string(kept.begin(), kept.end()), std::string("old"));
  }
};

QTEST_MAIN(ImageShortWaveTest)
#include "image_shortwave_test.moc"
