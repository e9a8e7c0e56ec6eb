// orvalen-cli motor --port N [--x-axis-mm MM] [ITEM...]: connects the X and Y axes as the setup dialog does,
// then runs the items in order and reports each.
//   x|y position | move-to MM | move-by S | speed MMS | stop | home | set-counter S | output VALUE BIT |
//       lamp on|off | trigger V | moving | homing-active | forward | fast-forward | rewind | fast-rewind
//   home-axes | wait MS
#include <ostream>

#include "cli/instrument_options.h"
#include "common/json_writer.h"
#include "instruments/motor.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "motor --port N [--x-axis-mm MM] [--config FILE] [--library FILE] [x|y position|move-to MM|move-by S|speed MMS|"
    "stop|home|set-counter S|output VALUE BIT|lamp on|off|trigger V|moving|homing-active|forward|fast-forward|"
    "rewind|fast-rewind | home-axes | wait MS]...";

// One parsed item: number holds the real value of move-to and speed; a holds the whole number of
// wait, move-by, set-counter, trigger and output VALUE, and 1 or 0 for lamp on or off; b holds
// output BIT.
struct Item {
  std::string op;
  char axis = 0;  // 'x', 'y' or 0
  double number = 0;
  std::int64_t a = 0, b = 0;
};

// Walks the arguments with the cursor i, taking for each keyword the operands it needs and
// appending the items in order; the first bad or missing word prints a message and returns false.
bool ParseItems(const Args& args, std::vector<Item>& items, std::ostream& err) {
  std::size_t i = 0;
  // Gives the next argument and moves past it, or nullptr with a message when none is left.
  auto need = [&](const char* what) -> const std::string* {
    if (i >= args.size()) {
      err << "motor: " << what << " expected at the end\n";
      return nullptr;
    }
    return &args[i++];
  };
  auto whole = [&](const char* what, std::int64_t lo, std::int64_t hi, std::int64_t& v) {
    const std::string* t = need(what);
    if (t == nullptr) return false;
    const auto p = ParseWhole(*t, lo, hi);
    if (!p) {
      err << "motor: " << what << ": not a whole number in " << lo << ".." << hi << ": " << *t << "\n";
      return false;
    }
    v = *p;
    return true;
  };
  // The int32 range lets the later casts to std::int32_t keep the value unchanged.
  constexpr std::int64_t kMin = INT32_MIN, kMax = INT32_MAX;
  while (i < args.size()) {
    Item it;
    const std::string& w = args[i++];
    if (w == "home-axes") {
      it.op = w;
    } else if (w == "wait") {
      it.op = w;
      // Waits are limited to 0 to 3600000 ms, one hour.
      if (!whole("wait MS", 0, 3600000, it.a)) return false;
    } else if (w == "x" || w == "y") {
      it.axis = w[0];
      const std::string* op = need("an axis operation");
      if (op == nullptr) return false;
      it.op = *op;
      if (it.op == "move-to" || it.op == "speed") {
        const std::string* t = need("MM");
        if (t == nullptr) return false;
        const auto v = ParseNumber(*t);
        if (!v) {
          err << "motor: " << it.op << ": not a number: " << *t << "\n";
          return false;
        }
        it.number = *v;
      } else if (it.op == "move-by" || it.op == "set-counter" || it.op == "trigger") {
        if (!whole(it.op.c_str(), kMin, kMax, it.a)) return false;
      } else if (it.op == "output") {
        if (!whole("output VALUE", kMin, kMax, it.a) || !whole("output BIT", kMin, kMax, it.b)) return false;
      } else if (it.op == "lamp") {
        const std::string* t = need("on|off");
        if (t == nullptr) return false;
        if (*t != "on" && *t != "off") {
          err << "motor: lamp on|off, not " << *t << "\n";
          return false;
        }
        it.a = *t == "on";
      } else if (it.op != "position" && it.op != "stop" && it.op != "home" && it.op != "moving" &&
                 it.op != "homing-active" && it.op != "forward" && it.op != "fast-forward" && it.op != "rewind" &&
                 it.op != "fast-rewind") {
        err << "motor: unknown axis operation: " << it.op << "\n";
        return false;
      }
    } else {
      err << "motor: unknown item: " << w << "\n";
      return false;
    }
    items.push_back(it);
  }
  return true;
}

// mmPerStep and maxPosition are written as null unless the axis exists and is connected; the null
// check on m avoids reading through an axis that was never created.
void WriteAxis(JsonWriter& json, const std::unique_ptr<TMotor>& m, int address) {
  json.BeginObject();
  json.Key("connected").Bool(m && m->connected);
  json.Key("address").Int(address);
  json.Key("mmPerStep");
  FloatOrNull(json, m && m->connected, m ? m->mmPerStep : 0);
  json.Key("maxPosition");
  FloatOrNull(json, m && m->connected, m ? m->maxPosition : 0);
  json.EndObject();
}

