#include "instruments/ui/instrument_windows.h"

#include <QPointer>
#include <QScreen>

#include "instruments/ui/filter_wheel_form.h"
#include "instruments/ui/light_panel_form.h"
#include "instruments/ui/xy_probe_form.h"
#include "shell/settings_record.h"
#include "shell/ui/main_form.h"

namespace orv::ui {
namespace {
// Centred on the main window once it is on the screen, else (at start) on the screen.
void CentreOn(QWidget* w, const QWidget* over) {
  w->adjustSize();
  QRect g = over != nullptr && over->isVisible() ? over->frameGeometry() : QRect();
  if (g.isEmpty() && w->screen() != nullptr) g = w->screen()->availableGeometry();
  w->move(g.center() - QPoint(w->width() / 2, w->height() / 2));
}
}  // namespace

InstrumentHost& HostOf(MainForm& form) {
  auto* host = form.findChild<InstrumentHost*>("instrumentHost", Qt::FindDirectChildrenOnly);
  if (host == nullptr) host = new InstrumentHost(&form);
  return *host;
}

void RegisterInstrumentToolWindows(MainForm& form) {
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
    return w;
  });
  form.SetToolWindowFactory(ToolWindow::XyProbe, [](MainForm& f) -> QWidget* {
    InstrumentHost* host = &HostOf(f);
    QPointer<InstrumentHost> guard(host);
    return new TXyProbeForm([guard] { return guard ? guard->motors.x.get() : nullptr; },
                            [guard] { return guard ? guard->motors.y.get() : nullptr; }, &f);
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
