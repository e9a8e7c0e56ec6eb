// The Modbus driver object, motors, filter wheel, axis connection and homing against the simulator's device
// model in simulated time.
#include <gtest/gtest.h>

#include <future>

#include "instruments/fake_modbus.h"
#include "instruments/filter_wheel_dial.h"
#include "instruments/motor.h"

namespace orv {
namespace {

using test::FakeLine;
using test::Write;

// clock_ is declared before line_, so it already exists when line_ is built with it. All simulated
// time on the fake line moves only through this manual clock.
class Driver : public ::testing::Test {
 protected:
  explicit Driver(sim::ModelOptions o = {}) : line_(clock_, o) {}
  // Builds a driver that loads through the fake line, selects the slave, then opens port 3,
  // expecting 0.
  std::shared_ptr<TEverSW1Ctrl> Connected(int slave = 1) {
    auto d = std::make_shared<TEverSW1Ctrl>(line_.Loader());
    d->SelectSlave(slave);
    EXPECT_EQ(d->Connect(3), 0);
    return d;
  }
  ManualClock clock_;
  FakeLine line_;
};

TEST_F(Driver, RegisterCountTable) {
  const std::pair<int, int> cases[] = {{0x0000, 2}, {0x1000, 2}, {0x1008, 1}, {0x100A, 2}, {0x100B, 1}, {0x100D, 1},
                                       {0x1015, 2}, {0x1017, 2}, {0x1101, 1}, {0x1104, 2}, {0x1147, 1}, {0x1202, 1},
                                       {0x1206, 2}, {0x2228, 1}, {0x40A2, 2}, {0x40BC, 1}, {0x4101, 1}, {0x4102, 2},
                                       {0x4103, 2}, {0x4104, 1}, {0x4105, 1}, {0x4106, 2}};
  // Each address maps to one or two registers; composite writes below use the same widths.
  for (auto [reg, n] : cases) EXPECT_EQ(TEverSW1Ctrl::RegisterCount(reg), n) << std::hex << reg;
}

TEST_F(Driver, StatusAndValueApart) {
  auto d = Connected();
  // A two-register write reports 2, the count of registers written.
  ASSERT_EQ(d->WriteRegister(0x1000, -100, 0), 2);
  // A negative position is a value, not a failure.
  RegisterRead r = d->ReadPosition();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.value, -100);
  // Two registers 0x0001, 0x0002 read as 65538; one register as unsigned 16 bits.
  d->WriteRegister(0x4102, 0x00010002, 2);
  EXPECT_EQ(d->ReadRegister(0x4102, 2).value, 65538);
  d->WriteRegister(0x1101, 0xFFFF, 1);
  // A count of 0 still reads the full 0xFFFF, matching the one-register width the table lists for
  // 0x1101.
  EXPECT_EQ(d->ReadRegister(0x1101, 0).value, 0xFFFF);
  // A failed read is a status with no value; a failed flag read is not "ended" or "moving".
  line_.failRead = [](int, int) { return -1000; };
  r = d->ReadPosition();
  EXPECT_EQ(r.status, -1000);
  EXPECT_FALSE(r.ok());
  const FlagRead f = d->IsHomingActive();
  EXPECT_FALSE(f.ok());
}

TEST_F(Driver, FailedIdentityClosesLineAndLibraryAndBlocksReconnection) {
  // Identity 0 and a negative identity are both refused. The line and library are released,
  // further connects are blocked, and reads give -2.
  for (std::int32_t identity : {0, -5}) {
    line_.model.options().identity = identity;
    auto d = std::make_shared<TEverSW1Ctrl>(line_.Loader());
    EXPECT_EQ(d->Connect(3), -1);
    EXPECT_FALSE(d->connected());
    EXPECT_EQ(line_.liveLibraries, 0);
    EXPECT_FALSE(line_.open);
    EXPECT_TRUE(d->reconnectBlocked());
    EXPECT_EQ(d->ReadPosition().status, -2);
  }
  // Silent drive at connection: the same.
  line_.model.options().identity = 1;
  line_.failRead = [](int, int) { return -1000; };
  auto d = std::make_shared<TEverSW1Ctrl>(line_.Loader());
  const int connectsBefore = line_.connects;
  EXPECT_EQ(d->Connect(3), -1);
  EXPECT_EQ(line_.connects, connectsBefore + 1);  // no automatic retry while connecting
  EXPECT_EQ(line_.liveLibraries, 0);
  // Missing library.
  line_.failRead = nullptr;
  // A missing library fails the connect. Once it is back, a connect succeeds, clears the block and
  // refuses a second connect while open.
  line_.libraryMissing = true;
  EXPECT_EQ(d->Connect(3), -1);
  line_.libraryMissing = false;
  EXPECT_EQ(d->Connect(3), 0);
  EXPECT_FALSE(d->reconnectBlocked());
  EXPECT_EQ(d->Connect(3), -1);  // already connected
  EXPECT_EQ(d->Disconnect(), 0);
  EXPECT_EQ(line_.liveLibraries, 0);
  // A second Disconnect with nothing open gives -1.
  EXPECT_EQ(d->Disconnect(), -1);
}

TEST_F(Driver, FailedReadReconnectsWithoutDeadlockInsideCompositeOperations) {
  auto d = Connected();
  int failures = 1;
  // Only the first read of 0x1015 fails. SetSpeed runs on another thread, and the five-second wait
  // catches a reconnect that would lock up inside the composite call.
  line_.failRead = [&](int, int reg) { return reg == 0x1015 && failures-- > 0 ? -2000 : 0; };
  const int loads = line_.loads;
  auto result = std::async(std::launch::async, [&] { return d->SetSpeed(500); });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "deadlock";
  EXPECT_EQ(result.get(), -2000);
  EXPECT_TRUE(d->connected());  // reconnected with the remembered library
  // The failure reloads the remembered library once, and no speed is written after the failed
  // read.
  EXPECT_EQ(line_.loads, loads + 1);
  EXPECT_TRUE(line_.WritesTo(0x1017).empty());
  // Same under the SetOutput composite.
  failures = 0;
  // SetOutput reads 0x1101 before changing a bit, so a failed read means no write at all.
  line_.failRead = [&](int, int reg) { return reg == 0x1101 ? -1000 : 0; };
  auto r2 = std::async(std::launch::async, [&] { return d->SetOutput(1, 0); });
  ASSERT_EQ(r2.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "deadlock";
  EXPECT_EQ(r2.get(), -1000);
  EXPECT_TRUE(line_.WritesTo(0x1101).empty());
}

TEST_F(Driver, SpeedIsLimitedAndNeverWrittenWithoutALimit) {
  auto d = Connected();
  // 5000 is clamped to the drive's limit of 1000. A limit of 0 or below makes SetSpeed return -1
  // without writing.
  line_.model.options().maxSpeed = 1000;
  EXPECT_EQ(d->SetSpeed(5000), 2);
  EXPECT_EQ(d->SetSpeed(700), 2);
  const auto w = line_.WritesTo(0x1017);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], (Write{1, 0x1017, 1000, 2}));
  EXPECT_EQ(w[1].value, 700);
  for (std::int32_t limit : {0, -3}) {
    line_.model.options().maxSpeed = limit;
    EXPECT_EQ(d->SetSpeed(700), -1);
  }
  EXPECT_EQ(line_.WritesTo(0x1017).size(), 2u);
}