// Every item is parsed before anything is connected, so a bad argument stops the command before
// any motor is touched; then the axes connect, the connection and both axes are reported, and the
// items run in order with one report each.
int RunMotor(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  InstrumentOptions o;
  if (!TakeInstrumentOptions(args, true, o, err)) return 2;
  std::string text;
  // The X axis length is 160 mm unless --x-axis-mm is given.
  float xAxisMm = 160;
  if (TakeOption(args, "--x-axis-mm", text)) {
    const auto v = ParseNumber(text);
    if (!v) {
      err << "--x-axis-mm: not a number: " << text << "\n";
      return 2;
    }
    xAxisMm = static_cast<float>(*v);
  }
  std::vector<Item> items;
  if (!ParseItems(args, items, err)) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }

  MotorContext ctx;
  ctx.driver = MakeDriver(o);
  ctx.config = o.config;
  ctx.xAxisLengthMm = xAxisMm;
  // ConnectMotors sets ctx.x and ctx.y; an axis that did not connect stays null and is handled per
  // item below.
  const ConnectMotorsResult c = ConnectMotors(ctx, o.port);
  const ModbusAddresses addr = AddressesFor(o.config.systemType());

  JsonWriter json;
  json.BeginObject();
  json.Key("connect").BeginObject();
  json.Key("result").Int(c.result);
  // Falls back to the error text when no status was given.
  json.Key("status").String(c.status.empty() ? c.error : c.status);
  json.Key("trigger");
  // Null when the connection gave no trigger value.
  if (c.trigger) json.Int(*c.trigger);
  else json.Null();
  json.EndObject();
  json.Key("x");
  WriteAxis(json, ctx.x, addr.x);
  json.Key("y");
  WriteAxis(json, ctx.y, addr.y);
  json.Key("ops").BeginArray();
  for (const Item& it : items) {
    // A result of 0 is reported for wait; mm and value stay null unless a read succeeds.
    std::int32_t result = 0;
    std::optional<float> mm;
    std::optional<bool> flag;
    if (it.op == "wait") {
      ctx.clock->WaitMs(it.a);
    } else if (it.op == "home-axes") {
      result = HomeAxes(ctx);
    } else {
      // An item for an axis that is not there gets kNotConnected without any call, and the
      // following items still run.
      TMotor* m = (it.axis == 'x' ? ctx.x : ctx.y).get();
      if (m == nullptr) {
        result = kNotConnected;
      } else if (it.op == "position") {
        const PositionRead p = m->GetPositionMm();
        result = p.status;
        // The position is reported only when the read succeeded; otherwise only its status is
        // shown.
        if (p.ok()) mm = p.mm;
      } else if (it.op == "move-to") {
        result = m->MoveTo(static_cast<float>(it.number));
      } else if (it.op == "move-by") {
        result = m->MoveBy(static_cast<std::int32_t>(it.a));
      } else if (it.op == "speed") {
        result = m->SetSpeed(static_cast<float>(it.number));
      } else if (it.op == "stop") {
        result = m->Stop();
      } else if (it.op == "home") {
        result = m->StartHoming();
      } else if (it.op == "set-counter") {
        result = m->SetPositionCounter(static_cast<std::int32_t>(it.a));
      } else if (it.op == "output") {
        result = m->SetOutput(static_cast<std::int32_t>(it.a), static_cast<std::int32_t>(it.b));
      } else if (it.op == "lamp") {
        result = it.a ? m->OutputOn() : m->OutputOff();
      } else if (it.op == "trigger") {
        result = m->SetTrigger(static_cast<std::int32_t>(it.a));
      } else if (it.op == "moving" || it.op == "homing-active") {
        // moving and homing-active share the same flag read and report.
        const FlagRead f = it.op == "moving" ? m->IsMoving() : m->IsHomingActive();
        result = f.status;
        if (f.ok()) flag = f.flag;
      } else if (it.op == "forward") {
        result = m->Forward();
      } else if (it.op == "fast-forward") {
        result = m->FastForward();
      } else if (it.op == "rewind") {
        result = m->Rewind();
      } else if (it.op == "fast-rewind") {
        result = m->FastRewind();
      }
    }
    json.BeginObject();
    json.Key("op").String(it.op);
    json.Key("axis");
    // Null for wait and home-axes, which belong to no axis.
    if (it.axis != 0) json.String(std::string(1, it.axis));
    else json.Null();
    json.Key("result").Int(result);
    json.Key("mm");
    FloatOrNull(json, mm.has_value(), mm.value_or(0));
    json.Key("value");
    if (flag) json.Bool(*flag);
    else json.Null();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  // Motors are stopped and released as at exit.
  if (ctx.x) ctx.x->Stop();
  // The results of Stop are not checked, and the exit code is 0 whatever the items returned; their
  // results are in the JSON.
  if (ctx.y) ctx.y->Stop();
  out << json.str() << "\n";
  return 0;
}

const CommandRegistrar kRegistrar{{"motor", kUsage, RunMotor}};

}  // namespace
}  // namespace orv::cli
