// Opening images from the command line, the open dialog and the Reopen entries; what each kind of bad file stops; the
// recent files an image window leaves when it closes; and the exit sequence with image windows open.
#include <QAction>
#include <QTest>

#include "app_test_support.h"
#include "image_test_files.h"
#include "shell/settings_record.h"
#include "sif/spectral_image.h"

using orv::test::FlushDeletes;
using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::WriteOversize;
using orv::test::WriteScan;
using orv::test::WriteVersion10;
using orv::ui::MessageButtons;
using orv::ui::MessageKind;
using orv::ui::MessageReply;

class ImageOpenTest : public QObject {
  Q_OBJECT

 private slots:
  void commandLineFilesOpenInOrderEachInItsWindow() {
    ScriptedUi ui;
    ProgramFolder folder;
    const QString first = WriteScan(folder, "first.sif");
    const QString second = WriteScan(folder, "second scan.sif", {.lines = 20, .samples = 24});
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({first, second});

    QVERIFY(ui.openRequests().isEmpty());  // no dialog
    QVERIFY(ui.shown().isEmpty());
    const auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[0]->windowTitle(), QString("Image Reconstruction [first.sif]"));
    QCOMPARE(windows[1]->windowTitle(), QString("Image Reconstruction [second scan.sif]"));
    QCOMPARE(windows[0]->fileName(), first);
    QCOMPARE(windows[1]->image()->samples(), 24);
    for (auto* w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(w->hasPicture());
      QVERIFY(w->saved());
      QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // The window made last is the current one.
    QCOMPARE(form->currentImageWindow(), windows[1]);
  }

  void badFilesAreReportedAndWhatFollowsDependsOnTheFault_data() {
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("goesOn");
    // Not a spectral image: reported, and the next name is opened.
    QTest::newRow("text file") << "notes.sif"
                               << "%1 is not a Spectral Image file!" << true;
    QTest::newRow("missing file") << "missing.sif"
                                  << "%1 is not a Spectral Image file!" << true;
    // Old files whose data cannot be read, and cubes that do not fit the size rule: the open stops there.
    QTest::newRow("version 1.0") << "old.sif"
                                 << "Not enough system memory!" << false;
    QTest::newRow("too large") << "huge.sif"
                               << "Not enough system memory" << false;
  }

