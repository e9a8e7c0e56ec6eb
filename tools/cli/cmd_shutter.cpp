// orvalen-cli shutter, usb-devices, usb-shutter: the shutter synchroniser and the FTDI USB devices.
// Device failures are result codes in the JSON (exit 0); arguments the tool cannot use exit 2.
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/json_writer.h"
#include "instruments/dtc410.h"
#include "instruments/ftd2xx_binding.h"
#include "instruments/usb_shutter.h"
#include "instruments/clock.h"
#include "shell/program_folder.h"

namespace orv::cli {
namespace {

// Each send takes a command and hex data; each set takes seven numbers from 0 to 65535 and a
// bypass mode of 0 or 1. The operations run in the order given.
constexpr char kShutterUsage[] =
    "shutter --port N [--frames short|long] [--address A] [--timeout-ms T] [--retries R] [--max-errors E] "
    "[--auto-reconnect] [--ignore-errors] [--link serial|usb] [--ftd2xx F] [--ini FILE] "
    "[send CMD HEX | set SD SRD ST SDD AD AT TT BP]...";
constexpr char kUsbDevicesUsage[] = "usb-devices [--ftd2xx F] [--vid V --pid P]";
constexpr char kUsbShutterUsage[] = "usb-shutter open|close --device I [--base-bits B] [--ftd2xx F]";

// A whole number written in decimal or as 0x hex, within [lo, hi].
std::optional<std::int64_t> ParseNumber(const std::string& text, std::int64_t lo, std::int64_t hi) {
  // The 0x prefix counts only when digits follow it, so "0x" alone is parsed as decimal and fails
  // at the 'x'. For example, "0x1F" gives 31, "12ab" fails because characters are left over, and
  // "-1" with lo 0 parses but fails the range check.
  std::string_view t = text;
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    base = 16;
  }
  if (t.empty()) return std::nullopt;
  std::int64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || p != t.data() + t.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text) {
  std::string_view t = text;
  // "-" stands for no data bytes; "0x" alone also gives an empty list once its prefix is removed.
  if (t == "-") return std::vector<std::uint8_t>{};
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
  // Two hex digits per byte, up to 65536 bytes; an odd digit count is refused.
  if (t.size() % 2 != 0 || t.size() > 2 * 65536) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(t.size() / 2);
  for (std::size_t i = 0; i < t.size(); i += 2) {
    std::uint8_t b = 0;
    // Each byte must consume exactly its two digits, so "0a1B" gives {0x0a, 0x1b} and "0g" fails.
    const auto [p, ec] = std::from_chars(t.data() + i, t.data() + i + 2, b, 16);
    if (ec != std::errc() || p != t.data() + i + 2) return std::nullopt;
    out.push_back(b);
  }
  return out;
}

// Writes each byte as two lowercase digits, high nibble first; for example, {0x0A, 0xFF} gives
// "0aff".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// Always returns 2, so callers can return its result directly as the exit code.
int BadArgument(std::ostream& err, const char* usage, const std::string& what) {
  err << "orvalen-cli: " << what << "\nusage: orvalen-cli " << usage << "\n";
  return 2;
}

// Takes "--name VALUE" as a number; false (after the message) when present but not a number in range.
bool TakeNumber(Args& args, const char* name, std::int64_t lo, std::int64_t hi, std::optional<std::int64_t>& value,
                std::ostream& err, const char* usage) {
  // An option that is absent leaves value untouched and succeeds; a bad value leaves value empty.
  std::string text;
  if (!TakeOption(args, name, text)) return true;
  value = ParseNumber(text, lo, hi);
  if (!value) {
    BadArgument(err, usage,
                std::string(name) + " " + text + ": not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return false;
  }
  return true;
}

// Runs after all known options have been taken, so any word still starting with "--" is unknown or
// lost its value. A single "-" or "-x" passes.
bool NoOptionLeft(const Args& args, std::ostream& err, const char* usage) {
  for (const std::string& a : args) {
    if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      BadArgument(err, usage, "unknown option or missing value: " + a);
      return false;
    }
  }
  return true;
}

// An explicit library path is loaded as given; otherwise the default is looked up from the program
// folder.
std::unique_ptr<Ftd2xxBinding> BindFtd2xx(const std::string& library, bool withBitMode) {
  if (!library.empty()) return Ftd2xxBinding::Load(library, withBitMode);
  return Ftd2xxBinding::LoadDefault(EffectiveProgramFolder(), withBitMode);
}

void WriteLibrary(JsonWriter& json, const Ftd2xxBinding& b) {
  json.Key("library");
  if (b.loaded())
    json.String(b.path());
  else
    json.Null();
}

// bpmode is written as 0 or 1 so that every parameter is a number.
void WriteParameters(JsonWriter& json, const ShutPar& p) {
  json.Key("parameters").BeginObject();
  json.Key("ShutDelay").Int(p.ShutDelay);
  json.Key("ShutRaiseDelay").Int(p.ShutRaiseDelay);
  json.Key("ShutTime").Int(p.ShutTime);
  json.Key("ShutDownDelay").Int(p.ShutDownDelay);
  json.Key("acqDelay").Int(p.acqDelay);
  json.Key("acqTime").Int(p.acqTime);
  json.Key("triggerTime").Int(p.triggerTime);
  json.Key("bpmode").Int(p.bpmode ? 1 : 0);
  json.EndObject();
}

// set selects a parameter operation, which uses par; otherwise command and data are sent as they
// are.
struct ShutterOp {
  bool set = false;
  std::uint16_t command = 0;
  std::vector<std::uint8_t> data;
  ShutPar par;
};

int RunShutter(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  const char* usage = kShutterUsage;
  std::string ini, frames, link, ftd2xx;
  const bool haveIni = TakeOption(args, "--ini", ini);
  const bool haveFrames = TakeOption(args, "--frames", frames);
  const bool haveLink = TakeOption(args, "--link", link);
  TakeOption(args, "--ftd2xx", ftd2xx);
  std::optional<std::int64_t> port, address, timeout, retries, maxErrors;
  // Checks stop at the first bad number, whose message is already written.
  if (!TakeNumber(args, "--port", 0, 255, port, err, usage) ||
      !TakeNumber(args, "--address", 0, 255, address, err, usage) ||
      !TakeNumber(args, "--timeout-ms", 1, 60000, timeout, err, usage) ||
      !TakeNumber(args, "--retries", 0, 100, retries, err, usage) ||
      !TakeNumber(args, "--max-errors", 0, 1000000, maxErrors, err, usage)) {
    return 2;
  }
  const bool autoReconnect = TakeFlag(args, "--auto-reconnect");
  const bool ignoreErrors = TakeFlag(args, "--ignore-errors");
  if (haveFrames && frames != "short" && frames != "long") return BadArgument(err, usage, "--frames " + frames);
  if (haveLink && link != "serial" && link != "usb") return BadArgument(err, usage, "--link " + link);
  if (!NoOptionLeft(args, err, usage)) return 2;

  std::vector<ShutterOp> ops;
  for (std::size_t i = 0; i < args.size();) {
    ShutterOp op;
    // send needs two more words and set needs eight; an operation with fewer falls through to the
    // error below.
    if (args[i] == "send" && i + 2 < args.size()) {
      const auto cmd = ParseNumber(args[i + 1], 0, 0xFFFF);
      const auto data = ParseHex(args[i + 2]);
      if (!cmd) return BadArgument(err, usage, "send: command " + args[i + 1] + " is not a number from 0 to 65535");
      if (!data) return BadArgument(err, usage, "send: " + args[i + 2] + " is not hexadecimal bytes (\"-\" for none)");
      op.command = static_cast<std::uint16_t>(*cmd);
      op.data = *data;
      i += 3;
    } else if (args[i] == "set" && i + 8 < args.size()) {
      op.set = true;
      // The seven fields follow the usage order SD SRD ST SDD AD AT TT, matching the argument
      // positions after "set".
      std::uint16_t* fields[] = {&op.par.ShutDelay, &op.par.ShutRaiseDelay, &op.par.ShutTime, &op.par.ShutDownDelay,
                                 &op.par.acqDelay,  &op.par.acqTime,        &op.par.triggerTime};
      for (int k = 0; k < 7; ++k) {
        const auto v = ParseNumber(args[i + 1 + k], 0, 0xFFFF);
        if (!v) return BadArgument(err, usage, "set: " + args[i + 1 + k] + " is not a number from 0 to 65535");
        *fields[k] = static_cast<std::uint16_t>(*v);
      }
      const auto bp = ParseNumber(args[i + 8], 0, 1);
      if (!bp) return BadArgument(err, usage, "set: bypass mode " + args[i + 8] + " is not 0 or 1");
      op.par.bpmode = *bp != 0;
      i += 9;
    } else {
      return BadArgument(err, usage, "unknown or incomplete operation at \"" + args[i] + "\"");
    }
    ops.push_back(std::move(op));
  }

  // Problems in the ini file are only reported; the run continues with what was loaded.
  ShutSyncSettings file;
  if (haveIni) {
    file = LoadShutSyncSettings(ini);
    for (const std::string& p : file.problems) err << "orvalen-cli: " << ini << ": " << p << "\n";
  }
  // The file's link settings come first, and each option given on the command line overrides its
  // field.
  Dtc410LinkSettings s = file.link;
  if (port) s.port = static_cast<int>(*port);
  if (address) s.address = static_cast<std::uint8_t>(*address);
  if (timeout) s.timeoutMs = static_cast<std::uint32_t>(*timeout);
  if (retries) s.maxRetries = static_cast<int>(*retries);
  if (maxErrors) s.maxErrors = static_cast<int>(*maxErrors);
  if (autoReconnect) s.autoReconnect = true;
  if (ignoreErrors) s.ignoreErrors = true;
  if (haveFrames) s.frames = frames == "long" ? Dtc410Frames::kLong : Dtc410Frames::kShort;
  // Link value 1 means USB and 0 means serial.
  if (haveLink) s.link = link == "usb" ? 1 : 0;

  std::unique_ptr<Ftd2xxBinding> binding;
  // An FTDI binding is made only for the USB link; the serial link gets a null binding.
  if (s.link == 1) binding = BindFtd2xx(ftd2xx, false);
  Dtc410Controller ctl(s, std::move(binding));
  ctl.parameters() = file.par;
  std::vector<Dtc410Event> events;
  // Events go into the shared events vector, which is cleared before each operation so that each
  // result holds only its own events.
  ctl.SetNotifier([&events](const Dtc410Event& e) { events.push_back(e); });
  // A failed open does not stop the run; the operations still run and report their result codes,
  // and the exit stays 0.
  const bool opened = ctl.Open(s.port);
  if (!opened) err << "orvalen-cli: shutter synchroniser not connected: " << ctl.openError() << "\n";

  struct OpResult {
    int result = 0;
    std::int32_t status = 0;
    std::optional<std::vector<std::uint8_t>> data;  // when a response to this operation was parsed
    std::vector<Dtc410Event> events;
  };
  std::vector<OpResult> results;
  for (const ShutterOp& op : ops) {
    events.clear();
    // Comparing the request count shows whether this operation sent anything, so a response left
    // from an earlier operation is not reported as this one's data.
    const std::uint64_t sentBefore = ctl.requestsSent();
    OpResult r;
    if (op.set) {
      ctl.parameters() = op.par;
      // The bypass flag chooses between the two send calls; the controller's parameters are
      // replaced by op.par before the call either way.
      r.result = op.par.bpmode ? ctl.SendParameters() : ctl.SendParametersNormal();
    } else {
      r.result = ctl.Send(op.command, op.data);
    }
    r.status = ctl.result();
    if (ctl.requestsSent() != sentBefore && ctl.responseComplete()) r.data = ctl.response().rxData();
    r.events = events;
    results.push_back(std::move(r));
  }

  JsonWriter json;
  json.BeginObject();
  json.Key("open").Bool(opened);
  // Written after all operations, so these are the parameters of the last set operation, or the
  // file's when there was none.
  WriteParameters(json, ctl.parameters());
  json.Key("ops").BeginArray();
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const OpResult& r = results[k];
    json.BeginObject();
    json.Key("op").String(ops[k].set ? "set" : "send");
    json.Key("result").Int(r.result);
    json.Key("status").Int(r.status);
    json.Key("data");
    if (r.data)
      json.String(Hex(*r.data));
    else
      json.Null();
    json.Key("events").BeginArray();
    for (const Dtc410Event& e : r.events) {
      json.BeginObject();
      // Any event that is neither a retry nor a failure is written as a reconnection.
      json.Key("event").String(e.kind == Dtc410Event::Kind::kRetry     ? "retry"
                               : e.kind == Dtc410Event::Kind::kFailure ? "failure"
                                                                       : "reconnection");
      json.Key("result").Int(e.result);
      json.Key("count");
      if (e.kind == Dtc410Event::Kind::kReconnection)
        json.Null();
      else
        json.Int(e.count);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  // The parameters are written back to the ini file whenever one was given, even if no set
  // operation ran. A failed write is only reported.
  if (haveIni && !SaveShutPar(ini, ctl.parameters())) {
    err << "orvalen-cli: " << ini << ": the parameters could not be written; the file is as it was\n";
  }
  out << json.str() << "\n";
  // Device failures show up only as result codes in the JSON, so the exit code is 0.
  return 0;
}

int RunUsbDevices(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string ftd2xx;
  TakeOption(args, "--ftd2xx", ftd2xx);
  std::optional<std::int64_t> vid, pid;
  if (!TakeNumber(args, "--vid", 0, 0xFFFF, vid, err, kUsbDevicesUsage) ||
      !TakeNumber(args, "--pid", 0, 0xFFFF, pid, err, kUsbDevicesUsage)) {
    return 2;
  }
  // The two must be given together; when both are absent, 0 and 0 are passed to ListUsbDevices.
  if (vid.has_value() != pid.has_value()) return BadArgument(err, kUsbDevicesUsage, "--vid and --pid go together");
  if (!args.empty()) return BadArgument(err, kUsbDevicesUsage, "unexpected argument " + args[0]);
  const auto binding = BindFtd2xx(ftd2xx, false);
  // A library that fails to load is reported, but the listing is still attempted through the
  // binding's api.
  if (!binding->loaded()) err << "orvalen-cli: FTDI library not loaded: " << binding->loadError() << "\n";
  const auto devices = ListUsbDevices(binding->api(), static_cast<std::uint16_t>(vid.value_or(0)),
                                      static_cast<std::uint16_t>(pid.value_or(0)));
  JsonWriter json;
  json.BeginObject();
  WriteLibrary(json, *binding);
  json.Key("devices").BeginArray();
  for (const UsbDeviceInfo& d : devices) {
    json.BeginObject();
    json.Key("index").Int(d.index);
    json.Key("vid").Int(d.vid);
    json.Key("pid").Int(d.pid);
    json.Key("serial").String(d.serial);
    json.Key("description").String(d.description);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// The device could not be opened: it is not there.
constexpr int kDeviceNotConnected = -100;

int RunUsbShutter(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string ftd2xx;
  TakeOption(args, "--ftd2xx", ftd2xx);
  std::optional<std::int64_t> device, baseBits;
  // The device index must be from 0 to 127; base bits default to 0 when not given.
  if (!TakeNumber(args, "--device", 0, 127, device, err, kUsbShutterUsage) ||
      !TakeNumber(args, "--base-bits", 0, 255, baseBits, err, kUsbShutterUsage)) {
    return 2;
  }
  if (!device) return BadArgument(err, kUsbShutterUsage, "--device is required");
  if (args.size() != 1 || (args[0] != "open" && args[0] != "close")) {
    return BadArgument(err, kUsbShutterUsage, "say open or close");
  }
  const bool open = args[0] == "open";
  // Unlike the other commands, this binding is loaded with bit mode.
  const auto binding = BindFtd2xx(ftd2xx, true);
  if (!binding->loaded()) err << "orvalen-cli: FTDI library not loaded: " << binding->loadError() << "\n";
  const Ftd2xxApi& api = binding->api();
  UsbShutter shutter;
  shutter.baseBits = static_cast<std::uint8_t>(baseBits.value_or(0));
  JsonWriter json;
  json.BeginObject();
  WriteLibrary(json, *binding);
  // When the device cannot be opened, the result is kDeviceNotConnected and the state is null.
  if (api.Open(static_cast<int>(*device), &shutter.handle) != ftd2xx::FT_OK) {
    json.Key("result").Int(kDeviceNotConnected);
    json.Key("state").Null();
  } else {
    const int r = open ? OpenShutter(api, shutter, SystemClock()) : CloseShutter(api, shutter, SystemClock());
    // The handle is closed right after the single open or close operation, whatever its result.
    api.Close(shutter.handle);
    json.Key("result").Int(r);
    json.Key("state").Int(shutter.state);
  }
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// Each object registers a command name with its usage text and handler; the three names share this
// file's helpers.
CommandRegistrar shutterReg{{"shutter", kShutterUsage, RunShutter}};
CommandRegistrar usbDevicesReg{{"usb-devices", kUsbDevicesUsage, RunUsbDevices}};
CommandRegistrar usbShutterReg{{"usb-shutter", kUsbShutterUsage, RunUsbShutter}};

}  // namespace
}  // namespace orv::cli
