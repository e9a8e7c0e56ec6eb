// orvalen-cli motor, filter-wheel, relay and lamp-hours, run in-process against the Modbus simulator over TCP
// loopback (and an RTU pty) through the driver plug-in, with faults injected.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli_test_support.h"
#include "cli/command.h"
#include "common/atomic_file.h"
#include "instruments/sim_process.h"

namespace orv {
namespace {

using test::Cli;
using test::CliRun;

// Each test gets its own temporary folder holding Orvix.ini. Sim starts the simulator and exports
// its address as ORVALEN_COM6, and Run passes port 6, that ini and a plug-in path ahead of the
// command's items.
class InstrumentsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id plus the test name keep concurrent runs and different tests out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("orvalen-icli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run with the same id and name before the folder is
    // recreated.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Every test starts from type merrow with an empty [motors] section; tests change it by
    // calling Config again.
    Config("merrow", "");
  }
  void TearDown() override {
    // Unset so a later test cannot reach the address of a simulator that has already exited.
    unsetenv("ORVALEN_COM6");
    std::filesystem::remove_all(dir_);
  }
  void Config(const std::string& type, const std::string& motors) {
    // The stream truncates, so each call replaces the whole file. The motors text goes in raw, so
    // each key needs its own trailing newline.
    std::ofstream(dir_ / "Orvix.ini") << "[info]\nSign=Orvalen IniFile\n[system]\ntype=" << type << "\n[motors]\n"
                                      << motors;
  }
  void Sim(std::vector<std::string> args) {
    args.insert(args.begin(), test::SimModbusPath());
    // Assigning destroys any previous simulator, so loops can restart it once per case.
    sim_ = std::make_unique<test::SimProcess>(args);
    ASSERT_FALSE(sim_->address().empty());
    // Overwrite is on, so a later Sim in the same test replaces the address.
    setenv("ORVALEN_COM6", sim_->address().c_str(), 1);
  }
  CliRun Run(const std::string& command, std::vector<std::string> items, std::string library = {}) {
    // An empty library selects the built plug-in; a case can pass a missing path to test load
    // failure.
    if (library.empty()) library = std::string(ORVALEN_BIN_DIR) + "/libmbrw.so";
    std::vector<std::string> a{command, "--port", "6", "--config", (dir_ / "Orvix.ini").string(), "--library",
                               library};
    a.insert(a.end(), items.begin(), items.end());
    return Cli(a);
  }
  std::filesystem::path dir_;
  std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(InstrumentsCli, MotorConnectsConvertsAndReportsStatusApartFromValues) {
  Sim({"--tcp", "0"});
  // Traced results: set-counter -100 is result 2, and position gives mm = -100 * 0.0001953125 =
  // -0.01953125. Output bit 3 succeeds but bit 16 gives -1, speed 1e9 gives -1, and move-by
  // accepts the hex 0x10.
  const CliRun r = Run("motor", {"y", "set-counter", "-100", "y", "position", "y", "output", "1", "3", "y", "output",
                                 "1", "16", "y", "lamp", "on", "y", "speed", "1e9", "y", "moving", "x", "move-by",
                                 "0x10", "wait", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  // With merrow, y is at address 1 and x at address 3. Operations report result and value apart,
  // so moving is result 1 with value false.
  EXPECT_EQ(r.out,
            "{\"connect\":{\"result\":0,\"status\":\"Motor connected.\",\"trigger\":200},"
            "\"x\":{\"connected\":true,\"address\":3,\"mmPerStep\":0.0001953125,\"maxPosition\":671.875},"
            "\"y\":{\"connected\":true,\"address\":1,\"mmPerStep\":0.0001953125,\"maxPosition\":771.4844},"
            "\"ops\":[{\"op\":\"set-counter\",\"axis\":\"y\",\"result\":2,\"mm\":null,\"value\":null},"
            "{\"op\":\"position\",\"axis\":\"y\",\"result\":2,\"mm\":-0.01953125,\"value\":null},"
            "{\"op\":\"output\",\"axis\":\"y\",\"result\":1,\"mm\":null,\"value\":null},"
            "{\"op\":\"output\",\"axis\":\"y\",\"result\":-1,\"mm\":null,\"value\":null},"
            "{\"op\":\"lamp\",\"axis\":\"y\",\"result\":1,\"mm\":null,\"value\":null},"
            "{\"op\":\"speed\",\"axis\":\"y\",\"result\":-1,\"mm\":null,\"value\":null},"
            "{\"op\":\"moving\",\"axis\":\"y\",\"result\":1,\"mm\":null,\"value\":false},"
            "{\"op\":\"move-by\",\"axis\":\"x\",\"result\":1,\"mm\":null,\"value\":null},"
            "{\"op\":\"wait\",\"axis\":null,\"result\":0,\"mm\":null,\"value\":null}]}\n");
}

TEST_F(InstrumentsCli, MotorHomingInRealTime) {
  // The simulator's reference run lasts 1.2 s of real time, well inside the 5000 ms homing_timeout
  // written next.
  Sim({"--tcp", "0", "--homing-ms", "1200"});
  // Writing the ini after starting the simulator is fine, since only Run reads it.
  Config("tarvik", "homing_timeout=5000\n");
  const CliRun r = Run("motor", {"y", "move-to", "0.5", "home-axes", "y", "homing-active", "y", "position"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"status\":\"Motor X connected. Motor Y connected.\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"op\":\"home-axes\",\"axis\":null,\"result\":0,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"op\":\"homing-active\",\"axis\":\"y\",\"result\":1,\"mm\":null,\"value\":false}"),
            std::string::npos);
  // After homing, the y position reads 0 mm.
  EXPECT_NE(r.out.find("{\"op\":\"position\",\"axis\":\"y\",\"result\":2,\"mm\":0,"), std::string::npos);
}

// Each case makes the connection fail: a silent TCP peer, corrupt RTU frames, identity 0, a
// missing plug-in, or a zero divisor in the ini. Later operations then report -100 instead of
// reaching the line. Only the configuration case leaves trigger null, since it stops before any
// trigger is sent.
TEST_F(InstrumentsCli, MotorFailuresAreCodesInTheJson) {
  struct Case {
    std::vector<std::string> sim;
    std::string motors;
    std::string library;
    std::string connect;
  };
  const Case cases[] = {
      {{"--tcp", "0", "--drop", "1"}, "", "",
       "{\"result\":-1,\"status\":\"Motor not connected.\",\"trigger\":200}"},
      {{"--rtu", "--corrupt", "1"}, "", "", "{\"result\":-1,\"status\":\"Motor not connected.\",\"trigger\":200}"},
      {{"--tcp", "0", "--identity", "0"}, "", "", "{\"result\":-1,\"status\":\"Motor not connected.\",\"trigger\":200}"},
      {{"--tcp", "0"}, "", "/nonexistent/libmbrw.so",
       "{\"result\":-1,\"status\":\"Motor not connected.\",\"trigger\":200}"},
      {{"--tcp", "0"}, "mmYogniGiro=0\n", "",
       "{\"result\":-1,\"status\":\"Motor configuration: mmYogniGiro must be positive; the motors are not "
       "connected.\",\"trigger\":null}"},
  };
  for (const auto& c : cases) {
    // Restarts the simulator per case; Config then rewrites the ini so each case has only its own
    // motor keys.
    Sim(c.sim);
    Config("merrow", c.motors);
    const CliRun r = Run("motor", {"y", "position", "y", "moving"}, c.library);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"connect\":" + c.connect), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"op\":\"position\",\"axis\":\"y\",\"result\":-100,\"mm\":null,\"value\":null}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"op\":\"moving\",\"axis\":\"y\",\"result\":-100,\"mm\":null,\"value\":null}"),
              std::string::npos);
  }
}

TEST_F(InstrumentsCli, FilterWheelStartUpAndMoves) {
  Sim({"--tcp", "0", "--homing-ms", "300"});
  // The expected numbers follow from 25600 steps per revolution over 14 filters: stepsPerPosition
  // 25600 / 14 = 1828 after truncation, and degreesPerStep 360 / 25600 = 0.0140625.
  CliRun r = Run("filter-wheel", {"--no-home", "update", "go", "0x11", "wait", "100", "next"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"connected\":true,\"address\":2,\"stepsPerPosition\":1828,\"degreesPerStep\":0.0140625,"
            "\"homeOffsetSteps\":1636,\"startup\":{\"result\":0,\"angle\":336.99374,\"position\":14},"
            "\"ops\":[{\"op\":\"update\",\"result\":2,\"angle\":336.99374,\"position\":14},"
            "{\"op\":\"go\",\"result\":1,\"angle\":null,\"position\":null},"
            "{\"op\":\"wait\",\"result\":0,\"angle\":null,\"position\":null},"
            "{\"op\":\"next\",\"result\":1,\"angle\":null,\"position\":null}]}\n");
  // Homing, then the offset move to filter 1 (1636 steps at 1024 steps/s).
  r = Run("filter-wheel", {"wait", "2000", "update"});
  ASSERT_EQ(r.code, 0) << r.err;
  // After the offset move the wheel is at filter 1, shown as 360 degrees rather than 0.
  EXPECT_NE(r.out.find("{\"op\":\"update\",\"result\":2,\"angle\":360,\"position\":1}"), std::string::npos) << r.out;
}

TEST_F(InstrumentsCli, FilterWheelRefusedOrSilent) {
  // Unit 2, the wheel's address, refusing and a silent RTU line both leave the wheel unconnected,
  // with start-up -1 and operations -100.
  for (auto sim : {std::vector<std::string>{"--tcp", "0", "--refuse-unit", "2"},
                   std::vector<std::string>{"--rtu", "--drop", "1"}}) {
    Sim(sim);
    const CliRun r = Run("filter-wheel", {"update", "go", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"connected\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"startup\":{\"result\":-1,\"angle\":null,\"position\":null}"), std::string::npos);
    EXPECT_NE(r.out.find("{\"op\":\"update\",\"result\":-100,\"angle\":null,\"position\":null}"), std::string::npos);
  }
}

// Only unit 11 refuses, yet all three boards report connected. Relay 5 fails with that unit's
// -4004, so state keeps it false.
TEST_F(InstrumentsCli, RelaysRecordOnlyWhatSwitched) {
  Sim({"--tcp", "0", "--refuse-unit", "11"});
  const CliRun r = Run("relay", {"0", "on", "5", "on", "3", "on", "3", "off", "2", "on", "pulse-open", "10",
                                 "pulse-close", "0x0b"});
  ASSERT_EQ(r.code, 0) << r.err;
  // State keeps relays 0 and 2 on, 3 switched back off, and the pulsed relays 10 and 11 off.
  EXPECT_EQ(r.out,
            "{\"boards\":[{\"address\":10,\"connected\":true},{\"address\":11,\"connected\":true},"
            "{\"address\":12,\"connected\":true}],"
            "\"ops\":[{\"op\":\"on\",\"relay\":0,\"result\":1},{\"op\":\"on\",\"relay\":5,\"result\":-4004},"
            "{\"op\":\"on\",\"relay\":3,\"result\":1},{\"op\":\"off\",\"relay\":3,\"result\":1},"
            "{\"op\":\"on\",\"relay\":2,\"result\":1},{\"op\":\"pulse-open\",\"relay\":10,\"result\":1},"
            "{\"op\":\"pulse-close\",\"relay\":11,\"result\":1}],"
            "\"state\":[true,false,true,false,false,false,false,false,false,false,false,false]}\n");
  // Corrupt RTU frames leave board 10 unconnected: the relay call gives -100 and the state stays
  // all off.
  Sim({"--rtu", "--corrupt", "1"});
  const CliRun bad = Run("relay", {"0", "on"});
  ASSERT_EQ(bad.code, 0);
  EXPECT_NE(bad.out.find("{\"address\":10,\"connected\":false}"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("{\"op\":\"on\",\"relay\":0,\"result\":-100}"), std::string::npos);
  EXPECT_NE(bad.out.find("\"state\":[false,"), std::string::npos);
}

TEST_F(InstrumentsCli, LampHours) {
  // Four bytes give relay 0 125 minutes, shown as 2h 5m. The one-byte ibt.dat is reported damaged,
  // and the six files that did not exist are created.
  ASSERT_TRUE(WriteFileAtomically(dir_ / "vlt.dat", std::vector<std::uint8_t>{125, 0, 0, 0}));
  ASSERT_TRUE(WriteFileAtomically(dir_ / "ibt.dat", std::vector<std::uint8_t>{7}));
  CliRun r = Cli({"lamp-hours", "show", dir_.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"minutes\":[125,0,0,0,0,0,0,0],\"texts\":[\"2h 5m\",\"0h 0m\",\"0h 0m\",\"0h 0m\",\"0h 0m\",\"0h 0m\","
            "\"0h 0m\",\"0h 0m\"],\"created\":[\"ilt.dat\",\"vct.dat\",\"ict.dat\",\"vbt.dat\",\"fwt.dat\",\"xyt.dat\"],"
            "\"damaged\":[\"ibt.dat\"]}\n");
  // Three minutes and a bit on relays 0 and 4; ten years on relay 7 are computed at once.
  r = Cli({"lamp-hours", "count", dir_.string(), "--on", "0,4", "--elapsed-ms", "180999"});
  EXPECT_NE(r.out.find("\"minutes\":[128,0,0,0,3,0,0,0]"), std::string::npos) << r.out;
  // 315360000000 / 60000 = 5256000 minutes added to relay 7.
  r = Cli({"lamp-hours", "count", dir_.string(), "--on", "7", "--elapsed-ms", "315360000000"});
  EXPECT_NE(r.out.find("\"minutes\":[128,0,0,0,3,0,0,5256000]"), std::string::npos) << r.out;
  // The largest 64-bit count saturates at 4294967295 instead of wrapping.
  r = Cli({"lamp-hours", "count", dir_.string(), "--on", "7", "--elapsed-ms", "9223372036854775807"});
  EXPECT_NE(r.out.find("\"minutes\":[128,0,0,0,3,0,0,4294967295]"), std::string::npos) << r.out;
  // format accepts hex: 0x7d is 125 minutes.
  EXPECT_EQ(Cli({"lamp-hours", "format", "0x7d"}).out, "{\"text\":\"2h 5m\"}\n");
}

// None of these start a simulator. Each malformed command exits 2 with nothing on stdout and a
// message on stderr: relay 12, lamp index 8, negative time, 2^32 for a 32-bit value, an unknown
// subcommand or missing operand.
TEST_F(InstrumentsCli, BadArgumentsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"motor"},
      {"motor", "--port", "0"},
      {"motor", "--port", "6", "z", "position"},
      {"motor", "--port", "6", "y", "fly"},
      {"motor", "--port", "6", "y", "move-to", "far"},
      {"motor", "--port", "6", "y", "output", "1"},
      {"motor", "--port", "6", "y", "lamp", "dim"},
      {"motor", "--port", "6", "y", "move-by", "0x100000000"},
      {"motor", "--port", "6", "--config", "/nonexistent/Orvix.ini"},
      {"filter-wheel", "--port", "6", "go"},
      {"filter-wheel", "--port", "6", "spin"},
      {"relay", "--port", "6", "12", "on"},
      {"relay", "--port", "6", "1", "maybe"},
      {"relay", "--port", "6", "pulse-open"},
      {"lamp-hours"},
      {"lamp-hours", "show", "/nonexistent/folder"},
      {"lamp-hours", "count", "/tmp", "--on", "8", "--elapsed-ms", "1"},
      {"lamp-hours", "count", "/tmp", "--on", "1", "--elapsed-ms", "-1"},
      {"lamp-hours", "format", "4294967296"},
  };
  for (const auto& c : cases) {
    const CliRun r = Cli(c);
    // Shows the command and its fourth word to identify the failing case.
    EXPECT_EQ(r.code, 2) << c[0] << " " << (c.size() > 3 ? c[3] : "");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace orv
