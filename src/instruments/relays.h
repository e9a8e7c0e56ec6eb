// The light panel's relay boards on the Modbus line, and the lamp-hour counters of the lights they switch.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instruments/clock.h"
#include "instruments/modbus_driver.h"

namespace orv {

// One four-channel board.
class TTRP_C28 {
 public:
  explicit TTRP_C28(std::shared_ptr<TEverSW1Ctrl> driver) : driver_(std::move(driver)) {}
  // 0 or -1. The path is not used: the driver keeps its own library.
  std::int32_t Connect(const std::string& libraryPath, std::int32_t port, std::int32_t address);
  void Disconnect() {}
  // The coil write's status: -100 unconnected board, -1 channel outside 0..3, else the driver's.
  std::int32_t SetCoil(std::int32_t channel, bool on);

  bool connected = false;
  std::int32_t slaveAddress = 0;

 private:
  std::shared_ptr<TEverSW1Ctrl> driver_;
};

// Three boards at 10, 11, 12; relay r is channel r mod 4 of board r div 4.
class TTRPRele {
 public:
  static constexpr int kRelays = 12;
  // Creates and connects the boards, then switches every relay off.
  TTRPRele(std::shared_ptr<TEverSW1Ctrl> driver, std::int32_t port, Clock& clock = SystemClock());
  bool GetState(int r) const;
  // The coil's status (-1 for a relay outside 0..11); the state is recorded only when the write succeeded.
  std::int32_t SetRelay(int r, bool on);
  // On, 500 ms, off. The first failure, else the switch-off's status.
  std::int32_t PulseOpen(int r);
  std::int32_t PulseClose(int r);
  const std::array<TTRP_C28, 3>& boards() const { return boards_; }
  std::array<bool, kRelays> states() const;

 private:
  std::int32_t Pulse(int r);
  Clock& clock_;
  std::array<TTRP_C28, 3> boards_;
  mutable std::mutex stateLock_;
  std::array<bool, kRelays> relayState_{};
};

// ---- lamp lifetimes

inline constexpr int kLifetimeCount = 8;
// Lifetime file of relay r (0..7), in the program folder.
inline constexpr std::array<const char*, kLifetimeCount> kLifetimeFiles = {"vlt.dat", "ilt.dat", "vct.dat", "ict.dat",
                                                                           "vbt.dat", "fwt.dat", "xyt.dat", "ibt.dat"};

// (m div 60) "h " (m mod 60) "m": 125 -> "2h 5m".
std::string FormatLampMinutes(std::uint32_t minutes);

// Reads a lifetime file's bytes: the first 4 as a little-endian count; nullopt when fewer than 4.
std::optional<std::uint32_t> ParseLifetime(const std::uint8_t* data, std::size_t size);

class LifetimeStore {
 public:
  explicit LifetimeStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Reads the eight files. A missing file is created holding 0 (listed in `created`); one that cannot be read
  // or holds fewer than 4 bytes counts from 0, is listed in `damaged` and rewritten.
  void Load();
  // Adds minutes to relay r, saturating at 2^32-1.
  void Add(int r, std::uint64_t minutes);
  // Replaces the relay's file atomically; false when it cannot be written (the count in memory stays).
  bool Write(int r) const;
  std::array<std::uint32_t, kLifetimeCount> minutes() const;
  std::filesystem::path PathOf(int r) const { return folder_ / kLifetimeFiles[static_cast<std::size_t>(r)]; }

  std::vector<std::string> created;
  std::vector<std::string> damaged;

 private:
  std::filesystem::path folder_;
  mutable std::mutex lock_;
  std::array<std::uint32_t, kLifetimeCount> minutes_{};
};

// Whole minutes on a fixed grid from a start time: an hour on counts 60 however late the polls come.
class MinuteGrid {
 public:
  explicit MinuteGrid(std::int64_t startMs) : startMs_(startMs) {}
  // Minutes completed since the last call.
  std::uint64_t Due(std::int64_t nowMs);

 private:
  std::int64_t startMs_;
  std::uint64_t counted_ = 0;
};

// The counting thread of the light panel: polls every second; at each completed minute adds it to every
// relay 0..7 that is on, rewrites those files and reports the counts.
class TUpdateLifetimes {
 public:
  using IsOn = std::function<bool(int relay)>;
  using Counted = std::function<void(const std::array<std::uint32_t, kLifetimeCount>&)>;
  TUpdateLifetimes(LifetimeStore& store, IsOn isOn, Counted counted, Clock& clock = SystemClock());
  ~TUpdateLifetimes();  // asks the thread to stop and joins it
  void RequestStop() { stop_ = true; }
  void Join();  // waits for the thread to end after a stop request
  // One poll at `nowMs` (what the thread does each second); returns the minutes counted.
  std::uint64_t Poll(std::int64_t nowMs);
  void Start();

 private:
  LifetimeStore& store_;
  IsOn isOn_;
  Counted counted_;
  Clock& clock_;
  MinuteGrid grid_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace orv