  void badFilesAreReportedAndWhatFollowsDependsOnTheFault() {
    QFETCH(QString, bad);
    QFETCH(QString, message);
    QFETCH(bool, goesOn);
    ScriptedUi ui;
    ProgramFolder folder;
    const QString first = WriteScan(folder, "first.sif");
    const QString third = WriteScan(folder, "third.sif");
    folder.Write("notes.sif", "These are notes, not a scan.\n");
    WriteVersion10(folder, "old.sif");
    WriteOversize(folder, "huge.sif");
    const QString middle = folder.file(bad.toStdString());
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({first, middle, third});

    QCOMPARE(ui.texts(), QStringList{message.contains("%1") ? message.arg(middle) : message});
    QCOMPARE(ui.shown().front().kind, MessageKind::Error);
    QCOMPARE(ui.shown().front().buttons, MessageButtons::Ok);
    FlushDeletes();
    const auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), goesOn ? 2 : 1);
    QCOMPARE(windows[0]->fileName(), first);
    if (goesOn) QCOMPARE(windows[1]->fileName(), third);
    // A refused file leaves no trace in the recent files.
    QCOMPARE(form->recentFiles().entries[0], std::string());
  }

  // With the container filter only the first name is loaded, as a container header: here one that is not there, so
  // nothing opens, and the scan chosen with it is not opened either.
  void containerFilterLoadsTheFirstNameOnly() {
    ScriptedUi ui;
    ProgramFolder folder;
    const QString scan = WriteScan(folder, "scan.sif");
    auto form = MakeMainForm(folder);
    ui.AnswerOpen({folder.file("joined.sch"), scan}, orv::ui::kOpenFilterContainer);
    form->findChild<QAction*>("openAction")->trigger();
    QCOMPARE(ui.texts(), QStringList{folder.file("joined.sch") + " does not exist or cannot be read!"});
    QVERIFY(ImageWindows(*form).isEmpty());
  }

  void openDialogOpensEverySelectedFile() {
    ScriptedUi ui;
    ProgramFolder folder;
    const QString a = WriteScan(folder, "a.sif");
    const QString b = WriteScan(folder, "b.sif");
    auto form = MakeMainForm(folder);
    ui.AnswerOpen({a, b}, orv::ui::kOpenFilterSif);
    form->findChild<QAction*>("openAction")->trigger();
    QCOMPARE(ui.openRequests().size(), 1);
    QCOMPARE(ui.openRequests().front().filters,
             (QStringList{"Spectral Image File (*.sif)", "Sif Container Header (*.sch)"}));
    const auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[0]->fileName(), a);
    QCOMPARE(windows[1]->fileName(), b);
  }

  void closingPutsTheFileOnTopAndReopenMovesItUpAgain() {
    ScriptedUi ui;
    ProgramFolder folder;
    const QString a = WriteScan(folder, "a.sif");
    const QString b = WriteScan(folder, "b.sif");
    const QString c = WriteScan(folder, "c.sif");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({a, b, c});
    auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 3);
    // Closing asks nothing about an opened file: it is saved.
    for (auto* w : windows) QVERIFY(w->close());
    QVERIFY(ui.shown().isEmpty());
    FlushDeletes();
    QVERIFY(form->imageWindows().isEmpty());
    QCOMPARE(form->currentImageWindow(), nullptr);
    QCOMPARE(form->reopenCaption(1), c);
    QCOMPARE(form->reopenCaption(2), b);
    QCOMPARE(form->reopenCaption(3), a);
    // The files themselves are still there.
    QVERIFY(folder.Exists("a.sif") && folder.Exists("b.sif") && folder.Exists("c.sif"));

    form->findChild<QAction*>("reopenAction3")->trigger();
    windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows[0]->fileName(), a);
    QVERIFY(windows[0]->close());
    FlushDeletes();
    QCOMPARE(form->reopenCaption(1), a);
    QCOMPARE(form->reopenCaption(2), c);
    QCOMPARE(form->reopenCaption(3), b);
  }

  void closingAWindowMakesTheLastOneCurrent() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "a.sif"), WriteScan(folder, "b.sif"), WriteScan(folder, "c.sif")});
    auto windows = ImageWindows(*form);
    form->SetCurrentImageWindow(windows[0]);
    windows[2]->close();
    FlushDeletes();
    QCOMPARE(form->currentImageWindow(), windows[1]);
  }

  void exitWritesTheRecordsBeforeTheWindowsClose() {
    ScriptedUi ui;
    ProgramFolder folder;
    const QString closed = WriteScan(folder, "closed.sif");
    const QString open1 = WriteScan(folder, "open1.sif");
    const QString open2 = WriteScan(folder, "open2.sif");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({closed, open1, open2});
    auto windows = ImageWindows(*form);
    QVERIFY(windows[0]->close());
    FlushDeletes();

    // The moment each open window is asked to close, both records are already complete on disk.
    const auto recentRecord = form->recentFiles().ToBytes();
    const auto settingsRecord = form->settings().ToBytes();
    const std::vector<std::uint8_t> expectedRecent(recentRecord.begin(), recentRecord.end());
    const std::vector<std::uint8_t> expectedSettings(settingsRecord.begin(), settingsRecord.end());
    int closesSeen = 0;
    orv::test::OnEvent watch(QEvent::Close, [&] {
      QCOMPARE(folder.Read("recentfiles"), expectedRecent);
      QCOMPARE(folder.Read("settings"), expectedSettings);
      ++closesSeen;
    });
    watch.Watch(windows[1]);
    watch.Watch(windows[2]);
    ui.Reply(MessageReply::Yes);
    QVERIFY(form->close());
    FlushDeletes();
    QCOMPARE(closesSeen, 2);
    QVERIFY(form->imageWindows().isEmpty());
    QVERIFY(folder.Exists("settings"));
    const auto saved = orv::RecentFiles::Load(folder.path()).entries;
    QCOMPARE(saved[0], closed.toStdString());
    for (const std::string& entry : saved) {
      QVERIFY(entry != open1.toStdString());
      QVERIFY(entry != open2.toStdString());
    }
    QCOMPARE(ui.texts(), QStringList{" Exit now from Orvalen? "});
  }
};

QTEST_MAIN(ImageOpenTest)
#include "image_open_test.moc"
