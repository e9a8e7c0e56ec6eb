// The prediction engines: libkqpredeng.so (KQ: SNV + linear discriminant analysis), libevpredeng.so (EV PLS-DA
// v1: SNV + PLS-DA with Gaussian classes of shared covariance on the scores), libevpredeng2.so (EV PLS-DA v2:
// SNV + Savitzky-Golay derivative + PLS-DA with one Gaussian per class on the scores) and the auxiliary EV
// libraries libevpredeng2_2.so and libevpredeng2_3.so. One source; PREDENG_KIND picks the library:
// 0 KQ, 1 EV v1, 2 EV v2, 3 auxiliary (any EV calibration).
//
// Statuses: 0 success; -1 no model loaded; -2 a null argument; -3 the calibration cannot be read; -4 it is not a
// valid calibration; -5 it belongs to another family; -6 the line holds a value that is not finite (or the
// result is not); -7 the axis is not the calibration's (PESetElabDataFormat); -9 an internal failure.
// PEGetParameterName answers 1 for a class index it does not have.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plastic/calibration.h"
#include "plastic/engine_axis.h"
#include "plastic/engine_model.h"
#include "plastic/prediction_engine_abi.h"

#ifndef PREDENG_KIND
#error "PREDENG_KIND must be 0 (KQ), 1 (EV v1), 2 (EV v2) or 3 (auxiliary EV)"
#endif

#define PE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using orv::Calibration;
using orv::CalibrationFamily;

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kNoModel = -1;
constexpr std::int32_t kNullArgument = -2;
constexpr std::int32_t kUnreadable = -3;
constexpr std::int32_t kInvalid = -4;
constexpr std::int32_t kOtherFamily = -5;
constexpr std::int32_t kNotFinite = -6;
constexpr std::int32_t kOtherAxis = -7;
constexpr std::int32_t kInternal = -9;
constexpr std::int32_t kNoSuchName = 1;

bool Accepts(CalibrationFamily f) {
#if PREDENG_KIND == 0
  return f == CalibrationFamily::kKq;
#elif PREDENG_KIND == 1
  return f == CalibrationFamily::kEv;
#elif PREDENG_KIND == 2
  return f == CalibrationFamily::kEv2;
#else
  return f == CalibrationFamily::kEv || f == CalibrationFamily::kEv2;
#endif
}

constexpr bool kKq = PREDENG_KIND == 0;

std::mutex gMutex;
std::optional<orv::EngineModel> gModel;
std::vector<double> gPosteriors;

// Predictions of one line into out; the status.
std::int32_t PredictLocked(const double* line, double* out) {
  if (!gModel) return kNoModel;
  if (line == nullptr || out == nullptr) return kNullArgument;
  const auto length = static_cast<std::size_t>(gModel->axisLength());
  const auto classes = static_cast<std::size_t>(gModel->classCount());
  gPosteriors.resize(classes);
  if (!gModel->Posteriors({line, length}, gPosteriors)) return kNotFinite;
  if (kKq)
    orv::KqOutputs(gPosteriors, {out, classes});
  else
    std::copy(gPosteriors.begin(), gPosteriors.end(), out);
  return kOk;
}

template <typename F>
std::int32_t Guarded(F&& f) {
  try {
    std::lock_guard lock(gMutex);
    return f();
  } catch (...) {
    return kInternal;
  }
}

}  // namespace

PE_EXPORT std::int32_t PEInitAndLoad(const char* calibrationPath) {
  return Guarded([&]() -> std::int32_t {
    gModel.reset();
    if (calibrationPath == nullptr) return kNullArgument;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(calibrationPath, ec)) return kUnreadable;
    std::string error;
    auto calibration = orv::ReadCalibration(calibrationPath, &error);
    if (!calibration) return kInvalid;
    if (!Accepts(calibration->family)) return kOtherFamily;
    gModel.emplace(std::move(*calibration));
    return kOk;
  });
}

