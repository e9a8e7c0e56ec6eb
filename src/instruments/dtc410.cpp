/*
 * Talks to a DTC410 shutter synchroniser over a serial line or an FTDI USB device. It frames
 * requests, parses answers, and reads link and shutter settings from an ini file. Each public
 * controller call takes mu_ and hands over to a *Locked twin. SendLocked writes a frame, polls
 * through PollLink until the parser completes an answer or timeoutMs passes, and retries up to
 * maxRetries times. result_ holds the last outcome, and consecutive failures in errorCount_ can
 * clear ready_ or trigger a reconnection. All waiting goes through the injected Clock.
 */
#include "instruments/dtc410.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/ini_file.h"
#include "platform/serial_port.h"

namespace orv {
namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
// Written in pieces no larger than this when the driver queues more.
constexpr std::size_t kUsbReadChunk = 4096;
// Serial line: a write that makes no progress for this long is given up.
constexpr int kSerialWriteStallMs = 10;
constexpr std::uint32_t kWaitStepMs = 100;
// A USB reconnection waits this long after closing, then kUsbReconnectSettleMs more before
// reopening.
constexpr std::uint32_t kUsbReconnectCloseMs = 400;
constexpr std::uint32_t kUsbReconnectSettleMs = 15000;

// The frame checksum in both directions is this XOR, taken from STX through the last data byte.
std::uint8_t Xor(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (std::uint8_t b : bytes) x ^= b;
  return x;
}

void PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

// Lays out four little-endian 16-bit words and a mode byte: ShutDelay, a second word, a third
// word, acqTime, bpmode. Without bypass the second word is 0 and the third is acqDelay. With
// bypass both are sums, and a sum past 0xFFFF returns nullopt rather than a truncated value:
// ShutRaiseDelay 60000 plus ShutTime 6000 gives 66000.
std::optional<std::array<std::uint8_t, 9>> ParameterBytes(const ShutPar& par, bool bypass) {
  std::uint32_t second = 0;
  std::uint32_t third = par.acqDelay;
  if (bypass) {
    second = std::uint32_t{par.ShutRaiseDelay} + par.ShutTime;
    third = std::uint32_t{par.ShutDownDelay} + par.acqDelay;
    if (second > 0xFFFF || third > 0xFFFF) return std::nullopt;
  }
  std::array<std::uint8_t, 9> d{};
  PutU16(&d[0], par.ShutDelay);
  PutU16(&d[2], second);
  PutU16(&d[4], third);
  PutU16(&d[6], par.acqTime);
  d[8] = par.bpmode ? 1 : 0;
  return d;
}

// A short frame is STX, address, command low byte, one length byte, data, checksum and ETX, so 3
// data bytes make 9 bytes. A long frame carries a 16-bit command and a 16-bit length, both
// little-endian. Data too long for the length field returns an empty vector, which SendLocked
// treats as nothing sent.
std::vector<std::uint8_t> BuildRequestFrame(Dtc410Frames frames, std::uint8_t address, std::uint16_t command,
                                            std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> f;
  if (frames == Dtc410Frames::kShort) {
    if (data.size() > 255) return f;
    f.reserve(data.size() + 6);
    f = {kStx, address, static_cast<std::uint8_t>(command & 0xFF), static_cast<std::uint8_t>(data.size())};
  } else {
    if (data.size() > 0xFFFF) return f;
    f.reserve(data.size() + 8);
    f = {kStx,
         address,
         static_cast<std::uint8_t>(command & 0xFF),
         static_cast<std::uint8_t>(command >> 8),
         static_cast<std::uint8_t>(data.size() & 0xFF),
         static_cast<std::uint8_t>(data.size() >> 8)};
  }
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(Xor(f));
  f.push_back(kEtx);
  return f;
}

// ---- "ShutSync.ini" ----

namespace {

constexpr char kLinkSection[] = "Link";
constexpr char kParSection[] = "ShutPar";

// An integer key within [lo, hi]: absent keeps the default silently, anything else unusable keeps it and
// is reported.
template <typename T>
void ReadRanged(const IniFile& ini, const char* section, const char* key, std::int64_t lo, std::int64_t hi, T& value,
                std::vector<std::string>& problems) {
  const auto text = ini.Find(section, key);
  if (!text) return;
  std::int64_t v = 0;
  const char* b = text->data();
  const char* e = b + text->size();
  // from_chars accepts no leading space or '+', and p != e rejects trailing text, so "12 " and
  // "+5" are both reported. The unary + prints a byte-sized value as a number, not as a character.
  const auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || text->empty() || v < lo || v > hi) {
    problems.push_back(std::string("[") + section + "] " + key + "=" + *text + " is not a whole number from " +
                       std::to_string(lo) + " to " + std::to_string(hi) + "; " + std::to_string(+value) + " is used");
    return;
  }
  value = static_cast<T>(v);
}

void ReadFlag(const IniFile& ini, const char* section, const char* key, bool& value,
              std::vector<std::string>& problems) {
  // Flags go through the integer reader with the range 0 to 1, so "true" or "2" is reported and
  // the old value kept.
  int v = value ? 1 : 0;
  ReadRanged(ini, section, key, 0, 1, v, problems);
  value = v != 0;
}

// Ties each ShutPar key name to its member, so reading and saving walk the same list.
struct ParKey {
  const char* name;
  std::uint16_t ShutPar::*member;
};
constexpr ParKey kParKeys[] = {
    {"ShutDelay", &ShutPar::ShutDelay},         {"ShutRaiseDelay", &ShutPar::ShutRaiseDelay},
    {"ShutTime", &ShutPar::ShutTime},           {"ShutDownDelay", &ShutPar::ShutDownDelay},
    {"acqDelay", &ShutPar::acqDelay},           {"acqTime", &ShutPar::acqTime},
    {"triggerTime", &ShutPar::triggerTime},
};

}  // namespace

