/*
 * Binds a classification engine's exported entry points from a shared library in the program
 * folder, loads its calibration, learns its classes and wavelength axis, and classifies one pixel
 * spectrum at a time. Loading advances through modelLoaded_, namesRead_ and engineReady_.
 * SetupImageElaboration then fixes whether each pixel spectrum is copied or Akima-resampled onto
 * the engine axis, SetSpectralLine fills spectralLine_, and Decide calls the engine and picks a
 * class. Calls routed through Call leave their status in lastStatus_, and message_ records why a
 * step stopped.
 */
#include "plastic/prediction_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "common/number_format.h"
#include "platform/dynamic_library.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

// Output buffers are filled with this before engine calls, so any slot the engine leaves unwritten
// shows up as not finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Room beyond the documented buffer sizes, so that an engine that writes a little too far hits our own memory
// instead of the stack; what it wrote there is never read.
constexpr std::size_t kBufferSlack = 4096;

// The fewest bands a spline runs through.
constexpr std::size_t kMinImageBands = 5;

// Only the low byte decides success: a status of 0x100 counts as success and 0x101 as failure.
bool LowByteZero(std::int32_t status) { return (status & 0xFF) == 0; }

std::string Nm(double v) { return FormatGeneral(v, 7); }

// The auxiliary libraries of the whole run: loaded once, never released.
struct AuxiliaryLibrary {
  std::unique_ptr<DynamicLibrary> library;
  PEGetPredictionsFn getPredictions = nullptr;
  PEInitAndLoadFn initAndLoad = nullptr;
  PELibraryFreeFn libraryFree = nullptr;
};

std::mutex gAuxMutex;
// Two slots, one per auxiliary library, live for the whole run; `which` must be 0 or 1. They are
// filled under gAuxMutex in LoadAuxiliaryLibraries.
AuxiliaryLibrary& Auxiliary(int which) {
  static AuxiliaryLibrary aux[2];
  return aux[which];
}

// Runs after every successful open of a main library. Each slot is filled at most once per run, so
// later loads skip libraries already held.
void LoadAuxiliaryLibraries(const std::filesystem::path& folder) {
  std::lock_guard lock(gAuxMutex);
  // The calibration handed to them is always the program folder's file: the name is prefixed afresh each time.
  const std::string calibration = (folder / kAuxiliaryCalibration).string();
  const std::string_view names[2] = {kAuxiliaryLibrary2, kAuxiliaryLibrary3};
  for (int i = 0; i < 2; ++i) {
    AuxiliaryLibrary& aux = Auxiliary(i);
    if (aux.library) continue;  // loaded by an earlier load of this run
    const std::filesystem::path path = folder / names[i];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;  // a missing one does not fail the load
    auto lib = DynamicLibrary::Open(path);
    if (!lib) continue;
    aux.getPredictions = lib->Function<PEGetPredictionsFn>("PEGetPredictions");
    aux.initAndLoad = lib->Function<PEInitAndLoadFn>("PEInitAndLoad");
    aux.libraryFree = lib->Function<PELibraryFreeFn>("PELibraryFree");
    aux.library = std::move(lib);
    // A library without PEInitAndLoad stays loaded but gets no calibration. The returned status is
    // discarded, so an auxiliary library can never fail the main load.
    if (aux.initAndLoad != nullptr) aux.initAndLoad(calibration.c_str());
  }
}

}  // namespace

// Linear search with an exact, case-sensitive match: "ev2" gives 2, "EV" gives nullopt.
std::optional<int> EngineItemOfKey(std::string_view key) {
  for (std::size_t i = 0; i < kEngineChoices.size(); ++i)
    if (kEngineChoices[i].key == key) return static_cast<int>(i);
  return std::nullopt;
}