TEST_F(Driver, OutputsChangeOneBitOnly) {
  auto d = Connected();
  struct Case {
    std::int32_t before, value, bit, result, after;
  };
  // Fields are before, value, bit, result, after. Setting bit 1 on 0x0001 gives 0x0003. Setting an
  // already set bit 15 still writes once. A bit outside 0..15 or a value other than 0 or 1 gives
  // -1 and writes nothing.
  const Case cases[] = {{0x0001, 1, 1, 1, 0x0003}, {0x0003, 0, 0, 1, 0x0002}, {0x8000, 1, 15, 1, 0x8000},
                        {0x0000, 1, 16, -1, 0x0000}, {0x0000, 1, -1, -1, 0x0000}, {0x0000, 2, 0, -1, 0x0000},
                        {0x0000, -1, 3, -1, 0x0000}, {0x00FF, 1, 47, -1, 0x00FF}};
  for (const auto& c : cases) {
    d->WriteRegister(0x1101, c.before, 1);
    // Cleared after priming, so only SetOutput's own write is counted.
    line_.writes.clear();
    EXPECT_EQ(d->SetOutput(c.value, c.bit), c.result) << c.bit;
    EXPECT_EQ(d->ReadRegister(0x1101, 1).value, c.after) << c.bit;
    EXPECT_EQ(line_.writes.size(), c.result > 0 ? 1u : 0u);
  }
}

