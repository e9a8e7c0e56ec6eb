// Options the instrument commands share: numbers in decimal or 0x hex, the serial port, the system
// configuration and the driver library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "instruments/clock.h"
#include "instruments/modbus_driver.h"
#include "shell/system_config.h"

namespace orv {
class JsonWriter;
}

namespace orv::cli {

// Whole numbers: decimal or 0x hex, optional sign, within [lo, hi].
std::optional<std::int64_t> ParseWhole(const std::string& text, std::int64_t lo, std::int64_t hi);
// A number with a fraction, or a whole number in 0x hex; finite.
std::optional<double> ParseNumber(const std::string& text);

struct InstrumentOptions {
  std::int32_t port = 0;
  SystemConfig config;
  std::string library;
};

// Takes --port N (required when `needPort`), --config FILE and --library FILE; false after a message.
bool TakeInstrumentOptions(Args& args, bool needPort, InstrumentOptions& out, std::ostream& err);

// A driver that loads the chosen library.
std::shared_ptr<TEverSW1Ctrl> MakeDriver(const InstrumentOptions& o);

// A status that is a value only on success: the number, else null.
void FloatOrNull(JsonWriter& json, bool ok, float value);

}  // namespace orv::cli