PE_EXPORT std::int32_t PELibraryFree(void) {
  return Guarded([]() -> std::int32_t {
    gModel.reset();
    return kOk;
  });
}

PE_EXPORT std::int32_t PEGetParameterNumber(std::int32_t* count) {
  return Guarded([&]() -> std::int32_t {
    if (count == nullptr) return kNullArgument;
    *count = gModel ? gModel->classCount() : 0;
    return gModel ? kOk : kNoModel;
  });
}

PE_EXPORT std::int32_t PEGetParameterName(std::int32_t index, char* name) {
  return Guarded([&]() -> std::int32_t {
    if (name == nullptr) return kNullArgument;
    name[0] = '\0';
    if (!gModel || index < 0 || index >= gModel->classCount()) return kNoSuchName;
    const std::string& n = gModel->calibration().classNames[static_cast<std::size_t>(index)];
    const std::size_t bytes = std::min<std::size_t>(n.size(), orv::pe::kParameterNameBytes - 1);
    std::memcpy(name, n.data(), bytes);
    name[bytes] = '\0';
    return kOk;
  });
}

PE_EXPORT std::int32_t PESetElabDataFormat(float first, float last, float step) {
  return Guarded([&]() -> std::int32_t {
    if (!gModel) return kNoModel;
    // Only the calibration's own axis: the same points, counted the same way.
    const auto length = orv::EvenAxisLength(first, last, step);
    const std::vector<double>& axis = gModel->calibration().axis;
    if (!length || *length != static_cast<std::int32_t>(axis.size())) return kOtherAxis;
    for (std::int32_t i = 0; i < *length; ++i) {
      const double p = orv::EvenAxisPoint(i, first, step);
      if (std::fabs(p - axis[static_cast<std::size_t>(i)]) > 1e-6 * std::fabs(p)) return kOtherAxis;
    }
    return kOk;
  });
}

PE_EXPORT std::int32_t PEGetPredictions(double* line, double* out) {
  return Guarded([&]() { return PredictLocked(line, out); });
}

PE_EXPORT std::int32_t PEGetPredictionsEX(double* line, double* out, char* report) {
  return Guarded([&]() -> std::int32_t {
    if (report == nullptr) return kNullArgument;
    report[0] = '\0';
    const std::int32_t status = PredictLocked(line, out);
    if (status != kOk) return status;
    const Calibration& c = gModel->calibration();
    std::string text = "Model: " + c.model;
    std::size_t best = 0;
    for (std::size_t k = 0; k < gPosteriors.size(); ++k) {
      char value[64];
      std::snprintf(value, sizeof value, "%.6f", gPosteriors[k]);
      text += "|Class " + std::to_string(k + 1) + " " + c.classNames[k] + ": probability " + value;
      if (kKq) {
        std::snprintf(value, sizeof value, "%.6f", out[k]);
        text += ", output " + std::string(value);
      }
      if (gPosteriors[k] > gPosteriors[best]) best = k;
    }
    text += "|Best class: " + std::to_string(best + 1) + " " + c.classNames[best];
    const std::size_t bytes = std::min<std::size_t>(text.size(), orv::pe::kReportBytes - 1);
    std::memcpy(report, text.data(), bytes);
    report[bytes] = '\0';
    return kOk;
  });
}

PE_EXPORT std::int32_t PEGetAxisLength(void) {
  return Guarded([]() -> std::int32_t { return gModel ? gModel->axisLength() : 0; });
}

PE_EXPORT std::int32_t PEGetAxisScale(double* axis) {
  return Guarded([&]() -> std::int32_t {
    if (!gModel) return kNoModel;
    if (axis == nullptr) return kNullArgument;
    const std::vector<double>& a = gModel->calibration().axis;
    std::copy(a.begin(), a.end(), axis);
    return kOk;
  });
}

PE_EXPORT std::int32_t PEGet3Scores(void) { return -1; }
PE_EXPORT std::int32_t PEGet3ScoresStr(void) { return -1; }
