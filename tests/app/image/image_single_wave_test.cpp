// Single-wavelength images from the image window: the "Select Wavelength" dialog, the windows it opens (place,
// title, tint, "Normalize", readout), reopening, "&Save" as text and bitmap, and "Save Bitmaps".
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app_test_support.h"
#include "common/number_format.h"
#include "image/single_band.h"
#include "image/ui/image_view.h"
#include "image/ui/single_wave_form.h"
#include "image/ui/wave_image_form.h"
#include "image_test_files.h"
#include "sif/spectral_image.h"

using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::SmallScanOptions;
using orv::test::WriteScan;
using orv::ui::MessageReply;
using orv::ui::TImageForm;
using orv::ui::TSingleWaveForm;
using orv::ui::TWaveImageForm;

namespace {

// Runs Tools "&Single wavelength", and in the dialog checks exactly `bands` and presses `button`.
void ChooseBands(TImageForm& w, const std::vector<int>& bands, const char* button,
                 std::vector<int>* checkedOnOpen = nullptr) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TSingleWaveForm*>(QApplication::activeModalWidget());
    if (dialog == nullptr) qFatal("no dialog");
    seen = true;
    if (checkedOnOpen != nullptr) *checkedOnOpen = dialog->CheckedBands();
    dialog->SelectAll(false);
    for (int b : bands) dialog->SetChecked(b, true);
    dialog->findChild<QPushButton*>(button)->click();
  });
  w.findChild<QAction*>("singleWavelengthAction")->trigger();
  if (!seen) qFatal("the dialog did not open");
}

TImageForm* Open(orv::ui::MainForm& form, const ProgramFolder& folder, const std::string& name,
                 orv::SyntheticScanOptions options = SmallScanOptions()) {
  form.openDialogFiles().clear();
  form.OpenCommandLineFiles({WriteScan(folder, name, options)});
  return ImageWindows(form).back();
}

QRgb PixelColour(const TWaveImageForm& wave, int s, int l) { return wave.bitmap().pixel(s, l); }

}  // namespace

class ImageSingleWaveTest : public QObject {
  Q_OBJECT

 private slots:
  // Colour at 400 and 550 nm, grey: the windows' places, titles, header names and weights; reopening closes the old
  // windows, and the dialog shows the bands chosen last.
  void dialogOpensOneWindowPerBand() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = Open(*form, folder, "scan.sif");  // 31 bands from 400 nm in 10 nm steps
    QVERIFY(w->findChild<QAction*>("singleWavelengthAction")->isEnabled());

    ChooseBands(*w, {0, 15}, "showColorButton");
    QList<TWaveImageForm*> waves = w->waveWindows();
    QCOMPARE(waves.size(), 2);
    QCOMPARE(waves[0]->pos(), QPoint(64, 64));
    QCOMPARE(waves[1]->pos(), QPoint(80, 80));
    QCOMPARE(waves[0]->windowTitle(), QString("scan.sif (400.00nm)"));
    QCOMPARE(waves[1]->windowTitle(), QString("scan.sif (550.00nm)"));
    QCOMPARE(waves[1]->objectName(), QString("WaveImage"));
    QVERIFY(waves[1]->colour());
    QCOMPARE((std::array{waves[1]->weights().blue, waves[1]->weights().green, waves[1]->weights().red}),
             (std::array<std::uint8_t, 3>{0, 255, 0}));
    QCOMPARE(waves[1]->header().name(),
             orv::SingleBandHeaderName(w->image()->header().name(), 550.0f));
    QVERIFY(w->image()->bandTable()[15].selected);
    // The picture is the core's rendering: padded to a width of samples + 4 - samples mod 4, black beyond.
    QCOMPARE(waves[1]->bitmap().width(), 20);
    QCOMPARE(PixelColour(*waves[1], 19, 0), qRgb(0, 0, 0));
    const orv::BandPicture expected = orv::RenderBand(waves[1]->band(), waves[1]->weights(), false);
    QCOMPARE(qGreen(PixelColour(*waves[1], 5, 5)), int(expected.pixels[(5 * expected.width + 5) * 3 + 1]));

