/*
 * Turns the shared engine options into an EngineOptions value and opens a PredictionEngine from
 * it. TakeEngineOptions changes only the fields whose options are present, so the caller's
 * defaults stay in place otherwise. OpenEngine then selects the engine, works out the calibration
 * path with CalibrationPathOf and loads it, writing any problem to err.
 */
#include "cli/engine_options.h"

#include "common/number_format.h"
#include "shell/program_folder.h"

namespace orv::cli {

// Needs exactly three comma-separated numbers: "400,1700,5" passes, while "1,2" and "1,2,3,4" fail
// the comma check. An empty field is left to ParseFloat to reject.
std::optional<KqAxisFields> ParseAxisTriple(const std::string& text) {
  float v[3] = {};
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',', from);
    if ((i < 2) != (comma != std::string::npos)) return std::nullopt;
    const auto x = ParseFloat(std::string_view(text).substr(from, comma == std::string::npos ? comma : comma - from));
    if (!x) return std::nullopt;
    v[i] = static_cast<float>(*x);
    from = comma + 1;
  }
  return KqAxisFields{v[0], v[1], v[2]};
}

bool TakeEngineOptions(Args& args, EngineOptions& options, std::ostream& err) {
  std::string text;
  if (TakeOption(args, "--engine", text)) {
    const auto item = EngineItemOfKey(text);
    if (!item) {
      err << "--engine: kq, ev or ev2, not " << text << "\n";
      return false;
    }
    options.item = *item;
  }
  if (TakeOption(args, "--calibration", text)) {
    if (text.empty()) {
      err << "--calibration: a file name is needed\n";
      return false;
    }
    options.calibration = text;
  }
  if (TakeOption(args, "--kq-axis", text)) {
    const auto axis = ParseAxisTriple(text);
    if (!axis) {
      err << "--kq-axis: three numbers FIRST,LAST,STEP, not " << text << "\n";
      return false;
    }
    options.kqAxis = *axis;
  }
  return true;
}

// An explicit --calibration path wins. Otherwise the item's default file name from kEngineChoices
// is joined to the folder.
std::filesystem::path CalibrationPathOf(const EngineOptions& options, const std::filesystem::path& folder) {
  if (options.calibration) return *options.calibration;
  return folder / std::string(kEngineChoices[static_cast<std::size_t>(options.item)].calibration);
}

// Always returns an engine, even after a failure, so callers must check engineReady(). initStatus
// is reset first, so nullopt means InitAndLoad was never reached.
std::unique_ptr<PredictionEngine> OpenEngine(const EngineOptions& options, std::ostream& err,
                                             std::optional<std::int32_t>* initStatus) {
  auto engine = std::make_unique<PredictionEngine>(EffectiveProgramFolder());
  engine->SetKqAxisFields(options.kqAxis);
  if (initStatus != nullptr) initStatus->reset();
  // Only a missing library stops here; other selection failures still go on to try the
  // calibration.
  if (!engine->SelectEngine(options.item) && engine->state() == EngineState::kNoLibrary) {
    err << engine->message() << "\n";
    return engine;
  }
  const std::filesystem::path calibration = CalibrationPathOf(options, engine->programFolder());
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing; it just counts as
  // not a regular file.
  if (!std::filesystem::is_regular_file(calibration, ec)) {
    err << kCalibrationMissingText << "\n";
    return engine;
  }
  const auto status = engine->InitAndLoad(calibration);
  if (initStatus != nullptr) *initStatus = status;
  if (!engine->engineReady()) err << engine->message() << "\n";
  return engine;
}

}  // namespace orv::cli
