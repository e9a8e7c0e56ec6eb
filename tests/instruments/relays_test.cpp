// Relay boards and lamp lifetimes.
#include <gtest/gtest.h>

#include <fstream>

#include "common/atomic_file.h"
#include "instruments/fake_modbus.h"
#include "instruments/motor.h"
#include "instruments/relays.h"

namespace orv {
namespace {

using test::FakeLine;

// Each test gets its own manual clock and fake line; clock_ is declared before line_ because
// members are built in declaration order and line_ is constructed from clock_.
class Relays : public ::testing::Test {
 protected:
  ManualClock clock_;
  FakeLine line_{clock_};
};

TEST_F(Relays, StatesFollowOnlyWritesThatSucceeded) {
  auto d = std::make_shared<TEverSW1Ctrl>(line_.Loader());
  d->SelectSlave(1);
  ASSERT_EQ(d->Connect(2), 0);
  // The refusal is armed before TTRPRele is built, so the constructor's switch-off of every board
  // is already refused by unit 11.
  line_.model.options().refusingUnit = 11;
  TTRPRele rele(d, 2, clock_);
  EXPECT_TRUE(rele.boards()[0].connected);
  // The relays sit four to a board on units 10, 11 and 12: two accepted boards times four coils
  // gives 8 writes.
  EXPECT_EQ(line_.coils.size(), 8u);  // boards 10 and 12 switched off; 11 refused
  // Relay 1 is board 10, coil 1, and the state flips only because the write was accepted.
  EXPECT_EQ(rele.SetRelay(1, true), 1);
  EXPECT_TRUE(rele.GetState(1));
  EXPECT_TRUE(*&(*line_.model.RelaysAt(10))[1]);
  // Relay 5 is board 11, coil 1, so the refusal comes back as the result and the stored state
  // stays false.
  EXPECT_EQ(rele.SetRelay(5, true), -4004);  // board 11 refuses
  EXPECT_FALSE(rele.GetState(5));
  // Three boards of four give valid indices 0 to 11, so 12 and -1 are both rejected with -1.
  EXPECT_EQ(rele.SetRelay(12, true), -1);
  EXPECT_EQ(rele.SetRelay(-1, true), -1);
  // Pulse: on, 500 ms, off.
  const std::int64_t t0 = clock_.NowMs();
  // With the manual clock the 500 ms wait is simply advanced, so the elapsed time is exact; relay
  // 10 is board 12, coil 2.
  EXPECT_EQ(rele.PulseOpen(10), 1);
  EXPECT_EQ(clock_.NowMs() - t0, 500);
  EXPECT_FALSE(rele.GetState(10));
  EXPECT_FALSE((*line_.model.RelaysAt(12))[2]);
  ASSERT_GE(line_.coils.size(), 2u);
  // The second-to-last coil write is the switch-on of the pulse; the last one is the switch-off.
  EXPECT_EQ(line_.coils[line_.coils.size() - 2], std::make_tuple(12, 2, true));
}

TEST_F(Relays, UnconnectedBoardsRecordNothing) {
  // The loader fails, so no board connects, and SetRelay reports kNotConnected without touching
  // the stored state.
  line_.libraryMissing = true;
  auto d = std::make_shared<TEverSW1Ctrl>(line_.Loader());
  TTRPRele rele(d, 2, clock_);
  for (const auto& b : rele.boards()) EXPECT_FALSE(b.connected);
  EXPECT_EQ(rele.SetRelay(0, true), kNotConnected);
  EXPECT_FALSE(rele.GetState(0));
}

// The relay object and both motors share one driver d, so recreating the motors must not leave the
// relay board on a stale library binding.
TEST_F(Relays, BoardsKeepWorkingWhenMotorsAreRecreated) {
  auto d = std::make_shared<TEverSW1Ctrl>(line_.Loader());
  MotorContext ctx;
  ctx.driver = d;
  ctx.config.type = "merrow";
  ctx.clock = &clock_;
  TTRPRele rele(d, 2, clock_);
  // The second ConnectMotors replaces the first pair, which destroys the old motors while rele is
  // still alive.
  ASSERT_EQ(ConnectMotors(ctx, 2).result, 0);
  // Destroying both motors unloads and reloads the library: the coils go through the new binding.
  ASSERT_EQ(ConnectMotors(ctx, 2).result, 0);
  ctx.x.reset();
  ctx.y.reset();
  // After both motors are gone exactly one library is still loaded and at least two loads
  // happened, yet relay 3 still switches through it.
  EXPECT_EQ(line_.liveLibraries, 1);
  EXPECT_GE(line_.loads, 2);
  EXPECT_EQ(rele.SetRelay(3, true), 1);
  EXPECT_TRUE(rele.GetState(3));
}

class Lifetimes : public ::testing::Test {
 protected:
  // The directory name joins the pid and the test name, so concurrent runs and different tests
  // never share files; it is emptied before and after each test.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvalen-lifetimes-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // ASSERT_TRUE inside this void helper ends only the helper, not the calling test.
  void Put(const char* name, std::vector<std::uint8_t> bytes) { ASSERT_TRUE(WriteFileAtomically(dir_ / name, bytes)); }
  // Only the first 100 bytes are read, and a missing file reads as an empty vector.
  std::vector<std::uint8_t> Get(const char* name) { return ReadFilePrefix(dir_ / name, 100).value_or(std::vector<std::uint8_t>{}); }
  std::filesystem::path dir_;
};

TEST(LampMinutes, Format) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "0h 0m"}, {125, "2h 5m"}, {60, "1h 0m"}, {59, "0h 59m"}, {4294967295u, "71582788h 15m"}};
  for (auto [m, text] : cases) EXPECT_EQ(FormatLampMinutes(m), text);
}