TEST_F(Driver, RegisterSequencesOfCompositeOperations) {
  auto d = Connected(2);
  d->MoveAbsolute(-12);
  d->Stop();
  d->MoveRelative(7);
  d->StartHoming();
  d->SetTrigger(100);
  d->SetPositionCounter(0);
  // The expected writes are: MoveAbsolute writes mode 4, target and start; Stop writes mode 1 and
  // clears start; MoveRelative writes mode 5, offset and start; then the homing, trigger and
  // counter writes, each with its table width.
  const std::vector<Write> expected = {{2, 0x4101, 4, 1}, {2, 0x4102, -12, 2}, {2, 0x4105, 1, 1}, {2, 0x4101, 1, 1},
                                       {2, 0x4105, 0, 1}, {2, 0x4101, 5, 1},   {2, 0x4102, 7, 2},  {2, 0x4105, 1, 1},
                                       {2, 0x0000, 1, 2}, {2, 0x1147, 100, 1}, {2, 0x1000, 0, 2}};
  EXPECT_EQ(line_.writes, expected);
}

class Motors : public Driver {
 protected:
  // Every context drives the fake line and reads time from the fixture's manual clock.
  MotorContext Context(const char* type) {
    MotorContext ctx;
    ctx.driver = std::make_shared<TEverSW1Ctrl>(line_.Loader());
    ctx.config.type = type;
    ctx.clock = &clock_;
    return ctx;
  }
};

TEST_F(Motors, ConnectionConvertsUnitsAndSendsTheTrigger) {
  MotorContext ctx = Context("tarvik");
  const ConnectMotorsResult r = ConnectMotors(ctx, 1);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.status, "Motor X connected. Motor Y connected.");
  EXPECT_EQ(r.error, "");
  ASSERT_TRUE(r.trigger);
  EXPECT_EQ(*r.trigger, 200);  // 200 * 128 * 160 / (2 * 2048 * 5)
  // mmPerStep 0.0001953125 is 1/5120 mm, so 15 mm/s is 15 * 5120 = 76800 steps/s.
  EXPECT_EQ(ctx.y->mmPerStep, 0.0001953125f);
  EXPECT_EQ(ctx.x->maxPosition, 671.875f);
  EXPECT_EQ(ctx.y->maxPosition, 771.484375f);
  // Under tarvik, x is slave 1 and y slave 2; under merrow, y is 1 and x is 3.
  EXPECT_EQ(ctx.x->slaveAddress, 1);
  EXPECT_EQ(ctx.y->slaveAddress, 2);
  // 15 mm/s is 76800 steps/s on both axes.
  const auto speeds = line_.WritesTo(0x1017);
  ASSERT_EQ(speeds.size(), 2u);
  EXPECT_EQ(speeds[0], (Write{1, 0x1017, 76800, 2}));
  EXPECT_EQ(speeds[1], (Write{2, 0x1017, 76800, 2}));
  EXPECT_EQ(line_.WritesTo(0x1147), (std::vector<Write>{{2, 0x1147, 200, 1}}));

  MotorContext m = Context("merrow");
  EXPECT_EQ(ConnectMotors(m, 1).status, "Motor connected.");
  EXPECT_EQ(m.y->slaveAddress, 1);
  EXPECT_EQ(m.x->slaveAddress, 3);
}

// Each zero or negative divisor stops ConnectMotors before the line is opened, with an error
// naming the ini key and no motors created.
TEST_F(Motors, ZeroDivisorsRefuseTheConnectionNamingTheKey) {
  struct Case {
    std::function<void(MotorContext&)> set;
    const char* key;
  };
  const Case cases[] = {
      {[](MotorContext& c) { c.config.motors.stepsPerTurnX = 0; }, "stepgiroX"},
      {[](MotorContext& c) { c.config.motors.microStepsX = 0; }, "suddivisionepassoX"},
      {[](MotorContext& c) { c.config.motors.mmPerTurnX = 0; }, "mmXogniGiro"},
      {[](MotorContext& c) { c.config.motors.stepsPerTurnY = 0; }, "stepgiroY"},
      {[](MotorContext& c) { c.config.motors.microStepsY = -4; }, "suddivisionepassoY"},
      {[](MotorContext& c) { c.config.motors.mmPerTurnY = 0; }, "mmYogniGiro"},
      {[](MotorContext& c) { c.xAxisLengthMm = 0; }, "X axis length"},
  };
  for (const auto& c : cases) {
    MotorContext ctx = Context("tarvik");
    c.set(ctx);
    const ConnectMotorsResult r = ConnectMotors(ctx, 1);
    EXPECT_EQ(r.result, -1);
    EXPECT_NE(r.error.find(c.key), std::string::npos) << r.error;
    EXPECT_FALSE(ctx.x);
    EXPECT_EQ(line_.connects, 0);
  }
}

