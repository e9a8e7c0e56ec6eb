// "Filter Wheel", "Light Panel" and "XY Probe" driven on the offscreen platform against the Modbus simulator
// over TCP loopback, through the driver plug-in; and their creation at start on merrow systems.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <thread>

#include "app_test_support.h"
#include "instruments/filter_wheel_dial.h"
#include "instruments/sim_process.h"
#include "instruments/ui/filter_wheel_form.h"
#include "instruments/ui/instrument_windows.h"
#include "instruments/ui/light_panel_form.h"
#include "instruments/ui/xy_probe_form.h"

using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::SimProcess;

namespace {

std::unique_ptr<SimProcess> StartSim(std::vector<std::string> args) {
  args.insert(args.begin(), orv::test::SimModbusPath());
  auto sim = std::make_unique<SimProcess>(args);
  setenv("ORVALEN_COM6", sim->address().c_str(), 1);
  return sim;
}

// With $ORVALEN_WINDOW_SHOTS set, each window is saved there as a picture to look at.
void Shot(QWidget& w, const char* name) {
  const QByteArray dir = qgetenv("ORVALEN_WINDOW_SHOTS");
  if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

std::shared_ptr<orv::TEverSW1Ctrl> Driver() {
  auto d = std::make_shared<orv::TEverSW1Ctrl>();
  d->setLibraryName(std::string(ORVALEN_BIN_DIR) + "/libmbrw.so");
  return d;
}

}  // namespace

class InstrumentWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void filterWheelTurnsToTheFilterAsked() {
    auto sim = StartSim({"--tcp", "0"});
    auto wheel = std::make_shared<orv::TFilterWheel>(Driver());
    const orv::WheelStartup s = orv::StartFilterWheel(*wheel, 6, 2, orv::SystemClock(), false);
    QCOMPARE(s.result, 0);
    wheel->SetSpeed(1.0f);  // a turn a second, so that the test does not wait for the real speed
    QPointer<orv::ui::TFilterWheelForm> form = new orv::ui::TFilterWheelForm(wheel);
    form->show();
    QCOMPARE(form->windowTitle(), QString("Filter Wheel"));
    QCOMPARE(form->positionLabel()->text(), QString("F=14"));
    form->findChild<QPushButton*>("nextButton")->click();
    QTRY_COMPARE(form->positionLabel()->text(), QString("F=1"));
    form->targetField()->setText("5");
    form->findChild<QPushButton*>("goButton")->click();
    QTRY_COMPARE(form->positionLabel()->text(), QString("F=5"));
    form->targetField()->setText("17");  // modulo 14
    form->findChild<QPushButton*>("goButton")->click();
    QTRY_COMPARE(form->positionLabel()->text(), QString("F=3"));
    form->findChild<QPushButton*>("prevButton")->click();
    QTRY_COMPARE(form->positionLabel()->text(), QString("F=2"));
    // The dial: circle 5 (450 nm) is blue where the formulas place it for the angle shown.
    QTRY_VERIFY(!wheel->IsMoving().flag);
    form->UpdatePositionTimer();
    const QImage dial = form->dial()->grab().toImage();
    const orv::DialPoint c = orv::FilterCircleCentre(form->dial()->angle(), 5);
    const QColor px = dial.pixelColor(static_cast<int>(c.x + 11), static_cast<int>(c.y + 11));
    QVERIFY2(px.blue() > 200 && px.red() < 60 && px.green() < 60, qPrintable(px.name()));
    Shot(*form, "filter-wheel");
    // Kept on the screen.
    form->move(-40, -40);
    QTRY_COMPARE(form->pos(), QPoint(0, 0));
    form->close();
    QTRY_VERIFY(form.isNull());  // closing destroys it
  }

  void filterWheelShowsAFailedReadAsAStatus() {
    auto sim = StartSim({"--tcp", "0", "--refuse-unit", "2"});
    auto wheel = std::make_shared<orv::TFilterWheel>(Driver());
    QCOMPARE(orv::StartFilterWheel(*wheel, 6, 2, orv::SystemClock(), false).result, -1);
    orv::ui::TFilterWheelForm form(wheel);
    form.show();
    QCOMPARE(form.positionLabel()->text(), QString("F="));
    QCOMPARE(form.findChild<QLabel*>("statusLabel")->text(), QString("-100"));
    form.findChild<QPushButton*>("nextButton")->click();  // nothing to move; no crash, no change
    QCOMPARE(form.positionLabel()->text(), QString("F="));
  }