// Checks run in order: enough bands, spline acceptance of the image wavelengths, a non-empty axis,
// then coverage. Each limit reaches half the spacing of the two outermost bands. For bands 1000,
// 1010, ..., 1600 the limits are 995 and 1605, so an axis ending at 1600 passes and one ending at
// 1606 does not. Only the axis's first and last points are compared.
std::string EngineAxisCoverageProblem(std::span<const double> x, std::span<const double> axis) {
  if (x.size() < kMinImageBands) return std::string(kTooFewSplinePointsMessage);
  if (std::string why = SplinePointsProblem(x, {}); !why.empty()) return std::string(kSplineRejectedPrefix) + why;
  if (axis.empty()) return "The engine has no wavelength axis.";
  std::vector<double> sorted(x.begin(), x.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double lowLimit = sorted[0] - 0.5 * (sorted[1] - sorted[0]);
  const double highLimit = sorted[n - 1] + 0.5 * (sorted[n - 1] - sorted[n - 2]);
  if (axis.front() < lowLimit || axis.back() > highLimit)
    return "The engine's wavelengths, " + Nm(axis.front()) + " to " + Nm(axis.back()) +
           " nm, reach beyond the image's, " + Nm(sorted[0]) + " to " + Nm(sorted[n - 1]) + " nm.";
  return {};
}

std::vector<std::string> ProbabilityMemoLines(std::span<const double> probabilities) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < probabilities.size(); ++i)
    lines.push_back("Prob class " + std::to_string(i + 1) + ": " + FormatFixed(probabilities[i], 15, 3));
  lines.emplace_back();
  return lines;
}

std::string KqGridText(double prediction) { return FormatFixed(prediction, 6, 4); }

std::string EngineStatusText(std::int32_t status) { return "Status: " + std::to_string(status); }

struct PredictionEngine::Bound {
  PEInitAndLoadFn initAndLoad = nullptr;
  PELibraryFreeFn libraryFree = nullptr;
  PEGetParameterNumberFn getParameterNumber = nullptr;
  PEGetParameterNameFn getParameterName = nullptr;
  PESetElabDataFormatFn setElabDataFormat = nullptr;
  PEGetPredictionsFn getPredictions = nullptr;
  PEGetPredictionsEXFn getPredictionsEx = nullptr;
  PEGetAxisLengthFn getAxisLength = nullptr;
  PEGetAxisScaleFn getAxisScale = nullptr;
  PEGet3ScoresFn get3Scores = nullptr;
  PEGet3ScoresStrFn get3ScoresStr = nullptr;
};

// fn_ exists from construction on and is only ever reset to an empty Bound, never to null, so
// members read entry-point pointers without checking fn_ itself.
PredictionEngine::PredictionEngine(std::filesystem::path programFolder)
    : folder_(std::move(programFolder)), fn_(std::make_unique<Bound>()) {}

// The engine frees its model while the library is still mapped. FreePredictionEngine then nulls
// every bound pointer before unloading the library.
PredictionEngine::~PredictionEngine() {
  if (library_ && fn_->libraryFree != nullptr) fn_->libraryFree();
  FreePredictionEngine();
}

// Storing the status and returning it unchanged lets an engine call be wrapped inline while
// keeping the status bar's value current.
std::int32_t PredictionEngine::Call(std::int32_t status) {
  lastStatus_ = status;
  return status;
}

// Readiness, the prepared image and the spectral line fall together, so a line prepared for one
// axis or model is never classified under another.
void PredictionEngine::Unready() {
  engineReady_ = false;
  imagePrepared_ = false;
  lineValid_ = false;
}

// The flags are checked from strongest to weakest. An engine whose model loaded but whose axis was
// refused by SetElabDtFmt therefore reports kModelLoaded.
EngineState PredictionEngine::state() const {
  if (!library_) return EngineState::kNoLibrary;
  if (engineReady_) return EngineState::kReady;
  if (modelLoaded_) return EngineState::kModelLoaded;
  return EngineState::kLibraryLoaded;
}

