/*
 * Wraps the run-time Modbus library behind ModbusLibrary and drives one Ever SW1 line through it.
 * TEverSW1Ctrl serialises work with two locks: operationLock_ around each public operation and
 * transferLock_ around each single library call. ConnectLocked, ReadLocked and DisconnectLocked
 * call one another, so a failed read can close the line and open it again, and an identity read
 * decides whether a connect stands. Register widths come from InRanges when a caller passes count
 * 0, and SharedModbusDriver hands every user the same instance.
 */
#include "instruments/modbus_driver.h"

#include "instruments/mbrw_abi.h"
#include "platform/dynamic_library.h"
#include "platform/platform.h"

namespace orv {
namespace {

class LoadedModbusLibrary : public ModbusLibrary {
 public:
  // Each entry is looked up by name; a missing one stays null, and complete() decides whether the
  // binding is kept.
  explicit LoadedModbusLibrary(std::unique_ptr<DynamicLibrary> lib) : lib_(std::move(lib)) {
    connect_ = lib_->Function<ModbusConnectFn>("ModbusConnect");
    disconnect_ = lib_->Function<ModbusDisconnectFn>("ModbusDisconnect");
    read_ = lib_->Function<ModbusReadFn>("ModbusRead");
    write_ = lib_->Function<ModbusWriteFn>("ModbusWrite");
    setCoil_ = lib_->Function<ModbusSetCoilFn>("ModbusSetCoil");
  }
  // ModbusSetCoil is left out on purpose, so a library without it still loads and SetCoil answers
  // -1.
  bool complete() const { return connect_ && disconnect_ && read_ && write_; }
  std::int32_t Connect(std::int32_t port, std::int32_t baud) override { return connect_(port, baud); }
  std::int32_t Disconnect() override { return disconnect_(); }
  std::int32_t Read(std::int32_t slave, std::int32_t reg, std::int32_t count, std::uint16_t* words) override {
    return read_(slave, reg, count, words);
  }
  std::int32_t Write(std::int32_t slave, std::int32_t reg, std::int32_t value, std::int32_t count) override {
    return write_(slave, reg, value, count);
  }
  std::int32_t SetCoil(std::int32_t slave, std::int32_t coil, std::int32_t state) override {
    return setCoil_ ? setCoil_(slave, coil, state) : -1;
  }

