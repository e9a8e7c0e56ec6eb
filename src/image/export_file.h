// Output files of the exports: written under a temporary name beside the target and renamed over it only when
// every byte is on disk, so a failed write leaves the target as it was and nothing beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"

namespace orv {

// The texts of the save and export commands.
inline constexpr std::string_view kDataNotSavedText = "Data not saved... Probably disk full!";
inline constexpr std::string_view kTiffNotEnoughMemoryText = "Not enough System Memory!";
inline constexpr std::string_view kEnviLabNotSupportedText = "Saving Lab file in ENVI format not supported";

// The name with its extension replaced by `extension` (".tif", ".bmp"); a name without one gets it.
std::filesystem::path WithExtension(const std::filesystem::path& chosen, std::string_view extension);

// The message when the output cannot even be created (missing or read-only folder): "Cannot create file " + name.
std::string CannotCreateMessage(const std::filesystem::path& target);

// What an export did: ok with the files written (in the order they were named), or the message to show.
struct ExportResult {
  bool ok = false;
  bool declined = false;  // a question was answered No: nothing was written, `message` is the question
  std::string message;
  std::vector<std::filesystem::path> files;
};

// Copies a file byte for byte, in blocks, to a temporary file beside `to` and renames it over `to`. On failure
// `to` is as it was and no temporary file is left.
enum class CopyOutcome { kCopied, kCannotRead, kCannotCreate, kWriteFailed };
CopyOutcome CopyFileStaged(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` under a temporary name beside `target` and renames it over `target`: the result names the file,
// or says CannotCreateMessage or kDataNotSavedText.
ExportResult WriteWholeFileStaged(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// True when both names lead to the same existing file (links and different spellings included).
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace orv
