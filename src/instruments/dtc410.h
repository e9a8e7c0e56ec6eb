// The DTC410 shutter synchroniser: it times the light shutter against the camera's integration window. The
// program sends it a block of timing parameters in framed, checksummed requests over a serial line or an
// FTDI USB link, and reads a framed response with a status byte.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "instruments/ftd2xx_binding.h"
#include "instruments/clock.h"
#include "platform/serial_line.h"

namespace orv {

class IniFile;

inline constexpr char kDtc410VersionText[] = "dtc410 ver 8 - 24/09/10";
inline constexpr char kShutSyncFileName[] = "ShutSync.ini";

// Result codes of a request. A device status s turns a success into -s.
inline constexpr std::int32_t kShutterOk = 0;
inline constexpr std::int32_t kShutterNothingSent = -1;
inline constexpr std::int32_t kShutterNoResponse = -1000;
inline constexpr std::int32_t kShutterChecksum = -2000;
inline constexpr std::int32_t kShutterTerminator = -3000;
inline constexpr std::int32_t kShutterNotReady = -5000;

inline constexpr std::uint16_t kDtc410SetParameters = 0x99;

enum class Dtc410Frames : std::uint8_t { kShort = 1, kLong = 2 };

// The timing parameter block, milliseconds except bpmode (bypass mode).
struct ShutPar {
  std::uint16_t ShutDelay = 0;
  std::uint16_t ShutRaiseDelay = 0;
  std::uint16_t ShutTime = 0;
  std::uint16_t ShutDownDelay = 0;
  std::uint16_t acqDelay = 0;
  std::uint16_t acqTime = 0;
  std::uint16_t triggerTime = 0;  // shown and stored, never sent
  bool bpmode = false;
  bool operator==(const ShutPar&) const = default;
};

// The nine data bytes of the set-parameters command in the bypass or the normal layout; nullopt when a sum
// of the bypass layout does not fit in 16 bits (nothing is then to be sent).
std::optional<std::array<std::uint8_t, 9>> ParameterBytes(const ShutPar& par, bool bypass);

// A request frame; empty when the data are too long for the variant (255 bytes short, 65535 long).
std::vector<std::uint8_t> BuildRequestFrame(Dtc410Frames frames, std::uint8_t address, std::uint16_t command,
                                            std::span<const std::uint8_t> data);

// How the program reaches the controller; the `[Link]` section of "ShutSync.ini".
struct Dtc410LinkSettings {
  int link = 0;  // 0 serial line, 1 FTDI USB
  Dtc410Frames frames = Dtc410Frames::kShort;
  std::uint8_t address = 1;
  int port = 1;  // serial port number, or index among the matching USB devices
  int baud = 115200;
  std::uint16_t usbVendorId = 0;  // 0 matches every device
  std::uint16_t usbProductId = 0;
  std::uint32_t timeoutMs = 500;
  int maxRetries = 2;
  int maxErrors = 3;
  bool autoReconnect = false;
  bool waitForPrevious = false;
  bool ignoreErrors = false;
};

// What "ShutSync.ini" holds. A key with a value the program cannot use keeps its default and is named in
// `problems`; the file is then not rewritten from the bad value, only from the block the program holds.
struct ShutSyncSettings {
  Dtc410LinkSettings link;
  ShutPar par;
  bool found = false;  // the file exists and was read
  std::vector<std::string> problems;
};
ShutSyncSettings ReadShutSyncSettings(const IniFile& ini);
ShutSyncSettings LoadShutSyncSettings(const std::filesystem::path& file);
// Writes the parameter block into section `ShutPar` of the file, keeping everything else in it; the file
// is replaced whole, so a failed write leaves the previous one.
bool SaveShutPar(const std::filesystem::path& file, const ShutPar& par);

// The response parser: bytes arrive in chunks of any size; a frame starts at any 0x02 seen outside a frame,
// and the buffer never holds more than one frame.
class Dtc410ResponseParser {
 public:
  // Starts waiting for the response to `command` (only its low byte with short frames).
  void Reset(Dtc410Frames frames, std::uint16_t command);
  void Feed(std::span<const std::uint8_t> bytes);

  bool complete() const { return complete_; }
  // 0, kShutterChecksum or kShutterTerminator once complete.
  std::int32_t frameResult() const { return frameResult_; }
  std::uint8_t rxAddress() const { return rxAddress_; }
  std::uint8_t rxStatus() const { return rxStatus_; }
  std::uint16_t rxLength() const { return rxLength_; }
  const std::vector<std::uint8_t>& rxData() const { return rxData_; }
  std::uint8_t rxChecksum() const { return rxChecksum_; }
  bool inFrame() const { return inFrame_; }
  std::size_t buffered() const { return buffer_.size(); }
  int droppedFrames() const { return dropped_; }

