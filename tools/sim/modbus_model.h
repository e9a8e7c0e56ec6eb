// The devices of the simulated Modbus line, at the level of protocol data units: units 1 to 3 are Ever SW1
// stepper drives, units 10 to 12 four-channel relay boards. Time is passed in by the caller, so the same
// model serves the simulator (wall clock) and the tests (simulated clock).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace orv::sim {

struct ModelOptions {
  std::int32_t maxSpeed = 200000;      // register 0x1015, steps/s
  std::int32_t identity = 0x00010001;  // register 0x40A2
  std::int64_t homingMs = 2000;        // length of a reference run
  std::int32_t refusingUnit = -1;      // this unit answers every request with exception 4
};

class Drive {
 public:
  explicit Drive(const ModelOptions& o);
  // Fills the computed registers, then reads `count` words from `reg`.
  std::vector<std::uint16_t> Read(std::uint16_t reg, std::uint16_t count, std::int64_t nowMs);
  // Stores the words and acts on the registers that do something.
  void Write(std::uint16_t reg, std::span<const std::uint16_t> words, std::int64_t nowMs);

  std::int32_t Position(std::int64_t nowMs) const;
  bool Moving(std::int64_t nowMs) const;
  bool Homing(std::int64_t nowMs) const;
  std::uint16_t Word(std::uint16_t reg) const;
  std::int32_t Long(std::uint16_t reg) const;  // two registers, first high

 private:
  void Settle(std::int64_t nowMs);
  void SetLong(std::uint16_t reg, std::int32_t v);
  const ModelOptions& o_;
  std::map<std::uint16_t, std::uint16_t> words_;
  double startPos_ = 0;
  double target_ = 0;
  double speed_ = 0;
  std::int64_t startMs_ = 0;
  bool moving_ = false;
  std::int64_t homingEndMs_ = -1;
};

class ModbusModel {
 public:
  explicit ModbusModel(ModelOptions o = {});
  // The answer PDU to a request PDU for `unit`, or nullopt when no device answers.
  std::optional<std::vector<std::uint8_t>> Handle(std::uint8_t unit, std::span<const std::uint8_t> pdu,
                                                  std::int64_t nowMs);
  Drive* DriveAt(int unit);                 // units 1..3
  std::array<bool, 4>* RelaysAt(int unit);  // units 10..12
  ModelOptions& options() { return o_; }

 private:
  ModelOptions o_;
  std::array<Drive, 3> drives_;
  std::array<std::array<bool, 4>, 3> relays_{};
};

std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

}  // namespace orv::sim
