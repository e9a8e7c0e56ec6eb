// The prediction-engine options several commands share: --engine kq|ev|ev2, --calibration F and --kq-axis F,L,S,
// and opening the engine they name from the program folder.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "plastic/prediction_engine.h"

namespace orv::cli {

struct EngineOptions {
  int item = kDefaultEngineItem;           // --engine (default ev)
  std::optional<std::string> calibration;  // --calibration, else the engine's automatic file
  KqAxisFields kqAxis;                     // --kq-axis (default 1000,1600,5)
};

inline constexpr char kEngineUsage[] = "[--engine kq|ev|ev2] [--calibration F] [--kq-axis F,L,S]";

// Three numbers "F,L,S".
std::optional<KqAxisFields> ParseAxisTriple(const std::string& text);

// Takes the options out of `args`; false after a message for text that is not an option's value (exit code 2).
bool TakeEngineOptions(Args& args, EngineOptions& options, std::ostream& err);

// The calibration file the options name: --calibration, or the engine's automatic file in the program folder.
std::filesystem::path CalibrationPathOf(const EngineOptions& options, const std::filesystem::path& folder);

// Selects the engine in the program folder and runs Init && Load on the calibration (a missing file gives
// kCalibrationMissingText, without calling the engine). Returns the engine in whatever state it reached; when it
// is not ready the reason has been written to `err`.
std::unique_ptr<PredictionEngine> OpenEngine(const EngineOptions& options, std::ostream& err,
                                             std::optional<std::int32_t>* initStatus = nullptr);

}  // namespace orv::cli
