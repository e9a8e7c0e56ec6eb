// The main window as each system type builds it, its start-up from the installation files, and its commands.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app_test_support.h"
#include "shell/settings_record.h"
#include "shell/ui/about_form.h"
#include "shell/ui/spectrum_chart.h"

using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::ui::MainForm;
using orv::ui::MessageKind;

namespace {

// Whether a command, menu or panel of the main window is shown. Fails the test when it does not exist.
bool Shown(MainForm& form, const QString& name) {
  // Actions are tried first, then menus through their menu action, then widgets. isVisibleTo
  // measures visibility relative to the form, so it does not depend on the form being on screen.
  if (auto* action = form.findChild<QAction*>(name)) return action->isVisible();
  if (auto* menu = form.findChild<QMenu*>(name)) return menu->menuAction()->isVisible();
  if (auto* widget = form.findChild<QWidget*>(name)) return widget->isVisibleTo(&form);
  qWarning("no control named %s", qPrintable(name));
  return false;
}

// True when any action, menu or widget has that object name.
bool Exists(MainForm& form, const QString& name) {
  return form.findChild<QAction*>(name) != nullptr || form.findChild<QMenu*>(name) != nullptr ||
         form.findChild<QWidget*>(name) != nullptr;
}

// Commands built in every edition but never shown in the viewer.
const QStringList kBuiltButHidden = {"inkJetSetupAction",
                                     "whiteCalibrationAction",
                                     "tifLabToTifCmykAction",
                                     "zoomImageAction",
                                     "sifJoinAction",
                                     "scanForDarkAction",
                                     "startMultipleAction",
                                     "automatedScanAction",
                                     "repeatAction",
                                     "xDimensionAction",
                                     "cameraAction",
                                     "manualImageMatchAction",
                                     "autoImageMatchAction",
                                     "fullAutoMatchModeAction",
                                     "deltaEImageAction",
                                     "venatureAction",
                                     "sifMergeAction",
                                     "autoApplyModelAction",
                                     "showCumulativeResultsAction",
                                     "memoryInformationAction",
                                     "trackerAction",
                                     "clearStatusMenuItem",
                                     "referencesMenu",
                                     "acquisitionMenu",
                                     "xAxisMeasurementAction",
                                     "startAction",
                                     "onOffButton"};

// Each name must be shown under every system type.
const QStringList kAlwaysShown = {"openAction",         "reopenMenu",       "quitAction",  "mainSetupAction",
                                  "frameGrabberAction", "roiManagerAction", "aboutAction", "yAxisPanel"};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // One row per system type. Each lists controls that must be shown and controls that must exist
  // but stay hidden for that type.
  void systemTypeDecidesMenusAndPanels_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("tarvik") << "tarvik"
                            << QStringList{"motorMenu",
                                           "motorSwitchOnHomeAction",
                                           "motorSwitchOnAction",
                                           "motorSwitchOffAction",
                                           "sifLabToTifLabAction",
                                           "autoShutterTimeAction",
                                           "xAxisPanel",
                                           "yAxisControlLabel",
                                           "lampPanel"}
                            << QStringList{"devicePanel",      "timeResolvedAction", "plasticAnalysisAction",
                                           "xyProbeAction",    "acquisitionPanel",   "d2uPanel",
                                           "lightPanelAction", "filterWheelAction"};
    QTest::newRow("merrow")
        << "merrow" << QStringList{"timeResolvedAction", "motorMenu",   "xyProbeAction",   "lightPanelAction",
                                   "filterWheelAction",  "devicePanel", "acquisitionPanel"}
        << QStringList{"lampPanel",           "sifLabToTifLabAction", "autoShutterTimeAction", "plasticAnalysisAction",
                       "motorSwitchOnAction", "xAxisPanel",           "yAxisControlLabel",     "d2uPanel"};
    QTest::newRow("d2u")
        << "d2u" << QStringList{"plasticAnalysisAction", "devicePanel", "lampPanel", "d2uPanel"}
        << QStringList{
               "motorMenu",  "acquisitionPanel", "timeResolvedAction", "sifLabToTifLabAction", "autoShutterTimeAction",
               "xAxisPanel", "lightPanelAction", "filterWheelAction"};
    QTest::newRow("plain A3") << "A3" << QStringList{"devicePanel", "lampPanel"}
                              << QStringList{
                                     "motorMenu", "plasticAnalysisAction", "sifLabToTifLabAction", "timeResolvedAction",
                                     "d2uPanel",  "acquisitionPanel",      "xAxisPanel",           "lightPanelAction"};
  }

  void systemTypeDecidesMenusAndPanels() {
    QFETCH(QString, type);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    ScriptedUi ui;
    ProgramFolder folder;
    // Writes the configuration for the row's type before the form is built, so start-up reads it.
    folder.WriteSystemConfig(type.toStdString());
    auto form = MakeMainForm(folder, false);
    QVERIFY(form->created());
    QVERIFY(ui.shown().isEmpty());
    // Each failing check names the control in its message.
    for (const QString& name : shown + kAlwaysShown) QVERIFY2(Shown(*form, name), qPrintable(name));
    for (const QString& name : hidden + kBuiltButHidden) {
      QVERIFY2(Exists(*form, name), qPrintable(name));
      QVERIFY2(!Shown(*form, name), qPrintable(name));
    }
    QCOMPARE(form->windowTitle(), QString("Orvalen Viewer"));
  }

  void withoutConfigurationTheViewerIsPlain() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder, false);
    QVERIFY(form->created());
    QCOMPARE(form->windowTitle(), QString("Orvalen Viewer"));
    for (const char* name : {"motorMenu", "plasticAnalysisAction", "sifLabToTifLabAction", "timeResolvedAction",
                             "d2uPanel", "acquisitionPanel", "xAxisPanel"}) {
      QVERIFY2(!Shown(*form, name), name);
    }
  }

  // The file names type d2u, yet the d2u-only plastic analysis command stays hidden.
  void anUnsignedConfigurationIsIgnored() {
    ScriptedUi ui;
    ProgramFolder folder;
    folder.Write("Orvix.ini", "[info]\nSign=Orvalen\n[system]\ntype=d2u\n");
    auto form = MakeMainForm(folder, false);
    QVERIFY(!Shown(*form, "plasticAnalysisAction"));
  }

  // With the merrow type, acquisition menus, commands and panels are all disabled. The device
  // selector offers only the viewer entry.
  void viewerSwitchesAcquisitionOff() {
    ScriptedUi ui;
    ProgramFolder folder;
    folder.WriteSystemConfig("merrow");
    auto form = MakeMainForm(folder, false);
    for (const char* name : {"referencesMenu", "acquisitionMenu"}) {
      QVERIFY(!form->findChild<QMenu*>(name)->menuAction()->isEnabled());
    }
    for (const char* name : {"xAxisMeasurementAction", "startAction", "frameGrabberAction"}) {
      QVERIFY2(!form->findChild<QAction*>(name)->isEnabled(), name);
    }
    for (const char* name : {"acquisitionPanel", "lampResetButton", "yAxisPanel", "devicePanel", "labSaveButton",
                             "reflectanceSaveButton", "lampButton", "savePlotButton", "deviceSelector"}) {
      QVERIFY2(!form->findChild<QWidget*>(name)->isEnabled(), name);
    }
    auto* devices = form->findChild<QComboBox*>("deviceSelector");
    QCOMPARE(devices->count(), 1);
    QCOMPARE(devices->currentText(), QString("Viewer only"));
  }

  void missingOrBrokenPaletteStopsStartUp_data() {
    QTest::addColumn<QString>("file");
    // An empty contents value means the file is removed rather than written.
    QTest::addColumn<QString>("contents");  // empty: the file is missing
    QTest::newRow("no gray.hdr") << "gray.hdr"
                                 << "";
    QTest::newRow("no color.hdr") << "color.hdr"
                                  << "";
    QTest::newRow("broken color.hdr") << "color.hdr"
                                      << "not a palette\n";
  }

  // A missing or unreadable palette stops start-up with a single error that names the file.
  // created() is false and the viewer title is never set.
  void missingOrBrokenPaletteStopsStartUp() {
    QFETCH(QString, file);
    QFETCH(QString, contents);
    ScriptedUi ui;
    ProgramFolder folder;
    if (contents.isEmpty())
      folder.Remove(file.toStdString());
    else
      folder.Write(file.toStdString(), contents.toStdString());
    auto form = MakeMainForm(folder, false);
    QVERIFY(!form->created());
    QCOMPARE(ui.shown().size(), 1);
    QCOMPARE(ui.shown().front().kind, MessageKind::Error);
    QVERIFY(ui.shown().front().text.contains(file));
    // Nothing after the check ran: no record was read, the viewer title was never set.
    QVERIFY(form->windowTitle() != "Orvalen Viewer");
  }

  // Removing three tables gives three messages in this order: two warnings for the observer and
  // light source, then an error for gamma correction. Start-up still completes.
  void missingTablesAreReportedAndStartUpGoesOn() {
    ScriptedUi ui;
    ProgramFolder folder;
    for (const char* name : {"CIE1964.tv", "illuminantD65.lpd", "GammaCorrection"}) folder.Remove(name);
    auto form = MakeMainForm(folder, false);
    QVERIFY(form->created());
    QCOMPARE(ui.texts(), (QStringList{"Colorimetric Observer file not found! Please set it in Main Setup.",
                                      "Light Source file not found! Please set it in Main Setup.",
                                      "Gamma Correction file not found!"}));
    QCOMPARE(ui.shown()[0].kind, MessageKind::Warning);
    QCOMPARE(ui.shown()[1].kind, MessageKind::Warning);
    QCOMPARE(ui.shown()[2].kind, MessageKind::Error);
    QCOMPARE(form->windowTitle(), QString("Orvalen Viewer"));
  }

  void tablesFoundInTheProgramFolderBecomeTheSettingsChoice() {
    ScriptedUi ui;
    ProgramFolder folder;
    // The stored paths point elsewhere, but at start-up they are replaced by the tables found in
    // the program folder, while the other stored values are kept.
    orv::SettingsRecord stored = orv::SettingsRecord::Defaults(folder.path());
    stored.observerFile = "/nowhere/old.tv";
    stored.illuminantFile = "/nowhere/old.lpd";
    stored.lampMinutes = 125;
    stored.plotMin = 0.1;
    stored.plotMax = 0.9;
    stored.showColourValues = false;
    QVERIFY(stored.Save(folder.path()));
    auto form = MakeMainForm(folder, false);
    QVERIFY(ui.shown().isEmpty());
    QCOMPARE(form->settings().observerFile, (folder / "CIE1964.tv").string());
    QCOMPARE(form->settings().illuminantFile, (folder / "illuminantD65.lpd").string());
    // 125 minutes are shown as 2 h 5 m.
    QCOMPARE(form->findChild<QLabel*>("lampTimeLabel")->text(), QString("2h 5m"));
    const orv::AxisRange range = form->spectrumPanel()->reflectanceRange();
    QCOMPARE(range.min, 0.1);
    QCOMPARE(range.max, 0.9);
    // showColourValues false hides the colour panel.
    QVERIFY(!form->findChild<QWidget*>("colourPanel")->isVisibleTo(form.get()));
  }

  // The lamp panel's "R" and lamp button, enabled here (the viewer disables them): the reset asks first, the
  // lamp and its minute timer follow the button only when the output write switched the lamp.
  void lampResetAndLampTime() {
    ScriptedUi ui;
    ProgramFolder folder;
    orv::SettingsRecord stored = orv::SettingsRecord::Defaults(folder.path());
    stored.lampMinutes = 125;
    QVERIFY(stored.Save(folder.path()));
    auto form = MakeMainForm(folder, false);
    auto* label = form->findChild<QLabel*>("lampTimeLabel");
    auto* reset = form->findChild<QToolButton*>("lampResetButton");
    auto* lamp = form->findChild<QToolButton*>("lampButton");
    auto* timer = form->findChild<QTimer*>("lampTimer");
    QVERIFY(label && reset && lamp && timer);
    QCOMPARE(reset->toolTip(), QString("Reset the Lamp Life Timer"));
    // 60000 ms: one timeout per minute of lamp time.
    QCOMPARE(timer->interval(), 60000);
    reset->setEnabled(true);
    lamp->setEnabled(true);

    // Answering No to the reset question keeps the 125 minutes.
    ui.Reply(orv::ui::MessageReply::No);
    reset->click();
    QCOMPARE(ui.shown().size(), 1);
    QCOMPARE(ui.shown().last().text, QString("Resetting lamp life time counter.  Are you sure?"));
    QCOMPARE(ui.shown().last().kind, MessageKind::Warning);
    QCOMPARE(ui.shown().last().buttons, orv::ui::MessageButtons::YesNo);
    QCOMPARE(form->settings().lampMinutes, 125);
    QCOMPARE(label->text(), QString("2h 5m"));

    // No Y motor: the write fails and nothing follows the button.
    lamp->click();
    QVERIFY(!form->lampOn());
    QVERIFY(!timer->isActive());
    lamp->setChecked(false);

    std::vector<bool> switched;
    std::int32_t answer = 1;
    form->SetLampSwitch([&](bool on) {
      switched.push_back(on);
      return answer;
    });
    // With the switch returning 1, the lamp comes on and the timer starts. Three timeouts add
    // three minutes, 125 to 128, shown as 2 h 8 m.
    lamp->click();
    QVERIFY(form->lampOn());
    QVERIFY(timer->isActive());
    for (int k = 0; k < 3; ++k) QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(form->settings().lampMinutes, 128);
    QCOMPARE(label->text(), QString("2h 8m"));

    // A refused switch-off leaves the lamp counting.
    answer = -1000;
    lamp->click();
    QVERIFY(form->lampOn());
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(form->settings().lampMinutes, 129);
    answer = 4;
    // The refused click unchecked the button, so it is checked again before the accepted
    // switch-off. With the timer stopped, a stray timeout adds nothing.
    lamp->setChecked(true);
    lamp->click();
    QVERIFY(!form->lampOn());
    QVERIFY(!timer->isActive());
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(form->settings().lampMinutes, 129);
    // Recorded calls are on, refused off and accepted off. The first failed click came before the
    // stub was set.
    QCOMPARE(switched, (std::vector<bool>{true, false, false}));

    ui.Reply(orv::ui::MessageReply::Yes);
    reset->click();
    QCOMPARE(form->settings().lampMinutes, 0);
    QCOMPARE(label->text(), QString("0h 0m"));
  }

  void ctrlDeleteClearsTheStatusLine() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    // The shortcut is sent only after the window is active, so the key reaches it.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->SetStatusText("select a ROI [CTL+DEL to cancel operation]");
    form->SetWhiteCalibrationPending(true);
    // Ctrl+Delete clears both the status text and the pending white calibration.
    QTest::keyClick(form.get(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(form->statusText(), QString());
    QVERIFY(!form->whiteCalibrationPending());
  }

  void aboutWindowIsMadeOnceAndShowsTheVersion() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    auto* about = form->findChild<QAction*>("aboutAction");
    about->trigger();
    orv::ui::AboutForm* first = form->aboutForm();
    QVERIFY(first != nullptr && first->isVisible());
    QVERIFY(first->findChild<QLabel*>("aboutVersion")->text().contains(orv::ui::VersionText()));
    // The version text is four dotted numbers, an optional " beta", then two dotted numbers in
    // parentheses.
    QVERIFY(
        QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+( beta)? \(\d+\.\d+\)$)").match(orv::ui::VersionText()).hasMatch());
    first->close();
    about->trigger();
    // Triggering again after a close reuses the same about window instead of making a new one.
    QCOMPARE(form->aboutForm(), first);
  }

  void toolWindowsAreMadeOnFirstUseAndKept() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    auto* roi = form->findChild<QAction*>("roiManagerAction");
    roi->trigger();  // no module provides it yet
    // Without a factory the command only reports on the status line.
    QCOMPARE(form->statusText(), QString("Roi Manager is not available in this edition."));
    int made = 0;
    form->SetToolWindowFactory(orv::ui::ToolWindow::RoiManager, [&made](MainForm& f) {
      ++made;
      auto* w = new QWidget(&f, Qt::Tool);
      w->setObjectName("stubRoiManager");
      return w;
    });
    roi->trigger();
    auto* window = form->findChild<QWidget*>("stubRoiManager");
    QVERIFY(window != nullptr && window->isVisible());
    window->hide();
    // The hidden window is shown again and the factory is not called a second time.
    roi->trigger();
    QCOMPARE(made, 1);
    QVERIFY(window->isVisible());
  }
};

QTEST_MAIN(MainWindowTest)
#include "shell_main_window_test.moc"