// Refuses to replace a loaded library, so callers free first, as SelectEngine does. When a
// mandatory entry point is missing, the library is still kept and libraryPath_ set, but
// bindingComplete_ stays false and Init && Load is refused.
std::int32_t PredictionEngine::LoadPredictionEngine(std::string_view libraryName) {
  const std::filesystem::path path = folder_ / std::string(libraryName);
  std::error_code ec;
  if (library_) {
    message_ = "An engine library is already loaded.";
    return -1;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    message_ = "The engine library " + path.string() + " is missing.";
    return -1;
  }
  std::string error;
  auto lib = DynamicLibrary::Open(path, &error);
  if (!lib) {
    message_ = "The engine library " + path.string() + " cannot be loaded: " + error;
    return -1;
  }
  *fn_ = Bound{};
  fn_->initAndLoad = lib->Function<PEInitAndLoadFn>("PEInitAndLoad");
  fn_->libraryFree = lib->Function<PELibraryFreeFn>("PELibraryFree");
  fn_->getParameterNumber = lib->Function<PEGetParameterNumberFn>("PEGetParameterNumber");
  fn_->getParameterName = lib->Function<PEGetParameterNameFn>("PEGetParameterName");
  fn_->setElabDataFormat = lib->Function<PESetElabDataFormatFn>("PESetElabDataFormat");
  fn_->getPredictions = lib->Function<PEGetPredictionsFn>("PEGetPredictions");
  fn_->getPredictionsEx = lib->Function<PEGetPredictionsEXFn>("PEGetPredictionsEX");
  fn_->getAxisLength = lib->Function<PEGetAxisLengthFn>("PEGetAxisLength");
  fn_->getAxisScale = lib->Function<PEGetAxisScaleFn>("PEGetAxisScale");
  fn_->get3Scores = lib->Function<PEGet3ScoresFn>("PEGet3Scores");
  fn_->get3ScoresStr = lib->Function<PEGet3ScoresStrFn>("PEGet3ScoresStr");
  library_ = std::move(lib);
  libraryPath_ = path;
  // Auxiliary libraries are loaded even if this library turns out to be incomplete below.
  LoadAuxiliaryLibraries(folder_);

  // Only these six entry points are mandatory. The EX, axis and score functions may be absent, and
  // GetAll and ReadEvModel check their own.
  std::string missing;
  const auto need = [&missing](const void* f, const char* name) {
    // Builds a comma-separated list, e.g. "PEGetParameterName, PEGetPredictions" when both are
    // missing.
    if (f == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
  };
  need(reinterpret_cast<const void*>(fn_->initAndLoad), "PEInitAndLoad");
  need(reinterpret_cast<const void*>(fn_->libraryFree), "PELibraryFree");
  need(reinterpret_cast<const void*>(fn_->getParameterNumber), "PEGetParameterNumber");
  need(reinterpret_cast<const void*>(fn_->getParameterName), "PEGetParameterName");
  need(reinterpret_cast<const void*>(fn_->setElabDataFormat), "PESetElabDataFormat");
  need(reinterpret_cast<const void*>(fn_->getPredictions), "PEGetPredictions");
  bindingComplete_ = missing.empty();
  if (!bindingComplete_) {
    message_ = "The engine library " + path.string() + " lacks " + missing + ".";
    return -1;
  }
  message_.clear();
  return 0;
}

// Does not call PELibraryFree; callers that want the model freed call Free first. item_,
// autoSetting_, kqFields_, classCount_ and calibrationFile_ survive, so the next load keeps the
// chosen engine and the KQ fields.
void PredictionEngine::FreePredictionEngine() {
  Unready();
  modelLoaded_ = false;
  namesRead_ = false;
  bindingComplete_ = false;
  *fn_ = Bound{};
  library_.reset();
  libraryPath_.clear();
}

// An out-of-range item changes nothing. Otherwise the model is freed through the old library
// before it unloads, and item_ switches before the new load. Even a failed load leaves family()
// following the new selection.
bool PredictionEngine::SelectEngine(int item, std::optional<std::int32_t>* freeStatus) {
  if (item < 0 || item >= static_cast<int>(kEngineChoices.size())) {
    message_ = "There is no engine " + std::to_string(item) + ".";
    return false;
  }
  const std::optional<std::int32_t> freed = Free();
  if (freeStatus != nullptr) *freeStatus = freed;
  FreePredictionEngine();
  item_ = item;
  namesRead_ = false;
  engineReady_ = false;
  return LoadPredictionEngine(kEngineChoices[static_cast<std::size_t>(item)].library) == 0;
}

std::optional<std::int32_t> PredictionEngine::InitAndLoadAutomatic() {
  if (!library_ || !bindingComplete_) {
    if (library_) return std::nullopt;  // message_ says which entry point is missing
    message_ = "No engine library is loaded.";
    return std::nullopt;
  }
  // Takes the calibration of the selected item: item 1, for example, uses predictor.xml in the
  // program folder.
  const std::filesystem::path path = folder_ / std::string(kEngineChoices[static_cast<std::size_t>(item_)].calibration);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    message_ = std::string(kCalibrationMissingText);
    return std::nullopt;
  }
  return InitAndLoad(path);
}

