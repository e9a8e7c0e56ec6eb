/*
 * Simulates Modbus devices at the level of protocol data units. Handle routes a request by unit to
 * one of three drives or three relay boards and builds either the answer or an exception PDU. Each
 * Drive keeps its registers in a sparse map and its motion as a start position, target, speed and
 * start time, so its position is computed from the caller's time rather than stepped. Every Read
 * and Write first calls Settle to fold a finished move or reference run into the state. Read then
 * refreshes the computed registers, and Write acts on the control registers it touched.
 */
#include "modbus_model.h"

#include <algorithm>
#include <cmath>

namespace orv::sim {
namespace {
// The function code with its high bit set, then the exception code: fc 3 with code 2 gives 0x83
// 0x02.
std::vector<std::uint8_t> Exception(std::uint8_t fc, std::uint8_t code) {
  return {static_cast<std::uint8_t>(fc | 0x80), code};
}
// Big-endian word at `at`; callers check the PDU size before reading.
std::uint16_t Be16(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint16_t>((p[at] << 8) | p[at + 1]);
}
void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
}  // namespace

// Reflected CRC-16 with polynomial 0xA001, starting from 0xFFFF, as Modbus RTU uses.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Register 0x1017 starts at 10000; Write takes it as the requested speed of a move, capped by
// maxSpeed.
Drive::Drive(const ModelOptions& o) : o_(o) {
  SetLong(0x1017, 10000);
}

// The high word goes first; reg + 1 wraps from 0xFFFF to 0.
void Drive::SetLong(std::uint16_t reg, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  words_[reg] = static_cast<std::uint16_t>(u >> 16);
  words_[static_cast<std::uint16_t>(reg + 1)] = static_cast<std::uint16_t>(u & 0xFFFF);
}

std::uint16_t Drive::Word(std::uint16_t reg) const {
  auto it = words_.find(reg);
  return it == words_.end() ? 0 : it->second;
}

// Words 0xFFFF and 0xFFFE read back as -2.
std::int32_t Drive::Long(std::uint16_t reg) const {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(Word(reg)) << 16) | Word(static_cast<std::uint16_t>(reg + 1)));
}

// A homingEndMs_ of -1 means no reference run is pending.
bool Drive::Homing(std::int64_t nowMs) const { return homingEndMs_ >= 0 && nowMs < homingEndMs_; }

// A move is over once the elapsed time times the speed reaches the distance: at 10000 steps/s, a
// 5000-step move ends 500 ms after it starts.
bool Drive::Moving(std::int64_t nowMs) const {
  if (Homing(nowMs)) return true;
  if (!moving_) return false;
  const double dist = std::abs(target_ - startPos_);
  return speed_ > 0 && static_cast<double>(nowMs - startMs_) * speed_ / 1000.0 < dist;
}

// During a reference run the position falls linearly to 0: with homingMs 2000 and 500 ms left, a
// drive that started at 4000 reports 1000.
std::int32_t Drive::Position(std::int64_t nowMs) const {
  if (homingEndMs_ >= 0) {
    if (nowMs >= homingEndMs_) return 0;
    // Travels back toward the mark during the run.
    const double f = static_cast<double>(homingEndMs_ - nowMs) / static_cast<double>(std::max<std::int64_t>(1, o_.homingMs));
    return static_cast<std::int32_t>(std::lround(startPos_ * f));
  }
  if (!moving_) return static_cast<std::int32_t>(std::lround(startPos_));
  const double dist = target_ - startPos_;
  // A zero speed counts the whole distance as done, so the target is reported at once.
  const double done = speed_ > 0 ? static_cast<double>(nowMs - startMs_) * speed_ / 1000.0 : std::abs(dist);
  if (done >= std::abs(dist)) return static_cast<std::int32_t>(std::lround(target_));
  // Example: start 100, target -400, speed 1000 and 200 ms elapsed give done 200 and a position of
  // -100.
  return static_cast<std::int32_t>(std::lround(startPos_ + (dist < 0 ? -done : done)));
}

// After a run or move ends, startPos_ becomes the resting position; during a run nothing changes.
void Drive::Settle(std::int64_t nowMs) {
  if (homingEndMs_ >= 0) {
    if (nowMs >= homingEndMs_) {
      homingEndMs_ = -1;
      startPos_ = target_ = 0;
      moving_ = false;
    }
    return;
  }
  if (moving_ && !Moving(nowMs)) {
    startPos_ = target_;
    moving_ = false;
  }
}