// Files of four or more bytes are read as little-endian counts from their first four bytes;
// shorter ones are listed as damaged and reset to four zero bytes; absent ones are created with
// zeros.
TEST_F(Lifetimes, MissingShortAndLongFiles) {
  Put("vlt.dat", {125, 0, 0, 0});
  Put("ilt.dat", {1, 2});
  Put("vct.dat", {});
  Put("ict.dat", {0xFF, 0xFF, 0xFF, 0xFF, 9, 9});
  LifetimeStore s(dir_);
  s.Load();
  const auto m = s.minutes();
  EXPECT_EQ(m[0], 125u);
  EXPECT_EQ(m[1], 0u);
  EXPECT_EQ(m[2], 0u);
  EXPECT_EQ(m[3], 0xFFFFFFFFu);
  EXPECT_EQ(s.damaged, (std::vector<std::string>{"ilt.dat", "vct.dat"}));
  EXPECT_EQ(s.created, (std::vector<std::string>{"vbt.dat", "fwt.dat", "xyt.dat", "ibt.dat"}));
  EXPECT_EQ(Get("ilt.dat"), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Get("xyt.dat"), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Get("ict.dat").size(), 6u);  // read, not rewritten
}

TEST_F(Lifetimes, ThreeMinutesCountThreeOnTheRelaysThatAreOn) {
  LifetimeStore s(dir_);
  s.Load();
  ManualClock clock(1000);
  int reports = 0;
  // The counter is held through a unique_ptr so that the onWait lambda can call RequestStop on it
  // once it has been built.
  auto counter = std::make_unique<TUpdateLifetimes>(
      s, [](int r) { return r == 0 || r == 4; }, [&](const auto&) { ++reports; }, clock);
  clock.onWait = [&](std::int64_t now) {
    // The stop comes only after more than 180000 ms past the start at 1000, so exactly three whole
    // minutes have been counted.
    if (now - 1000 > 180000) counter->RequestStop();
  };
  counter->Start();
  counter->Join();
  const auto m = s.minutes();
  EXPECT_EQ(m[0], 3u);
  EXPECT_EQ(m[4], 3u);
  for (int r : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(m[static_cast<std::size_t>(r)], 0u);
  // One report per counted minute gives 3, and vbt.dat holds index 4's count of 3 as little-endian
  // bytes.
  EXPECT_EQ(reports, 3);
  EXPECT_EQ(Get("vbt.dat"), (std::vector<std::uint8_t>{3, 0, 0, 0}));
}

TEST(MinuteGrid, AnHourOfLatePollsCountsSixty) {
  MinuteGrid g(500);
  std::uint64_t total = 0;
  // Polls every 1007 ms: the old "last := now" rule lost up to a second a minute.
  for (std::int64_t t = 500; t <= 500 + 3600000; t += 1007) total += g.Due(t);
  // The loop's last poll falls at 500 + 3574 × 1007 = 3599518, just short of the hour, so this
  // last poll catches the 60th boundary.
  total += g.Due(500 + 3600000);
  EXPECT_EQ(total, 60u);
  MinuteGrid years(0);
  // Ten years of 365 days is 3650 × 1440 = 5256000 minutes, returned by a single call without
  // overflow.
  EXPECT_EQ(years.Due(std::int64_t{10} * 365 * 24 * 3600 * 1000), 5256000u);
}

TEST_F(Lifetimes, CountsSaturate) {
  Put("vlt.dat", {0xFD, 0xFF, 0xFF, 0xFF});
  LifetimeStore s(dir_);
  s.Load();
  // 0xFFFFFFFD + 5 would wrap past 32 bits, so the count clamps at 0xFFFFFFFF; so does 2^40 added
  // to zero.
  s.Add(0, 5);
  s.Add(1, std::uint64_t{1} << 40);
  EXPECT_EQ(s.minutes()[0], 0xFFFFFFFFu);
  EXPECT_EQ(s.minutes()[1], 0xFFFFFFFFu);
  EXPECT_TRUE(s.Write(0));
  EXPECT_EQ(Get("vlt.dat"), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace orv