// Model, class and axis state are cleared before the engine is called, so a failed load keeps
// nothing of the previous model. calibrationFile_ records the file even then.
std::optional<std::int32_t> PredictionEngine::InitAndLoad(const std::filesystem::path& calibration) {
  if (!library_) {
    message_ = "No engine library is loaded.";
    return std::nullopt;
  }
  if (!bindingComplete_) return std::nullopt;
  Unready();
  modelLoaded_ = false;
  namesRead_ = false;
  classCount_ = 0;
  classNames_.clear();
  axisLength_ = 0;
  engineAxis_.clear();
  axisMin_ = axisMax_ = axisStep_ = 0.0f;
  calibrationFile_ = calibration;
  message_.clear();
  const std::string path = calibration.string();
  // The model counts as loaded only on a status of exactly 0, which is stricter than the low-byte
  // test used for the axis calls.
  const std::int32_t status = Call(fn_->initAndLoad(path.c_str()));
  if (status != 0) {
    message_ = "The engine did not load " + path + " (status " + std::to_string(status) + ").";
    return status;
  }
  modelLoaded_ = true;
  // KQ continues only with Auto setting, and each step runs only when the one before produced what
  // it needs. With Auto off, the model stays loaded but not ready until the KQ steps are made by
  // hand. A failing ReadEvModel leaves message_ set, yet the status returned is still 0.
  if (family() == EngineFamily::kKq) {
    if (autoSetting_) {
      GetParNum();
      if (classCount_ > 0) GetParName();
      if (namesRead_) SetElabDtFmt(kqFields_.first, kqFields_.last, kqFields_.step);
    }
  } else {
    ReadEvModel();
  }
  return status;
}

bool PredictionEngine::ReadEvModel() {
  // The axis first: the engine says how long it is and which wavelengths it has.
  if (fn_->getAxisLength == nullptr || fn_->getAxisScale == nullptr) {
    message_ = "The engine does not tell its wavelength axis (PEGetAxisLength, PEGetAxisScale).";
    return false;
  }
  const std::int32_t length = fn_->getAxisLength();
  if (length < 2 || length > kMaxEngineAxisLength) {
    message_ = "The engine reports an axis of " + std::to_string(length) + " points; 2 to " +
               std::to_string(kMaxEngineAxisLength) + " are accepted.";
    return false;
  }
  // The buffer is the reported length plus slack, all NaN. With a length of 100 it holds 100 + 512
  // doubles. It is cut back after the call, so any point the engine did not write fails the
  // finiteness check below.
  std::vector<double> axis(static_cast<std::size_t>(length) + kBufferSlack / sizeof(double), kNaN);
  const std::int32_t scaleStatus = Call(fn_->getAxisScale(axis.data()));
  axis.resize(static_cast<std::size_t>(length));
  if (!LowByteZero(scaleStatus)) {
    message_ = "The engine did not give its wavelength axis (status " + std::to_string(scaleStatus) + ").";
    return false;
  }
  for (std::size_t i = 0; i < axis.size(); ++i) {
    // Each point must be finite and strictly above its predecessor, and the first bad index is
    // named. For 1000, 1005, 1005 the check fails at point 2.
    if (!std::isfinite(axis[i]) || (i > 0 && !(axis[i] > axis[i - 1]))) {
      message_ = "The engine's wavelength axis is not a rising row of numbers (point " + std::to_string(i) + ").";
      return false;
    }
  }
  axisLength_ = length;
  engineAxis_ = std::move(axis);
  axisMin_ = static_cast<float>(engineAxis_.front());
  axisMax_ = static_cast<float>(engineAxis_.back());
  // The step is taken from the first spacing only; engineAxis_ keeps every point as the engine
  // gave it.
  axisStep_ = static_cast<float>(engineAxis_[1] - engineAxis_[0]);
  // Count and names come from the engine, like those of a KQ engine.
  GetParNum();
  // A refused count or failed names clear the axis again, and GetParNum has already dropped
  // engineReady_, so SetupImageElaboration refuses to run.
  if (classCount_ <= 0 || !ReadClassNames()) {
    axisLength_ = 0;
    engineAxis_.clear();
    return false;
  }
  namesRead_ = true;
  engineReady_ = true;
  return true;
}