std::vector<std::uint16_t> Drive::Read(std::uint16_t reg, std::uint16_t count, std::int64_t nowMs) {
  Settle(nowMs);
  // The computed registers are rewritten on every read: bit value 8 of 0x1202 while moving and bit
  // 0 of 0x2228 while homing, with the other bits keeping what was written.
  SetLong(0x1000, Position(nowMs));
  SetLong(0x1015, o_.maxSpeed);
  SetLong(0x40A2, o_.identity);
  words_[0x1202] = static_cast<std::uint16_t>((Word(0x1202) & ~8u) | (Moving(nowMs) ? 8u : 0u));
  words_[0x2228] = static_cast<std::uint16_t>((Word(0x2228) & ~1u) | (Homing(nowMs) ? 1u : 0u));
  std::vector<std::uint16_t> out;
  // Registers never written read as 0.
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(Word(static_cast<std::uint16_t>(reg + i)));
  return out;
}

void Drive::Write(std::uint16_t reg, std::span<const std::uint16_t> words, std::int64_t nowMs) {
  Settle(nowMs);
  // The position is taken before the words are stored, so a run or move starts from where the
  // drive was.
  const std::int32_t before = Position(nowMs);
  for (std::size_t i = 0; i < words.size(); ++i) words_[static_cast<std::uint16_t>(reg + i)] = words[i];
  auto touched = [&](std::uint16_t r) { return r >= reg && r < reg + words.size(); };
  // Writing 1 to the long at 0x0000 starts a reference run, and so does a single word 1 at 0x0000,
  // which Long would read as 0x10000 plus the low word; the register is cleared whatever was
  // written.
  if (touched(0x0000) || touched(0x0001)) {
    if (Long(0x0000) == 1 || (words.size() == 1 && reg == 0x0000 && words[0] == 1)) {
      startPos_ = before;
      moving_ = false;
      homingEndMs_ = nowMs + o_.homingMs;
    }
    SetLong(0x0000, 0);
  }
  // Outside a reference run, writing 0x1000 sets the position directly and cancels a move; a
  // single word at 0x1000 is taken as the whole value.
  if (touched(0x1000) && homingEndMs_ < 0) {
    startPos_ = words.size() >= 2 || reg != 0x1000 ? Long(0x1000) : Word(0x1000);
    target_ = startPos_;
    moving_ = false;
  }
  // Outside a reference run, the value 1 at 0x4105 starts a move: mode 4 in 0x4101 makes the long
  // at 0x4102 an absolute target, and mode 5 adds it to the position. The value 0 with mode 1
  // stops where the drive is.
  if (touched(0x4105) && homingEndMs_ < 0) {
    const std::uint16_t mode = Word(0x4101);
    if (Word(0x4105) == 1 && (mode == 4 || mode == 5)) {
      startPos_ = before;
      target_ = mode == 4 ? static_cast<double>(Long(0x4102)) : before + static_cast<double>(Long(0x4102));
      // Example: 300000 at 0x1017 with maxSpeed 200000 moves at 200000; a speed of 0 or below
      // leaves the drive at rest.
      speed_ = std::min<double>(Long(0x1017), o_.maxSpeed);
      startMs_ = nowMs;
      moving_ = speed_ > 0;
      if (!moving_) startPos_ = before;
    } else if (Word(0x4105) == 0 && mode == 1) {
      startPos_ = before;
      target_ = before;
      moving_ = false;
    }
  }
}

// o_ is declared before drives_, so it is built before the drives take their references to it;
// changes made through options() reach every drive.
ModbusModel::ModbusModel(ModelOptions o) : o_(o), drives_{Drive(o_), Drive(o_), Drive(o_)} {}

// Units 1..3 map to slots 0..2; any other unit has no drive.
Drive* ModbusModel::DriveAt(int unit) { return unit >= 1 && unit <= 3 ? &drives_[static_cast<std::size_t>(unit - 1)] : nullptr; }
std::array<bool, 4>* ModbusModel::RelaysAt(int unit) {
  return unit >= 10 && unit <= 12 ? &relays_[static_cast<std::size_t>(unit - 10)] : nullptr;
}