// Every key is optional and keeps its default when absent. found is set here, while
// LoadShutSyncSettings returns default-constructed settings for a missing or unreadable file.
ShutSyncSettings ReadShutSyncSettings(const IniFile& ini) {
  ShutSyncSettings s;
  s.found = true;
  auto& l = s.link;
  auto& pr = s.problems;
  ReadRanged(ini, kLinkSection, "link", 0, 1, l.link, pr);
  // Read through an int and cast back, so only 1, 2 or the unchanged default reach the enum.
  int frames = static_cast<int>(l.frames);
  ReadRanged(ini, kLinkSection, "frames", 1, 2, frames, pr);
  l.frames = static_cast<Dtc410Frames>(frames);
  ReadRanged(ini, kLinkSection, "address", 0, 255, l.address, pr);
  ReadRanged(ini, kLinkSection, "port", 0, 255, l.port, pr);
  int baud = l.baud;
  ReadRanged(ini, kLinkSection, "baud", 1, 4000000, baud, pr);
  // The baud rate is checked twice: first its range, then the line's supported rates. A range
  // failure leaves baud equal to the default, so it is not reported a second time. An unsupported
  // value equal to the default is not reported either.
  if (SerialLine::IsSupportedBaud(baud)) {
    l.baud = baud;
  } else if (baud != l.baud) {
    pr.push_back("[Link] baud=" + std::to_string(baud) + " is not a rate the line supports; " +
                 std::to_string(l.baud) + " is used");
  }
  ReadRanged(ini, kLinkSection, "usbVendorId", 0, 0xFFFF, l.usbVendorId, pr);
  ReadRanged(ini, kLinkSection, "usbProductId", 0, 0xFFFF, l.usbProductId, pr);
  ReadRanged(ini, kLinkSection, "timeoutMs", 1, 60000, l.timeoutMs, pr);
  ReadRanged(ini, kLinkSection, "maxRetries", 0, 100, l.maxRetries, pr);
  ReadRanged(ini, kLinkSection, "maxErrors", 0, 1000000, l.maxErrors, pr);
  ReadFlag(ini, kLinkSection, "autoReconnect", l.autoReconnect, pr);
  ReadFlag(ini, kLinkSection, "waitForPrevious", l.waitForPrevious, pr);
  ReadFlag(ini, kLinkSection, "ignoreErrors", l.ignoreErrors, pr);
  for (const ParKey& k : kParKeys) ReadRanged(ini, kParSection, k.name, 0, 0xFFFF, s.par.*(k.member), pr);
  ReadFlag(ini, kParSection, "bpmode", s.par.bpmode, pr);
  return s;
}

ShutSyncSettings LoadShutSyncSettings(const std::filesystem::path& file) {
  std::error_code ec;
  // A missing file is not a problem: default settings come back without any message.
  if (!std::filesystem::exists(file, ec)) return ShutSyncSettings{};
  const auto ini = IniFile::Load(file);
  if (!ini) {
    ShutSyncSettings s;
    s.problems.push_back(file.string() + " cannot be read; the default settings are used");
    return s;
  }
  return ReadShutSyncSettings(*ini);
}

