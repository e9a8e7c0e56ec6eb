// The one Modbus driver object of the process: the driver library, the line it opened and the Ever SW1
// register use. Motors, filter wheel and relay boards hold it jointly (std::shared_ptr), so it outlives each
// of them; relay coils go through its current library binding.
//
// Results: every operation returns a signed status, negative for failure (-2 line closed, -1000 no answer,
// -2000 checksum, -(4000 + code) exception reply, -1 refused). Reads return the status and the value apart,
// so that a failure never passes for a position or a flag.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orv {

// The driver library's entry points, as loaded from a file or provided by a test.
class ModbusLibrary {
 public:
  virtual ~ModbusLibrary() = default;
  virtual std::int32_t Connect(std::int32_t port, std::int32_t baud) = 0;
  virtual std::int32_t Disconnect() = 0;
  virtual std::int32_t Read(std::int32_t slave, std::int32_t reg, std::int32_t count, std::uint16_t* words) = 0;
  virtual std::int32_t Write(std::int32_t slave, std::int32_t reg, std::int32_t value, std::int32_t count) = 0;
  virtual std::int32_t SetCoil(std::int32_t slave, std::int32_t coil, std::int32_t state) = 0;
};

// Loads a library file and binds its entry points by name; nullptr when it does not load or lacks one of
// ModbusConnect, ModbusDisconnect, ModbusRead, ModbusWrite (ModbusSetCoil may be missing: coils then give -1).
std::unique_ptr<ModbusLibrary> LoadModbusLibrary(const std::filesystem::path& path, std::string* error = nullptr);
using ModbusLibraryLoader = std::function<std::unique_ptr<ModbusLibrary>(const std::string& path)>;

// "libmbrw.so" in the executable's folder.
std::string DefaultModbusLibraryPath();

struct RegisterRead {
  std::int32_t status = -2;  // < 0 failure; otherwise what the library returned (registers read)
  std::int32_t value = 0;    // valid only when status >= 0
  bool ok() const { return status >= 0; }
};

struct FlagRead {
  std::int32_t status = -2;
  bool flag = false;  // valid only when status >= 0
  bool ok() const { return status >= 0; }
};

namespace modbus_reg {
inline constexpr int kHoming = 0x0000;
inline constexpr int kPosition = 0x1000;
inline constexpr int kSpeedLimit = 0x1015;
inline constexpr int kSpeed = 0x1017;
inline constexpr int kOutputs = 0x1101;
inline constexpr int kTrigger = 0x1147;
inline constexpr int kStatus = 0x1202;
inline constexpr int kHomingState = 0x2228;
inline constexpr int kIdentity = 0x40A2;
inline constexpr int kMode = 0x4101;
inline constexpr int kTarget = 0x4102;
inline constexpr int kStart = 0x4105;
}  // namespace modbus_reg

class TEverSW1Ctrl {
 public:
  explicit TEverSW1Ctrl(ModbusLibraryLoader loader = nullptr);
  ~TEverSW1Ctrl();
  TEverSW1Ctrl(const TEverSW1Ctrl&) = delete;
  TEverSW1Ctrl& operator=(const TEverSW1Ctrl&) = delete;

  // Registers a caller passes with count 0: 1 or 2.
  static int RegisterCount(int reg);

  // Loads the library (the given path, else the remembered one, else the default), opens the line and checks
  // the drive's identity (0x40A2 > 0). -1 when already connected, when the library does not load, the line
  // does not open or the identity check fails (line closed and library unloaded then).
  std::int32_t Connect(std::int32_t port, const std::optional<std::string>& libraryPath = std::nullopt);
  // ModbusDisconnect's result, -1 when not connected; the library is unloaded either way.
  std::int32_t Disconnect();
  std::int32_t SelectSlave(std::int32_t address);

  // A failed read closes the line and, unless reconnection is blocked, opens it again.
  RegisterRead ReadRegister(int reg, int count = 0);
  std::int32_t WriteRegister(int reg, std::int32_t value, int count = 0);

  std::int32_t Stop();
  std::int32_t StartHoming();
  std::int32_t MoveAbsolute(std::int32_t steps);
  std::int32_t MoveRelative(std::int32_t steps);
  RegisterRead ReadPosition();
  // Writes min(requested, limit) when the limit read from 0x1015 is positive; otherwise writes nothing and
  // returns the read's failure, or -1 when it read a limit <= 0.
  std::int32_t SetSpeed(std::int32_t stepsPerSecond);
  std::int32_t SetPositionCounter(std::int32_t steps);
  FlagRead IsHomingActive();
  FlagRead IsMoving();
  std::int32_t SetTrigger(std::int32_t value);
  // Bit 0-15 and value 0 or 1, else -1 and nothing written.
  std::int32_t SetOutput(std::int32_t value, std::int32_t bit);
  // Function 5 through the library bound now; -2 when the line is closed.
  std::int32_t SetCoil(std::int32_t slave, std::int32_t coil, bool on);

  bool connected() const;
  bool reconnectBlocked() const;
  std::int32_t port() const { return port_; }
  std::int32_t slave() const { return slave_; }
  std::int32_t baudRate = 57600;
  const std::string& libraryName() const { return libraryName_; }
  // The library the next Connect without a path loads (the motors' and boards' connections pass none).
  void setLibraryName(std::string path) { libraryName_ = std::move(path); }

  // Held by each motor and relay-board operation across slave selection and transfer. Outermost lock.
  std::recursive_mutex& deviceLock() { return deviceLock_; }

 private:
  std::int32_t ConnectLocked(std::int32_t port, const std::optional<std::string>& libraryPath);
  std::int32_t DisconnectLocked();
  RegisterRead ReadLocked(int reg, int count);
  std::int32_t WriteLocked(int reg, std::int32_t value, int count);
  std::int32_t MoveLocked(int mode, std::int32_t steps);

  ModbusLibraryLoader loader_;
  std::unique_ptr<ModbusLibrary> library_;
  std::array<std::uint16_t, 16> readBuffer_{};
  std::recursive_mutex deviceLock_;
  std::recursive_mutex operationLock_;
  std::mutex transferLock_;
  std::string libraryName_;
  std::int32_t port_ = 1;
  std::int32_t slave_ = 1;
  bool connected_ = false;
  bool reconnectBlocked_ = false;
};

// The process's driver: created by the first user that asks, kept while any user holds it.
std::shared_ptr<TEverSW1Ctrl> SharedModbusDriver();

}  // namespace orv
