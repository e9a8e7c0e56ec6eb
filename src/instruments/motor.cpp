/*
 * Moves motor axes and a filter wheel through the shared Modbus driver, converting millimetres,
 * degrees and wheel slots to step counts. Each TMotor uses one slave address. OnDriver takes the
 * driver's deviceLock, selects that slave and then runs the operation, so motors that share the
 * line do not interleave. TFilterWheel derives its step ratios from its slot count and steps per
 * revolution. StartFilterWheel, ConnectMotors and HomeAxes chain these calls into the startup and
 * homing sequences, polling through the given Clock.
 */
#include "instruments/motor.h"

#include <cmath>
#include <limits>

#include "common/rounding.h"

namespace orv {
namespace {

// Round to a step count; values beyond 32 bits are refused.
std::optional<std::int32_t> Steps(double v) {
  // NaN and infinities are refused before rounding, so the cast below never sees them.
  if (!std::isfinite(v)) return std::nullopt;
  const std::int64_t r = RoundHalfEven(v);
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(r);
}

}  // namespace

TMotor::TMotor(std::shared_ptr<TEverSW1Ctrl> driver) : driver_(std::move(driver)) {}

template <typename Op>
auto TMotor::OnDriver(Op op) -> decltype(op(std::declval<TEverSW1Ctrl&>())) {
  using R = decltype(op(std::declval<TEverSW1Ctrl&>()));
  // A failure of the return type is built from kNotConnected: a plain status, or a RegisterRead or
  // FlagRead whose first member, status, takes it.
  if (!connected || !driver_) {
    if constexpr (std::is_same_v<R, std::int32_t>) return kNotConnected;
    else return R{kNotConnected};
  }
  // Selecting the slave and running the operation happen under one lock, so another motor cannot
  // change the driver's slave in between.
  std::lock_guard lock(driver_->deviceLock());
  driver_->SelectSlave(slaveAddress);
  return op(*driver_);
}

std::int32_t TMotor::Connect(const std::string&, std::int32_t port, std::int32_t address) {
  // The first argument is ignored. The motor counts as disconnected until this call succeeds.
  connected = false;
  slaveAddress = address;
  if (!driver_) return -1;
  std::lock_guard lock(driver_->deviceLock());
  driver_->SelectSlave(address);
  // An open line is reused as it is, whatever port is passed. Otherwise the driver connects with
  // its remembered library name.
  const std::int32_t r = driver_->connected() ? 0 : driver_->Connect(port, std::nullopt);
  connected = r >= 0;
  return r;
}

void TMotor::Disconnect() {
  if (!connected) return;
  {
    std::lock_guard lock(driver_->deviceLock());
    // The driver's line is shared, so closing it here closes it for every motor and board that
    // holds the driver.
    driver_->Disconnect();
  }
  connected = false;
}

std::int32_t TMotor::Stop() {
  return OnDriver([](TEverSW1Ctrl& d) { return d.Stop(); });
}

RegisterRead TMotor::ReadPositionSteps() {
  return OnDriver([](TEverSW1Ctrl& d) { return d.ReadPosition(); });
}

PositionRead TMotor::GetPositionMm() {
  const RegisterRead r = ReadPositionSteps();
  if (!r.ok()) return {r.status, 0};
  return {r.status, static_cast<float>(r.value) * mmPerStep};
}

std::int32_t TMotor::MoveTo(float mm) {
  if (!connected) return kNotConnected;
  // Out-of-range targets are clamped. NaN fails the first comparison and then becomes 0. Example:
  // with mmPerStep 0.005, 12.3 mm gives 2460 steps.
  const float target = mm > maxPosition ? maxPosition : (mm < 0 || std::isnan(mm) ? 0.0f : mm);
  const auto steps = Steps(static_cast<double>(target) / static_cast<double>(mmPerStep));
  if (!steps) return -1;
  return OnDriver([&](TEverSW1Ctrl& d) { return d.MoveAbsolute(*steps); });
}

std::int32_t TMotor::MoveBy(std::int32_t steps) {
  return OnDriver([&](TEverSW1Ctrl& d) { return d.MoveRelative(steps); });
}

std::int32_t TMotor::SetSpeed(float mmPerSecond) {
  if (!connected) return kNotConnected;
  const auto steps = Steps(static_cast<double>(mmPerSecond) / static_cast<double>(mmPerStep));
  if (!steps) return -1;
  // currentSpeed changes only on success and holds the requested mm/s, not a step count.
  const std::int32_t r = OnDriver([&](TEverSW1Ctrl& d) { return d.SetSpeed(*steps); });
  if (r >= 0) currentSpeed = mmPerSecond;
  return r;
}

std::int32_t TMotor::FastForward() {
  // The recursive device lock is held across the speed change and the move, so no other operation
  // runs between them; OnDriver locks it again inside. The SetSpeed result is not checked.
  std::lock_guard lock(driver_->deviceLock());
  SetSpeed(fastSpeed);
  return MoveTo(maxPosition);
}
std::int32_t TMotor::Forward() {
  std::lock_guard lock(driver_->deviceLock());
  SetSpeed(normalSpeed);
  return MoveTo(maxPosition);
}
std::int32_t TMotor::FastRewind() {
  std::lock_guard lock(driver_->deviceLock());
  SetSpeed(fastSpeed);
  return MoveTo(0);
}
std::int32_t TMotor::Rewind() {
  std::lock_guard lock(driver_->deviceLock());
  SetSpeed(normalSpeed);
  return MoveTo(0);
}

std::int32_t TMotor::StartHoming() {
  return OnDriver([](TEverSW1Ctrl& d) { return d.StartHoming(); });
}
std::int32_t TMotor::SetPositionCounter(std::int32_t steps) {
  return OnDriver([&](TEverSW1Ctrl& d) { return d.SetPositionCounter(steps); });
}
// Output bit 0.
std::int32_t TMotor::OutputOn() { return SetOutput(1, 0); }
std::int32_t TMotor::OutputOff() { return SetOutput(0, 0); }
std::int32_t TMotor::SetOutput(std::int32_t value, std::int32_t bit) {
  return OnDriver([&](TEverSW1Ctrl& d) { return d.SetOutput(value, bit); });
}
std::int32_t TMotor::SetTrigger(std::int32_t value) {
  return OnDriver([&](TEverSW1Ctrl& d) { return d.SetTrigger(value); });
}
FlagRead TMotor::IsMoving() {
  return OnDriver([](TEverSW1Ctrl& d) { return d.IsMoving(); });
}
FlagRead TMotor::IsHomingActive() {
  return OnDriver([](TEverSW1Ctrl& d) { return d.IsHomingActive(); });
}

// ---- filter wheel

TFilterWheel::TFilterWheel(std::shared_ptr<TEverSW1Ctrl> driver) : TMotor(std::move(driver)) {
  normalSpeed = 0.01f;
  fastSpeed = 0.01f;
  maxPosition = 1000000;
  SetSpeed(0.01f);
}

void TFilterWheel::Recompute() {
  // Example: 25600 steps and 14 slots give trunc(1828.57) = 1828 steps per slot and 360/25600 =
  // 0.0140625 degrees per step.
  stepsPerPosition = std::trunc(static_cast<float>(stepsPerRevolution) / static_cast<float>(positionCount));
  degreesPerStep = 360.0f / static_cast<float>(stepsPerRevolution);
  // Here a "millimetre" is one revolution: a speed of 0.04 becomes 0.04 * 25600 = 1024 steps per
  // second.
  mmPerStep = 1.0f / static_cast<float>(stepsPerRevolution);
}

bool TFilterWheel::SetPositionCount(std::int32_t n) {
  if (n < 1 || n > 255) return false;
  positionCount = static_cast<std::uint8_t>(n);
  Recompute();
  return true;
}

bool TFilterWheel::SetStepsPerRevolution(std::int32_t n) {
  if (n < 1) return false;
  stepsPerRevolution = n;
  Recompute();
  return true;
}

void TFilterWheel::SetHomeOffset(float degrees) {
  // Uses the current degreesPerStep, so it must follow SetStepsPerRevolution. Example: 23 degrees
  // / 0.0140625 = 1635.6, which rounds to 1636 steps. An offset that cannot be represented becomes
  // 0.
  homeOffsetSteps = Steps(static_cast<double>(degrees) / static_cast<double>(degreesPerStep)).value_or(0);
}

std::int32_t TFilterWheel::StartHoming() {
  const std::int32_t r = TMotor::StartHoming();
  // Set even when the start failed; UpdatePosition clears it once it reads a step count of exactly
  // 0.
  homingPending = true;
  return r;
}

std::int32_t TFilterWheel::MoveToOffset() { return MoveBy(homeOffsetSteps); }

std::int32_t TFilterWheel::GoToPosition(std::int32_t target) {
  const std::int32_t n = positionCount;
  // Maps the target into 1..n. With n 14, targets 14 and 0 both give 14, and -1 gives 13.
  std::int32_t t = target % n;
  if (t <= 0) t += n;
  const std::int32_t c = currentPosition;
  std::int32_t f, b;
  // f counts slots going forward and b going backward, and the shorter way is taken; a tie goes
  // backward. Example: current 2 and target 12 give f 10 and b 4, so the wheel moves -4 * 1828 =
  // -7312 steps. When the current slot is the target, b is 0 and the move is 0 steps.
  if (c < t) {
    f = t - c;
    b = n + c - t;
  } else {
    f = t - c + n;
    b = c - t;
  }
  if (f < b) return MoveBy(static_cast<std::int32_t>(std::trunc(stepsPerPosition * static_cast<float>(f))));
  return MoveBy(-static_cast<std::int32_t>(std::trunc(static_cast<float>(b) * stepsPerPosition)));
}

TFilterWheel::Angle TFilterWheel::UpdatePosition() {
  const RegisterRead r = ReadPositionSteps();
  if (!r.ok()) return {r.status, 0};
  const float s = static_cast<float>(r.value);
  const float d = s - static_cast<float>(homeOffsetSteps);
  float angle;
  // At or below the offset the angle is counted back from a full turn. Example: raw 0 with offset
  // 1636 gives (25600 - 1636) * 0.0140625 = 336.99 degrees, and d = 0 gives 360.
  if (d > 0) {
    angle = d * degreesPerStep;
  } else {
    const auto whole = static_cast<std::int64_t>(std::trunc(std::fabs(d)));
    angle = static_cast<float>(stepsPerRevolution - whole % stepsPerRevolution) * degreesPerStep;
  }
  const float perPosition = stepsPerPosition * degreesPerStep;
  // Example: 336.99 / (1828 * 0.0140625 = 25.706) rounds to 13, so slot 14; 360 gives 14, which
  // wraps to slot 1. Angles above 360 also wrap through the modulo.
  const std::int64_t k = perPosition > 0 ? RoundHalfEven(static_cast<double>(angle) / perPosition) : 0;
  currentPosition = static_cast<std::uint8_t>(((k % positionCount) + positionCount) % positionCount + 1);
  // A raw count of 0 while homing is pending is taken as the home point, and the offset move runs
  // once.
  if (homingPending && s == 0) {
    MoveToOffset();
    homingPending = false;
  }
  return {r.status, angle};
}

WheelStartup StartFilterWheel(TFilterWheel& wheel, std::int32_t port, std::int32_t address, Clock& clock,
                              bool home) {
  WheelStartup s;
  s.result = wheel.Connect({}, port, address);
  // The wheel geometry is set even when the connection failed; the home offset comes after the
  // step count it depends on.
  wheel.SetPositionCount(14);
  wheel.SetStepsPerRevolution(25600);
  wheel.SetHomeOffset(23.0f);
  if (wheel.connected) {
    wheel.normalSpeed = 0.04f;
    wheel.SetSpeed(0.04f);
    if (home) {
      wheel.StartHoming();
      const std::int64_t t0 = clock.NowMs();
      for (;;) {
        const FlagRead m = wheel.IsMoving();
        // Waits while the wheel reports moving, checking every 500 ms for up to 10 s. A failed
        // query ends the wait at once.
        if (!(m.ok() && m.flag) || clock.NowMs() - t0 >= 10000) break;
        clock.WaitMs(500);
      }
    }
    s.angle = wheel.UpdatePosition();
  }
  return s;
}

// ---- connection and homing of the axes

ConnectMotorsResult ConnectMotors(MotorContext& ctx, std::int32_t port) {
  ConnectMotorsResult out;
  const SystemType type = ctx.config.systemType();
  const bool hasX = type == SystemType::Tarvik || type == SystemType::Merrow;
  const MotorConfig& m = ctx.config.motors;
  struct Divisor {
    const char* key;
    double value;
    bool used;
  };
  // The X entries are checked only for Tarvik and Merrow; every value used must be finite and
  // positive, or no motor is touched.
  const Divisor divisors[] = {
      {"stepgiroX", static_cast<double>(m.stepsPerTurnX), hasX},
      {"suddivisionepassoX", static_cast<double>(m.microStepsX), hasX},
      {"mmXogniGiro", m.mmPerTurnX, hasX},
      {"stepgiroY", static_cast<double>(m.stepsPerTurnY), true},
      {"suddivisionepassoY", static_cast<double>(m.microStepsY), true},
      {"mmYogniGiro", m.mmPerTurnY, true},
      {"X axis length", static_cast<double>(ctx.xAxisLengthMm), true},
  };
  for (const auto& d : divisors) {
    if (d.used && !(d.value > 0 && std::isfinite(d.value))) {
      out.error = std::string("Motor configuration: ") + d.key + " must be positive; the motors are not connected.";
      return out;
    }
  }
  if (ctx.pixelsPerLine <= 0) {
    out.error = "Motor configuration: pixels per line must be positive; the motors are not connected.";
    return out;
  }
  const ModbusAddresses addr = AddressesFor(type);

  // Any existing motor is stopped and disconnected first. That closes the shared line, and the new
  // motor's Connect opens it again.
  auto replace = [&](std::unique_ptr<TMotor>& motor) {
    if (motor) {
      motor->Stop();
      motor->Disconnect();
      motor.reset();
    }
    motor = std::make_unique<TMotor>(ctx.driver);
  };
  auto setUp = [](TMotor& motor, std::int32_t steps, std::int32_t division, double mmPerTurn, double normal,
                  double fast, std::int32_t limit) {
    // Example: 5 mm per turn over 200 steps * 16 microsteps gives 0.0015625 mm per step, and a
    // limit of 64000 steps gives 100 mm.
    motor.mmPerStep = static_cast<float>(mmPerTurn / (static_cast<double>(steps) * static_cast<double>(division)));
    motor.normalSpeed = static_cast<float>(normal);
    motor.fastSpeed = static_cast<float>(fast);
    motor.maxPosition = static_cast<float>(static_cast<double>(limit) * static_cast<double>(motor.mmPerStep));
    motor.SetSpeed(motor.normalSpeed);
  };

  // X is always replaced but only connected on systems that have it, so elsewhere its calls return
  // kNotConnected.
  replace(ctx.x);
  bool xOk = false;
  if (hasX) {
    xOk = ctx.x->Connect({}, port, addr.x) >= 0;
    if (xOk) setUp(*ctx.x, m.stepsPerTurnX, m.microStepsX, m.mmPerTurnX, m.normalSpeedX, m.fastSpeedX, m.maxStepPositionX);
  }
  replace(ctx.y);
  const bool yOk = ctx.y->Connect({}, port, addr.y) >= 0;
  if (yOk) setUp(*ctx.y, m.stepsPerTurnY, m.microStepsY, m.mmPerTurnY, m.normalSpeedY, m.fastSpeedY, m.maxStepPositionY);

  const char* a = xOk ? " " : " not ";
  const char* b = yOk ? " " : " not ";
  // Only Tarvik reports both axes; every other system reports Y alone.
  out.status = type == SystemType::Tarvik ? std::string("Motor X") + a + "connected. Motor Y" + b + "connected."
                                          : std::string("Motor") + b + "connected.";
  out.result = 0;
  // Example: 200 * 16 * 100 mm / (2 * 1000 pixels * 5 mm) = 32 steps.
  const double value = static_cast<double>(m.stepsPerTurnY) * static_cast<double>(m.microStepsY) *
                       static_cast<double>(ctx.xAxisLengthMm) /
                       (2.0 * static_cast<double>(ctx.pixelsPerLine) * m.mmPerTurnY);
  const auto trigger = Steps(value);
  if (trigger) {
    out.trigger = *trigger;
    bool sent = false;
    // Up to 11 tries. Only a positive result, the number of registers written, counts as sent.
    for (int i = 0; i < 11 && !sent; ++i) sent = ctx.y->SetTrigger(*trigger) > 0;
    if (!sent) {
      out.error = "Communication Error! Please check COM port.";
      out.result = -1;
    }
  } else {
    out.error = "Communication Error! Please check COM port.";
    out.result = -1;
  }
  ctx.x->Stop();
  ctx.y->Stop();
  return out;
}

std::int32_t HomeAxes(MotorContext& ctx, const HomingCallbacks& cb) {
  auto call = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (ctx.config.systemType() == SystemType::D2u) {
    call(cb.repaint);
    return 0;
  }
  Clock& clock = *ctx.clock;
  // A query that fails is not an answer: the run counts as still going until the time-out.
  auto active = [](std::unique_ptr<TMotor>& motor, bool homing) {
    if (!motor || !motor->connected) return false;
    const FlagRead f = homing ? motor->IsHomingActive() : motor->IsMoving();
    return !f.ok() || f.flag;
  };
  if (ctx.x) ctx.x->StartHoming();
  if (ctx.y) ctx.y->StartHoming();
  call(cb.showWindow);
  const std::int64_t timeout = ctx.config.motors.homingTimeoutMs;
  const std::int64_t t0 = clock.NowMs();
  while (active(ctx.x, true) || active(ctx.y, true)) {
    // The time-out is checked after each one-second wait, so a run can exceed it by up to one
    // second.
    clock.WaitMs(1000);
    if (clock.NowMs() - t0 > timeout) {
      call(cb.hideWindow);
      call(cb.repaint);
      return -1;
    }
  }
  call(cb.hideWindow);
  const float index0 = static_cast<float>(ctx.config.motors.index0PositionY);
  if (index0 != 0 && ctx.y) {
    // The index position is in millimetres and clamped by MoveTo; the move gets 10 s.
    ctx.y->MoveTo(index0);
    const std::int64_t t1 = clock.NowMs();
    while (active(ctx.y, false)) {
      clock.WaitMs(1000);
      if (clock.NowMs() - t1 > 10000) {
        call(cb.repaint);
        return -1;
      }
    }
  }
  // The lamp callback runs only when the write reports at least one register written.
  if (ctx.y && ctx.y->OutputOff() > 0) call(cb.lampSwitchedOff);
  call(cb.showLampTime);
  call(cb.repaint);
  // Both counters are zeroed last, so the position reached after homing and the index move reads
  // as 0.
  if (ctx.x) ctx.x->SetPositionCounter(0);
  if (ctx.y) ctx.y->SetPositionCounter(0);
  return 0;
}

}  // namespace orv