 private:
  std::unique_ptr<DynamicLibrary> lib_;
  ModbusConnectFn connect_ = nullptr;
  ModbusDisconnectFn disconnect_ = nullptr;
  ModbusReadFn read_ = nullptr;
  ModbusWriteFn write_ = nullptr;
  ModbusSetCoilFn setCoil_ = nullptr;
};

// True for registers that take one word. Each entry is an inclusive lo..hi range, and a lone
// register has lo == hi.
bool InRanges(int reg) {
  struct Range {
    int lo, hi;
  };
  static constexpr Range kOne[] = {
      {0x1008, 0x1008}, {0x100B, 0x100D}, {0x1010, 0x1012}, {0x1014, 0x1014}, {0x1019, 0x101A}, {0x101C, 0x101C},
      {0x1026, 0x1027}, {0x1029, 0x1029}, {0x1032, 0x1033}, {0x1100, 0x1103}, {0x1110, 0x1113}, {0x1120, 0x1123},
      {0x1128, 0x112A}, {0x1147, 0x1147}, {0x1200, 0x1205}, {0x2200, 0x2200}, {0x2202, 0x2202}, {0x2206, 0x2206},
      {0x2210, 0x2211}, {0x2228, 0x2228}, {0x223C, 0x223C}, {0x2248, 0x2248}, {0x2250, 0x2250}, {0x2280, 0x2280},
      {0x4000, 0x4002}, {0x4098, 0x4099}, {0x40B8, 0x40BC}, {0x4101, 0x4101}, {0x4104, 0x4105}};
  for (const auto& r : kOne)
    if (reg >= r.lo && reg <= r.hi) return true;
  return false;
}

}  // namespace

// When the file opens but a required entry is missing, the partly bound object is dropped and
// nullptr is returned with a message naming the path.
std::unique_ptr<ModbusLibrary> LoadModbusLibrary(const std::filesystem::path& path, std::string* error) {
  auto lib = DynamicLibrary::Open(path, error);
  if (!lib) return nullptr;
  auto bound = std::make_unique<LoadedModbusLibrary>(std::move(lib));
  if (!bound->complete()) {
    if (error != nullptr) *error = path.string() + ": a Modbus entry point is missing";
    return nullptr;
  }
  return bound;
}

std::string DefaultModbusLibraryPath() { return (ProgramFolder() / "libmbrw.so").string(); }

TEverSW1Ctrl::TEverSW1Ctrl(ModbusLibraryLoader loader) : loader_(std::move(loader)) {
  // With no loader given, the real file loader is used; tests pass their own to hand back fakes.
  if (!loader_) loader_ = [](const std::string& path) { return LoadModbusLibrary(path); };
}

TEverSW1Ctrl::~TEverSW1Ctrl() {
  // The line is closed under the operation lock, so the destructor waits for any operation still
  // in progress.
  std::lock_guard op(operationLock_);
  if (connected_) DisconnectLocked();
}

// Example: kOutputs 0x1101 lies in 0x1100..0x1103 and takes 1 register; kPosition 0x1000 lies in
// no range and takes 2.
int TEverSW1Ctrl::RegisterCount(int reg) { return InRanges(reg) ? 1 : 2; }

bool TEverSW1Ctrl::connected() const { return connected_; }
bool TEverSW1Ctrl::reconnectBlocked() const { return reconnectBlocked_; }

std::int32_t TEverSW1Ctrl::Connect(std::int32_t port, const std::optional<std::string>& libraryPath) {
  std::lock_guard op(operationLock_);
  return ConnectLocked(port, libraryPath);
}

std::int32_t TEverSW1Ctrl::ConnectLocked(std::int32_t port, const std::optional<std::string>& libraryPath) {
  if (connected_) return -1;
  // A non-empty path replaces the remembered name. Later connects that pass no path, such as the
  // reconnect after a failed read, load that same file.
  if (libraryPath && !libraryPath->empty()) libraryName_ = *libraryPath;
  if (libraryName_.empty()) libraryName_ = DefaultModbusLibraryPath();
  library_ = loader_(libraryName_);
  if (!library_) return -1;
  port_ = port;
  std::int32_t r;
  {
    // The braces release the plain transferLock_ before ReadLocked below takes it again; holding
    // it across that call would deadlock.
    std::lock_guard t(transferLock_);
    r = library_->Connect(port, baudRate);
  }
  if (r >= 0) {
    // Blocking reconnection before the identity read stops a failed read from calling
    // ConnectLocked again from inside this connect.
    reconnectBlocked_ = true;
    connected_ = true;
    const RegisterRead id = ReadLocked(modbus_reg::kIdentity, 2);
    if (id.ok() && id.value > 0) {
      reconnectBlocked_ = false;
      return r;
    }
    // Not an Ever SW1 (or no answer): the line and the library go; reconnection stays blocked.
    if (connected_) DisconnectLocked();
    return -1;
  }
  library_.reset();
  connected_ = false;
  return -1;
}

std::int32_t TEverSW1Ctrl::Disconnect() {
  std::lock_guard op(operationLock_);
  return DisconnectLocked();
}

std::int32_t TEverSW1Ctrl::DisconnectLocked() {
  std::int32_t r = -1;
  // Disconnect is only sent when the line is open; in every case the state is cleared and the
  // library is dropped.
  if (connected_ && library_) {
    std::lock_guard t(transferLock_);
    r = library_->Disconnect();
  }
  connected_ = false;
  library_.reset();
  return r;
}

std::int32_t TEverSW1Ctrl::SelectSlave(std::int32_t address) {
  // Only stores the address for later transfers, with no traffic on the line, so the result is
  // always 0.
  slave_ = address;
  return 0;
}

RegisterRead TEverSW1Ctrl::ReadRegister(int reg, int count) {
  std::lock_guard op(operationLock_);
  return ReadLocked(reg, count);
}

RegisterRead TEverSW1Ctrl::ReadLocked(int reg, int count) {
  if (!connected_ || !library_) return {-2, 0};
  if (count == 0) count = RegisterCount(reg);
  // The buffer is cleared so that words the library does not fill read as 0.
  readBuffer_.fill(0);
  std::int32_t r;
  {
    // The lock is released at the end of the block, before DisconnectLocked takes it again on
    // failure.
    std::lock_guard t(transferLock_);
    r = library_->Read(slave_, reg, count, readBuffer_.data());
  }
  if (r < 0) {
    DisconnectLocked();
    // The original failure status is returned even when the reconnect succeeds, so the caller
    // never takes the value for a reading.
    if (!reconnectBlocked_) ConnectLocked(port_, std::nullopt);
    return {r, 0};
  }
  // Two words join with the first one high. Example: 0x0001 and 0x0002 give 0x00010002 = 65538.
  if (count == 2)
    return {r, static_cast<std::int32_t>((static_cast<std::uint32_t>(readBuffer_[0]) << 16) | readBuffer_[1])};
  if (count == 1) return {r, readBuffer_[0]};
  // For 3..16 registers there is no single value, so the count the library returned is used in its
  // place.
  return {r, r};
}

std::int32_t TEverSW1Ctrl::WriteRegister(int reg, std::int32_t value, int count) {
  std::lock_guard op(operationLock_);
  return WriteLocked(reg, value, count);
}

std::int32_t TEverSW1Ctrl::WriteLocked(int reg, std::int32_t value, int count) {
  if (!connected_ || !library_) return -2;
  if (count == 0) count = RegisterCount(reg);
  std::lock_guard t(transferLock_);
  return library_->Write(slave_, reg, value, count);
}

std::int32_t TEverSW1Ctrl::Stop() {
  std::lock_guard op(operationLock_);
  // The result of the mode write is ignored; only the start-register write decides the result.
  WriteLocked(modbus_reg::kMode, 1, 0);
  return WriteLocked(modbus_reg::kStart, 0, 0);
}

// kHoming is always written as two registers, whatever RegisterCount would choose.
std::int32_t TEverSW1Ctrl::StartHoming() { return WriteRegister(modbus_reg::kHoming, 1, 2); }

std::int32_t TEverSW1Ctrl::MoveLocked(int mode, std::int32_t steps) {
  // Each write runs only if the one before it succeeded, so a failure never starts a move with a
  // stale mode or target.
  std::int32_t r = WriteLocked(modbus_reg::kMode, mode, 0);
  if (r >= 0) r = WriteLocked(modbus_reg::kTarget, steps, 0);
  if (r >= 0) r = WriteLocked(modbus_reg::kStart, 1, 0);
  return r;
}

std::int32_t TEverSW1Ctrl::MoveAbsolute(std::int32_t steps) {
  std::lock_guard op(operationLock_);
  return MoveLocked(4, steps);
}

std::int32_t TEverSW1Ctrl::MoveRelative(std::int32_t steps) {
  std::lock_guard op(operationLock_);
  return MoveLocked(5, steps);
}

RegisterRead TEverSW1Ctrl::ReadPosition() { return ReadRegister(modbus_reg::kPosition, 0); }

std::int32_t TEverSW1Ctrl::SetSpeed(std::int32_t stepsPerSecond) {
  std::lock_guard op(operationLock_);
  const RegisterRead m = ReadLocked(modbus_reg::kSpeedLimit, 0);
  if (!m.ok()) return m.status;
  if (m.value <= 0) return -1;
  // Example: with a limit of 2000, a request of 5000 writes 2000 and a request of 800 writes 800.
  return WriteLocked(modbus_reg::kSpeed, stepsPerSecond <= m.value ? stepsPerSecond : m.value, 0);
}

std::int32_t TEverSW1Ctrl::SetPositionCounter(std::int32_t steps) {
  return WriteRegister(modbus_reg::kPosition, steps, 0);
}

FlagRead TEverSW1Ctrl::IsHomingActive() {
  const RegisterRead r = ReadRegister(modbus_reg::kHomingState, 0);
  return {r.status, r.ok() && (r.value & 1) != 0};
}

FlagRead TEverSW1Ctrl::IsMoving() {
  const RegisterRead r = ReadRegister(modbus_reg::kStatus, 0);
  return {r.status, r.ok() && (r.value & 8) != 0};
}

std::int32_t TEverSW1Ctrl::SetTrigger(std::int32_t value) { return WriteRegister(modbus_reg::kTrigger, value, 1); }

std::int32_t TEverSW1Ctrl::SetOutput(std::int32_t value, std::int32_t bit) {
  if (bit < 0 || bit > 15 || (value != 0 && value != 1)) return -1;
  std::lock_guard op(operationLock_);
  const RegisterRead o = ReadLocked(modbus_reg::kOutputs, 1);
  if (!o.ok()) return o.status;
  // Read-modify-write of one bit. Example: register 0x0005 with bit 3 set to 1 gives (5 & ~8) | 8
  // = 0x000D.
  const std::uint32_t v = (static_cast<std::uint32_t>(o.value) & ~(1u << bit)) | (static_cast<std::uint32_t>(value) << bit);
  return WriteLocked(modbus_reg::kOutputs, static_cast<std::int32_t>(v & 0xFFFF), 1);
}

std::int32_t TEverSW1Ctrl::SetCoil(std::int32_t slave, std::int32_t coil, bool on) {
  std::lock_guard op(operationLock_);
  if (!connected_ || !library_) return -2;
  std::lock_guard t(transferLock_);
  // The slave passed in is used directly; slave_ and SelectSlave play no part here.
  return library_->SetCoil(slave, coil, on ? 255 : 0);
}

std::shared_ptr<TEverSW1Ctrl> SharedModbusDriver() {
  static std::mutex m;
  // Only a weak reference is kept, so the driver dies with its last holder. The next call then
  // builds a fresh one with the default loader and no remembered library.
  static std::weak_ptr<TEverSW1Ctrl> current;
  std::lock_guard lock(m);
  auto d = current.lock();
  if (!d) {
    d = std::make_shared<TEverSW1Ctrl>();
    current = d;
  }
  return d;
}

}  // namespace orv