 private:
  void FrameEnded();
  Dtc410Frames frames_ = Dtc410Frames::kShort;
  std::uint16_t command_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t frameSize_ = 0;  // known once the length field has arrived
  bool inFrame_ = false;
  bool complete_ = false;
  std::int32_t frameResult_ = 0;
  std::uint8_t rxAddress_ = 0;
  std::uint8_t rxStatus_ = 0;
  std::uint16_t rxLength_ = 0;
  std::vector<std::uint8_t> rxData_;
  std::uint8_t rxChecksum_ = 0;
  int dropped_ = 0;
};

struct Dtc410Event {
  enum class Kind { kRetry, kFailure, kReconnection };
  Kind kind = Kind::kRetry;
  std::int32_t result = 0;
  std::int32_t count = 0;  // retryCount for a retry, errorCount for a failure, 0 for a reconnection
};

// The controller object. Its calls block for at most the waits of the protocol; one call at a time (a
// lock keeps a second caller out until the first returns). Notifications are raised on the calling thread
// and must not call back into the controller.
class Dtc410Controller {
 public:
  // `usb` is this controller's own binding of the FTDI library (substitutes when none is given).
  explicit Dtc410Controller(const Dtc410LinkSettings& settings, std::unique_ptr<Ftd2xxBinding> usb = nullptr,
                            Clock& clock = SystemClock());
  ~Dtc410Controller();
  Dtc410Controller(const Dtc410Controller&) = delete;
  Dtc410Controller& operator=(const Dtc410Controller&) = delete;

  void SetNotifier(std::function<void(const Dtc410Event&)> notify);

  // Opens serial port `index` or the USB device of entry `index` among the matching devices.
  bool Open(int index);
  void Close();
  void Reconnect();
  static std::string Version() { return kDtc410VersionText; }

  // 0 when the request went out (its outcome is result()), -1 when nothing was sent; result() then says
  // why: -5000 not ready or not open, -1 a frame too long or the previous answer still outstanding.
  int Send(std::uint16_t command, std::span<const std::uint8_t> data);
  // The set-parameters request in the bypass or the normal layout; returns result(), or -1 when the block
  // cannot be sent in that layout.
  int SendParameters();
  int SendParametersNormal();
  // The layout the block's bpmode asks for.
  int SendStoredLayout();

  // One chunk of response bytes, as the link delivers them.
  void Parse(std::span<const std::uint8_t> bytes);

  ShutPar& parameters() { return parameters_; }
  const ShutPar& parameters() const { return parameters_; }
  const Dtc410LinkSettings& settings() const { return settings_; }

  bool open() const { return open_; }
  bool ready() const { return ready_; }
  bool responseComplete() const { return responseComplete_; }
  std::int32_t result() const { return result_; }
  int errorCount() const { return errorCount_; }
  int retryCount() const { return retryCount_; }
  int portIndex() const { return portIndex_; }
  // Requests that went out since the controller was made (each counted once, however many attempts).
  std::uint64_t requestsSent() const { return requestsSent_; }
  const Dtc410ResponseParser& response() const { return parser_; }
  const std::vector<UsbDeviceInfo>& usbDevices() const { return usbDevices_; }
  const std::string& openError() const { return openError_; }
  const Ftd2xxBinding& usbBinding() const { return *usb_; }

 private:
  bool OpenLocked(int index);
  void CloseLocked();
  void ReconnectLocked();
  int SendLocked(std::uint16_t command, std::span<const std::uint8_t> data);
  int SendParameterLayout(bool bypass);
  void ParseLocked(std::span<const std::uint8_t> bytes);
  // Reads what the link delivers for at most `waitMs` and parses it.
  void PollLink(std::uint32_t waitMs);
  void Raise(Dtc410Event::Kind kind, std::int32_t result, std::int32_t count);

  std::mutex mu_;
  Dtc410LinkSettings settings_;
  std::unique_ptr<Ftd2xxBinding> usb_;
  Clock& clock_;
  std::function<void(const Dtc410Event&)> notify_;

  SerialLine serial_;
  ftd2xx::FT_HANDLE usbHandle_ = nullptr;
  std::vector<UsbDeviceInfo> usbDevices_;
  std::string openError_;
  int portIndex_ = 0;
  bool open_ = false;
  bool responseComplete_ = false;
  bool ready_ = false;
  int errorCount_ = 0;
  int retryCount_ = 0;
  std::uint16_t lastCommand_ = 0;
  std::int32_t result_ = 0;
  std::uint64_t requestsSent_ = 0;
  Dtc410ResponseParser parser_;
  ShutPar parameters_;
};

// The program's controller: link settings and parameter block from "ShutSync.ini" in `programFolder`, its
// own binding of the FTDI library (from the program folder) when the link is USB, and the link opened. What
// the file held that could not be used is added to `problems`.
std::unique_ptr<Dtc410Controller> CreateShutterController(const std::filesystem::path& programFolder,
                                                          std::vector<std::string>* problems = nullptr);

}  // namespace orv
