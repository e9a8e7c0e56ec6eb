// The prediction engine of plastic classification: one engine library loaded at run time from the program folder,
// its calibration (model), the wavelength axis it works on, and the classification of one pixel spectrum.
//
// The engine states: no library; library loaded (entry points bound); model loaded (Init && Load answered 0);
// ready (it can classify). Free returns to "library loaded"; selecting an engine returns to "no library" before
// loading the next one.
//
// Not thread-safe: one thread at a time uses an engine (classification of a whole image runs on one worker).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colour/resample.h"
#include "plastic/engine_axis.h"
#include "plastic/prediction_engine_abi.h"

namespace orv {

class DynamicLibrary;
class SpectralImage;

enum class EngineFamily { kKq, kEv };

// One item of the engine selector ("Mode").
struct EngineChoice {
  std::string_view key;          // "kq", "ev", "ev2": the command line's --engine and the calibration's family
  std::string_view library;      // file in the program folder
  std::string_view calibration;  // calibration file loaded automatically, in the program folder
  EngineFamily family;
};
inline constexpr std::array<EngineChoice, 3> kEngineChoices{{
    {"kq", "libkqpredeng.so", "plastiche2 - calibrazione per d2u Viroz.xml", EngineFamily::kKq},
    {"ev", "libevpredeng.so", "predictor.xml", EngineFamily::kEv},
    {"ev2", "libevpredeng2.so", "predictor2.xml", EngineFamily::kEv},
}};
inline constexpr int kDefaultEngineItem = 1;  // the window starts on the first EV engine
// Index into kEngineChoices of "kq", "ev" or "ev2"; nullopt for anything else.
std::optional<int> EngineItemOfKey(std::string_view key);

// The auxiliary EV libraries: loaded by the first engine load of the run that finds them, never released, and
// given the calibration kAuxiliaryCalibration of the program folder. A missing one does not fail a load.
inline constexpr std::string_view kAuxiliaryLibrary2 = "libevpredeng2_2.so";
inline constexpr std::string_view kAuxiliaryLibrary3 = "libevpredeng2_3.so";
inline constexpr std::string_view kAuxiliaryCalibration = "predictor.xml";

inline constexpr std::string_view kCalibrationMissingText = "Calibration file missing!";

// The text of the status bar after an engine call: "Status: " + status.
std::string EngineStatusText(std::int32_t status);

// The memo lines of "Get Probs": "Prob class " + (i + 1) + ": " + probability with 3 decimals per class, then an
// empty line.
std::vector<std::string> ProbabilityMemoLines(std::span<const double> probabilities);
// A KQ prediction as the class grid shows it: fixed, at most 6 significant digits, 4 decimals.
std::string KqGridText(double prediction);

// Empty when an image with these band wavelengths can feed an engine with this axis: 5 bands or more, distinct
// finite wavelengths, and the axis within them (half a band beyond either end at most, never more: the spline is
// not stretched). Else the reason.
std::string EngineAxisCoverageProblem(std::span<const double> imageWavelengths, std::span<const double> engineAxis);

enum class EngineState { kNoLibrary, kLibraryLoaded, kModelLoaded, kReady };

// The first wavelength, last wavelength and step of the KQ page's three fields ("1000", "1600", "5").
struct KqAxisFields {
  float first = 1000.0f;
  float last = 1600.0f;
  float step = 5.0f;
};

// What the "Predict" button (and ClassifySpectrum) get from one engine call.
struct EnginePrediction {
  std::int32_t status = -1;
  std::vector<double> outputs;     // as the engine answered: KQ predictions or EV probabilities, classCount values
  std::vector<double> normalized;  // KQ: outputs * 5 / their sum; empty for EV or when the sum is 0 or not finite
  std::int32_t bestClass = -1;     // -1: unclassified
  double value = 0.0;              // KQ -1.0; EV the winning probability; NaN when unclassified
};

class PredictionEngine {
 public:
  // Libraries and calibrations are looked up in `programFolder`.
  explicit PredictionEngine(std::filesystem::path programFolder);
  // PELibraryFree when bound, then FreePredictionEngine.
  ~PredictionEngine();
  PredictionEngine(const PredictionEngine&) = delete;
  PredictionEngine& operator=(const PredictionEngine&) = delete;

  // ---- binding ----
  // Loads "programFolder/libraryName", binds the entry points and the auxiliary libraries. 0, or -1 when the file
  // is missing, a library is already loaded, loading fails or a mandatory entry point is absent (message()).
  std::int32_t LoadPredictionEngine(std::string_view libraryName);
  // Unloads the main library; the auxiliary libraries stay.
  void FreePredictionEngine();

  // ---- the operations of the plastic analysis window ----
  // Engine selection: Free, FreePredictionEngine, load the item's library. True when it loaded (the window then
  // shows that family's page). Init && Load is the caller's next step (InitAndLoadAutomatic). `freeStatus`
  // receives the status of PELibraryFree when Free called it.
  bool SelectEngine(int item, std::optional<std::int32_t>* freeStatus = nullptr);
  // Init && Load with a chosen file (the button) or with the item's automatic file. Returns the status of
  // PEInitAndLoad, or nullopt when nothing was called (no library, a mandatory entry point missing, or the
  // automatic file missing: message() is then kCalibrationMissingText). For KQ with Auto setting on it goes on
  // with GetParNum, GetParName and SetElabDtFmt(kqFields()); for EV it reads the axis, count and names.
  std::optional<std::int32_t> InitAndLoad(const std::filesystem::path& calibration);
  std::optional<std::int32_t> InitAndLoadAutomatic();
  // PELibraryFree; the model is gone and the engine is not ready.
  std::optional<std::int32_t> Free();
  // KQ steps. Each answers the engine's status (nullopt when not called) and refuses hostile answers.
  std::optional<std::int32_t> GetParNum();
  std::optional<std::int32_t> GetParName();
  // Refuses step <= 0, last <= first, values that are not finite and huge axes without calling the engine.
  std::optional<std::int32_t> SetElabDtFmt(float first, float last, float step);

