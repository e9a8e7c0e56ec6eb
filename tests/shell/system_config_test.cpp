/*
 * Tests that SystemConfig reads settings from an ini file, either loaded from Orvix.ini in a
 * folder or from parsed text. Any section is honoured only when the info section's Sign value is
 * "Orvalen IniFile"; otherwise everything keeps its default. Section and key names are matched
 * without regard to case, but the system type value is matched exactly. Unparsable numbers keep
 * their defaults, the plastic list is capped, and each system type maps to fixed modbus addresses
 * for X, Y and the filter wheel.
 */
#include "shell/system_config.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "shell/test_folder.h"

namespace orv {
namespace {

// Skips the file system: the text is parsed and handed straight to FromIni.
SystemConfig FromText(const std::string& text) { return SystemConfig::FromIni(IniFile::Parse(text)); }

// A Sign of plain "Orvalen" is not the expected signature, so "type=tarvik" and the motor step
// count are ignored: the type string stays "A3" and the motors equal a default MotorConfig.
TEST(SystemConfig, MissingOrUnsignedFileKeepsDefaults) {
  test::TestFolder dir;
  SystemConfig none = SystemConfig::Load(dir.path());
  EXPECT_EQ(none.systemType(), SystemType::Plain);
  EXPECT_FALSE(none.signedFile);

  dir.Write("Orvix.ini", "[info]\nSign=Orvalen\n[system]\ntype=tarvik\n[motors]\nstepgiroY=400\n");
  SystemConfig unsignedCfg = SystemConfig::Load(dir.path());
  EXPECT_EQ(unsignedCfg.systemType(), SystemType::Plain);
  EXPECT_EQ(unsignedCfg.motors, MotorConfig{});
  EXPECT_EQ(unsignedCfg.type, "A3");
}

// INFO, System and TYPE still match the lower-case names, so case is ignored for sections and
// keys.
TEST(SystemConfig, SignedFileReadsItsSections) {
  SystemConfig c = FromText(
      "[INFO]\nsign=Orvalen IniFile\n"
      "[System]\nTYPE=tarvik\nhack400=1\nSetAcquireValues_sleep=abc\n"
      "[d2u]\nNofPlastics=2\nPlastic1=PET\n"
      "[motors]\nstepgiroY=400\nmmXogniGiro=2.5\nhoming_timeout=oops\nfast_speed_X=30\n");
  EXPECT_TRUE(c.signedFile);
  EXPECT_EQ(c.systemType(), SystemType::Tarvik);
  EXPECT_TRUE(c.hack400);
  EXPECT_EQ(c.setAcquireValuesSleepMs, 500);   // unparsable: default
  EXPECT_TRUE(c.plasticNames.empty());          // d2u section only on d2u systems
  EXPECT_EQ(c.plasticCount, 0);
  EXPECT_EQ(c.motors.stepsPerTurnY, 400);
  EXPECT_EQ(c.motors.mmPerTurnX, 2.5);
  // "oops" cannot be parsed, so the timeout keeps its default of 50000 ms; normalSpeedY is absent
  // and keeps 15.0.
  EXPECT_EQ(c.motors.homingTimeoutMs, 50000);
  EXPECT_EQ(c.motors.fastSpeedX, 30.0);
  EXPECT_EQ(c.motors.normalSpeedY, 15.0);
}

// NofPlastics=3 with no Plastic2 key gives the name "Plastic2" for that slot. wl2_plasticmask is
// absent, so it keeps 1140.0.
TEST(SystemConfig, PlasticNamesFallBackToTheirKeyNames) {
  SystemConfig c = FromText(
      "[info]\nSign=Orvalen IniFile\n[system]\ntype=d2u\n"
      "[d2u]\nNofPlastics=3\nPlastic1=PET\nPlastic3=PVC\nwl1_plasticmask=1210.5\nautoblobanalysis=0\n");
  EXPECT_TRUE(c.plasticAnalysisEnabled());
  EXPECT_EQ(c.plasticNames, (std::vector<std::string>{"PET", "Plastic2", "PVC"}));
  EXPECT_EQ(c.wl1PlasticMask, 1210.5);
  EXPECT_EQ(c.wl2PlasticMask, 1140.0);
  EXPECT_FALSE(c.autoBlobAnalysis);

  SystemConfig zero = FromText("[info]\nSign=Orvalen IniFile\n[system]\ntype=d2u\n[d2u]\nNofPlastics=0\n");
  EXPECT_TRUE(zero.plasticNames.empty());

  // A count of two billion is cut to kMaxPlastics names rather than allocating that many.
  SystemConfig hostile = FromText("[info]\nSign=Orvalen IniFile\n[system]\ntype=d2u\n[d2u]\nNofPlastics=2000000000\n");
  EXPECT_EQ(hostile.plasticNames.size(), static_cast<std::size_t>(SystemConfig::kMaxPlastics));
}

// Any type string that is not an exact match, including "A3" and "Tarvik" with a capital, is
// Plain, which uses X=2, Y=1, wheel=3.
TEST(SystemConfig, TypesAndTheirModbusAddresses) {
  struct Case { const char* type; SystemType kind; int x, y, wheel; };
  const Case cases[] = {
      {"tarvik", SystemType::Tarvik, 1, 2, 3}, {"merrow", SystemType::Merrow, 3, 1, 2},
      {"d2u", SystemType::D2u, 3, 1, 2},       {"A3", SystemType::Plain, 2, 1, 3},
      {"Tarvik", SystemType::Plain, 2, 1, 3},  // the type name is matched exactly
  };
  for (const auto& c : cases) {
    SystemConfig cfg = FromText(std::string("[info]\nSign=Orvalen IniFile\n[system]\ntype=") + c.type + "\n");
    EXPECT_EQ(cfg.systemType(), c.kind) << c.type;
    auto a = AddressesFor(cfg.systemType());
    EXPECT_EQ(a.x, c.x);
    EXPECT_EQ(a.y, c.y);
    EXPECT_EQ(a.filterWheel, c.wheel);
  }
}

}  // namespace
}  // namespace orv