TEST_F(Motors, TriggerIsTriedElevenTimes) {
  // Only the trigger write to slave 2 fails, so connecting tries it 11 times and then reports a
  // communication error.
  line_.failWrite = [](int slave, int reg) { return slave == 2 && reg == 0x1147 ? -1000 : 0; };
  MotorContext ctx = Context("tarvik");
  const ConnectMotorsResult r = ConnectMotors(ctx, 1);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.error, "Communication Error! Please check COM port.");
  EXPECT_EQ(line_.WritesTo(0x1147).size(), 11u);
}

TEST_F(Motors, MovesAreClampedAndPositionsConverted) {
  MotorContext ctx = Context("merrow");
  ConnectMotors(ctx, 1);
  TMotor& y = *ctx.y;
  line_.writes.clear();
  // Targets clamp to the axis: -5 mm becomes 0, and 1e6 mm becomes 771.484375 * 5120 = 3950000
  // steps. 1.5 mm is 1.5 * 5120 = 7680 steps.
  y.MoveTo(-5);
  y.MoveTo(1e6f);
  y.MoveTo(1.5f);
  const auto targets = line_.WritesTo(0x4102);
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].value, 0);
  EXPECT_EQ(targets[1].value, 3950000);
  EXPECT_EQ(targets[2].value, 7680);
  y.SetPositionCounter(-100);
  const PositionRead p = y.GetPositionMm();
  EXPECT_TRUE(p.ok());
  // -100 steps converts back to -100 / 5120 = -0.01953125 mm.
  EXPECT_EQ(p.mm, -0.01953125f);
  line_.failRead = [](int, int) { return -1000; };
  EXPECT_EQ(y.GetPositionMm().status, -1000);
  // Unconnected motors do nothing.
  TMotor loose(ctx.driver);
  EXPECT_EQ(loose.MoveTo(1), kNotConnected);
  EXPECT_EQ(loose.GetPositionMm().status, kNotConnected);
  EXPECT_EQ(loose.IsMoving().status, kNotConnected);
}

TEST_F(Motors, HomingTimeOutIsInclusive) {
  struct Case {
    std::int64_t homingMs;
    std::int32_t result;
  };
  // A homing run of exactly 50000 ms still succeeds and 50001 ms fails. The window is shown and
  // hidden once either way, and the lamp is reported off only on success.
  for (const Case c : {Case{50000, 0}, Case{50001, -1}, Case{3000, 0}}) {
    line_.model.options().homingMs = c.homingMs;
    MotorContext ctx = Context("tarvik");
    ASSERT_EQ(ConnectMotors(ctx, 1).result, 0);
    ctx.y->SetPositionCounter(5000);
    int shown = 0, hidden = 0, lampOff = 0;
    HomingCallbacks cb;
    cb.showWindow = [&] { ++shown; };
    cb.hideWindow = [&] { ++hidden; };
    cb.lampSwitchedOff = [&] { ++lampOff; };
    const std::int64_t t0 = clock_.NowMs();
    EXPECT_EQ(HomeAxes(ctx, cb), c.result) << c.homingMs;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(lampOff, c.result == 0 ? 1 : 0);
    if (c.result == 0) EXPECT_LE(clock_.NowMs() - t0, c.homingMs + 1000);
    // Advancing well past the longest run lets any homing still in progress end before the next
    // case connects.
    clock_.Advance(100000);
  }
}

