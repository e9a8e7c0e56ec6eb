// Stepper axes on the shared Modbus driver: the motor with its unit conversions, the filter wheel, the
// connection of the X and Y axes and the homing of both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "instruments/clock.h"
#include "instruments/modbus_driver.h"
#include "shell/system_config.h"

namespace orv {

inline constexpr std::int32_t kNotConnected = -100;

struct PositionRead {
  std::int32_t status = kNotConnected;
  float mm = 0;  // valid only when status >= 0
  bool ok() const { return status >= 0; }
};

class TMotor {
 public:
  explicit TMotor(std::shared_ptr<TEverSW1Ctrl> driver);
  virtual ~TMotor() = default;

  // The driver's result, or 0 when its line was already open. The library path is not used: the driver
  // keeps its own.
  std::int32_t Connect(const std::string& libraryPath, std::int32_t port, std::int32_t address);
  void Disconnect();
  std::int32_t Stop();
  PositionRead GetPositionMm();
  RegisterRead ReadPositionSteps();
  std::int32_t MoveTo(float mm);  // clamped to 0..maxPosition
  std::int32_t MoveBy(std::int32_t steps);
  std::int32_t SetSpeed(float mmPerSecond);
  std::int32_t FastForward();
  std::int32_t Forward();
  std::int32_t FastRewind();
  std::int32_t Rewind();
  virtual std::int32_t StartHoming();
  std::int32_t SetPositionCounter(std::int32_t steps);
  std::int32_t OutputOn();
  std::int32_t OutputOff();
  std::int32_t SetOutput(std::int32_t value, std::int32_t bit);
  std::int32_t SetTrigger(std::int32_t value);
  FlagRead IsMoving();
  FlagRead IsHomingActive();

  float mmPerStep = 1.0f;
  float normalSpeed = 0;
  float fastSpeed = 0;
  float requestedSpeed = 0;
  float maxPosition = 0;
  float currentSpeed = 0;
  bool connected = false;
  std::int32_t slaveAddress = 0;

  const std::shared_ptr<TEverSW1Ctrl>& driver() const { return driver_; }

 protected:
  // Runs `op` under the device lock with this motor's address selected; kNotConnected when unconnected.
  template <typename Op>
  auto OnDriver(Op op) -> decltype(op(std::declval<TEverSW1Ctrl&>()));
  std::shared_ptr<TEverSW1Ctrl> driver_;
};

class TFilterWheel : public TMotor {
 public:
  explicit TFilterWheel(std::shared_ptr<TEverSW1Ctrl> driver);

  bool SetPositionCount(std::int32_t n);       // 1..255; false (nothing changed) otherwise
  bool SetStepsPerRevolution(std::int32_t n);  // > 0; false otherwise
  void SetHomeOffset(float degrees);
  std::int32_t StartHoming() override;
  std::int32_t MoveToOffset();
  // Any target: reduced modulo positionCount first (0 is the last filter).
  std::int32_t GoToPosition(std::int32_t target);
  struct Angle {
    std::int32_t status = kNotConnected;
    float degrees = 0;  // valid only when status >= 0
  };
  // Reads the position, sets currentPosition and finishes a pending reference run.
  Angle UpdatePosition();

  float stepsPerPosition = 200;
  float degreesPerStep = 1.8f;
  std::int32_t stepsPerRevolution = 200;
  std::uint8_t positionCount = 1;
  std::int32_t homeOffsetSteps = 0;
  std::uint8_t currentPosition = 1;
  bool homingPending = false;

 private:
  void Recompute();
};

// The merrow start-up of the wheel: connect at `address`, 14 filters, 25600 steps, offset 23 degrees, and when
// connected speed 0.04, reference run (unless `home` is false), wait while moving (at most 10 s, polling every
// 500 ms) and read the position.
struct WheelStartup {
  std::int32_t result = -1;  // the connection's
  TFilterWheel::Angle angle;
};
WheelStartup StartFilterWheel(TFilterWheel& wheel, std::int32_t port, std::int32_t address, Clock& clock,
                              bool home = true);

// The motors of the main window and what they are connected with.
struct MotorContext {
  std::shared_ptr<TEverSW1Ctrl> driver;
  SystemConfig config;
  float xAxisLengthMm = 160;
  std::int32_t pixelsPerLine = 2048;
  Clock* clock = &SystemClock();
  std::unique_ptr<TMotor> x;
  std::unique_ptr<TMotor> y;
};

struct ConnectMotorsResult {
  std::int32_t result = -1;
  std::string status;                 // the main window's status text; empty when refused
  std::optional<std::int32_t> trigger;  // the trigger interval computed, when it was
  std::string error;                  // the message to show, empty when none
};

// Recreates and connects X (tarvik, merrow) and Y on `port`. A configuration that would divide by zero is
// refused before anything is touched, and the message names the key.
ConnectMotorsResult ConnectMotors(MotorContext& ctx, std::int32_t port);

struct HomingCallbacks {
  std::function<void()> showWindow;  // "Homing axes, please wait..."
  std::function<void()> hideWindow;
  std::function<void()> repaint;
  std::function<void()> lampSwitchedOff;  // stop the lamp timer, clear the lamp flags
  std::function<void()> showLampTime;
};
// 0 or -1 (time-out). A status query that fails counts as still running, up to the time-out.
std::int32_t HomeAxes(MotorContext& ctx, const HomingCallbacks& callbacks = {});

}  // namespace orv
