/*
 * Shared helpers of the exports: output names and messages, a block copy and a whole-buffer write,
 * and a same-file test. The copy and the write both go through a staged file that is renamed over
 * its target only on success.
 */
#include "image/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace orv {

// Example: "scan.sif" with ".tif" gives "scan.tif"; "scan" gives "scan.tif".
std::filesystem::path WithExtension(const std::filesystem::path& chosen, std::string_view extension) {
  std::filesystem::path name = chosen;
  name.replace_extension(std::filesystem::path(extension));
  return name;
}

std::string CannotCreateMessage(const std::filesystem::path& target) { return "Cannot create file " + target.string(); }

CopyOutcome CopyFileStaged(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source = ReadOnlyFile::Open(from);
  if (!source) return CopyOutcome::kCannotRead;
  source->AdviseSequential();
  auto staged = StagedFile::Create(to);
  if (!staged) return CopyOutcome::kCannotCreate;
  // Copied in 4 MiB blocks, so memory does not grow with the file size.
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
  std::uint64_t offset = 0;
  for (;;) {
    const auto n = source->ReadAt(offset, {block.get(), kBlock});
    if (!n) return CopyOutcome::kCannotRead;
    if (*n == 0) break;
    if (!WriteFully(staged->fd(), {block.get(), *n})) return CopyOutcome::kWriteFailed;
    offset += *n;
    // A short read is taken as the end of the file, saving the extra read that would return 0.
    if (*n < kBlock) break;
  }
  return staged->Commit() ? CopyOutcome::kCopied : CopyOutcome::kWriteFailed;
}

ExportResult WriteWholeFileStaged(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  ExportResult result;
  auto staged = StagedFile::Create(target);
  if (!staged) {
    result.message = CannotCreateMessage(target);
  } else if (!WriteFully(staged->fd(), bytes) || !staged->Commit()) {
    result.message = kDataNotSavedText;
  } else {
    result.ok = true;
    result.files.push_back(target);
  }
  return result;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // An error (for instance neither path existing) is reported in ec and gives false.
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace orv
