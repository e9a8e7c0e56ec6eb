// The C entry points of a prediction engine library ("lib<name>.so" in the program folder). The program and the
// engines built with it (plugins/) share this header; any library exporting these names with these types can
// take their place. Every result is a signed 32-bit status or count; strings are 8-bit and NUL-terminated; an
// array argument is a block of 64-bit floats that the caller has sized.
//
//   PEInitAndLoad(path)               loads the calibration (model) file; 0 = model loaded
//   PELibraryFree()                   forgets the model; status
//   PEGetParameterNumber(&count)      number of classes; status
//   PEGetParameterName(i, name)       name of class i (from 0) into a 256-byte buffer, NUL within it; status,
//                                     low byte 1 = no such name
//   PESetElabDataFormat(f, l, s)      the wavelength axis the caller will hand over (first, last, step, nm);
//                                     low byte 0 = accepted
//   PEGetPredictions(line, out)       line: one value per axis point; out: one value per class; status
//   PEGetPredictionsEX(line, out, r)  as PEGetPredictions, plus a report of entries separated by "|" into a
//                                     100000-byte buffer, NUL within it
//   PEGetAxisLength()                 number of axis points of the loaded model (0 without one)
//   PEGetAxisScale(axis)              the axis wavelengths, PEGetAxisLength() values; low byte 0 = success
//   PEGet3Scores(), PEGet3ScoresStr() bound but never called by the program; the engines here return -1
//
// The entry points PEInitAndLoad, PELibraryFree, PEGetParameterNumber, PEGetParameterName, PESetElabDataFormat
// and PEGetPredictions are mandatory; a library without one of them is not used.
#pragma once

#include <cstdint>

namespace orv::pe {
inline constexpr int kParameterNameBytes = 256;  // PEGetParameterName's buffer
inline constexpr int kReportBytes = 100000;      // PEGetPredictionsEX's buffer
}  // namespace orv::pe

extern "C" {
typedef std::int32_t (*PEInitAndLoadFn)(const char* calibrationPath);
typedef std::int32_t (*PELibraryFreeFn)(void);
typedef std::int32_t (*PEGetParameterNumberFn)(std::int32_t* count);
typedef std::int32_t (*PEGetParameterNameFn)(std::int32_t index, char* name /* 256 bytes */);
typedef std::int32_t (*PESetElabDataFormatFn)(float first, float last, float step);
typedef std::int32_t (*PEGetPredictionsFn)(double* line, double* out);
typedef std::int32_t (*PEGetPredictionsEXFn)(double* line, double* out, char* report /* 100000 bytes */);
typedef std::int32_t (*PEGetAxisLengthFn)(void);
typedef std::int32_t (*PEGetAxisScaleFn)(double* axis);
typedef std::int32_t (*PEGet3ScoresFn)(void);
typedef std::int32_t (*PEGet3ScoresStrFn)(void);

// Declarations for the libraries that implement the entry points (the program itself binds them by name).
std::int32_t PEInitAndLoad(const char* calibrationPath);
std::int32_t PELibraryFree(void);
std::int32_t PEGetParameterNumber(std::int32_t* count);
std::int32_t PEGetParameterName(std::int32_t index, char* name);
std::int32_t PESetElabDataFormat(float first, float last, float step);
std::int32_t PEGetPredictions(double* line, double* out);
std::int32_t PEGetPredictionsEX(double* line, double* out, char* report);
std::int32_t PEGetAxisLength(void);
std::int32_t PEGetAxisScale(double* axis);
std::int32_t PEGet3Scores(void);
std::int32_t PEGet3ScoresStr(void);
}