    // Reopening: the dialog remembers the choice, the old windows close, grey this time.
    std::vector<int> remembered;
    QPointer<TWaveImageForm> old = waves[0];
    ChooseBands(*w, {30}, "showGrayButton", &remembered);
    QCOMPARE(remembered, (std::vector<int>{0, 15}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(old.isNull());
    waves = w->waveWindows();
    QCOMPARE(waves.size(), 1);
    QCOMPARE(waves[0]->pos(), QPoint(64, 64));
    QVERIFY(!waves[0]->colour());
    QCOMPARE(waves[0]->weights().blue, std::uint8_t{255});

    // "&Close" opens nothing and keeps the windows.
    ChooseBands(*w, {1, 2}, "closeButton");
    QCOMPARE(w->waveWindows().size(), 1);
    QVERIFY(ui.shown().isEmpty());

    // Closing the image closes its single-wavelength windows.
    QPointer<TWaveImageForm> last = waves[0];
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(last.isNull());
  }

  // "Normalize" shows the brightest pixel at the full weight; the readout names the pixel under the cursor.
  void normalizeAndReadout() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = Open(*form, folder, "scan.sif");
    ChooseBands(*w, {10}, "showGrayButton");
    TWaveImageForm* wave = w->waveWindows().front();
    const orv::SingleBand& band = wave->band();
    int brightest = 0;
    for (int l = 0; l < band.lines; ++l)
      for (int s = 0; s < band.samples; ++s) brightest = std::max(brightest, qRed(PixelColour(*wave, s, l)));
    QVERIFY(brightest < 255);
    wave->SetNormalized(true);
    brightest = 0;
    for (int l = 0; l < band.lines; ++l)
      for (int s = 0; s < band.samples; ++s) brightest = std::max(brightest, qRed(PixelColour(*wave, s, l)));
    QCOMPARE(brightest, 255);

    // The cursor over the last pixel's far half reads the last pixel.
    ImageControlMove(*wave, QPoint(wave->imageControl()->width() - 1, wave->imageControl()->height() - 1));
    bool valid = false;
    const float v = band.Value(band.samples - 1, band.lines - 1, &valid);
    QCOMPARE(wave->valueText(), QString::fromStdString(orv::BandValueText(v, valid)));
    const float mm = w->image()->mmPerSample();
    QCOMPARE(wave->xText(), QString::fromStdString(orv::FormatFixed(static_cast<float>(band.samples - 1) * mm, 15, 2)));
  }

  // "&Save": the text file (".txt" for a bare name, CR LF lines) and the bitmap of the picture as shown.
  void saveTextAndBitmap() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = Open(*form, folder, "scan.sif");
    ChooseBands(*w, {5}, "showColorButton");
    TWaveImageForm* wave = w->waveWindows().front();

    ui.AnswerSave(folder.file("band"), 1);
    wave->findChild<QPushButton*>("waveSaveButton")->click();
    QCOMPARE(ui.saveRequests().back().filters,
             (QStringList{"Single Wave Image (*.swf)", "Bitmap File (*.bmp)"}));
    QVERIFY(folder.Exists("band.txt"));
    QVERIFY(!folder.Exists("band.swf"));
    const auto text = folder.Read("band.txt");
    QCOMPARE(std::string(text.begin(), text.end()), orv::SingleWaveText(wave->band()));
    ui.AnswerSave(folder.file("named.swf"), 1);
    wave->findChild<QPushButton*>("waveSaveButton")->click();
    QVERIFY(folder.Exists("named.swf"));

    ui.AnswerSave(folder.file("picture"), 2);
    wave->findChild<QPushButton*>("waveSaveButton")->click();
    QVERIFY(folder.Exists("picture.bmp"));
    const QImage saved(folder.file("picture.bmp"), "BMP");
    QCOMPARE(saved.size(), wave->imageControl()->size());

    // A target that cannot be written: the message, nothing else.
    ui.AnswerSave(folder.file("no/where.txt"), 1);
    wave->findChild<QPushButton*>("waveSaveButton")->click();
    QCOMPARE(ui.texts().size(), 1);
    QVERIFY(ui.texts().front().startsWith("Cannot write file"));
  }

  // "Save Bitmaps" (disabled in this edition, driven directly): one grey bitmap per checked band, named after the
  // truncated wavelength; an existing file is overwritten only when the user says so.
  void saveBitmapsAsksBeforeOverwriting() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = Open(*form, folder, "scan.sif");
    TSingleWaveForm dialog(w, *w->image());
    QVERIFY(!dialog.findChild<QPushButton*>("saveBitmapsButton")->isEnabled());
    dialog.SetChecked(0, true);
    dialog.SetChecked(3, true);
    ui.AnswerSave(folder.file("scan.bmp"));
    dialog.SaveBitmapsClick();
    QVERIFY(folder.Exists("scan400.bmp"));
    QVERIFY(folder.Exists("scan430.bmp"));
    QVERIFY(ui.shown().isEmpty());
    QCOMPARE(dialog.progressBar()->value(), 0);
    const QImage grey(folder.file("scan400.bmp"), "BMP");
    QCOMPARE(grey.format(), QImage::Format_Indexed8);
    QCOMPARE(grey.size(), QSize(16, 12));

    folder.Write("scan430.bmp", "old");
    ui.AnswerSave(folder.file("scan.bmp"));
    ui.Reply(MessageReply::Yes);  // scan400.bmp
    ui.Reply(MessageReply::No);   // scan430.bmp
    dialog.SaveBitmapsClick();
    QCOMPARE(ui.texts(), (QStringList{"File scan400.bmp exists! Overwrite?", "File scan430.bmp exists! Overwrite?"}));
    QCOMPARE(folder.Read("scan430.bmp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }

  // An L*a*b* image has no bands to show.
  void labImageIsRefused() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = Open(*form, folder, "lab.sif", SmallScanOptions(true));
    w->findChild<QAction*>("singleWavelengthAction")->trigger();
    QCOMPARE(ui.texts(), QStringList{orv::kSingleBandLabRefused});
    QVERIFY(w->waveWindows().isEmpty());
  }

 private:
  static void ImageControlMove(TWaveImageForm& wave, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(wave.imageControl()->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wave.imageControl(), &event);
  }
};

QTEST_MAIN(ImageSingleWaveTest)
#include "image_single_wave_test.moc"
