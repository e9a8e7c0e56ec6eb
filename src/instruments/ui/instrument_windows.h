// The instruments of the main window: the objects a "merrow" scanner creates at start (relay controller,
// filter wheel), the motors, and the windows the menus open for them.
#pragma once

#include <QObject>
#include <QWidget>
#include <memory>

#include "instruments/motor.h"
#include "instruments/relays.h"

namespace orv::ui {

class MainForm;

// Owned by the main window (a child object); the windows hold the objects they show jointly with it.
class InstrumentHost : public QObject {
  Q_OBJECT
 public:
  explicit InstrumentHost(QObject* parent) : QObject(parent) { setObjectName("instrumentHost"); }
  std::shared_ptr<TEverSW1Ctrl> driver = SharedModbusDriver();
  std::shared_ptr<TTRPRele> rele;
  std::shared_ptr<TFilterWheel> wheel;
  MotorContext motors;  // the X and Y motors exist only after ConnectMotors
  WheelStartup wheelStartup;
};

InstrumentHost& HostOf(MainForm& form);

// Moves a window to the centre of `over` once that is on the screen, else (at start) of the screen.
void CentreOn(QWidget* w, const QWidget* over);
// Moves a window the program opens over the main window where it covers neither the menu nor the other
// windows already shown: the centre, else the upper or lower left, else the right; the centre if all are taken.
void PlaceClear(QWidget* w, QWidget* main);

// Factories of "Light Panel", "Filter Wheel" and "XY Probe".
void RegisterInstrumentToolWindows(MainForm& form);

// Start-up on merrow systems: the relay controller and "Light Panel"; the filter wheel, connected on the
// settings record's port through the driver library beside the executable, homed, and "Filter Wheel".
void StartMerrowInstruments(MainForm& form, Clock& clock = SystemClock());

// Exit: the motors stopped, disconnected and destroyed, then the filter wheel and the relay controller.
void StopInstrumentObjects(MainForm& form);

}  // namespace orv::ui
