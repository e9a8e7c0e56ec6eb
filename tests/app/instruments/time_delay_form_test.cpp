// "Time delay configuration" driven against the synchroniser simulator on a pty.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <fstream>

#include "app_test_support.h"
#include "common/ini_file.h"
#include "instruments/dtc410.h"
#include "instruments/shutsync_simulator.h"
#include "instruments/ui/time_delay_form.h"
#include "shell/ui/tool_windows.h"

namespace orv::test {

// Each slot builds its own Simulator, ProgramFolder and Dtc410Controller, so no state carries
// between tests. The simulator logs every "parameters" line it receives, and the tests read those
// lines back to check what the form sent and in which layout.
class TimeDelayFormTest : public QObject {
  Q_OBJECT

 private:
  // findChild returns null when no QLineEdit has that object name, so the named field must exist
  // in the form.
  static QString Field(QWidget* form, const char* name) { return form->findChild<QLineEdit*>(name)->text(); }
  static void SetField(QWidget* form, const char* name, const QString& v) {
    form->findChild<QLineEdit*>(name)->setText(v);
  }
  static QString StatusBar(QWidget* form) {
    return form->findChild<QStatusBar*>("timeDelayStatusBar")->currentMessage();
  }
  // With ORVALEN_WINDOW_SHOTS set (a folder), the window's picture is saved there to be looked at.
  static void Shot(QWidget* w, const char* name) {
    // qgetenv gives an empty array when the variable is unset, so a normal run writes no picture.
    const QByteArray dir = qgetenv("ORVALEN_WINDOW_SHOTS");
    if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }
  // The `index`th "parameters" line of the simulator's log, waiting for `count` of them.
  static QString Line(const Simulator& sim, std::size_t count, std::size_t index) {
    const auto lines = sim.LogLines("parameters ", count);
    return index < lines.size() ? QString::fromStdString(lines[index]) : QString("<none>");
  }
  // The simulator must already exist when this runs, because Open connects at once; every caller
  // therefore constructs its Simulator first.
  static std::unique_ptr<Dtc410Controller> Controller(const ShutPar& par) {
    Dtc410LinkSettings s;
    s.port = 4;
    s.timeoutMs = 300;
    auto c = std::make_unique<Dtc410Controller>(s);
    // The parameter block is overwritten before the line is opened, so the form later finds these
    // values as the stored ones.
    c->parameters() = par;
    c->Open(4);
    return c;
  }

 private slots:
  void creationSendsTheStoredLayoutAndShowsTheBlock() {
    // Each mode gets a fresh simulator and folder. The layout sent at creation differs by mode:
    // the same block gives "10 0 50 60 0" in normal mode and "10 50 90 60 1" in bypass mode.
    for (const bool bypass : {false, true}) {
      Simulator sim({"--status", "3"});
      auto ctl = Controller(ShutPar{10, 20, 30, 40, 50, 60, 70, bypass});
      ProgramFolder folder(false);
      auto* form = new ui::TTimeDelayForm(ctl.get(), folder.file("ShutSync.ini"));
      form->show();
      QCOMPARE(form->windowTitle(), QString("Time delay configuration"));
      QCOMPARE(form->statusCode(), QString("-3"));
      QCOMPARE(StatusBar(form), QString(" connected; dtc410 ver 8 - 24/09/10"));
      // The form sends the stored block when it is created, before any user action, so the first
      // logged line is checked here.
      QCOMPARE(Line(sim, 1, 0), QString(bypass ? "10 50 90 60 1" : "10 0 50 60 0"));
      // The placeholders first, the stored values a second later.
      QCOMPARE(Field(form, "shutterDelayEdit"), QString("-----"));
      QCOMPARE(Field(form, "shutterRaiseEdit"), QString("0"));
      QCOMPARE(Field(form, "acquisitionTimeEdit"), QString("-----"));
      // Set Parameters stays disabled while the placeholders are shown.
      QVERIFY(!form->findChild<QPushButton*>("setParametersButton")->isEnabled());
      // Polls for up to 3 s until the delayed fill writes the trigger time. After that, the other
      // fields are compared without waiting.
      QTRY_COMPARE_WITH_TIMEOUT(Field(form, "triggerTimeEdit"), QString("70"), 3000);
      QCOMPARE(Field(form, "shutterDelayEdit"), QString("10"));
      QCOMPARE(Field(form, "acquisitionTimeEdit"), QString("60"));
      QCOMPARE(form->findChild<QCheckBox*>("bypassModeCheck")->isChecked(), bypass);
      delete form;
    }
  }