  void SetAutoSetting(bool on) { autoSetting_ = on; }
  bool autoSetting() const { return autoSetting_; }
  void SetKqAxisFields(const KqAxisFields& fields) { kqFields_ = fields; }
  const KqAxisFields& kqFields() const { return kqFields_; }

  // ---- classification of image pixels ----
  // Prepares the engine for one image whose bands have these wavelengths (the band table): the engine axis must
  // lie within the image's wavelengths (half a band beyond either end at most), the image needs 5 bands or more
  // with distinct finite wavelengths. False with the reason when refused.
  bool SetupImageElaboration(std::span<const float> wavelengths, std::string* error = nullptr);
  // The same for an image; an L*a*b* image is refused.
  bool SetupImageElaboration(const SpectralImage& image, std::string* error = nullptr);
  // Hands over one pixel spectrum (one reflectance per band of the prepared image): copied when the image's
  // wavelengths are the engine axis point for point, else resampled (Akima) from the band table onto the engine
  // axis. False when the spectrum has the wrong length, holds a value that is not finite or no image is prepared;
  // the next ClassifySpectrum is then unclassified.
  bool SetSpectralLine(std::span<const float> spectrum);
  // The class of the spectral line, or -1 (unclassified): engine not ready (value unchanged), no valid line, a
  // nonzero status, an output that is not finite, or (KQ) a sum of outputs that is 0 or not finite. KQ: the class
  // whose normalised prediction is nearest 2 (first on ties), value -1.0. EV: the most probable class (first on
  // ties), value its probability. Unclassified: value NaN.
  std::int32_t ClassifySpectrum(double& value);
  // One engine call on the spectral line, as the "Predict" button makes it; also what ClassifySpectrum decides on.
  EnginePrediction Predict();
  // "Get All" (EV): PEGetPredictionsEX; the report split at every "|". nullopt when there is no spectral line or
  // the entry point is absent.
  std::optional<std::vector<std::string>> GetAll(std::int32_t* status = nullptr);

  // ---- state ----
  EngineState state() const;
  // A library with every mandatory entry point is loaded: Init && Load can hand it a calibration.
  bool canInitAndLoad() const { return library_ != nullptr && bindingComplete_; }
  // KQ: the class names have been read; EV: the engine's axis is known.
  bool namesRead() const { return namesRead_; }
  bool engineReady() const { return engineReady_; }
  int item() const { return item_; }
  EngineFamily family() const { return kEngineChoices[static_cast<std::size_t>(item_)].family; }
  const std::filesystem::path& programFolder() const { return folder_; }
  const std::filesystem::path& libraryPath() const { return libraryPath_; }          // empty without a library
  const std::filesystem::path& calibrationFile() const { return calibrationFile_; }  // last one handed over
  std::int32_t classCount() const { return classCount_; }
  const std::vector<std::string>& classNames() const { return classNames_; }
  float axisMin() const { return axisMin_; }
  float axisMax() const { return axisMax_; }
  float axisStep() const { return axisStep_; }
  std::int32_t axisLength() const { return axisLength_; }
  const std::vector<double>& engineAxis() const { return engineAxis_; }
  const std::vector<double>& spectralLine() const { return spectralLine_; }
  const std::vector<double>& resampledLine() const { return resampledLine_; }
  // The last spectrum was resampled (true) or copied (false).
  bool lineResampled() const { return lineResampled_; }
  std::int32_t imageBandCount() const { return imageBandCount_; }
  // The status of the last engine call (the status bar).
  std::int32_t lastStatus() const { return lastStatus_; }
  // Why the last step failed or the engine is not ready; empty when nothing went wrong.
  const std::string& message() const { return message_; }

 private:
  struct Bound;
  void Unready();
  bool ReadEvModel();
  bool ReadClassNames();
  std::int32_t Call(std::int32_t status);
  // One engine call on the spectral line and the class it gives (-1 unclassified); `normalized` receives the KQ
  // values scaled to a sum of 5 when wanted.
  std::int32_t Decide(double& value, std::int32_t& status, std::vector<double>* normalized, bool& called);

  std::filesystem::path folder_;
  std::unique_ptr<DynamicLibrary> library_;
  std::unique_ptr<Bound> fn_;
  bool bindingComplete_ = false;
  int item_ = kDefaultEngineItem;
  bool autoSetting_ = true;
  KqAxisFields kqFields_;

  std::filesystem::path libraryPath_;
  std::filesystem::path calibrationFile_;
  bool modelLoaded_ = false;
  bool namesRead_ = false;
  bool engineReady_ = false;
  std::int32_t classCount_ = 0;
  std::vector<std::string> classNames_;
  float axisMin_ = 0.0f, axisMax_ = 0.0f, axisStep_ = 0.0f;
  std::int32_t axisLength_ = 0;
  std::vector<double> engineAxis_;
  std::int32_t lastStatus_ = 0;
  std::string message_;

  // The prepared image.
  bool imagePrepared_ = false;
  std::int32_t imageBandCount_ = 0;
  bool copyLine_ = false;
  std::optional<AkimaGrid> grid_;
  std::vector<double> spectralLine_;
  std::vector<double> resampledLine_;
  bool lineValid_ = false;
  bool lineResampled_ = false;
  std::vector<double> outputs_;
};

}  // namespace orv
