// The dialogs and tool windows of the image window: "Color Reconstruction" and the reconstructions it starts, the
// progress window and cancelling, "Image Info", and the magnifier.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "app_test_support.h"
#include "colour/ui/colour_mode_form.h"
#include "colour/ui/progress_form.h"
#include "image/ui/image_view.h"
#include "image/ui/zoom_form.h"
#include "image_test_files.h"
#include "shell/settings_record.h"
#include "sif/spectral_image.h"
#include "sif/ui/image_info_form.h"

using orv::test::CancelReconstructions;
using orv::test::FlushDeletes;
using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::OnEvent;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::WriteScan;
using orv::ui::TColourModeForm;
using orv::ui::TImageForm;
using orv::ui::TImageInfoForm;
using orv::ui::TProgressForm;

namespace {

// Collects each entry's text in index order so that a band list can be compared with QStringList
// slices; a box with no entries gives an empty list.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items.append(list->itemText(i));
  return items;
}

}  // namespace

// Most slots build their own scripted message boxes, program folder and main form, open a scan
// written into that folder, and check what the windows show; the two slots that test the progress
// window and the header text build no main form.
class ImageDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // The dialog is expected at the image window's frame corner moved by (30, 30), modeless, with
  // the L*a*b* mode checked until the user picks another.
  void colourDialogStartsFromTheBandRuleAndAppliesBandMode() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    w->findChild<QAction*>("colourModeAction")->trigger();
    TColourModeForm* dialog = w->colourModeForm();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QString("Color Reconstruction"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->pos(), w->frameGeometry().topLeft() + QPoint(30, 30));
    QVERIFY(dialog->findChild<QRadioButton*>("modeLab")->isChecked());
    QCOMPARE(dialog->findChild<QRadioButton*>("modeWavelength")->text(), QString("Wavelength --> RGB"));
    auto* blue = dialog->findChild<QComboBox*>("blueBand");
    auto* green = dialog->findChild<QComboBox*>("greenBand");
    auto* red = dialog->findChild<QComboBox*>("redBand");
    // The scan has 121 bands; the first entries show a 5 nm step from 400, so index i stands for
    // 400 + 5·i nm.
    QCOMPARE(blue->count(), 121);
    QCOMPARE(Items(blue).mid(0, 3), (QStringList{"400", "405", "410"}));
    // 121 bands: n/8, n/2 and 7n/8 rounded half to even are 15, 60 and 106.
    QCOMPARE(blue->currentIndex(), 15);
    QCOMPARE(green->currentIndex(), 60);
    QCOMPARE(red->currentIndex(), 106);
    QStringList labels;
    for (const QLabel* l : dialog->findChildren<QLabel*>()) labels.append(l->text());
    for (const char* text : {"Blue:", "Green:", "Red:", "nm"}) QVERIFY2(labels.contains(text), text);

    // Blue, green and red from 450, 550 and 650 nm.
    dialog->findChild<QRadioButton*>("modeWavelength")->setChecked(true);
    blue->setCurrentIndex(10);
    green->setCurrentIndex(30);
    red->setCurrentIndex(50);
    // The guard turns null once the dialog is deleted; FlushDeletes runs the deferred deletions,
    // so the check below sees whether "OK" closed it.
    QPointer<TColourModeForm> gone(dialog);
    QSignalSpy shown(w, &TImageForm::pictureShown);
    dialog->findChild<QPushButton*>("okButton")->click();
    // The picture appears only after the event loop has run, so QTRY_COMPARE polls until the spy
    // records the one emission.
    QTRY_COMPARE(shown.count(), 1);
    FlushDeletes();
    QVERIFY(gone.isNull());
    QCOMPARE(w->colourMode(), std::int16_t{1});
    // The indices set in the combo boxes come back unchanged as the stored band choice.
    QCOMPARE(w->bands(), (orv::BandChoice{10, 30, 50}));

    const auto opened = orv::SpectralImage::Open(folder / "scan.sif");
    std::vector<float> r(121);
    bool over = false;
    // A value above 1 saturates at 255; any other value is scaled by 255 and truncated, so 0.5
    // gives 127.
    auto channel = [&](int band) { return r[band] > 1.0f ? 255 : static_cast<int>(r[band] * 255.0f); };
    // Three (sample, line) points spread over the 40 × 30 picture; the sample is the pixel column
    // and the line the pixel row, and red, green and blue come from bands 50, 30 and 10.
    for (const auto& [s, l] : {std::pair{3, 4}, {20, 10}, {39, 29}}) {
      QVERIFY(opened.image->ReadSpectrum(s, l, r, over));
      QCOMPARE(w->bitmap().pixelColor(s, l), QColor(channel(50), channel(30), channel(10)));
    }

    // Opened again, the dialog shows what is stored; "Cancel" changes nothing.
    w->ColourModeClick();
    dialog = w->colourModeForm();
    QVERIFY(dialog->findChild<QRadioButton*>("modeWavelength")->isChecked());
    QCOMPARE(dialog->findChild<QComboBox*>("redBand")->currentIndex(), 50);
    dialog->findChild<QRadioButton*>("modeLab")->setChecked(true);
    dialog->findChild<QPushButton*>("cancelButton")->click();
    FlushDeletes();
    QCOMPARE(w->colourModeForm(), nullptr);
    QCOMPARE(w->colourMode(), std::int16_t{1});
    // Still one emission: the cancelled dialog started no new picture.
    QCOMPARE(shown.count(), 1);
    QVERIFY(ui.shown().isEmpty());
  }

  // Built on its own, with no main form, so only the window's own rules are checked.
  void progressWindowShowsTheLinesAndCancels() {
    TProgressForm progress;
    QCOMPARE(progress.caption(), QString("Please Wait..."));
    QVERIFY(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(progress.findChild<QPushButton*>("progressCancel")->text(), QString("Cancel"));
    // Before any amount is set the maximum is 1, so the first SetMaximumIfUnset call takes effect.
    QCOMPARE(progress.maximum(), 1);
    progress.SetMaximumIfUnset(300);
    progress.SetMaximumIfUnset(50);  // only the first amount counts
    QCOMPARE(progress.maximum(), 300);
    progress.Position(9);
    QCOMPARE(progress.position(), 10);
    progress.Position(0);  // workers finish lines out of order: the bar never goes back
    QCOMPARE(progress.position(), 10);
    progress.Position(299);
    QCOMPARE(progress.position(), 300);
    QSignalSpy cancelled(&progress, &TProgressForm::cancelled);
    progress.show();
    // The close event is refused; the window stays until its owner removes it.
    QVERIFY(!progress.close());  // closing it means cancelling; its owner removes it
    progress.findChild<QPushButton*>("progressCancel")->click();
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(progress.cancelRequested());
  }

  void reconstructionShowsItsProgressWindow() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    QString caption;
    bool onTop = false;
    // The callback runs on every Show event the application-wide filter sees and records the
    // caption and flags of any top-level progress window. The filter is installed only around the
    // open, so the values come from that reconstruction.
    OnEvent watch(QEvent::Show, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<TProgressForm*>(w)) {
          caption = p->caption();
          onTop = p->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        }
      }
    });
    qApp->installEventFilter(&watch);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    qApp->removeEventFilter(&watch);
    QCOMPARE(caption, QString("Calculating RGB data..."));
    QVERIFY(onTop);
    // Gone once the picture is there.
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(qobject_cast<TProgressForm*>(w) == nullptr);
  }

  void cancellingTheFirstReconstructionLeavesNoWindowAndNoFile() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    // With the RGB data going to disk in a folder of the test's own, the check below can see
    // whether the cancelled run left a file behind.
    form->settings().rgbToDisk = true;
    const std::filesystem::path temp = folder / "temp";
    form->runtime().temporaryFolder = temp.string();
    const QString a = WriteScan(folder, "a.sif");
    {
      // The block limits the cancelling helper to the first open; the second open below is
      // expected to reach a picture.
      CancelReconstructions cancel;
      form->OpenCommandLineFiles({a});
      QCOMPARE(cancel.cancelled, 1);
    }
    FlushDeletes();
    QVERIFY(form->imageWindows().isEmpty());
    // The folder may never have been made, or may be left empty; either case passes.
    QVERIFY(!std::filesystem::exists(temp) || std::filesystem::is_empty(temp));
    QVERIFY(ui.shown().isEmpty());
    // The file is fine: opened again without cancelling it shows.
    form->openDialogFiles().clear();
    form->OpenCommandLineFiles({a});
    QCOMPARE(ImageWindows(*form).size(), 1);
    QVERIFY(ImageWindows(*form).front()->hasPicture());
  }

  // Runs the test twice, with the RGB data kept in memory and with it on disk.
  void cancellingALaterReconstructionKeepsThePicture_data() {
    QTest::addColumn<bool>("onDisk");
    QTest::newRow("memory") << false;
    QTest::newRow("disk") << true;
  }

  void cancellingALaterReconstructionKeepsThePicture() {
    QFETCH(bool, onDisk);
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->settings().rgbToDisk = onDisk;
    form->runtime().temporaryFolder = (folder / "temp").string();
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    const QImage before = w->bitmap();
    {
      CancelReconstructions cancel;
      // Starts a second reconstruction over the shown picture; once it is cancelled, the picture,
      // the stored mode 0 and the buffer must all be those from before.
      w->ApplyColourMode(1, {10, 30, 50});
      QCOMPARE(cancel.cancelled, 1);
    }
    QVERIFY(w->isVisible());
    QVERIFY(w->hasPicture());
    QCOMPARE(w->bitmap(), before);
    // The stored mode is the one of the picture on screen.
    QCOMPARE(w->colourMode(), std::int16_t{0});
    // The buffer holds the picture again, so an overlay refresh shows the same.
    QVERIFY(!w->rgbBuffer().empty());
    // The overlays are redrawn from the buffer, so an unchanged bitmap shows that the buffer was
    // restored.
    w->RefreshOverlays();
    QCOMPARE(w->bitmap(), before);
    QVERIFY(ui.shown().isEmpty());
  }

  void closingDuringAReconstructionStopsItAndCloses() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    // A guarded pointer, because the window is deleted during the test and must then read as null.
    QPointer<TImageForm> w = ImageWindows(*form).front();
    // The close arrives while the workers run: it stops them, and the window goes once they have ended.
    OnEvent closeOnShow(QEvent::Show, [&] {
      // The close is queued, so it runs on a later pass of the event loop while the workers are
      // still going, not inside the Show handler; once the window is deleted, reconstructing() is
      // no longer asked.
      if (!w.isNull() && w->reconstructing()) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    });
    qApp->installEventFilter(&closeOnShow);
    w->ApplyColourMode(1, {1, 2, 3});
    qApp->removeEventFilter(&closeOnShow);
    QTRY_VERIFY(w.isNull());
    QVERIFY(form->imageWindows().isEmpty());
  }

  void exitDuringTheFirstReconstructionClosesEverything() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    const QString scan = WriteScan(folder, "scan.sif");
    // The spy counts the end of the exit sequence; once it has fired, the Show filter stops
    // queuing further closes.
    QSignalSpy finished(form.get(), &orv::ui::MainForm::exitFinished);
    // The user quits while the first picture is being made.
    ui.Reply(orv::ui::MessageReply::Yes);
    OnEvent quitOnShow(QEvent::Show, [&] {
      if (finished.isEmpty()) QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
    });
    qApp->installEventFilter(&quitOnShow);
    form->OpenCommandLineFiles({scan});
    qApp->removeEventFilter(&quitOnShow);
    FlushDeletes();
    QCOMPARE(finished.count(), 1);
    QVERIFY(form->imageWindows().isEmpty());
    QVERIFY(ImageWindows(*form).isEmpty());
    // Both records are written even though the exit came before any picture was shown.
    QVERIFY(folder.Exists("recentfiles") && folder.Exists("settings"));
    // The image that never showed is not in the written list.
    QCOMPARE(orv::RecentFiles::Load(folder.path()).entries[0], std::string());
  }

  void imageInfoShowsTheHeaderAndStoresNameAndComments() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    w->findChild<QAction*>("infoAction")->trigger();
    TImageInfoForm* info = w->imageInfoForm();
    QVERIFY(info != nullptr && info->isVisible());
    QCOMPARE(info->windowTitle(), QString("Image Info"));
    QVERIFY(info->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Same (30, 30) offset from the frame corner as the colour dialog.
    QCOMPARE(info->pos(), w->frameGeometry().topLeft() + QPoint(30, 30));
    QCOMPARE(info->linesText(), QString("30"));
    QCOMPARE(info->columnsText(), QString("40"));
    // 40 columns and 30 lines at 0.25 mm per pixel give 10.00 by 7.50 mm.
    QCOMPARE(info->sizeText(), QString("10.00 x 7.50 mm"));
    QVERIFY(info->dateTimeText().contains("26"));  // acquired in 2026
    QCOMPARE(info->findChild<QLabel*>("linesValue")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    auto* name = info->findChild<QLineEdit*>("nameEdit");
    auto* comments = info->findChild<QPlainTextEdit*>("commentsMemo");
    QCOMPARE(name->text(), QString("Chart"));

    // "&Cancel" changes nothing.
    name->setText("Other");
    // The edited name is dropped: the header keeps "Chart" and the dialog is deleted.
    info->findChild<QPushButton*>("cancelButton")->click();
    FlushDeletes();
    QCOMPARE(w->imageInfoForm(), nullptr);
    QCOMPARE(w->image()->header().name(), std::string("Chart"));

    // "&OK" stores the first 10 characters of the name and the first 100 of the comments.
    w->InfoClick();
    info = w->imageInfoForm();
    name = info->findChild<QLineEdit*>("nameEdit");
    comments = info->findChild<QPlainTextEdit*>("commentsMemo");
    name->clear();
    // Typed key by key; the 15 characters are cut to 10 ("Fifteen ch") when stored.
    QTest::keyClicks(name, "Fifteen chars!!");
    // 105 characters in all: 95 'c' and 10 letters, of which the first 100 keep only "ABCDE".
    comments->setPlainText(QString("c").repeated(95) + "ABCDEFGHIJ");
    info->findChild<QPushButton*>("okButton")->click();
    FlushDeletes();
    QCOMPARE(w->image()->header().name(), std::string("Fifteen ch"));
    QCOMPARE(w->image()->header().comments(), std::string(95, 'c') + "ABCDE");
  }

  // Text is cut to the limit and stored as one byte per character: è becomes the Latin-1 byte 0xE8
  // and €, which has no such byte, becomes '?'. Reading maps each byte back to its Latin-1
  // character.
  void headerTextKeepsOneBytePerCharacter() {
    QCOMPARE(TImageInfoForm::ToHeaderText("ABCDEFGHIJKLMNO", 10), std::string("ABCDEFGHIJ"));
    QCOMPARE(TImageInfoForm::ToHeaderText(QString::fromUtf8("caff\u00e8 \u20ac"), 10), std::string("caff\xe8 ?"));
    QCOMPARE(TImageInfoForm::FromHeaderText("caff\xe8"), QString::fromUtf8("caff\u00e8"));
  }

  void magnifierFollowsTheMouseOverImageWindows() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    // The tool windows must be registered before ShowToolWindow can make the magnifier.
    orv::ui::RegisterImageToolWindows(*form);
    auto* zoom = qobject_cast<orv::ui::TZoomForm*>(form->ShowToolWindow(orv::ui::ToolWindow::ZoomImage));
    QVERIFY(zoom != nullptr);
    QCOMPARE(zoom->windowTitle(), QString("Zoom"));
    QCOMPARE(zoom->step(), 2);
    // One at a time: the command brings the same window forward.
    QCOMPARE(form->ShowToolWindow(orv::ui::ToolWindow::ZoomImage), zoom);
    // Sent straight to the image control, with the global position from mapToGlobal, so the test
    // does not depend on a real pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), QPointF(w->imageControl()->mapToGlobal(QPoint(50, 40))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->imageControl(), &move);
    const QImage picture = zoom->picture();
    QCOMPARE(picture.size(), QSize(orv::ui::TZoomForm::kPictureWidth, orv::ui::TZoomForm::kPictureHeight));
    // The red cross marks the mouse; away from the screen's edges that is the middle of the picture.
    const orv::MagnifierView v = orv::ComputeMagnifier(
        w->imageControl()->mapToGlobal(QPoint(50, 40)).x(), w->imageControl()->mapToGlobal(QPoint(50, 40)).y(),
        {0, 0, w->screen()->geometry().width(), w->screen()->geometry().height()}, picture.width(), picture.height(),
        2);
    QCOMPARE(picture.pixelColor(v.crossX + 5, v.crossY), QColor(Qt::red));
  }
};

// Creates the application object and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ImageDialogsTest)
#include "image_dialogs_test.moc"