  void setParametersSendsTheChosenLayoutAndRedraws() {
    Simulator sim({});
    auto ctl = Controller(ShutPar{});
    ProgramFolder folder(false);
    auto* form = new ui::TTimeDelayForm(ctl.get(), folder.file("ShutSync.ini"));
    // Waits for the form's delayed fill to finish, so it cannot overwrite the values typed below.
    QTRY_VERIFY_WITH_TIMEOUT(!form->showingStoredValues(), 3000);
    const char* names[] = {"shutterDelayEdit",     "shutterRaiseEdit",      "shutterTimeEdit", "shutterDownEdit",
                           "acquisitionDelayEdit", "acquisitionTimeEdit", "triggerTimeEdit"};
    const char* values[] = {"100", "5", "200", "6", "300", "400", "50"};
    // The seven fields follow the order of ShutPar's first seven members, as the comparison of the
    // parameters below confirms.
    for (int i = 0; i < 7; ++i) SetField(form, names[i], values[i]);
    QTest::mouseClick(form->findChild<QPushButton*>("setParametersButton"), Qt::LeftButton);
    QCOMPARE(form->statusCode(), QString("0"));
    // This is the second logged line, because the first was sent at creation.
    QCOMPARE(Line(sim, 2, 1), QString("100 0 300 400 0"));
    QCOMPARE(ctl->parameters(), (ShutPar{100, 5, 200, 6, 300, 400, 50, false}));
    // Normal mode: the shutter trace rises at 100, is open from 105 to 305 and closed at 311.
    const QLineSeries* series[] = {form->trace(0), form->trace(1), form->trace(2)};
    QCOMPARE(series[0]->name(), QString("Shutter"));
    QCOMPARE(series[0]->at(2), QPointF(105, 1));
    QCOMPARE(series[0]->at(4), QPointF(311, 0));
    // In normal mode the second trace's third point sits at 611, which is 311 plus the acquisition
    // delay of 300. Bypass mode moves it to 300.
    QCOMPARE(series[1]->at(2), QPointF(611, 1));

    // "Bypass mode" sends at once, in the bypass layout.
    QTest::mouseClick(form->findChild<QCheckBox*>("bypassModeCheck"), Qt::LeftButton);
    // Only the checkbox is clicked here, yet a third line arrives in the bypass layout.
    QCOMPARE(Line(sim, 3, 2), QString("100 205 306 400 1"));
    QCOMPARE(series[1]->at(2), QPointF(300, 1));

    // A field that is not a whole number from 0 to 65535 stops the request.
    SetField(form, "shutterTimeEdit", "");
    QTest::mouseClick(form->findChild<QPushButton*>("setParametersButton"), Qt::LeftButton);
    QCOMPARE(form->statusCode(), QString("-1"));
    // Asks for four lines but gets three, so this call lasts until the simulator wait gives up.
    QCOMPARE(sim.LogLines("parameters ", 4).size(), std::size_t{3});
    // Sums beyond 16 bits in bypass mode: refused, nothing sent.
    SetField(form, "shutterTimeEdit", "65535");
    QTest::mouseClick(form->findChild<QPushButton*>("setParametersButton"), Qt::LeftButton);
    QCOMPARE(form->statusCode(), QString("-1"));
    QCOMPARE(sim.LogLines("parameters ", 4).size(), std::size_t{3});
    // Restoring 200 makes the block valid again, and the request succeeds with status "0".
    SetField(form, "shutterTimeEdit", "200");
    QTest::mouseClick(form->findChild<QPushButton*>("setParametersButton"), Qt::LeftButton);
    QCOMPARE(form->statusCode(), QString("0"));
    form->resize(900, 420);
    form->show();
    // The window must be exposed before grab() draws it. Shot writes nothing unless the folder
    // variable is set.
    QVERIFY(QTest::qWaitForWindowExposed(form));
    Shot(form, "time_delay_bypass");
    QTest::mouseClick(form->findChild<QCheckBox*>("bypassModeCheck"), Qt::LeftButton);
    // Lets the redraw after switching back to normal mode happen before the second picture.
    QTest::qWait(50);
    Shot(form, "time_delay_normal");
    delete form;
  }