// Rewrites only the ShutPar section and keeps every other section of an existing file. Returns
// false when that file cannot be read or the save fails.
bool SaveShutPar(const std::filesystem::path& file, const ShutPar& par) {
  IniFile ini;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    auto loaded = IniFile::Load(file);
    // An unreadable file is not replaced by one that would lose its other sections.
    if (!loaded) return false;
    ini = std::move(*loaded);
  }
  for (const ParKey& k : kParKeys) ini.WriteInteger(kParSection, k.name, par.*(k.member));
  ini.WriteInteger(kParSection, "bpmode", par.bpmode ? 1 : 0);
  return ini.Save(file);
}

// ---- response parser ----

void Dtc410ResponseParser::Reset(Dtc410Frames frames, std::uint16_t command) {
  frames_ = frames;
  // Short frames echo only the command's low byte, so the expected command is cut to match.
  command_ = frames == Dtc410Frames::kShort ? static_cast<std::uint16_t>(command & 0xFF) : command;
  buffer_.clear();
  frameSize_ = 0;
  inFrame_ = false;
  complete_ = false;
  frameResult_ = 0;
  rxStatus_ = 0;
  rxLength_ = 0;
  rxData_.clear();
}

// Skips to an STX and collects the head byte by byte until the length is known. It then copies the
// rest of the frame in bulk. For example, a short frame with 3 data bytes has frameSize_ 3 + 7 =
// 10: STX, address, status, echo, length, data, checksum, ETX. Feeding stops at the first frame
// that completes; later bytes in the chunk are not looked at.
void Dtc410ResponseParser::Feed(std::span<const std::uint8_t> bytes) {
  const bool isShort = frames_ == Dtc410Frames::kShort;
  const std::size_t head = isShort ? 5 : 7;      // bytes up to and including the length field
  const std::size_t overhead = isShort ? 7 : 9;  // frame size without data
  for (std::size_t i = 0; i < bytes.size() && !complete_; ++i) {
    const std::uint8_t b = bytes[i];
    if (!inFrame_) {
      // Bytes between frames are noise; a frame can only start with 0x02.
      if (b != kStx) continue;
      buffer_.clear();
      frameSize_ = 0;
      inFrame_ = true;
    }
    // Take the rest of the frame in one step when the chunk holds it.
    if (frameSize_ == 0) {
      buffer_.push_back(b);
      if (buffer_.size() == head) {
        const std::size_t n = isShort ? buffer_[4] : (buffer_[5] | (std::size_t{buffer_[6]} << 8));
        frameSize_ = n + overhead;
      }
      continue;
    }
    // frameSize_ always exceeds head, so want is at least 1. The loop's ++i after i += want - 1
    // moves past exactly the copied bytes.
    const std::size_t want = std::min(frameSize_ - buffer_.size(), bytes.size() - i);
    buffer_.insert(buffer_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                   bytes.begin() + static_cast<std::ptrdiff_t>(i + want));
    i += want - 1;
    if (buffer_.size() == frameSize_) FrameEnded();
  }
}

// A frame echoing another command is counted in dropped_ and discarded, and complete_ stays false
// so Feed keeps scanning. Otherwise status, data and checksum are taken, and a bad terminator
// overrides the checksum result.
void Dtc410ResponseParser::FrameEnded() {
  const bool isShort = frames_ == Dtc410Frames::kShort;
  inFrame_ = false;
  const std::uint16_t echo =
      isShort ? buffer_[3] : static_cast<std::uint16_t>(buffer_[3] | (std::uint16_t{buffer_[4]} << 8));
  rxAddress_ = buffer_[1];
  if (echo != command_) {
    // An answer to some other request: not ours, and its status is not ours either.
    rxLength_ = 0;
    ++dropped_;
    buffer_.clear();
    frameSize_ = 0;
    return;
  }
  rxStatus_ = buffer_[2];
  const std::size_t dataStart = isShort ? 5 : 7;
  const std::size_t n = frameSize_ - (isShort ? 7 : 9);
  rxLength_ = static_cast<std::uint16_t>(n);
  rxData_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(dataStart),
                 buffer_.begin() + static_cast<std::ptrdiff_t>(dataStart + n));
  rxChecksum_ = buffer_[dataStart + n];
  frameResult_ = Xor(std::span(buffer_).first(dataStart + n)) == rxChecksum_ ? kShutterOk : kShutterChecksum;
  if (buffer_[dataStart + n + 1] != kEtx) frameResult_ = kShutterTerminator;
  complete_ = true;
  buffer_.clear();
  frameSize_ = 0;
}

