// orvalen-cli relay --port N [R on|off | pulse-open R | pulse-close R]...: creates the relay controller (three
// boards at 10, 11, 12, every relay switched off), then switches as asked.
#include <ostream>

#include "cli/instrument_options.h"
#include "common/json_writer.h"
#include "instruments/relays.h"

namespace orv::cli {
namespace {

// Printed after a malformed operation; --port, --config and --library are consumed by
// TakeInstrumentOptions.
constexpr char kUsage[] = "relay --port N [--config FILE] [--library FILE] [R on|off | pulse-open R | pulse-close R]...";

// One requested operation, parsed before the controller is created.
struct Item {
  std::string op;  // "on", "off", "pulse-open", "pulse-close"
  int relay = 0;
};

int RunRelay(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  InstrumentOptions o;
  if (!TakeInstrumentOptions(args, true, o, err)) return 2;
  std::vector<Item> items;
  // Each operation takes two words. For example, "3 on pulse-open 5" gives {on,3} then
  // {pulse-open,5}.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const bool pulse = args[i] == "pulse-open" || args[i] == "pulse-close";
    // For pulses the relay is the second word; a missing word gives an empty text, which
    // ParseWhole rejects.
    const std::string& relayText = pulse ? (i + 1 < args.size() ? args[i + 1] : std::string()) : args[i];
    const auto r = ParseWhole(relayText, 0, TTRPRele::kRelays - 1);
    if (!r || i + 1 >= args.size() || (!pulse && args[i + 1] != "on" && args[i + 1] != "off")) {
      err << "relay: expected R on|off, pulse-open R or pulse-close R with R 0-11 at \"" << args[i]
          << "\"\nusage: orvalen-cli " << kUsage << "\n";
      return 2;
    }
    // The stored op is the pulse word itself, or "on"/"off" for a switch.
    items.push_back({pulse ? args[i] : args[i + 1], static_cast<int>(*r)});
  }

  // Created only after every item parsed, so a bad argument never reaches the port.
  TTRPRele rele(MakeDriver(o), o.port);
  JsonWriter json;
  json.BeginObject();
  json.Key("boards").BeginArray();
  for (const auto& b : rele.boards()) {
    json.BeginObject();
    json.Key("address").Int(b.slaveAddress);
    json.Key("connected").Bool(b.connected);
    json.EndObject();
  }
  json.EndArray();
  json.Key("ops").BeginArray();
  for (const Item& it : items) {
    std::int32_t result;
    if (it.op == "pulse-open") result = rele.PulseOpen(it.relay);
    else if (it.op == "pulse-close") result = rele.PulseClose(it.relay);
    else result = rele.SetRelay(it.relay, it.op == "on");
    json.BeginObject();
    json.Key("op").String(it.op);
    json.Key("relay").Int(it.relay);
    json.Key("result").Int(result);
    json.EndObject();
  }
  json.EndArray();
  json.Key("state").BeginArray();
  // The states are read once, after every operation has run.
  for (bool s : rele.states()) json.Bool(s);
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

const CommandRegistrar kRegistrar{{"relay", kUsage, RunRelay}};

}  // namespace
}  // namespace orv::cli