  void lightPanelSwitchesCountsAndSpringsBack() {
    auto sim = StartSim({"--tcp", "0", "--refuse-unit", "11"});
    ProgramFolder folder(false);
    folder.Write("vlt.dat", std::string("\x7d\0\0\0", 4));
    folder.Write("ibt.dat", "x");
    auto rele = std::make_shared<orv::TTRPRele>(Driver(), 6);
    orv::ManualClock clock;
    clock.onWait = [](std::int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    auto form = std::make_unique<orv::ui::TRelePanelForm>(rele, folder.path(), nullptr, clock);
    form->show();
    QCOMPARE(form->windowTitle(), QString("Light Panel"));
    QCOMPARE(form->lifetimeField(0)->text(), QString("2h 5m"));
    QCOMPARE(form->lifetimeField(7)->text(), QString("0h 0m"));  // damaged: counted from 0
    QCOMPARE(folder.Read("ibt.dat").size(), std::size_t{4});
    QVERIFY(folder.Exists("fwt.dat"));
    QCOMPARE(form->relayButton(0)->text(), QString("Lightline"));
    QCOMPARE(form->relayButton(3)->text(), QString("Cilynder"));
    form->relayButton(0)->click();
    QVERIFY(form->relayButton(0)->isChecked());
    QVERIFY(rele->GetState(0));
    // Relay 5 is on board 11, which refuses: the button springs back and nothing is recorded.
    form->relayButton(5)->click();
    QVERIFY(!form->relayButton(5)->isChecked());
    QVERIFY(!rele->GetState(5));
    form->openButton()->click();
    QVERIFY(!rele->GetState(10));
    // Minutes go to the relay that is on, and to no other.
    QTRY_VERIFY(form->lifetimeField(0)->text() != QString("2h 5m"));
    Shot(*form, "light-panel");
    QCOMPARE(form->lifetimeField(5)->text(), QString("0h 0m"));
    QCOMPARE(form->lifetimeField(1)->text(), QString("0h 0m"));
    form->close();
    QVERIFY(form->isHidden());
    form.reset();
    const auto bytes = folder.Read("vlt.dat");
    QCOMPARE(bytes.size(), std::size_t{4});
    QVERIFY(bytes[0] > 125 || bytes[1] > 0);
  }

  void xyProbeMovesXAndShowsItsPosition() {
    auto sim = StartSim({"--tcp", "0"});
    orv::MotorContext ctx;
    ctx.driver = Driver();
    ctx.config.type = "merrow";
    QCOMPARE(orv::ConnectMotors(ctx, 6).result, 0);
    orv::ui::TXyProbeForm form([&] { return ctx.x.get(); }, [&] { return ctx.y.get(); });
    form.show();
    QCOMPARE(form.windowTitle(), QString("XY Probe"));
    QVERIFY(form.findChild<QPushButton*>("stopButton")->isChecked());
    QVERIFY(form.findChild<QPushButton*>("setZeroButton")->isHidden());
    QCOMPARE(form.positionLabel()->text(), QString("0.00"));
    form.targetField()->setText("1.5");
    form.findChild<QPushButton*>("goToButton")->click();
    QTRY_COMPARE(form.positionLabel()->text(), QString("1.50"));
    QCOMPARE(ctx.x->currentSpeed, ctx.y->normalSpeed);
    Shot(form, "xy-probe");
    orv::ui::TXyProbeForm none([] { return nullptr; }, [] { return nullptr; });
    none.show();
    QCOMPARE(none.positionLabel()->text(), QString("(-100)"));
    none.findChild<QPushButton*>("fastForwardButton")->click();  // no motor: nothing happens
  }

  void merrowStartCreatesLightPanelAndFilterWheel() {
    ScriptedUi ui;
    ProgramFolder folder;
    folder.WriteSystemConfig("merrow");
    auto form = MakeMainForm(folder, false);
    auto* panel = form->findChild<orv::ui::TRelePanelForm*>();
    auto* wheel = form->findChild<orv::ui::TFilterWheelForm*>();
    QVERIFY(panel != nullptr && panel->isVisible());
    QVERIFY(wheel != nullptr && wheel->isVisible());
    // No driver library beside the test program: nothing connected, every relay off, the counts shown.
    const orv::ui::InstrumentHost& host = orv::ui::HostOf(*form);
    QVERIFY(host.wheelStartup.result < 0);
    QCOMPARE(panel->lifetimeField(0)->text(), QString("0h 0m"));
    QVERIFY(folder.Exists("vlt.dat"));
    panel->relayButton(0)->click();
    QVERIFY(!panel->relayButton(0)->isChecked());
  }
};

QTEST_MAIN(InstrumentWindowsTest)
#include "instruments_windows_test.moc"
