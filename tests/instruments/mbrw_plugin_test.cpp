// The driver plug-in against the simulated line, over Modbus TCP and RTU on a pty, with faults injected.
#include <gtest/gtest.h>

#include <cstdlib>

#include "instruments/mbrw_abi.h"
#include "instruments/motor.h"
#include "instruments/relays.h"
#include "instruments/sim_process.h"
#include "platform/dynamic_library.h"

namespace orv {
namespace {

struct Plugin {
  std::unique_ptr<DynamicLibrary> lib = DynamicLibrary::Open(std::string(ORVALEN_BIN_DIR) + "/libmbrw.so");
  ModbusConnectFn connect = lib ? lib->Function<ModbusConnectFn>("ModbusConnect") : nullptr;
  ModbusDisconnectFn disconnect = lib ? lib->Function<ModbusDisconnectFn>("ModbusDisconnect") : nullptr;
  ModbusReadFn read = lib ? lib->Function<ModbusReadFn>("ModbusRead") : nullptr;
  ModbusWriteFn write = lib ? lib->Function<ModbusWriteFn>("ModbusWrite") : nullptr;
  ModbusSetCoilFn setCoil = lib ? lib->Function<ModbusSetCoilFn>("ModbusSetCoil") : nullptr;
  bool complete() const { return connect && disconnect && read && write && setCoil; }
};

class MbrwPlugin : public ::testing::Test {
 protected:
  void Open(std::vector<std::string> simArgs) {
    simArgs.insert(simArgs.begin(), test::SimModbusPath());
    sim_ = std::make_unique<test::SimProcess>(simArgs);
    ASSERT_FALSE(sim_->address().empty());
    setenv("ORVALEN_COM7", sim_->address().c_str(), 1);
    ASSERT_TRUE(p_.complete());
    ASSERT_EQ(p_.connect(7, 57600), 0);
  }
  void TearDown() override {
    if (p_.disconnect) p_.disconnect();
    unsetenv("ORVALEN_COM7");
  }
  Plugin p_;
  std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(MbrwPlugin, TcpReadsWritesAndCoils) {
  Open({"--tcp", "0"});
  std::uint16_t w[16] = {};
  // Two-register write: first register high, two's complement.
  EXPECT_EQ(p_.write(1, 0x4102, -5, 2), 2);
  EXPECT_EQ(p_.read(1, 0x4102, 2, w), 2);
  EXPECT_EQ(w[0], 0xFFFF);
  EXPECT_EQ(w[1], 0xFFFB);
  EXPECT_EQ(p_.write(2, 0x1017, 0x12345, 2), 2);
  EXPECT_EQ(p_.read(2, 0x1017, 2, w), 2);
  EXPECT_EQ(w[0], 0x0001);
  EXPECT_EQ(w[1], 0x2345);
  // One register by function 6; the value's low 16 bits.
  EXPECT_EQ(p_.write(3, 0x1101, 0x10003, 1), 1);
  EXPECT_EQ(p_.read(3, 0x1101, 1, w), 1);
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(p_.read(1, 0x40A2, 2, w), 2);
  EXPECT_GT((w[0] << 16) | w[1], 0);
  // Sixteen registers is the most; wider and empty counts are refused before anything is sent.
  EXPECT_EQ(p_.read(1, 0x1000, 16, w), 16);
  for (int bad : {0, -1, 17, 125}) {
    EXPECT_EQ(p_.read(1, 0x1000, bad, w), -1) << bad;
    EXPECT_EQ(p_.write(1, 0x1000, 1, bad), -1) << bad;
  }
  EXPECT_EQ(p_.setCoil(10, 2, 255), 1);
  EXPECT_EQ(p_.setCoil(12, 3, 0), 1);
  EXPECT_EQ(p_.setCoil(10, 2, 1), -1);
  // Exception replies: coil 7 does not exist (2), a drive has no coils (1).
  EXPECT_EQ(p_.setCoil(11, 7, 255), -4002);
  EXPECT_EQ(p_.setCoil(1, 0, 255), -4001);
  // Nobody answers unit 20.
  EXPECT_EQ(p_.read(20, 0x1000, 2, w), -1000);
  // The line still works after the silence.
  EXPECT_EQ(p_.read(1, 0x1101, 1, w), 1);
  EXPECT_EQ(p_.disconnect(), 0);
  EXPECT_EQ(p_.read(1, 0x1101, 1, w), -2);
  EXPECT_EQ(p_.disconnect(), -2);
}

TEST_F(MbrwPlugin, RefusingUnitGivesItsExceptionCode) {
  Open({"--tcp", "0", "--refuse-unit", "2"});
  std::uint16_t w[16] = {};
  EXPECT_EQ(p_.read(2, 0x1000, 2, w), -4004);
  EXPECT_EQ(p_.write(2, 0x1000, 0, 2), -4004);
  EXPECT_EQ(p_.read(1, 0x1000, 2, w), 2);
}

TEST_F(MbrwPlugin, SilentAndCorruptPeers) {
  struct Case {
    std::vector<std::string> args;
    std::int32_t expected;
  };
  const Case cases[] = {
      {{"--tcp", "0", "--drop", "1"}, -1000},
      {{"--tcp", "0", "--corrupt", "1"}, -1000},  // answer to another function
      {{"--rtu", "--corrupt", "1"}, -2000},
      {{"--rtu", "--drop", "1"}, -1000},
      // Answers that echo another value, count or length are no answers, for every function.
      {{"--tcp", "0", "--wrong-echo", "1"}, -1000},
      {{"--rtu", "--wrong-echo", "1"}, -1000},
  };
  for (const auto& c : cases) {
    Open(c.args);
    std::uint16_t w[16] = {};
    EXPECT_EQ(p_.read(1, 0x1000, 2, w), c.expected) << c.args[0] << " " << c.args[c.args.size() - 2];
    EXPECT_EQ(p_.write(1, 0x1017, 5, 2), c.expected);
    EXPECT_EQ(p_.write(1, 0x1101, 5, 1), c.expected);
    EXPECT_EQ(p_.setCoil(10, 0, 255), c.expected);
    p_.disconnect();
  }
}

TEST_F(MbrwPlugin, RtuOnPty) {
  Open({"--rtu"});
  std::uint16_t w[16] = {};
  EXPECT_EQ(p_.write(2, 0x4102, -70000, 2), 2);
  EXPECT_EQ(p_.read(2, 0x4102, 2, w), 2);
  EXPECT_EQ(static_cast<std::int32_t>((w[0] << 16) | w[1]), -70000);
  EXPECT_EQ(p_.setCoil(11, 1, 255), 1);
  EXPECT_EQ(p_.setCoil(11, 9, 255), -4002);
  EXPECT_EQ(p_.read(9, 0x1000, 2, w), -1000);
  EXPECT_EQ(p_.read(2, 0x4102, 2, w), 2);
}

TEST(MbrwPluginPorts, MissingDeviceFailsToConnect) {
  Plugin p;
  ASSERT_TRUE(p.complete());
  setenv("ORVALEN_COM9", "/nonexistent/tty", 1);
  EXPECT_LT(p.connect(9, 57600), 0);
  setenv("ORVALEN_COM9", "tcp:localhost:0", 1);
  EXPECT_LT(p.connect(9, 57600), 0);
  unsetenv("ORVALEN_COM9");
  EXPECT_LT(p.connect(0, 57600), 0);
  std::uint16_t w[16];
  EXPECT_EQ(p.read(1, 0, 1, w), -2);
}

// The driver object on the real plug-in: unloading and loading the library again (as recreating the motors
// does) leaves the relay boards and the wheel working through the new binding.
TEST_F(MbrwPlugin, DriverSurvivesLibraryReloads) {
  Open({"--tcp", "0"});
  p_.disconnect();
  auto driver = std::make_shared<TEverSW1Ctrl>();
  driver->setLibraryName(std::string(ORVALEN_BIN_DIR) + "/libmbrw.so");
  TTRPRele rele(driver, 7);
  ASSERT_TRUE(rele.boards()[2].connected);
  for (int round = 0; round < 3; ++round) {
    MotorContext ctx;
    ctx.driver = driver;
    ctx.config.type = "merrow";
    ASSERT_EQ(ConnectMotors(ctx, 7).result, 0) << round;
    ctx.x->Disconnect();  // closes the shared line and unloads the library
    EXPECT_FALSE(driver->connected());
    EXPECT_EQ(rele.SetRelay(9, round % 2 == 0), -2) << "line closed";
    ASSERT_EQ(driver->Connect(7), 0);  // the remembered library, loaded again
    EXPECT_EQ(rele.SetRelay(9, round % 2 == 0), 1);
    EXPECT_EQ(rele.GetState(9), round % 2 == 0);
    EXPECT_TRUE(ctx.y->GetPositionMm().ok());
  }
}

}  // namespace
}  // namespace orv
