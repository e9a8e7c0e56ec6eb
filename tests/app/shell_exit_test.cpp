// The exit sequence, the recent-files list and the ways of opening files.
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "app_test_support.h"
#include "shell/settings_record.h"

using orv::RecentFiles;
using orv::SettingsRecord;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::StubImageWindow;
using orv::ui::MainForm;
using orv::ui::MessageButtons;
using orv::ui::MessageKind;
using orv::ui::MessageReply;

namespace {

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

RecentFiles FiveRecentFiles() {
  RecentFiles r;
  r.entries = {"/data/one.sif", "/data/two.sif", "/data/three.sif", "/data/four & more.sif", "/data/five.sif"};
  return r;
}

}  // namespace

class ExitTest : public QObject {
  Q_OBJECT

 private slots:
  // The scripted reply No answers the exit question, so close() must return false and leave every
  // open image window untouched.
  void answeringNoKeepsTheWindowAndWritesNothing() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    StubImageWindow image(*form, "/data/open.sif");
    QSignalSpy finished(form.get(), &MainForm::exitFinished);
    ui.Reply(MessageReply::No);
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(ui.shown().size(), 1);
    // The question text is compared exactly, including its leading and trailing spaces.
    QCOMPARE(ui.shown().front().text, QString(" Exit now from Orvalen? "));
    QCOMPARE(ui.shown().front().kind, MessageKind::Confirmation);
    QCOMPARE(ui.shown().front().buttons, MessageButtons::YesNo);
    // Neither record file may appear when the exit is declined.
    QVERIFY(!folder.Exists("settings"));
    QVERIFY(!folder.Exists("recentfiles"));
    QCOMPARE(image.closeRequests, 0);
    QCOMPARE(finished.count(), 0);
  }

  // The recent list is saved to disk first, so the form loads it at start-up, and a setting is
  // then changed in memory, so the written settings must come from the session state and not from
  // what was loaded.
  void answeringYesWritesBothRecordsBeforeAnyWindowCloses() {
    ScriptedUi ui;
    ProgramFolder folder;
    QVERIFY(FiveRecentFiles().Save(folder.path()));
    auto form = MakeMainForm(folder);
    form->settings().lampMinutes = 77;  // changed during the session
    // Both expected byte images are taken before any window closes, so they describe the list as
    // it stood when the exit was confirmed.
    const auto expectedSettings = Bytes(form->settings().ToBytes());
    const auto expectedRecent = Bytes(form->recentFiles().ToBytes());

    StubImageWindow first(*form, "/data/still open.sif");
    StubImageWindow second(*form, "/data/also open.sif");
    // Counts how many close requests found both records already on disk.
    int checked = 0;
    auto recordsAlreadyWritten = [&] {
      // Each window, as it is asked to close, finds both records complete on disk.
      QCOMPARE(folder.Read("settings"), expectedSettings);
      QCOMPARE(folder.Read("recentfiles"), expectedRecent);
      ++checked;
    };
    first.onCloseRequest = recordsAlreadyWritten;
    second.onCloseRequest = recordsAlreadyWritten;
    // A window closing now reports itself as closed; its file must not enter the written list.
    first.onCloseRequest = [&] {
      recordsAlreadyWritten();
      form->ImageWindowClosed(first.fileName());
    };

    QSignalSpy finished(form.get(), &MainForm::exitFinished);
    ui.Reply(MessageReply::Yes);
    QVERIFY(form->close());
    // Two checks mean each window ran its handler exactly once.
    QCOMPARE(checked, 2);
    QCOMPARE(first.closeRequests, 1);
    QCOMPARE(second.closeRequests, 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(folder.Read("settings").size(), SettingsRecord::kSize);
    // The file still equals the list taken before the closes, so the name reported by the first
    // window during the exit was not written.
    QCOMPARE(folder.Read("recentfiles"), expectedRecent);
    // Loading the record back from disk gives the 77 set during the session.
    QCOMPARE(SettingsRecord::Load(folder.path()).lampMinutes, 77);
  }

  // With the lamp on, exit asks about it after the exit question; Yes switches it off through its output.
  void theLampIsSwitchedOffOnlyWhenAsked() {
    // The whole scenario runs twice on fresh objects, first declining and then accepting the
    // switch-off.
    for (const MessageReply answer : {MessageReply::No, MessageReply::Yes}) {
      ScriptedUi ui;
      ProgramFolder folder;
      auto form = MakeMainForm(folder);
      std::vector<bool> switched;
      // The stub records each requested state. The lamp comes on after the click, so a return of 1
      // counts as a successful write.
      form->SetLampSwitch([&](bool on) {
        switched.push_back(on);
        return 1;
      });
      // The lamp button is enabled by hand before the click.
      auto* lamp = form->findChild<QToolButton*>("lampButton");
      lamp->setEnabled(true);
      lamp->click();
      QVERIFY(form->lampOn());
      // The first queued reply answers the exit question and the second answers the lamp warning
      // that follows it.
      ui.Reply(MessageReply::Yes);
      ui.Reply(answer);
      QVERIFY(form->close());
      QCOMPARE(ui.shown().size(), 2);
      QCOMPARE(ui.shown().at(1).text, QString("Exiting without turning off the lamp could result in\n"
                                              "incorrect Life Time calculation. Turn off the lamp?"));
      QCOMPARE(ui.shown().at(1).kind, MessageKind::Warning);
      const bool off = answer == MessageReply::Yes;
      // The click always records true; false is added only when the warning is answered Yes.
      QCOMPARE(switched, (off ? std::vector<bool>{true, false} : std::vector<bool>{true}));
      QCOMPARE(form->lampOn(), !off);
    }
  }

  // With one refusal queued, the first close request is turned down and the form asks a second
  // time, after which the window is gone.
  void aWindowThatRefusesIsAskedOnceMore() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    StubImageWindow stubborn(*form, "/data/a.sif");
    stubborn.refusals = 1;
    ui.Reply(MessageReply::Yes);
    QVERIFY(form->close());
    QCOMPARE(stubborn.closeRequests, 2);
    QVERIFY(form->imageWindows().isEmpty());
  }

  // The first window's close handler destroys the second window, so the exit loop must not reach a
  // window that no longer exists. Only the list being empty can be checked, because the second
  // stub is gone.
  void aWindowThatTakesAnotherWithItIsSafe() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    StubImageWindow first(*form, "/data/a.sif");
    auto second = std::make_unique<StubImageWindow>(*form, "/data/a-wavelength.sif");
    // Resetting the pointer destroys the second stub while the first is being asked to close.
    first.onCloseRequest = [&second] { second.reset(); };  // e.g. a view owned by the first image
    ui.Reply(MessageReply::Yes);
    QVERIFY(form->close());
    QCOMPARE(first.closeRequests, 1);
    QVERIFY(form->imageWindows().isEmpty());
  }

  // CloseWithoutSaving skips the question and both record writes, yet still asks the window to
  // close once and still emits exitFinished.
  void closingWithoutSavingAsksNothingAndWritesNothing() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    StubImageWindow image(*form, "/data/a.sif");
    QSignalSpy finished(form.get(), &MainForm::exitFinished);
    form->CloseWithoutSaving();
    QVERIFY(!form->isVisible());
    QVERIFY(ui.shown().isEmpty());
    QVERIFY(!folder.Exists("settings"));
    QVERIFY(!folder.Exists("recentfiles"));
    QCOMPARE(image.closeRequests, 1);
    QCOMPARE(finished.count(), 1);
  }

  // Trace: a, b and c are opened, so c, the newest, is current. Then a is made current by hand.
  // Destroying a makes the last in the list, c, current. Destroying c leaves b, and destroying b
  // leaves no current window.
  void theLastWindowBecomesCurrentWhenOneCloses() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder, false);
    auto a = std::make_unique<StubImageWindow>(*form, "/a.sif");
    auto b = std::make_unique<StubImageWindow>(*form, "/b.sif");
    auto c = std::make_unique<StubImageWindow>(*form, "/c.sif");
    QCOMPARE(form->currentImageWindow(), c.get());
    form->SetCurrentImageWindow(a.get());
    QCOMPARE(form->currentImageWindow(), a.get());
    a.reset();
    QCOMPARE(form->currentImageWindow(), c.get());
    c.reset();
    QCOMPARE(form->currentImageWindow(), b.get());
    b.reset();
    QCOMPARE(form->currentImageWindow(), nullptr);
    QVERIFY(form->imageWindows().isEmpty());
  }

  // reopenCaption counts from 1 and maps entry k - 1, so only the first four of the five saved
  // names get a caption.
  void reopenCaptionsAreTheFirstFourRecentFiles() {
    ScriptedUi ui;
    ProgramFolder folder;
    QVERIFY(FiveRecentFiles().Save(folder.path()));
    auto form = MakeMainForm(folder, false);
    const RecentFiles recent = FiveRecentFiles();
    for (int k = 1; k <= 4; ++k) {
      QCOMPARE(form->reopenCaption(k), QString::fromStdString(recent.entries[static_cast<std::size_t>(k - 1)]));
    }
    // "&" in a file name is shown as it is, not taken as a mnemonic.
    QCOMPARE(form->findChild<QAction*>("reopenAction4")->text(), QString("/data/four && more.sif"));
  }

  // No recent-files record is saved here, so all four captions are empty and the reopen menu is
  // disabled.
  void withoutRecentFilesTheReopenEntriesAreEmpty() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder, false);
    for (int k = 1; k <= 4; ++k) QCOMPARE(form->reopenCaption(k), QString());
    QVERIFY(!form->findChild<QMenu*>("reopenMenu")->isEnabled());
  }

  // The third reopen entry feeds its name to the open path with the SIF filter, as though chosen
  // in the dialog.
  void reopeningAnEntryMovesItToTheTopWhenItClosesAgain() {
    ScriptedUi ui;
    ProgramFolder folder;
    QVERIFY(FiveRecentFiles().Save(folder.path()));
    auto form = MakeMainForm(folder);
    form->findChild<QAction*>("reopenAction3")->trigger();
    QCOMPARE(form->openDialogFiles(), QStringList{"/data/three.sif"});
    QCOMPARE(form->openFilterIndex(), orv::ui::kOpenFilterSif);
    // Not a real image here: it is reported, and nothing else happens.
    QCOMPARE(ui.texts(), QStringList{"/data/three.sif is not a Spectral Image file!"});

    // The reopened image closes again.
    form->ImageWindowClosed("/data/three.sif");
    // The closed name moves to the front and the other four keep their order, shifted down by one.
    const std::array<std::string, 5> expected = {"/data/three.sif", "/data/one.sif", "/data/two.sif",
                                                 "/data/four & more.sif", "/data/five.sif"};
    QVERIFY(form->recentFiles().entries == expected);
    QCOMPARE(form->reopenCaption(1), QString("/data/three.sif"));
    QCOMPARE(form->reopenCaption(2), QString("/data/one.sif"));
    QCOMPARE(form->reopenCaption(3), QString("/data/two.sif"));

    // A new name pushes the oldest out; an image without a file is not listed.
    form->ImageWindowClosed("/data/six.sif");
    QCOMPARE(form->recentFiles().entries[0], std::string("/data/six.sif"));
    QCOMPARE(form->recentFiles().entries[4], std::string("/data/four & more.sif"));
    // An empty name leaves the list as it was.
    form->ImageWindowClosed("");
    QCOMPARE(form->recentFiles().entries[0], std::string("/data/six.sif"));
  }

  // The path is "/data/", 300 letters and ".sif", 310 characters in all. The form leaves the list
  // and captions unchanged and reports this on the status line, the same way on both passes.
  void aPathTooLongForTheListIsReportedAndNotListed() {
    ScriptedUi ui;
    ProgramFolder folder;
    QVERIFY(FiveRecentFiles().Save(folder.path()));
    auto form = MakeMainForm(folder);
    const QString tooLong = "/data/" + QString(300, 'l') + ".sif";
    for (int close = 0; close < 2; ++close) {
      form->ImageWindowClosed(tooLong);
      QVERIFY(form->recentFiles() == FiveRecentFiles());
      QCOMPARE(form->reopenCaption(1), QString("/data/one.sif"));
      QCOMPARE(form->statusText(), "The path is too long to be kept in the recent files list: " + tooLong);
    }
    QVERIFY(ui.shown().isEmpty());  // told on the status line, without a box to dismiss
  }

  // Command-line names go straight to the open path in the given order, with no dialog. Both are
  // reported as not Spectral Image files, including the .sch name.
  void commandLineFilesAreOpenedInOrderAsSifFiles() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({"/data/first.sif", "/data/second.sch"});
    QVERIFY(ui.openRequests().isEmpty());  // no dialog
    QCOMPARE(ui.texts(), (QStringList{"/data/first.sif is not a Spectral Image file!",
                                      "/data/second.sch is not a Spectral Image file!"}));
  }

  // The queued answer picks two container headers with the container filter. The request itself
  // offered both filters and started on the SIF filter.
  void theOpenDialogKeepsItsNamesAndFilter() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    ui.AnswerOpen({"/data/joined.sch", "/data/other.sch"}, orv::ui::kOpenFilterContainer);
    form->findChild<QAction*>("openAction")->trigger();
    QCOMPARE(ui.openRequests().size(), 1);
    const orv::ui::FileDialogRequest& request = ui.openRequests().front();
    QCOMPARE(request.filters, (QStringList{"Spectral Image File (*.sif)", "Sif Container Header (*.sch)"}));
    QCOMPARE(request.filterIndex, orv::ui::kOpenFilterSif);
    // After the dialog the form keeps the filter that was chosen and the names that came back.
    QCOMPARE(form->openFilterIndex(), orv::ui::kOpenFilterContainer);
    QCOMPARE(form->openDialogFiles(), (QStringList{"/data/joined.sch", "/data/other.sch"}));

    // The next dialog starts on the filter chosen last; a cancelled dialog changes nothing.
    ui.ClearShown();
    // No answer is queued for this second dialog, so it counts as cancelled.
    form->findChild<QAction*>("openAction")->trigger();
    QCOMPARE(ui.openRequests().back().filterIndex, orv::ui::kOpenFilterContainer);
    QVERIFY(ui.shown().isEmpty());
    QCOMPARE(form->openDialogFiles(), (QStringList{"/data/joined.sch", "/data/other.sch"}));
  }
};

QTEST_MAIN(ExitTest)
#include "shell_exit_test.moc"