// ---- controller ----

Dtc410Controller::Dtc410Controller(const Dtc410LinkSettings& settings, std::unique_ptr<Ftd2xxBinding> usb,
                                   Clock& clock)
    : settings_(settings), usb_(usb ? std::move(usb) : Ftd2xxBinding::Substitutes()), clock_(clock) {
  // Negative limits are treated as 0, which means one attempt per request and a reconnection
  // threshold crossed by the first failure.
  if (settings_.maxRetries < 0) settings_.maxRetries = 0;
  if (settings_.maxErrors < 0) settings_.maxErrors = 0;
  portIndex_ = settings_.port;
}

Dtc410Controller::~Dtc410Controller() { CloseLocked(); }

// Raise calls the notifier while mu_ is held, on the thread that is sending.
void Dtc410Controller::SetNotifier(std::function<void(const Dtc410Event&)> notify) {
  std::lock_guard lock(mu_);
  notify_ = std::move(notify);
}

bool Dtc410Controller::Open(int index) {
  std::lock_guard lock(mu_);
  return OpenLocked(index);
}

void Dtc410Controller::Close() {
  std::lock_guard lock(mu_);
  CloseLocked();
}

void Dtc410Controller::Reconnect() {
  std::lock_guard lock(mu_);
  ReconnectLocked();
}

// Closes both transports whatever link is configured. open_ is cleared, and ready_ is left as it
// was.
void Dtc410Controller::CloseLocked() {
  serial_.Close();
  if (usbHandle_ != nullptr) {
    usb_->api().Close(usbHandle_);
    usbHandle_ = nullptr;
  }
  open_ = false;
}

// Always closes first. For a serial link the index is mapped through SerialPortFor, and a TCP
// mapping is refused. For USB the devices matching the configured vendor and product ids are
// listed again and the index picks one, and the purge drops bytes queued before the open. On
// success ready_ is set and responseComplete_ is true, so the first send does not wait for an
// earlier answer. On failure openError_ says why.
bool Dtc410Controller::OpenLocked(int index) {
  CloseLocked();
  openError_.clear();
  portIndex_ = index;
  if (settings_.link == 0) {
    const auto target = SerialPortFor(index);
    if (!target) {
      openError_ = "serial port " + std::to_string(index) + " does not name a line";
    } else if (target->tcp) {
      openError_ = "serial port " + std::to_string(index) + " is set to tcp:" + target->host + ":" +
                   std::to_string(target->tcpPort) + "; the shutter synchroniser needs a serial line";
    } else {
      open_ = serial_.Open(target->device, settings_.baud, &openError_);
    }
  } else {
    const Ftd2xxApi& api = usb_->api();
    usbDevices_ = ListUsbDevices(api, settings_.usbVendorId, settings_.usbProductId);
    if (index >= 0 && static_cast<std::size_t>(index) < usbDevices_.size()) {
      ftd2xx::FT_HANDLE h = nullptr;
      if (api.Open(usbDevices_[static_cast<std::size_t>(index)].index, &h) == ftd2xx::FT_OK && h != nullptr) {
        usbHandle_ = h;
        api.Purge(h, ftd2xx::FT_PURGE_RX | ftd2xx::FT_PURGE_TX);
        open_ = true;
      } else {
        openError_ = "USB device " + std::to_string(index) + " cannot be opened";
      }
    } else {
      openError_ = "no USB device " + std::to_string(index) + " among " + std::to_string(usbDevices_.size()) +
                   " matching device(s)" + (usb_->loaded() ? "" : " (the FTDI library is not loaded)");
    }
  }
  if (open_) {
    ready_ = true;
    responseComplete_ = true;
    parser_.Reset(settings_.frames, lastCommand_);
  }
  return open_;
}

void Dtc410Controller::ReconnectLocked() {
  // Only the USB link waits before reopening, 15.4 s in all; OpenLocked closes a serial line
  // itself.
  if (settings_.link != 0) {
    CloseLocked();
    clock_.WaitMs(kUsbReconnectCloseMs);
    clock_.WaitMs(kUsbReconnectSettleMs);
  }
  OpenLocked(portIndex_);
}

