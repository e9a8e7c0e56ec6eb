// The SIF L*a*b* to TIFF L*a*b* converter: an L*a*b* image stored in a version 1.6 spectral image file (data
// type 1) to an 8-bit CIE L*a*b* TIFF, one line per strip, Deflate, through the shared L*a*b* TIFF encoder.
//
// Checks, in this order, each before the output is created:
//   the input cannot be opened, or its header cannot be read             "Error reading image information!"
//   the version characters of the magic are not those of version 1.6     "Error in Sif Version!"
//   the magic is not a known one, the header is cut short, the band
//   count lies outside 1..256, or lines or samples are 0                 "Error reading image information!"
//   the data type is not 1 (L*a*b*)                                      "Not a Sif Lab File!"
//   the file is shorter than its image data needs                        TruncatedSifMessage
//   the output names the input file                                      SameFileMessage
// The TIFF is written under a temporary name and renamed over the output only when complete: after any
// failure nothing new is under the output's name (a previous file stays) and nothing is left beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "sif/byte_source.h"

namespace orv {

inline constexpr std::string_view kSifVersionErrorText = "Error in Sif Version!";
inline constexpr std::string_view kSifInfoErrorText = "Error reading image information!";
inline constexpr std::string_view kNotSifLabText = "Not a Sif Lab File!";

// "NAME is incomplete: its image needs X bytes, the file holds Y." (NAME without folder)
std::string TruncatedSifMessage(const std::string& name, std::uint64_t needed, std::uint64_t held);

// "The converted image cannot replace its source NAME" (NAME without folder).
std::string SameFileMessage(const std::filesystem::path& output);

// What the converter tells whoever shows it. Calls come from the converting thread.
class SifLabProgress {
 public:
  virtual ~SifLabProgress() = default;
  // The progress maximum: the number of lines, once the input has passed its checks.
  virtual void OnMaximum(int lines) = 0;
  // After line `line` is written, for every tenth line (0, 10, 20, ...).
  virtual void OnLine(int line) = 0;
  // True to stop at the next line (the output is then not written).
  virtual bool IsCancelled() const { return false; }
};

struct SifLabToTifResult {
  bool ok = false;
  std::string message;  // the text to show when not ok
  int lines = 0;        // L and S of the input, once its header was read
  int samples = 0;
  std::filesystem::path file;  // the output, when ok
};

// The whole conversion on the calling thread. A file that cannot be opened gives kSifInfoErrorText.
SifLabToTifResult ConvertSifLabToTif(const std::filesystem::path& input, const std::filesystem::path& output,
                                     SifLabProgress* progress = nullptr);
// The same on any bytes (the fuzzer's form); `inputName` is the name messages give the input.
SifLabToTifResult ConvertSifLabToTif(const ByteSource& input, const std::string& inputName,
                                     const std::filesystem::path& output, SifLabProgress* progress = nullptr);

// The conversion on a thread of its own, one step below normal priority; `onEnd` is called on that thread with
// the result, last. Asking the thread to stop (or destroying it) cancels the conversion at the next line, after
// the progress's own IsCancelled.
std::jthread StartSifLabToTif(std::filesystem::path input, std::filesystem::path output, SifLabProgress& progress,
                              std::function<void(const SifLabToTifResult&)> onEnd);

}  // namespace orv