std::optional<std::int32_t> PredictionEngine::GetParNum() {
  if (!modelLoaded_ || fn_->getParameterNumber == nullptr) return std::nullopt;
  // Readiness and the class list are cleared before the count is judged, so a refused count leaves
  // no classes. The count is judged whatever the status, and the status is returned either way.
  engineReady_ = false;
  std::int32_t count = 0;
  const std::int32_t status = Call(fn_->getParameterNumber(&count));
  classCount_ = 0;
  classNames_.clear();
  if (count < 1 || count > kMaxEngineClasses) {
    message_ = "The engine reports " + std::to_string(count) + " classes; 1 to " + std::to_string(kMaxEngineClasses) +
               " are accepted.";
    return status;
  }
  classCount_ = count;
  classNames_.assign(static_cast<std::size_t>(count), std::string());
  return status;
}

bool PredictionEngine::ReadClassNames() {
  // The buffer is zeroed before each name, so a short write still ends in a terminator. A name
  // that does not end within kParameterNameBytes fails the whole read, and the names already read
  // are kept. Only the last call's status is judged, and only a low byte of exactly 1 counts as a
  // failure.
  std::vector<char> buffer(static_cast<std::size_t>(pe::kParameterNameBytes) + kBufferSlack);
  std::int32_t status = 0;
  for (std::int32_t i = 0; i < classCount_; ++i) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    status = Call(fn_->getParameterName(i, buffer.data()));
    const void* end = std::memchr(buffer.data(), '\0', static_cast<std::size_t>(pe::kParameterNameBytes));
    if (end == nullptr) {
      message_ = "The engine's name of class " + std::to_string(i) + " does not end within 256 bytes.";
      return false;
    }
    classNames_[static_cast<std::size_t>(i)] = std::string(buffer.data());
  }
  if ((status & 0xFF) == 1) {
    message_ = "The engine did not name its classes (status " + std::to_string(status) + ").";
    return false;
  }
  return true;
}

std::optional<std::int32_t> PredictionEngine::GetParName() {
  if (!modelLoaded_ || fn_->getParameterName == nullptr || classCount_ <= 0) return std::nullopt;
  engineReady_ = false;
  namesRead_ = ReadClassNames();
  // lastStatus_ here is the status of the last PEGetParameterName call, since classCount_ > 0
  // guarantees at least one.
  return lastStatus_;
}

// EvenAxisLength screens the axis before the engine sees it, and that refusal returns nullopt
// rather than a status. After any refusal the engine stays unready. Only on acceptance are the
// stored axis, its points and spectralLine_ rebuilt from first and step.
std::optional<std::int32_t> PredictionEngine::SetElabDtFmt(float first, float last, float step) {
  if (!namesRead_ || fn_->setElabDataFormat == nullptr) return std::nullopt;
  engineReady_ = false;
  Unready();
  std::string why;
  const auto length = EvenAxisLength(first, last, step, &why);
  if (!length) {
    message_ = "The engine axis is refused: " + why;
    return std::nullopt;
  }
  const std::int32_t status = Call(fn_->setElabDataFormat(first, last, step));
  if (!LowByteZero(status)) {
    message_ = "The engine refused the axis " + Nm(first) + " to " + Nm(last) + " nm in steps of " + Nm(step) +
               " nm (status " + std::to_string(status) + ").";
    return status;
  }
  // The accepted axis is the one every later image is resampled onto.
  axisMin_ = first;
  axisMax_ = last;
  axisStep_ = step;
  axisLength_ = *length;
  engineAxis_.resize(static_cast<std::size_t>(*length));
  for (std::int32_t i = 0; i < *length; ++i) engineAxis_[static_cast<std::size_t>(i)] = EvenAxisPoint(i, first, step);
  spectralLine_.assign(static_cast<std::size_t>(*length), 0.0);
  engineReady_ = true;
  message_.clear();
  return status;
}