TEST_F(Motors, HomingMovesToTheIndexWithinTenSeconds) {
  struct Case {
    std::int32_t maxSpeed;  // steps/s
    std::int32_t result;
  };
  // Index 10 mm = 51200 steps: 76800 steps/s takes under a second, 5000 steps/s more than ten.
  for (const Case c : {Case{200000, 0}, Case{5000, -1}}) {
    line_.model.options().homingMs = 1500;
    line_.model.options().maxSpeed = c.maxSpeed;
    MotorContext ctx = Context("merrow");
    // 10 mm at 5120 steps/mm is the 51200-step target checked below.
    ctx.config.motors.index0PositionY = 10.0;
    ASSERT_EQ(ConnectMotors(ctx, 1).result, 0);
    line_.writes.clear();
    int lampOff = 0;
    HomingCallbacks cb;
    cb.lampSwitchedOff = [&] { ++lampOff; };
    EXPECT_EQ(HomeAxes(ctx, cb), c.result) << c.maxSpeed;
    EXPECT_EQ(line_.WritesTo(0x4102), (std::vector<Write>{{1, 0x4102, 51200, 2}}));
    // The two counter resets and the lamp report happen only when the index move ends in time.
    EXPECT_EQ(line_.WritesTo(0x1000).size(), c.result == 0 ? 2u : 0u);  // both counters reset on success only
    EXPECT_EQ(lampOff, c.result == 0 ? 1 : 0);
    clock_.Advance(60000);
  }
  // The lamp output cannot be read: the lamp is not reported off.
  line_.model.options().maxSpeed = 200000;
  MotorContext ctx = Context("merrow");
  ASSERT_EQ(ConnectMotors(ctx, 1).result, 0);
  // With 0x1101 unreadable, homing still succeeds but the lamp is never reported off.
  line_.failRead = [](int, int reg) { return reg == 0x1101 ? -1000 : 0; };
  int lampOff = 0;
  HomingCallbacks cb;
  cb.lampSwitchedOff = [&] { ++lampOff; };
  EXPECT_EQ(HomeAxes(ctx, cb), 0);
  EXPECT_EQ(lampOff, 0);
}

TEST_F(Motors, HomingWithFailingQueriesTimesOut) {
  MotorContext ctx = Context("tarvik");
  ConnectMotors(ctx, 1);
  // Reads of 0x2228 failing make homing end with -1 and leave both counters untouched.
  line_.failRead = [](int, int reg) { return reg == 0x2228 ? -1000 : 0; };
  EXPECT_EQ(HomeAxes(ctx), -1);
  EXPECT_TRUE(line_.WritesTo(0x1000).empty());  // counters not reset
}

TEST_F(Motors, FilterWheelTakesTheShorterWayModuloN) {
  auto d = Connected(2);
  TFilterWheel w(d);
  ASSERT_EQ(w.Connect({}, 3, 2), 0);
  w.SetPositionCount(14);
  w.SetStepsPerRevolution(25600);
  // 25600 / 14 = 1828.57, truncated to 1828.
  EXPECT_EQ(w.stepsPerPosition, 1828);
  struct Case {
    int current, target, steps;
  };
  // Targets are taken modulo 14, with 0 meaning 14. For 3 to 10 both ways are 7 and the negative
  // is chosen. 3 to 24 is 3 to 10, 3 to 0 is 3 to 14 (back 3), 14 to 1 wraps forward by one, and 3
  // to 17 is no move. Each call also writes mode 5 to 0x4101.
  const Case cases[] = {{3, 10, -7 * 1828}, {3, 9, 6 * 1828}, {3, 24, -7 * 1828}, {3, 0, -3 * 1828},
                        {3, 14, -3 * 1828}, {3, -4, -7 * 1828}, {14, 1, 1828},   {1, 14, -1828},
                        {3, 3, 0}, {3, 17, 0}};
  for (const auto& c : cases) {
    w.currentPosition = static_cast<std::uint8_t>(c.current);
    line_.writes.clear();
    w.GoToPosition(c.target);
    const auto moves = line_.WritesTo(0x4102);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].value, c.steps) << c.current << " -> " << c.target;
    EXPECT_EQ(line_.WritesTo(0x4101)[0].value, 5);
  }
  // Zero counts are refused and leave the previous count of 14 in place.
  EXPECT_FALSE(w.SetPositionCount(0));
  EXPECT_FALSE(w.SetStepsPerRevolution(0));
  EXPECT_EQ(w.positionCount, 14);
}

