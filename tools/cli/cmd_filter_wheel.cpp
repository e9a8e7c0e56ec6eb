// orvalen-cli filter-wheel --port N [--no-home] [ITEM...]: the merrow start-up of the filter wheel, then
// the items in order: update | go T | next | prev | home | wait MS.
#include <ostream>

#include "cli/instrument_options.h"
#include "common/json_writer.h"
#include "instruments/motor.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "filter-wheel --port N [--no-home] [--config FILE] [--library FILE] [update|go T|next|prev|home|wait MS]...";

// One parsed item. op is its word, and n holds the target position for go or the milliseconds for
// wait; other items leave it 0.
struct Item {
  std::string op;
  std::int64_t n = 0;
};

// Prints angle and position, both null unless an angle came back with a non-negative status. The
// position is the wheel's current one at that moment.
void WriteAngle(JsonWriter& json, const TFilterWheel& w, const std::optional<TFilterWheel::Angle>& a) {
  const bool ok = a && a->status >= 0;
  json.Key("angle");
  FloatOrNull(json, ok, ok ? a->degrees : 0);
  json.Key("position");
  if (ok) json.Int(w.currentPosition);
  else json.Null();
}

int RunFilterWheel(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  InstrumentOptions o;
  if (!TakeInstrumentOptions(args, true, o, err)) return 2;
  const bool home = !TakeFlag(args, "--no-home");
  std::vector<Item> items;
  // All items are parsed before the wheel is touched, so a bad item exits 2 without any
  // connection.
  for (std::size_t i = 0; i < args.size(); ++i) {
    Item it{args[i]};
    if (it.op == "go" || it.op == "wait") {
      // go takes any 32-bit whole number, while wait takes 0 to 3600000 ms, which is one hour.
      const auto v = i + 1 < args.size() ? ParseWhole(args[i + 1], it.op == "wait" ? 0 : INT32_MIN,
                                                      it.op == "wait" ? 3600000 : INT32_MAX)
                                         : std::nullopt;
      if (!v) {
        err << "filter-wheel: " << it.op << " needs a whole number\nusage: orvalen-cli " << kUsage << "\n";
        return 2;
      }
      it.n = *v;
      // Skips the number just consumed as the item's argument.
      ++i;
    } else if (it.op != "update" && it.op != "next" && it.op != "prev" && it.op != "home") {
      err << "filter-wheel: unknown item: " << it.op << "\nusage: orvalen-cli " << kUsage << "\n";
      return 2;
    }
    items.push_back(it);
  }

  // The wheel's address comes from the configured system type.
  const int address = AddressesFor(o.config.systemType()).filterWheel;
  TFilterWheel wheel(MakeDriver(o));
  Clock& clock = SystemClock();
  const WheelStartup s = StartFilterWheel(wheel, o.port, address, clock, home);

  JsonWriter json;
  json.BeginObject();
  json.Key("connected").Bool(wheel.connected);
  json.Key("address").Int(address);
  json.Key("stepsPerPosition").Float(wheel.stepsPerPosition);
  json.Key("degreesPerStep").Float(wheel.degreesPerStep);
  json.Key("homeOffsetSteps").Int(wheel.homeOffsetSteps);
  json.Key("startup").BeginObject();
  json.Key("result").Int(s.result);
  // The start-up angle is shown only when the wheel connected; otherwise angle and position print
  // as null.
  WriteAngle(json, wheel, wheel.connected ? std::optional(s.angle) : std::nullopt);
  json.EndObject();
  json.Key("ops").BeginArray();
  for (const Item& it : items) {
    std::int32_t result = 0;
    // Only update fills this. Every other item prints a null angle and position, and wait also
    // reports result 0.
    std::optional<TFilterWheel::Angle> angle;
    const int n = wheel.positionCount;
    if (it.op == "update") {
      angle = wheel.UpdatePosition();
      result = angle->status;
    } else if (it.op == "go") {
      // The target is reduced modulo the position count, so with 6 positions "go 8" goes to
      // position 2.
      result = wheel.GoToPosition(static_cast<std::int32_t>(it.n % n));
    } else if (it.op == "next") {
      // Positions run from 1 to n, so next wraps from n back to 1, and prev below wraps from 1 to
      // n.
      result = wheel.GoToPosition(wheel.currentPosition == n ? 1 : wheel.currentPosition + 1);
    } else if (it.op == "prev") {
      result = wheel.GoToPosition(wheel.currentPosition == 1 ? n : wheel.currentPosition - 1);
    } else if (it.op == "home") {
      result = wheel.StartHoming();
    } else if (it.op == "wait") {
      clock.WaitMs(it.n);
    }
    json.BeginObject();
    json.Key("op").String(it.op);
    json.Key("result").Int(result);
    WriteAngle(json, wheel, angle);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  // The wheel is stopped after the last item and before the output. The exit code stays 0 whatever
  // the items returned, since their results are in the JSON.
  wheel.Stop();
  out << json.str() << "\n";
  return 0;
}

const CommandRegistrar kRegistrar{{"filter-wheel", kUsage, RunFilterWheel}};

}  // namespace
}  // namespace orv::cli