// The library and its bindings stay, so Init && Load can follow at once. Classes go, but
// engineAxis_ stays until the next Init && Load clears it.
std::optional<std::int32_t> PredictionEngine::Free() {
  if (!library_ || fn_->libraryFree == nullptr) return std::nullopt;
  const std::int32_t status = Call(fn_->libraryFree());
  Unready();
  modelLoaded_ = false;
  namesRead_ = false;
  classCount_ = 0;
  classNames_.clear();
  return status;
}

// L*a*b* images are refused before the band table is read; otherwise the wavelengths follow
// band-table order.
bool PredictionEngine::SetupImageElaboration(const SpectralImage& image, std::string* error) {
  if (image.isLab()) {
    imagePrepared_ = lineValid_ = false;
    if (error != nullptr) *error = "An L*a*b* image has no spectra to classify.";
    return false;
  }
  std::vector<float> wavelengths;
  wavelengths.reserve(image.bandTable().size());
  for (const BandRecord& b : image.bandTable()) wavelengths.push_back(b.wavelength);
  return SetupImageElaboration(wavelengths, error);
}

bool PredictionEngine::SetupImageElaboration(std::span<const float> wavelengths, std::string* error) {
  // Both flags drop first, so any refusal below leaves no image prepared.
  imagePrepared_ = false;
  lineValid_ = false;
  const auto fail = [error](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  if (!engineReady_) return fail("The prediction engine is not ready.");
  std::vector<double> x(wavelengths.begin(), wavelengths.end());
  if (std::string why = EngineAxisCoverageProblem(x, engineAxis_); !why.empty()) return fail(std::move(why));

  // Copied only when every band is the engine's point of the same index; otherwise resampled from the band table.
  copyLine_ = static_cast<std::int32_t>(wavelengths.size()) == axisLength_;
  // The comparison is exact in float: an axis point of 1000.0 matches a band of 1000.0f but not
  // one of 1000.001f, which forces resampling.
  for (std::size_t i = 0; copyLine_ && i < wavelengths.size(); ++i)
    copyLine_ = static_cast<float>(engineAxis_[i]) == wavelengths[i];
  grid_.reset();
  if (!copyLine_) {
    std::string why;
    // The grid is built once per image here and reused by every SetSpectralLine for that image.
    grid_ = AkimaGrid::Make(x, engineAxis_, &why);
    if (!grid_) return fail(std::string(kSplineRejectedPrefix) + why);
  }
  imageBandCount_ = static_cast<std::int32_t>(wavelengths.size());
  spectralLine_.assign(static_cast<std::size_t>(axisLength_), 0.0);
  resampledLine_.assign(static_cast<std::size_t>(axisLength_), 0.0);
  // Outputs are sized to the class count, which Decide checks before each engine call.
  outputs_.assign(static_cast<std::size_t>(classCount_), kNaN);
  imagePrepared_ = true;
  return true;
}

bool PredictionEngine::SetSpectralLine(std::span<const float> spectrum) {
  lineValid_ = false;
  if (!imagePrepared_ || static_cast<std::int32_t>(spectrum.size()) != imageBandCount_) return false;
  if (copyLine_) {
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
      // A non-finite band stops the copy partway, leaving spectralLine_ partly overwritten.
      // lineValid_ stays false, so that line is never classified.
      if (!std::isfinite(spectrum[i])) return false;
      spectralLine_[i] = static_cast<double>(spectrum[i]);
    }
    lineResampled_ = false;
  } else {
    // Resample decides whether the line is usable. The result goes into spectralLine_, which the
    // engine reads, and stays visible through resampledLine().
    if (!grid_->Resample(spectrum, resampledLine_)) return false;
    std::copy(resampledLine_.begin(), resampledLine_.end(), spectralLine_.begin());
    lineResampled_ = true;
  }
  lineValid_ = true;
  return true;
}