TEST_F(Motors, FilterWheelStartUpHomesAndReachesFilterOne) {
  line_.model.options().homingMs = 4000;
  auto d = std::make_shared<TEverSW1Ctrl>(line_.Loader());
  TFilterWheel w(d);
  EXPECT_EQ(w.currentSpeed, 0);  // asked for 0.01 while unconnected: no effect
  // Presets the drive-2 counter in the model so start-up begins from a known step count.
  line_.model.DriveAt(2)->Write(0x1000, std::vector<std::uint16_t>{0, 5000}, clock_.NowMs());
  const WheelStartup s = StartFilterWheel(w, 3, 2, clock_);
  EXPECT_EQ(s.result, 0);
  // Start-up homes once through 0x0000, sets speed 1024, then starts the 1636-step offset move;
  // 5000 ms later the wheel reads filter 1 at 360 degrees.
  EXPECT_EQ(w.homeOffsetSteps, 1636);
  EXPECT_EQ(line_.WritesTo(0x1017).back().value, 1024);
  EXPECT_EQ(line_.WritesTo(0x0000).size(), 1u);
  // The reference run ended at 0, so the offset move was started.
  EXPECT_FALSE(w.homingPending);
  EXPECT_EQ(line_.WritesTo(0x4102).back().value, 1636);
  clock_.Advance(5000);
  const auto a = w.UpdatePosition();
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(w.currentPosition, 1);
  EXPECT_FLOAT_EQ(a.degrees, 360.0f);
  // Unconnected start-up: configured, nothing sent.
  FakeLine other(clock_);
  other.libraryMissing = true;
  TFilterWheel w2(std::make_shared<TEverSW1Ctrl>(other.Loader()));
  // Without the library, start-up still sets 14 positions but returns -1 and sends nothing.
  const WheelStartup s2 = StartFilterWheel(w2, 3, 2, clock_);
  EXPECT_EQ(s2.result, -1);
  EXPECT_EQ(s2.angle.status, kNotConnected);
  EXPECT_EQ(w2.positionCount, 14);
}

TEST_F(Motors, WheelAngleAndPosition) {
  auto d = Connected(2);
  TFilterWheel w(d);
  w.Connect({}, 3, 2);
  w.SetPositionCount(14);
  w.SetStepsPerRevolution(25600);
  // 23 degrees / 0.0140625 = 1635.6, giving the 1636-step offset.
  w.SetHomeOffset(23);
  struct Case {
    std::int32_t steps;
    int position;
  };
  // d = steps - 1636; one filter is 1828 steps.
  const Case cases[] = {{1636, 1}, {1636 + 1828, 2}, {1636 + 1828 * 13, 14}, {1636 + 25600, 1}, {0, 14}, {-1000, 14}, {-3000, 12}};
  for (const auto& c : cases) {
    d->SelectSlave(2);
    // Reselects slave 2 before each counter write.
    d->SetPositionCounter(c.steps);
    ASSERT_TRUE(w.UpdatePosition().status >= 0);
    EXPECT_EQ(w.currentPosition, c.position) << c.steps;
  }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(FilterWheelDial, CircleColours) {
  struct Case {
    int i;
    DialColour c;
  };
  // w = 300 + 30 i: circle 5 is 450 nm (pure blue), 8 is 540 nm, 12 is 660 nm.
  const Case cases[] = {{1, {0, 0, 0}},       {2, {255, 255, 255}}, {3, {0, 0, 102}},   {5, {0, 0, 255}},
                        {8, {0, 229, 25}},        {9, {51, 204, 0}},    {11, {204, 51, 0}}, {12, {229, 0, 0}},
                        {14, {76, 0, 0}}};
  for (const auto& c : cases) {
    const DialColour got = FilterCircleColour(c.i);
    EXPECT_EQ(got, c.c) << c.i << ": " << int(got.red) << "," << int(got.green) << "," << int(got.blue);
  }
}

TEST(FilterWheelDial, CirclePositions) {
  // Angle 359 wraps to 0: circle 1 straight up (90 degrees).
  DialPoint p = FilterCircleCentre(359.5f, 1);
  EXPECT_NEAR(p.x, 50, 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
  // Circle 8 is 180 degrees on: straight down, up to the 25.714285714 rounding.
  p = FilterCircleCentre(359.0f, 8);
  EXPECT_NEAR(p.x, 50, 1e-6);
  EXPECT_NEAR(p.y, 100, 1e-6);
  // The pointer's tip for 135 degrees on the same 100-unit dial.
  const DialPoint q = DialPointer(135.0f);
  EXPECT_NEAR(q.x, 62, 1e-9);
  EXPECT_NEAR(q.y, 57, 1e-9);
}

}  // namespace
}  // namespace orv
