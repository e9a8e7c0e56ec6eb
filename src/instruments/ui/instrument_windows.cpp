#include "instruments/ui/instrument_windows.h"

#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "instruments/ui/filter_wheel_form.h"
#include "instruments/ui/light_panel_form.h"
#include "instruments/ui/xy_probe_form.h"
#include "shell/settings_record.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

void CentreOn(QWidget* w, const QWidget* over) {
  w->adjustSize();
  QRect g = over != nullptr && over->isVisible() ? over->frameGeometry() : QRect();
  if (g.isEmpty() && w->screen() != nullptr) g = w->screen()->availableGeometry();
  w->move(g.center() - QPoint(w->width() / 2, w->height() / 2));
}

void PlaceClear(QWidget* w, QWidget* main) {
  w->adjustSize();
  const QRect m = main->isVisible() ? main->frameGeometry() : QRect();
  if (m.isEmpty() || w->screen() == nullptr) {
    CentreOn(w, main);
    return;
  }
  QList<QRect> taken;
  for (QWidget* other : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other != w && other->isWindow() && other->isVisible()) taken.append(other->frameGeometry().adjusted(-4, -30, 4, 4));
  }
  // The menu bar and the panels under it stay free; then the centre, the lower left, and the right.
  const QSize s = w->size();
  const int top = m.top() + 140;
  const QList<QPoint> spots{m.center() - QPoint(s.width() / 2, s.height() / 2),
                            {m.left() + 16, top},
                            {m.left() + 16, m.bottom() - s.height() - 40},
                            {m.right() - s.width() - 16, top},
                            {m.right() - s.width() - 16, m.bottom() - s.height() - 40}};
  for (const QPoint& p : spots) {
    const QRect r(p, s);
    if (std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(r); })) {
      w->move(p);
      return;
    }
  }
  w->move(spots.front());
}

namespace {
// The filter wheel, centred on the screen, would sit on the middle of the light panel (centred on the main
// window) and hide its caption and its "IR Station" group: it goes beside the panel instead, right of it
// where the screen has room, else left.
void KeepClearOf(QWidget* w, const QWidget* other) {
  if (other == nullptr || !other->isVisible() || w->screen() == nullptr) return;
  const QRect o = other->frameGeometry().adjusted(-4, -30, 4, 4);  // with room for the window frames
  if (!o.intersects(w->geometry())) return;
  const QRect screen = w->screen()->availableGeometry();
  const int gap = 12;
  int left = o.right() + gap;
  if (left + w->width() > screen.right()) left = o.left() - gap - w->width();
  if (left < screen.left()) return;
  w->move(left, w->y());
}
}  // namespace

InstrumentHost& HostOf(MainForm& form) {
  auto* host = form.findChild<InstrumentHost*>("instrumentHost", Qt::FindDirectChildrenOnly);
  if (host == nullptr) host = new InstrumentHost(&form);
  return *host;
}

void RegisterInstrumentToolWindows(MainForm& form) {
  // The main lamp hangs on digital output 0 of the Y motor, which exists only once the motors are connected.
  QPointer<InstrumentHost> lampHost(&HostOf(form));
  form.SetLampSwitch([lampHost](bool on) -> std::int32_t {
    TMotor* y = lampHost ? lampHost->motors.y.get() : nullptr;
    if (y == nullptr) return kNotConnected;
    return on ? y->OutputOn() : y->OutputOff();
  });
  form.SetToolWindowFactory(ToolWindow::LightPanel, [](MainForm& f) -> QWidget* {
    InstrumentHost& host = HostOf(f);
    if (!host.rele) return nullptr;
    auto* w = new TRelePanelForm(host.rele, f.programFolder(), &f);
    CentreOn(w, &f);
    return w;
  });
  form.SetToolWindowFactory(ToolWindow::FilterWheel, [](MainForm& f) -> QWidget* {
    InstrumentHost& host = HostOf(f);
    if (!host.wheel) return nullptr;
    auto* w = new TFilterWheelForm(host.wheel, &f);
    CentreOn(w, nullptr);
    KeepClearOf(w, f.findChild<TRelePanelForm*>());
    return w;
  });
  form.SetToolWindowFactory(ToolWindow::XyProbe, [](MainForm& f) -> QWidget* {
    InstrumentHost* host = &HostOf(f);
    QPointer<InstrumentHost> guard(host);
    auto* w = new TXyProbeForm([guard] { return guard ? guard->motors.x.get() : nullptr; },
                               [guard] { return guard ? guard->motors.y.get() : nullptr; }, &f);
    PlaceClear(w, &f);
    return w;
  });
}

void StartMerrowInstruments(MainForm& form, Clock& clock) {
  // Start-up runs before the main window's tool windows are registered; the two shown now need theirs.
  RegisterInstrumentToolWindows(form);
  InstrumentHost& host = HostOf(form);
  const std::int32_t port = form.settings().motorYPort;
  host.driver->setLibraryName(DefaultModbusLibraryPath());
  host.rele = std::make_shared<TTRPRele>(host.driver, port, clock);
  form.ShowToolWindow(ToolWindow::LightPanel);
  host.wheel = std::make_shared<TFilterWheel>(host.driver);
  const int address = AddressesFor(SystemType::Merrow).filterWheel;
  host.wheelStartup = StartFilterWheel(*host.wheel, port, address, clock);
  form.ShowToolWindow(ToolWindow::FilterWheel);
}

void StopInstrumentObjects(MainForm& form) {
  InstrumentHost& host = HostOf(form);
  for (auto* m : {host.motors.x.get(), host.motors.y.get()}) {
    if (m == nullptr) continue;
    m->Stop();
    m->Disconnect();
  }
  host.motors.x.reset();
  host.motors.y.reset();
  if (host.wheel) host.wheel->Disconnect();
  host.wheel.reset();
  host.rele.reset();
}

}  // namespace orv::ui
