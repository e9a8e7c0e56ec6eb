// An in-process Modbus library for tests: the simulator's device model behind the driver library's entry
// points, in simulated time, with a log of the writes and hooks to make transfers fail.
#pragma once

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "instruments/clock.h"
#include "instruments/modbus_driver.h"
#include "modbus_model.h"

namespace orv::test {

// One write as the library was asked for it, recorded before any failWrite hook runs, so failed
// writes are listed too.
struct Write {
  int slave, reg;
  std::int32_t value;
  int count;
  bool operator==(const Write&) const = default;
};

// State shared by every FakeLibrary made from this line: the model, the counters and the logs. The
// line and its clock must outlive those libraries.
struct FakeLine {
  explicit FakeLine(Clock& c, sim::ModelOptions o = {}) : model(o), clock(c) {}
  sim::ModbusModel model;
  Clock& clock;
  // Libraries alive now; loads counts every one ever made.
  int liveLibraries = 0;
  int loads = 0;
  int connects = 0;
  int disconnects = 0;
  bool open = false;
  bool libraryMissing = false;
  std::vector<Write> writes;
  // (slave, coil, on) for each coil change the model accepted.
  std::vector<std::tuple<int, int, bool>> coils;
  // Returns a failure status for a read of (slave, reg), or 0 to let it through.
  std::function<std::int32_t(int slave, int reg)> failRead;
  std::function<std::int32_t(int slave, int reg)> failWrite;

  ModbusLibraryLoader Loader();
  std::vector<Write> WritesTo(int reg) const {
    std::vector<Write> out;
    for (const auto& w : writes)
      if (w.reg == reg) out.push_back(w);
    return out;
  }
};

class FakeLibrary : public ModbusLibrary {
 public:
  explicit FakeLibrary(FakeLine& l) : l_(l) { ++l_.liveLibraries; ++l_.loads; }
  ~FakeLibrary() override { --l_.liveLibraries; }
  std::int32_t Connect(std::int32_t port, std::int32_t) override {
    ++l_.connects;
    // Every attempt is counted; ports below 1 fail with -1 and leave the line closed.
    if (port < 1) return -1;
    l_.open = true;
    return 0;
  }
  std::int32_t Disconnect() override {
    ++l_.disconnects;
    if (!l_.open) return -2;
    l_.open = false;
    return 0;
  }
  std::int32_t Read(std::int32_t slave, std::int32_t reg, std::int32_t count, std::uint16_t* words) override {
    // Reads accept 1 to 16 registers; the count and open checks come before the failRead hook.
    if (count < 1 || count > 16) return -1;
    if (!l_.open) return -2;
    if (l_.failRead) {
      if (const std::int32_t f = l_.failRead(slave, reg); f != 0) return f;
    }
    const std::uint8_t pdu[] = {3, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg),
                                0, static_cast<std::uint8_t>(count)};
    // The model answers a function 3 request. No answer gives -1000, and an exception answer gives
    // -(4000 + code), so code 2 gives -4002.
    auto a = l_.model.Handle(static_cast<std::uint8_t>(slave), pdu, l_.clock.NowMs());
    if (!a) return -1000;
    if ((*a)[0] & 0x80) return -(4000 + (*a)[1]);
    // Register words are big-endian and start after the function code and byte count.
    for (int i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(((*a)[2 + 2 * i] << 8) | (*a)[3 + 2 * i]);
    return count;
  }
  std::int32_t Write(std::int32_t slave, std::int32_t reg, std::int32_t value, std::int32_t count) override {
    if (count < 1 || count > 2) return -1;
    if (!l_.open) return -2;
    l_.writes.push_back({slave, reg, value, count});
    if (l_.failWrite) {
      if (const std::int32_t f = l_.failWrite(slave, reg); f != 0) return f;
    }
    std::vector<std::uint8_t> pdu;
    const auto u = static_cast<std::uint32_t>(value);
    // One register goes as function 6 with the low 16 bits; two go as function 16 with four bytes,
    // high word first, so 0x00012345 sends 00 01 23 45.
    if (count == 1) {
      pdu = {6, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(u >> 8),
             static_cast<std::uint8_t>(u)};
    } else {
      pdu = {16, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), 0, 2, 4,
             static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
             static_cast<std::uint8_t>(u)};
    }
    auto a = l_.model.Handle(static_cast<std::uint8_t>(slave), pdu, l_.clock.NowMs());
    if (!a) return -1000;
    if ((*a)[0] & 0x80) return -(4000 + (*a)[1]);
    return count;
  }
  std::int32_t SetCoil(std::int32_t slave, std::int32_t coil, std::int32_t state) override {
    if (!l_.open) return -2;
    // Function 5 with 0xFF00 for state 255 and 0x0000 otherwise; only the coil number's low byte
    // is sent.
    const std::uint8_t pdu[] = {5, 0, static_cast<std::uint8_t>(coil), static_cast<std::uint8_t>(state == 255 ? 0xFF : 0), 0};
    auto a = l_.model.Handle(static_cast<std::uint8_t>(slave), pdu, l_.clock.NowMs());
    if (!a) return -1000;
    if ((*a)[0] & 0x80) return -(4000 + (*a)[1]);
    // Logged only once the model accepts, unlike Write.
    l_.coils.emplace_back(slave, coil, state == 255);
    return 1;
  }

 private:
  FakeLine& l_;
};

inline ModbusLibraryLoader FakeLine::Loader() {
  // Each call makes a new library bound to this line, or returns nullptr while libraryMissing is
  // set.
  return [this](const std::string&) -> std::unique_ptr<ModbusLibrary> {
    if (libraryMissing) return nullptr;
    return std::make_unique<FakeLibrary>(*this);
  };
}

}  // namespace orv::test