std::int32_t PredictionEngine::Decide(double& value, std::int32_t& status, std::vector<double>* normalized,
                                     bool& called) {
  // NaN and -1 are the unclassified defaults. called tells Predict whether outputs_ now holds an
  // engine answer.
  value = kNaN;
  status = -1;
  called = false;
  if (!engineReady_ || !lineValid_ || outputs_.size() != static_cast<std::size_t>(classCount_)) return -1;
  // Fresh outputs for every call: whatever the engine leaves unwritten stays NaN and is never taken for a class.
  std::fill(outputs_.begin(), outputs_.end(), kNaN);
  status = Call(fn_->getPredictions(spectralLine_.data(), outputs_.data()));
  called = true;
  // Any nonzero status, not only a nonzero low byte, leaves the pixel unclassified.
  if (status != 0) return -1;
  double sum = 0.0;
  for (const double v : outputs_) {
    if (!std::isfinite(v)) return -1;
    sum += v;
  }
  std::int32_t best = -1;
  if (family() == EngineFamily::kKq) {
    // The class nearest 2 once the predictions are scaled to a sum of 5, the first of equally near ones.
    if (sum == 0.0 || !std::isfinite(sum)) return -1;
    if (normalized != nullptr) normalized->resize(outputs_.size());
    double bestDistance = 10000.0;
    for (std::size_t k = 0; k < outputs_.size(); ++k) {
      // Outputs 1, 2 and 7 sum to 10 and scale to 0.5, 1 and 3.5. Their distances to 2 are 1.5, 1
      // and 1.5, so class 1 wins; the strict comparison keeps the first of equal distances.
      const double n = outputs_[k] * 5.0 / sum;
      if (normalized != nullptr) (*normalized)[k] = n;
      const double d = std::fabs(n - 2.0);
      // A scaled value can still overflow, e.g. an output near the largest double times 5. Such a
      // pixel is unclassified and the partial normalised list is dropped.
      if (!std::isfinite(d)) {
        if (normalized != nullptr) normalized->clear();
        return -1;
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<std::int32_t>(k);
      }
    }
    // A KQ engine gives no probability here, so value is the fixed -1.0.
    if (best >= 0) value = -1.0;
  } else {
    // The most probable class, the first of equally probable ones.
    double bestGap = 10.0;
    for (std::size_t k = 0; k < outputs_.size(); ++k) {
      if (1.0 - outputs_[k] < bestGap) {
        bestGap = 1.0 - outputs_[k];
        best = static_cast<std::int32_t>(k);
      }
    }
    if (best >= 0) value = outputs_[static_cast<std::size_t>(best)];
  }
  return best;
}

EnginePrediction PredictionEngine::Predict() {
  EnginePrediction p;
  bool called = false;
  p.bestClass = Decide(p.value, p.status, &p.normalized, called);
  // Outputs are copied only when the engine was called, so a refused line yields empty outputs
  // rather than stale ones.
  if (called) p.outputs = outputs_;
  return p;
}

std::int32_t PredictionEngine::ClassifySpectrum(double& value) {
  // This readiness check comes before Decide, so value stays untouched when the engine is not
  // ready. Every other unclassified case sets it to NaN.
  if (!engineReady_) return -1;
  std::int32_t status = 0;
  bool called = false;
  return Decide(value, status, nullptr, called);
}

std::optional<std::vector<std::string>> PredictionEngine::GetAll(std::int32_t* status) {
  if (!engineReady_ || !lineValid_ || fn_->getPredictionsEx == nullptr) return std::nullopt;
  std::vector<char> report(static_cast<std::size_t>(pe::kReportBytes) + kBufferSlack, '\0');
  std::fill(outputs_.begin(), outputs_.end(), kNaN);
  // The report is split whatever the status; the status is only handed back through `status`.
  const std::int32_t s = Call(fn_->getPredictionsEx(spectralLine_.data(), outputs_.data(), report.data()));
  if (status != nullptr) *status = s;
  const char* begin = report.data();
  // The report is read up to its first NUL within kReportBytes, or all kReportBytes when there is
  // none; the slack beyond is never read.
  const void* nul = std::memchr(begin, '\0', static_cast<std::size_t>(pe::kReportBytes));
  const std::string_view text(begin, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin)
                                                    : static_cast<std::size_t>(pe::kReportBytes));
  std::vector<std::string> pieces;
  std::size_t from = 0;
  // Every bar starts a new piece, so "a||b|" gives four pieces: a, empty, b, empty. An empty
  // report gives one empty piece.
  for (;;) {
    const std::size_t bar = text.find('|', from);
    pieces.emplace_back(text.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  return pieces;
}

}  // namespace orv
