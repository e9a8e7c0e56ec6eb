// The installed hardware, read from "Orvix.ini" in the program folder. Values are taken only from a signed
// file; otherwise every value keeps its built-in default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv {

class IniFile;

inline constexpr const char* kSystemConfigFileName = "Orvix.ini";
inline constexpr const char* kSystemConfigSign = "Orvalen IniFile";

enum class SystemType { Plain, Tarvik, Merrow, D2u };

struct MotorConfig {
  std::int32_t stepsPerTurnY = 200;          // stepgiroY
  std::int32_t stepsPerTurnX = 200;          // stepgiroX
  std::int32_t microStepsY = 128;            // suddivisionepassoY
  double mmPerTurnY = 5.0;                   // mmYogniGiro
  std::int32_t microStepsX = 128;            // suddivisionepassoX
  double mmPerTurnX = 5.0;                   // mmXogniGiro
  std::int32_t maxStepPositionY = 3950000;   // MaxStepPositionLimitY
  std::int32_t maxStepPositionX = 3440000;   // MaxStepPositionLimitX
  double index0PositionY = 0.0;              // Index_0_position_Y
  double normalSpeedY = 15.0;
  double fastSpeedY = 20.0;
  double normalSpeedX = 15.0;
  double fastSpeedX = 25.0;
  std::int32_t homingTimeoutMs = 50000;
  double multipleAcquisitionMaxX = 665.0;    // multacq_maxposition_X

  bool operator==(const MotorConfig&) const = default;
};

struct SystemConfig {
  // More plastic names than this are not read: a hostile count must not make start-up loop for minutes.
  static constexpr std::int32_t kMaxPlastics = 1024;

  bool signedFile = false;  // the file existed and carried the sign
  std::string sign = "n/a";
  std::string type = "A3";
  bool onOffButton = false;
  bool hasUsbShutter = false;
  bool hack400 = false;
  std::int32_t setAcquireValuesSleepMs = 500;

  // Read only on "d2u" systems.
  double wl1PlasticMask = 1200.0;
  double wl2PlasticMask = 1140.0;
  double wltPlasticMask = 950.0;
  bool autoClassification = false;
  bool autoBlobAnalysis = true;
  std::int32_t plasticCount = 0;
  std::vector<std::string> plasticNames;

  MotorConfig motors;

  SystemType systemType() const;
  bool plasticAnalysisEnabled() const { return systemType() == SystemType::D2u; }
  // No spectral device is ever configured in the viewer edition.
  bool hasSpectralDevice() const { return false; }

  static SystemConfig FromIni(const IniFile& ini);
  // "Orvix.ini" in the folder; missing or unsigned gives the defaults.
  static SystemConfig Load(const std::filesystem::path& programFolder);
};

// Modbus slave addresses of the X and Y motors and the filter wheel for a system type.
struct ModbusAddresses {
  int x, y, filterWheel;
};
ModbusAddresses AddressesFor(SystemType type);

}  // namespace orv
