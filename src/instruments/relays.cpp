/*
 * Switches the light panel's twelve relays through three four-channel boards on one shared Modbus
 * driver, and keeps eight per-lamp minute counters on disk. TTRPRele records a relay's state only
 * after its coil write succeeds. TUpdateLifetimes polls each second on its own thread, takes whole
 * minutes from MinuteGrid, and adds them through LifetimeStore, which saturates each counter and
 * rewrites its file.
 */
#include "instruments/relays.h"

#include <limits>

#include "common/atomic_file.h"
#include "instruments/motor.h"

namespace orv {

// Clears connected first, so a failed attempt leaves the board refusing SetCoil. An already open
// line is reused without reconnecting, and any non-negative driver result becomes 0.
std::int32_t TTRP_C28::Connect(const std::string&, std::int32_t port, std::int32_t address) {
  connected = false;
  slaveAddress = address;
  if (!driver_) return -1;
  std::lock_guard lock(driver_->deviceLock());
  driver_->SelectSlave(address);
  const std::int32_t r = driver_->connected() ? 0 : driver_->Connect(port, std::nullopt);
  connected = r >= 0;
  return connected ? 0 : -1;
}

std::int32_t TTRP_C28::SetCoil(std::int32_t channel, bool on) {
  // The connection is checked before the channel, so an unconnected board answers -100 even for a
  // channel outside 0..3.
  if (!connected || !driver_) return kNotConnected;
  if (channel < 0 || channel > 3) return -1;
  std::lock_guard lock(driver_->deviceLock());
  driver_->SelectSlave(slaveAddress);
  return driver_->SetCoil(slaveAddress, channel, on);
}

TTRPRele::TTRPRele(std::shared_ptr<TEverSW1Ctrl> driver, std::int32_t port, Clock& clock)
    : clock_(clock), boards_{TTRP_C28(driver), TTRP_C28(driver), TTRP_C28(driver)} {
  // Board b gets address 10 + b. A failed switch-off leaves that relay's recorded state at its
  // initial false.
  for (int b = 0; b < 3; ++b) boards_[static_cast<std::size_t>(b)].Connect({}, port, 10 + b);
  for (int r = 0; r < kRelays; ++r) SetRelay(r, false);
}

bool TTRPRele::GetState(int r) const {
  std::lock_guard lock(stateLock_);
  return r >= 0 && r < kRelays && relayState_[static_cast<std::size_t>(r)];
}

std::array<bool, TTRPRele::kRelays> TTRPRele::states() const {
  std::lock_guard lock(stateLock_);
  return relayState_;
}

std::int32_t TTRPRele::SetRelay(int r, bool on) {
  if (r < 0 || r >= kRelays) return -1;
  // Relay 7 is board 1, channel 3; relay 11 is board 2, channel 3.
  const std::int32_t status = boards_[static_cast<std::size_t>(r / 4)].SetCoil(r % 4, on);
  if (status >= 0) {
    std::lock_guard lock(stateLock_);
    relayState_[static_cast<std::size_t>(r)] = on;
  }
  return status;
}

std::int32_t TTRPRele::Pulse(int r) {
  const std::int32_t a = SetRelay(r, true);
  // A relay outside 0..11 returns -1 at once; otherwise the 500 ms wait and the switch-off happen
  // even when switching on failed.
  if (r < 0 || r >= kRelays) return a;
  clock_.WaitMs(500);
  const std::int32_t b = SetRelay(r, false);
  return a < 0 ? a : b;
}
std::int32_t TTRPRele::PulseOpen(int r) { return Pulse(r); }
std::int32_t TTRPRele::PulseClose(int r) { return Pulse(r); }

// ---- lifetimes

std::string FormatLampMinutes(std::uint32_t m) {
  return std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
}

std::optional<std::uint32_t> ParseLifetime(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 4) return std::nullopt;
  // Bytes 0x10 0x27 0x00 0x00 give 0x2710 = 10000.
  return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
         (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
}

void LifetimeStore::Load() {
  created.clear();
  damaged.clear();
  for (int r = 0; r < kLifetimeCount; ++r) {
    const auto path = PathOf(r);
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    std::uint32_t value = 0;
    bool rewrite = false;
    // Missing and unreadable files both count from 0 and are written back at once.
    if (!exists) {
      created.push_back(kLifetimeFiles[static_cast<std::size_t>(r)]);
      rewrite = true;
    } else {
      const auto bytes = ReadFilePrefix(path, 4);
      const auto v = bytes ? ParseLifetime(bytes->data(), bytes->size()) : std::nullopt;
      if (v) {
        value = *v;
      } else {
        damaged.push_back(kLifetimeFiles[static_cast<std::size_t>(r)]);
        rewrite = true;
      }
    }
    {
      std::lock_guard lock(lock_);
      minutes_[static_cast<std::size_t>(r)] = value;
    }
    if (rewrite) Write(r);
  }
}

void LifetimeStore::Add(int r, std::uint64_t minutes) {
  if (r < 0 || r >= kLifetimeCount) return;
  std::lock_guard lock(lock_);
  auto& m = minutes_[static_cast<std::size_t>(r)];
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Both the increment and the sum are capped: 4294967290 plus 10 minutes stays at 4294967295.
  m = static_cast<std::uint32_t>(std::min<std::uint64_t>(kMax, m + std::min<std::uint64_t>(minutes, kMax)));
}

bool LifetimeStore::Write(int r) const {
  if (r < 0 || r >= kLifetimeCount) return false;
  std::uint32_t m;
  {
    std::lock_guard lock(lock_);
    m = minutes_[static_cast<std::size_t>(r)];
  }
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m >> 8),
                                 static_cast<std::uint8_t>(m >> 16), static_cast<std::uint8_t>(m >> 24)};
  return WriteFileAtomically(PathOf(r), bytes);
}

std::array<std::uint32_t, kLifetimeCount> LifetimeStore::minutes() const {
  std::lock_guard lock(lock_);
  return minutes_;
}

std::uint64_t MinuteGrid::Due(std::int64_t nowMs) {
  if (nowMs < startMs_) return 0;
  // Started at 0, a poll at 59999 ms gives 0 and one at 125000 ms gives 2; a later poll at 130000
  // ms gives 0, as counted_ is already 2.
  const auto total = static_cast<std::uint64_t>(nowMs - startMs_) / 60000u;
  const std::uint64_t due = total > counted_ ? total - counted_ : 0;
  counted_ = total;
  return due;
}

TUpdateLifetimes::TUpdateLifetimes(LifetimeStore& store, IsOn isOn, Counted counted, Clock& clock)
    : store_(store), isOn_(std::move(isOn)), counted_(std::move(counted)), clock_(clock), grid_(clock.NowMs()) {}

TUpdateLifetimes::~TUpdateLifetimes() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::uint64_t TUpdateLifetimes::Poll(std::int64_t nowMs) {
  const std::uint64_t due = grid_.Due(nowMs);
  if (due == 0) return 0;
  for (int r = 0; r < kLifetimeCount; ++r) {
    if (!isOn_ || !isOn_(r)) continue;
    store_.Add(r, due);
    store_.Write(r);
  }
  if (counted_) counted_(store_.minutes());
  return due;
}

void TUpdateLifetimes::Join() {
  if (thread_.joinable()) thread_.join();
}

void TUpdateLifetimes::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    while (!stop_) {
      clock_.WaitMs(1000);
      // Checked again after the wait, so a stop requested during it ends the loop without another
      // poll.
      if (stop_) break;
      Poll(clock_.NowMs());
    }
  });
}

}  // namespace orv
