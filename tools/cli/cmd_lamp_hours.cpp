// orvalen-cli lamp-hours show DIR | count DIR --on R[,R...] --elapsed-ms MS | format M: the light panel's
// lifetime files. "count" adds the whole minutes of MS (simulated time, computed at once) to the relays named.
#include <filesystem>
#include <ostream>
#include <sstream>

#include "cli/instrument_options.h"
#include "common/json_writer.h"
#include "instruments/relays.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "lamp-hours show DIR | count DIR --on R[,R...] --elapsed-ms MS | format M";

void Strings(JsonWriter& json, const std::vector<std::string>& v) {
  json.BeginArray();
  for (const auto& s : v) json.String(s);
  json.EndArray();
}

int Usage(std::ostream& err, const std::string& why) {
  err << "lamp-hours: " << why << "\nusage: orvalen-cli " << kUsage << "\n";
  return 2;
}

// Picks the action from the first argument. "format" only formats a number and touches no folder;
// "show" and "count" both load the folder's store and print the same report, with "count" first
// adding minutes to the chosen relays.
int RunLampHours(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  if (args.empty()) return Usage(err, "show, count or format expected");
  // A copy, not a reference, because the erase below would leave a reference to args[0] pointing
  // at the next argument.
  const std::string what = args[0];
  args.erase(args.begin());
  JsonWriter json;
  if (what == "format") {
    if (args.size() != 1) return Usage(err, "format takes one count of minutes");
    // Bounded to UINT32_MAX so the cast to std::uint32_t below cannot truncate.
    const auto m = ParseWhole(args[0], 0, UINT32_MAX);
    if (!m) return Usage(err, "not a count of minutes 0-4294967295: " + args[0]);
    json.BeginObject().Key("text").String(FormatLampMinutes(static_cast<std::uint32_t>(*m))).EndObject();
    out << json.str() << "\n";
    return 0;
  }
  if (what != "show" && what != "count") return Usage(err, "unknown: " + what);
  // One flag per relay, all off at first; a relay named twice in --on is simply set again.
  std::array<bool, kLifetimeCount> on{};
  std::int64_t elapsedMs = 0;
  if (what == "count") {
    std::string onText, msText;
    if (!TakeOption(args, "--on", onText) || !TakeOption(args, "--elapsed-ms", msText))
      return Usage(err, "count needs --on and --elapsed-ms");
    std::stringstream list(onText);
    std::string item;
    // Splits the list on commas, so "--on 0,3" sets on[0] and on[3].
    while (std::getline(list, item, ',')) {
      // The range 0 to kLifetimeCount - 1 keeps the index on the next line inside the array.
      const auto r = ParseWhole(item, 0, kLifetimeCount - 1);
      if (!r) return Usage(err, "--on: not a relay 0-7: " + item);
      on[static_cast<std::size_t>(*r)] = true;
    }
    const auto ms = ParseWhole(msText, 0, INT64_MAX);
    if (!ms) return Usage(err, "--elapsed-ms: not a whole number of milliseconds: " + msText);
    elapsedMs = *ms;
  }
  // The options have been taken out by now, so only the folder may be left.
  if (args.size() != 1) return Usage(err, "one folder expected");
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path through Usage instead of
  // throwing.
  if (!std::filesystem::is_directory(args[0], ec)) return Usage(err, "not a folder: " + args[0]);

  LifetimeStore store(args[0]);
  store.Load();
  if (what == "count") {
    MinuteGrid grid(0);
    // A grid started at 0 gives the whole minutes in elapsedMs, as the header describes; a
    // remainder under a minute is not counted.
    const std::uint64_t minutes = grid.Due(elapsedMs);
    for (int r = 0; r < kLifetimeCount; ++r) {
      // With no whole minute due, no relay is written, so the files are left as they were.
      if (!on[static_cast<std::size_t>(r)] || minutes == 0) continue;
      store.Add(r, minutes);
      // Only the relays that were just changed are written back.
      store.Write(r);
    }
  }
  // The report shows every relay's minutes and their text, whether or not this call changed them.
  const auto m = store.minutes();
  json.BeginObject();
  json.Key("minutes").IntArray(std::span<const std::uint32_t>(m));
  json.Key("texts").BeginArray();
  for (std::uint32_t v : m) json.String(FormatLampMinutes(v));
  json.EndArray();
  json.Key("created");
  Strings(json, store.created);
  json.Key("damaged");
  Strings(json, store.damaged);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

const CommandRegistrar kRegistrar{{"lamp-hours", kUsage, RunLampHours}};

}  // namespace
}  // namespace orv::cli
