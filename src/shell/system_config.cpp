/*
 * Turns the hardware INI file into a SystemConfig. Load reads the file and passes it to FromIni;
 * when IniFile::Load yields nothing, every field keeps its default. FromIni checks the sign first
 * and returns early unless it matches. It then reads the system section, reads the d2u section
 * only when systemType() maps the type just read to D2u, and reads the motors section.
 * AddressesFor maps a system type to the Modbus addresses of the motors and the filter wheel.
 */
#include "shell/system_config.h"

#include "common/ini_file.h"

namespace orv {

// The comparison is exact and case-sensitive. Any other string, including the default "A3", is
// Plain.
SystemType SystemConfig::systemType() const {
  if (type == "tarvik") return SystemType::Tarvik;
  if (type == "merrow") return SystemType::Merrow;
  if (type == "d2u") return SystemType::D2u;
  return SystemType::Plain;
}

SystemConfig SystemConfig::FromIni(const IniFile& ini) {
  SystemConfig c;
  c.sign = ini.ReadString("info", "Sign", "n/a");
  // An unsigned file returns with signedFile false and only sign filled in, so the motors also
  // keep their built-in values.
  if (c.sign != kSystemConfigSign) return c;
  c.signedFile = true;

  c.type = ini.ReadString("system", "type", "A3");
  c.onOffButton = ini.ReadBool("system", "OnOffButton", false);
  c.hasUsbShutter = ini.ReadBool("system", "has_USB_specim_shutter", false);
  c.hack400 = ini.ReadBool("system", "hack400", false);
  c.setAcquireValuesSleepMs = ini.ReadInteger("system", "SetAcquireValues_sleep", 500);

  // This must come after type is read, because systemType() looks at that string.
  if (c.systemType() == SystemType::D2u) {
    c.wl1PlasticMask = ini.ReadFloat("d2u", "wl1_plasticmask", 1200.0);
    c.wl2PlasticMask = ini.ReadFloat("d2u", "wl2_plasticmask", 1140.0);
    c.wltPlasticMask = ini.ReadFloat("d2u", "wlt_plasticmask", 950.0);
    c.autoClassification = ini.ReadBool("d2u", "autoclassification", false);
    c.autoBlobAnalysis = ini.ReadBool("d2u", "autoblobanalysis", true);
    c.plasticCount = ini.ReadInteger("d2u", "NofPlastics", 0);
    // A count of 0 (or less) leaves the list of names as it is.
    if (c.plasticCount > 0) {
      // The count is clamped. For example, NofPlastics=5000 reads Plastic1..Plastic1024 while
      // plasticCount stays 5000, and NofPlastics=3 reads Plastic1..Plastic3.
      std::int32_t n = c.plasticCount < kMaxPlastics ? c.plasticCount : kMaxPlastics;
      c.plasticNames.clear();
      for (std::int32_t i = 1; i <= n; ++i) {
        std::string key = "Plastic" + std::to_string(i);
        // A missing PlasticN key falls back to its own key name, so a gap reads as "Plastic2" and
        // not as an empty name.
        c.plasticNames.push_back(ini.ReadString("d2u", key, key));
      }
    }
  }

  MotorConfig& m = c.motors;
  // Each motor key falls back to the value already in m, so a missing key leaves the MotorConfig
  // default untouched.
  m.stepsPerTurnY = ini.ReadInteger("motors", "stepgiroY", m.stepsPerTurnY);
  m.stepsPerTurnX = ini.ReadInteger("motors", "stepgiroX", m.stepsPerTurnX);
  m.microStepsY = ini.ReadInteger("motors", "suddivisionepassoY", m.microStepsY);
  m.mmPerTurnY = ini.ReadFloat("motors", "mmYogniGiro", m.mmPerTurnY);
  m.microStepsX = ini.ReadInteger("motors", "suddivisionepassoX", m.microStepsX);
  m.mmPerTurnX = ini.ReadFloat("motors", "mmXogniGiro", m.mmPerTurnX);
  m.maxStepPositionY = ini.ReadInteger("motors", "MaxStepPositionLimitY", m.maxStepPositionY);
  m.maxStepPositionX = ini.ReadInteger("motors", "MaxStepPositionLimitX", m.maxStepPositionX);
  m.index0PositionY = ini.ReadFloat("motors", "Index_0_position_Y", m.index0PositionY);
  m.normalSpeedY = ini.ReadFloat("motors", "normal_speed_Y", m.normalSpeedY);
  m.fastSpeedY = ini.ReadFloat("motors", "fast_speed_Y", m.fastSpeedY);
  m.normalSpeedX = ini.ReadFloat("motors", "normal_speed_X", m.normalSpeedX);
  m.fastSpeedX = ini.ReadFloat("motors", "fast_speed_X", m.fastSpeedX);
  m.homingTimeoutMs = ini.ReadInteger("motors", "homing_timeout", m.homingTimeoutMs);
  m.multipleAcquisitionMaxX = ini.ReadFloat("motors", "multacq_maxposition_X", m.multipleAcquisitionMaxX);
  return c;
}

SystemConfig SystemConfig::Load(const std::filesystem::path& programFolder) {
  auto ini = IniFile::Load(programFolder / kSystemConfigFileName);
  if (!ini) return SystemConfig{};
  return FromIni(*ini);
}

ModbusAddresses AddressesFor(SystemType type) {
  switch (type) {
    case SystemType::Tarvik: return {1, 2, 3};
    case SystemType::Merrow: return {3, 1, 2};
    case SystemType::D2u: return {3, 1, 2};
    case SystemType::Plain: break;
  }
  // Plain, and any value not listed above, puts X on address 2, Y on 1 and the filter wheel on 3.
  // Merrow and D2u share {3, 1, 2}.
  return {2, 1, 3};
}

}  // namespace orv