void Dtc410Controller::Raise(Dtc410Event::Kind kind, std::int32_t result, std::int32_t count) {
  if (notify_) notify_(Dtc410Event{kind, result, count});
}

void Dtc410Controller::Parse(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mu_);
  ParseLocked(bytes);
}

// Only the first frame completed after a send sets result_. A device status s with a good frame
// becomes -s, and a checksum or terminator fault puts its own code in result_ instead.
void Dtc410Controller::ParseLocked(std::span<const std::uint8_t> bytes) {
  parser_.Feed(bytes);
  if (parser_.complete() && !responseComplete_) {
    responseComplete_ = true;
    // A frame that fails its checksum or terminator says nothing reliable about the device's status.
    result_ = parser_.frameResult() == kShutterOk ? -static_cast<std::int32_t>(parser_.rxStatus())
                                                  : parser_.frameResult();
  }
}

void Dtc410Controller::PollLink(std::uint32_t waitMs) {
  if (settings_.link == 0) {
    std::uint8_t buf[512];
    // Reads block for up to waitMs, capped so the value fits the int timeout. A read of 0 bytes
    // returns without waiting further.
    const long n = serial_.Read(buf, static_cast<int>(std::min<std::uint32_t>(waitMs, 1u << 30)));
    if (n > 0) {
      ParseLocked(std::span(buf, static_cast<std::size_t>(n)));
    } else if (n < 0) {
      // A failed line answers at once; wait out the step rather than spin.
      clock_.WaitMs(std::min<std::uint32_t>(waitMs, 10));
    }
    return;
  }
  const Ftd2xxApi& api = usb_->api();
  ftd2xx::DWORD queued = 0;
  // With nothing queued the USB path sleeps at most 1 ms, so the caller's time-out loop polls in
  // small steps.
  if (usbHandle_ == nullptr || api.GetQueueStatus(usbHandle_, &queued) != ftd2xx::FT_OK || queued == 0) {
    clock_.WaitMs(std::min<std::uint32_t>(waitMs, 1));
    return;
  }
  // However much the driver holds, it is taken in pieces of a fixed size.
  std::uint8_t buf[kUsbReadChunk];
  while (queued > 0 && !responseComplete_) {
    const ftd2xx::DWORD want = std::min<ftd2xx::DWORD>(queued, kUsbReadChunk);
    ftd2xx::DWORD got = 0;
    if (api.Read(usbHandle_, buf, want, &got) != ftd2xx::FT_OK || got == 0) break;
    // Clamped so a driver reporting more than was asked cannot push the span past buf.
    got = std::min(got, want);
    ParseLocked(std::span(buf, got));
    queued -= got;
  }
}

int Dtc410Controller::Send(std::uint16_t command, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mu_);
  return SendLocked(command, data);
}

