/*
 * Parses the numeric text of the instrument commands and fills the shared instrument options from
 * the argument list. Without --config, the configuration comes from the program folder; without
 * --library, the driver library comes from the default Modbus path. MakeDriver then builds a
 * driver that loads the chosen library, and FloatOrNull writes one status value to JSON.
 */
#include "cli/instrument_options.h"

#include <charconv>
#include <cmath>

#include "common/ini_file.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "shell/program_folder.h"

namespace orv::cli {

// The sign and the 0x prefix are stripped by hand, and the magnitude is parsed as unsigned; for
// example "-0x10" with lo -20 gives -16.
std::optional<std::int64_t> ParseWhole(const std::string& text, std::int64_t lo, std::int64_t hi) {
  std::string_view t(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  // The size above 2 needs a digit after 0x, so a bare "0x" stays decimal and fails at the x.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  // Magnitudes above INT64_MAX are refused, so INT64_MIN itself never parses.
  if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const std::int64_t s = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  if (s < lo || s > hi) return std::nullopt;
  return s;
}

std::optional<double> ParseNumber(const std::string& text) {
  // The whole-number reading goes first, so hex text such as 0x1F gives 31.0; other text goes to
  // ParseFloat, and infinities or NaN are refused.
  if (const auto w = ParseWhole(text, INT64_MIN + 1, INT64_MAX)) return static_cast<double>(*w);
  const auto v = ParseFloat(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v;
}

bool TakeInstrumentOptions(Args& args, bool needPort, InstrumentOptions& out, std::ostream& err) {
  std::string text;
  // When --port is absent and not required, out.port keeps the value it already held.
  if (TakeOption(args, "--port", text)) {
    const auto p = ParseWhole(text, 1, 255);
    if (!p) {
      err << "--port: not a port number 1-255: " << text << "\n";
      return false;
    }
    out.port = static_cast<std::int32_t>(*p);
  } else if (needPort) {
    err << "--port N is required\n";
    return false;
  }
  if (TakeOption(args, "--config", text)) {
    const auto ini = IniFile::Load(text);
    if (!ini) {
      err << "--config: cannot read " << text << "\n";
      return false;
    }
    out.config = SystemConfig::FromIni(*ini);
  } else {
    // A named --config file that cannot be read is an error, while the fallback loads from the
    // effective program folder.
    out.config = SystemConfig::Load(EffectiveProgramFolder());
  }
  if (!TakeOption(args, "--library", out.library)) out.library = DefaultModbusLibraryPath();
  return true;
}

std::shared_ptr<TEverSW1Ctrl> MakeDriver(const InstrumentOptions& o) {
  auto d = std::make_shared<TEverSW1Ctrl>();
  d->setLibraryName(o.library);
  return d;
}

void FloatOrNull(JsonWriter& json, bool ok, float value) {
  if (ok) json.Float(value);
  else json.Null();
}

}  // namespace orv::cli