std::optional<std::vector<std::uint8_t>> ModbusModel::Handle(std::uint8_t unit, std::span<const std::uint8_t> pdu,
                                                             std::int64_t nowMs) {
  Drive* drive = DriveAt(unit);
  auto* relays = RelaysAt(unit);
  // Unknown units and empty PDUs get no answer at all, unlike the exception answers below.
  if ((drive == nullptr && relays == nullptr) || pdu.empty()) return std::nullopt;
  const std::uint8_t fc = pdu[0];
  // The refusing unit answers exception 4 before its request is checked.
  if (unit == o_.refusingUnit) return Exception(fc, 4);
  std::vector<std::uint8_t> out{fc};
  if (drive != nullptr) {
    // Read holding registers: a count outside 1..125 gives exception 3; the answer is the byte
    // count, then the words big-endian.
    if (fc == 3 && pdu.size() == 5) {
      const std::uint16_t reg = Be16(pdu, 1), count = Be16(pdu, 3);
      if (count < 1 || count > 125) return Exception(fc, 3);
      // Computed in int, so reg 0xFFFF with count 2 gives 0x10001 and exception 2.
      if (reg + count > 0x10000) return Exception(fc, 2);
      out.push_back(static_cast<std::uint8_t>(2 * count));
      for (std::uint16_t w : drive->Read(reg, count, nowMs)) PutBe16(out, w);
      return out;
    }
    // Write single register echoes the request unchanged.
    if (fc == 6 && pdu.size() == 5) {
      const std::uint16_t w = Be16(pdu, 3);
      drive->Write(Be16(pdu, 1), std::span(&w, 1), nowMs);
      return std::vector<std::uint8_t>(pdu.begin(), pdu.end());
    }
    // Write multiple registers: the byte count must be twice the word count and match the length
    // (count 2 needs 10 bytes); the answer is the address and count.
    if (fc == 16 && pdu.size() >= 6) {
      const std::uint16_t reg = Be16(pdu, 1), count = Be16(pdu, 3);
      if (count < 1 || count > 123 || pdu[5] != 2 * count || pdu.size() != 6u + 2u * count) return Exception(fc, 3);
      if (reg + count > 0x10000) return Exception(fc, 2);
      std::vector<std::uint16_t> words;
      for (std::uint16_t i = 0; i < count; ++i) words.push_back(Be16(pdu, 6 + 2 * i));
      drive->Write(reg, words, nowMs);
      out.insert(out.end(), pdu.begin() + 1, pdu.begin() + 5);
      return out;
    }
    // Any other function, or a known one with the wrong length, gets exception 1 on a drive.
    return Exception(fc, 1);
  }
  // Write single coil: coils 0..3, 0xFF00 for on and 0x0000 for off; the request is echoed.
  if (fc == 5 && pdu.size() == 5) {
    const std::uint16_t coil = Be16(pdu, 1), value = Be16(pdu, 3);
    if (coil > 3) return Exception(fc, 2);
    if (value != 0xFF00 && value != 0x0000) return Exception(fc, 3);
    (*relays)[coil] = value == 0xFF00;
    return std::vector<std::uint8_t>(pdu.begin(), pdu.end());
  }
  if (fc == 3 && pdu.size() == 5) {
    // A board answers register reads too: its identity at 0x40A2, zero elsewhere.
    const std::uint16_t reg = Be16(pdu, 1), count = Be16(pdu, 3);
    if (count < 1 || count > 125) return Exception(fc, 3);
    if (reg + count > 0x10000) return Exception(fc, 2);
    out.push_back(static_cast<std::uint8_t>(2 * count));
    // The identity is split into its high word at 0x40A2 and its low word at 0x40A3.
    const auto id = static_cast<std::uint32_t>(o_.identity);
    for (std::uint32_t r = reg; r < reg + count; ++r)
      PutBe16(out, r == 0x40A2 ? static_cast<std::uint16_t>(id >> 16)
                               : r == 0x40A3 ? static_cast<std::uint16_t>(id & 0xFFFF) : 0);
    return out;
  }
  // Read coils: bit i of the data byte is relay first + i, so relays 1 and 3 on, read from 0 with
  // count 4, give 0x0A; a bad range gives exception 2.
  if (fc == 1 && pdu.size() == 5) {
    const std::uint16_t first = Be16(pdu, 1), count = Be16(pdu, 3);
    if (count < 1 || first + count > 4) return Exception(fc, 2);
    std::uint8_t bits = 0;
    for (std::uint16_t i = 0; i < count; ++i)
      if ((*relays)[first + i]) bits = static_cast<std::uint8_t>(bits | (1u << i));
    out.push_back(1);
    out.push_back(bits);
    return out;
  }
  // Relay boards answer other functions with exception 1.
  return Exception(fc, 1);
}

}  // namespace orv::sim