// Returns kShutterNothingSent when no frame was written, and kShutterOk once one was sent,
// whatever came back; the answer's outcome is in result_. With maxRetries 2 there are up to three
// attempts. kRetry is raised with counts 1 and 2, then kFailure with the error count before it is
// incremented.
int Dtc410Controller::SendLocked(std::uint16_t command, std::span<const std::uint8_t> data) {
  if (!ready_) {
    result_ = kShutterNotReady;
    return kShutterNothingSent;
  }
  if (!open_) {
    // What the windows show for a controller that is not connected.
    result_ = kShutterNotReady;
    return kShutterNothingSent;
  }
  // Used only when the previous exchange ended unanswered. Waits up to timeoutMs for that answer,
  // polling in steps of at most 100 ms.
  if (settings_.waitForPrevious && !responseComplete_) {
    // A late answer to the previous request may still come in; it is read while waiting.
    const std::int64_t t0 = clock_.NowMs();
    while (!responseComplete_ && clock_.NowMs() - t0 < std::int64_t{settings_.timeoutMs}) PollLink(kWaitStepMs);
    if (!responseComplete_) {
      result_ = kShutterNothingSent;
      return kShutterNothingSent;
    }
  }
  const std::vector<std::uint8_t> frame = BuildRequestFrame(settings_.frames, settings_.address, command, data);
  if (frame.empty()) {
    result_ = kShutterNothingSent;
    return kShutterNothingSent;
  }
  // Kept in the parser's form, so the resets below match the echo.
  lastCommand_ = settings_.frames == Dtc410Frames::kShort ? static_cast<std::uint16_t>(command & 0xFF) : command;

  ++requestsSent_;
  retryCount_ = 0;
  responseComplete_ = false;
  while (retryCount_ <= settings_.maxRetries && !responseComplete_) {
    result_ = kShutterNoResponse;
    // Each attempt resets the parser, so a partial frame from the previous attempt is not
    // continued.
    parser_.Reset(settings_.frames, lastCommand_);
    const std::int64_t t0 = clock_.NowMs();
    if (settings_.link == 0) {
      serial_.Write(frame, kSerialWriteStallMs);
    } else {
      ftd2xx::DWORD written = 0;
      usb_->api().Write(usbHandle_, const_cast<std::uint8_t*>(frame.data()),
                        static_cast<ftd2xx::DWORD>(frame.size()), &written);
    }
    for (;;) {
      if (responseComplete_) break;
      const std::int64_t elapsed = clock_.NowMs() - t0;
      if (elapsed >= std::int64_t{settings_.timeoutMs}) break;
      // Each poll is bounded by the time left, so an attempt ends close to timeoutMs after its
      // write.
      PollLink(static_cast<std::uint32_t>(std::int64_t{settings_.timeoutMs} - elapsed));
    }
    // The serial line is purged after every attempt, so late bytes are not read into the next
    // attempt or request.
    if (settings_.link == 0) serial_.Purge();

    if (responseComplete_) {
      errorCount_ = 0;
    } else {
      ++retryCount_;
      if (retryCount_ <= settings_.maxRetries) {
        Raise(Dtc410Event::Kind::kRetry, result_, retryCount_);
      } else {
        Raise(Dtc410Event::Kind::kFailure, result_, errorCount_);
        if (errorCount_ < std::numeric_limits<int>::max()) ++errorCount_;
      }
    }
  }

  // ready_ becomes false only when errors are not ignored, errorCount_ exceeds maxErrors, and this
  // request also went unanswered. Later sends then return nothing sent until an open succeeds.
  ready_ = settings_.ignoreErrors || errorCount_ <= settings_.maxErrors ? true : responseComplete_;
  // Reconnects after each unanswered request once errorCount_ exceeds maxErrors, since only an
  // answer resets the count.
  if (errorCount_ > settings_.maxErrors && settings_.autoReconnect) {
    ReconnectLocked();
    Raise(Dtc410Event::Kind::kReconnection, result_, 0);
  }
  return kShutterOk;
}

// Builds the nine parameter bytes and sends them as kDtc410SetParameters; an overflowing bypass
// layout sends nothing. The return value is result_, the exchange's outcome, not SendLocked's sent
// flag.
int Dtc410Controller::SendParameterLayout(bool bypass) {
  std::lock_guard lock(mu_);
  const auto bytes = ParameterBytes(parameters_, bypass);
  if (!bytes) {
    result_ = kShutterNothingSent;
    return kShutterNothingSent;
  }
  SendLocked(kDtc410SetParameters, *bytes);
  return result_;
}

int Dtc410Controller::SendParameters() { return SendParameterLayout(true); }
int Dtc410Controller::SendParametersNormal() { return SendParameterLayout(false); }
// The stored bpmode picks the layout: the bypass sums when it is set, the normal layout otherwise.
int Dtc410Controller::SendStoredLayout() { return SendParameterLayout(parameters_.bpmode); }

// Reads the settings file from the program folder and appends its problems to the caller's list
// when one is given. The FTDI library is loaded only for a USB link. The shutter parameters are
// copied and the configured port is opened. The controller is returned even if the open fails, and
// its sends then report nothing sent.
std::unique_ptr<Dtc410Controller> CreateShutterController(const std::filesystem::path& programFolder,
                                                          std::vector<std::string>* problems) {
  const ShutSyncSettings s = LoadShutSyncSettings(programFolder / kShutSyncFileName);
  if (problems != nullptr) problems->insert(problems->end(), s.problems.begin(), s.problems.end());
  std::unique_ptr<Ftd2xxBinding> usb;
  if (s.link.link == 1) usb = Ftd2xxBinding::LoadDefault(programFolder, false);
  auto ctl = std::make_unique<Dtc410Controller>(s.link, std::move(usb));
  ctl->parameters() = s.par;
  ctl->Open(s.link.port);
  return ctl;
}

}  // namespace orv