  void reconnectAndClosing() {
    ProgramFolder folder(false);
    const QString ini = folder.file("ShutSync.ini");
    {
      // The inner scope closes the stream, so the file is flushed before the form reads it.
      std::ofstream out(folder / "ShutSync.ini");
      // The file holds ShutDelay=1 while the controller holds 7. The check after closing expects
      // 7, and port=4 must survive the rewrite.
      out << "[Link]\nport=4\n[ShutPar]\nShutDelay=1\n";
    }
    std::unique_ptr<Dtc410Controller> ctl;
    {
      // This simulator ends with the scope, so the later Reconnect finds no peer on the port.
      Simulator sim({});
      ctl = Controller(ShutPar{7, 0, 0, 0, 0, 0, 0, false});
      auto* form = new ui::TTimeDelayForm(ctl.get(), ini);
      QTRY_VERIFY_WITH_TIMEOUT(!form->showingStoredValues(), 3000);
      form->close();  // deletes itself, writing the block
    }
    // The default of -1 shows a missing key instead of a real value.
    auto back = IniFile::Load(folder / "ShutSync.ini");
    QVERIFY(back.has_value());
    QCOMPARE(back->ReadInteger("ShutPar", "ShutDelay", -1), 7);
    QCOMPARE(back->ReadInteger("Link", "port", -1), 4);

    // The simulator is gone: "Reconnect" cannot open the line.
    auto* form = new ui::TTimeDelayForm(ctl.get(), ini);
    QTRY_VERIFY_WITH_TIMEOUT(!form->showingStoredValues(), 3000);
    // With no simulator running, Reconnect fails: the status bar reads " not connected" and the
    // code is "-5000".
    QTest::mouseClick(form->findChild<QPushButton*>("reconnectButton"), Qt::LeftButton);
    QCOMPARE(StatusBar(form), QString(" not connected"));
    QCOMPARE(form->statusCode(), QString("-5000"));
    QTRY_VERIFY_WITH_TIMEOUT(!form->showingStoredValues(), 3000);
    // A new simulator on the same port: "Reconnect" reconnects.
    Simulator sim({});
    // The new simulator makes the same Reconnect succeed without recreating the controller.
    QTest::mouseClick(form->findChild<QPushButton*>("reconnectButton"), Qt::LeftButton);
    QCOMPARE(StatusBar(form), QString(" connected; dtc410 ver 8 - 24/09/10"));
    QCOMPARE(form->statusCode(), QString("0"));
    QTRY_VERIFY_WITH_TIMEOUT(!form->showingStoredValues(), 3000);
    QTest::mouseClick(form->findChild<QPushButton*>("setParametersButton"), Qt::LeftButton);
    QCOMPARE(form->statusCode(), QString("0"));
    delete form;

    // Without a controller.
    auto* lone = new ui::TTimeDelayForm(nullptr, ini);
    QCOMPARE(StatusBar(lone), QString(" not connected"));
    QCOMPARE(lone->statusCode(), QString("-5000"));
    delete lone;
  }

  void merrowStartCreatesTheControllerFromShutSyncIni() {
    Simulator sim({});
    ProgramFolder folder;
    folder.WriteSystemConfig("merrow");
    {
      std::ofstream out(folder / "ShutSync.ini");
      // The file sets every value the main form uses to build its controller; the first line
      // logged for it is expected to be "12 3 7 5 1".
      out << "[Link]\nport=4\ntimeoutMs=300\n[ShutPar]\nShutDelay=12\nShutRaiseDelay=1\nShutTime=2\nShutDownDelay=3\n"
             "acqDelay=4\nacqTime=5\nbpmode=1\n";
    }
    ScriptedUi ui;
    auto main = MakeMainForm(folder);
    QVERIFY(main->shutterController() != nullptr);
    QVERIFY(main->shutterController()->open());
    ui::RegisterToolWindows(*main);  // as the program does after creating the main window
    // The tool window is built around the controller the main form created from ShutSync.ini at
    // startup.
    QWidget* w = main->ShowToolWindow(ui::ToolWindow::TimeResolved);
    QVERIFY(w != nullptr);
    QCOMPARE(w->windowTitle(), QString("Time delay configuration"));
    QCOMPARE(Line(sim, 1, 0), QString("12 3 7 5 1"));
    w->close();
    // Closes the main window without writing its settings back into the folder.
    main->CloseWithoutSaving();
  }
};

}  // namespace orv::test

QTEST_MAIN(orv::test::TimeDelayFormTest)
#include "time_delay_form_test.moc"
