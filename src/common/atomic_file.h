// Whole-file writes that never leave a half-written file under the real name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace orv {

// Writes the bytes to a temporary file beside `path`, flushes it and renames it over `path`.
// On failure the previous file (if any) is untouched and the temporary file is removed.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// The same for a file given in pieces, written one after the other. On failure errno tells why.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::span<const std::uint8_t>> pieces);

// Reads at most `maxBytes` bytes of a file; nullopt when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace orv
