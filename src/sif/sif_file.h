// Spectral image files (.sif): the layouts of versions 1.0 to 1.6, the readers, and the one writer.
//
// Every version after 1.2 stores, after its magic and header: the band table (N records of 12 bytes), the
// white coefficients (N float32), the dark and the white reference (S*N u16 each, element s*N + b) and the
// image data (L*S*N u16 counts, element (l*S + s)*N + b, or L*S records of three float32 L*, a*, b*).
//
// Result codes of ReadSifHeader / ReadSifData (the version codes of SifVersion on success):
//   kSifCannotOpen     -1   the file cannot be opened or read; ReadSifData: also every version 1.0 / 1.2 file
//   kSifBadMagic      -10   the first 8 bytes are none of the five magics (also a file shorter than 8 bytes)
//   kSifInvalidLayout -20   the header cannot describe a readable image: the header is cut short, the band
//                           count is 0 or above 256, lines or samples are 0, the data type is neither 0 nor 1,
//                           or the sections it announces do not fit in the file
//   kSifReadFailed    -21   ReadSifData only: the caller's buffers do not match the header, or a section could
//                           not be read in full (the file changed or an I/O error)
// A caller shows any negative result of ReadSifHeader as the file name + " is not a Spectral Image file!".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "sif/band_table.h"
#include "sif/byte_source.h"
#include "sif/sif_header.h"

namespace orv {

inline constexpr int kSifCannotOpen = -1;
inline constexpr int kSifBadMagic = -10;
inline constexpr int kSifInvalidLayout = -20;
inline constexpr int kSifReadFailed = -21;

inline constexpr std::size_t kSifMagicSize = 8;
inline constexpr int kMinBands = 1;
inline constexpr int kMaxBands = 256;
inline constexpr int kVersion14Bands = 121;  // version 1.4 files carry no band count
inline constexpr std::size_t kLabPixelBytes = 12;

// The 8-byte magic of a version ("QX1.6.MD" for kSifVersion16); empty for an unknown code.
std::string SifMagic(int version);

// Header size on disk after the magic: 136 (1.0, 1.2, 1.4), 140 (1.5), 280 (1.6); 0 for an unknown code.
std::size_t SifHeaderSizeOnDisk(int version);

// Where the sections of a version 1.4, 1.5 or 1.6 file lie. All offsets are from the start of the file.
struct SifLayout {
  int version = 0;
  std::uint64_t bandTableOffset = 0;  // right after magic and header
  std::uint64_t coeffOffset = 0;      // + 12 N
  std::uint64_t darkOffset = 0;       // + 16 N
  std::uint64_t whiteOffset = 0;      // + 16 N + 2 S N
  std::uint64_t dataOffset = 0;       // + 16 N + 4 S N
  std::uint64_t referenceBytes = 0;   // 2 S N, each of dark and white
  std::uint64_t dataBytes = 0;        // L S N 2 for counts, L S 12 for L*a*b*
  std::uint64_t fileBytes = 0;        // dataOffset + dataBytes: the least size of a complete file
};

// The layout a header describes in a file of `version` (14, 15 or 16); nullopt for other versions or a
// header that breaks the rules of kSifInvalidLayout other than the file size.
std::optional<SifLayout> ComputeSifLayout(int version, const SifHeader& header);

// Reads the magic and header of a file of any version. The header is zeroed with `bands` preset to 121
// first; headers of versions 1.0 and 1.2 come back normalised (widthMm = lengthMm = 100, 31 bands, counts,
// in memory). Returns the SifVersion code or a negative result code (see above). For versions 1.4 to 1.6
// the layout is checked against the real size of the file, so nothing needs to be allocated from an
// unchecked size afterwards; for versions 1.0 and 1.2 only the presence of the whole header is checked.
int ReadSifHeader(const std::filesystem::path& path, SifHeader& header, SifLayout* layout = nullptr);
int ReadSifHeader(const ByteSource& source, SifHeader& header, SifLayout* layout = nullptr);

// Reads a whole version 1.4, 1.5 or 1.6 file: header, band table, white coefficients, dark and white
// references, and the image data unless the header says `onDisk`. The band table and coefficients are
// resized to N; `dark` and `white` must hold exactly S*N values and `image` exactly the layout's dataBytes
// (or be empty for an `onDisk` header). The image data goes with one large read straight into `image`.
// Returns 0, kSifCannotOpen for versions 1.0 and 1.2 (nothing after the magic is read) or when the file
// cannot be opened, or another negative result code.
int ReadSifData(const std::filesystem::path& path, SifHeader& header, TPixelForReflect& bandTable,
                std::span<std::uint8_t> image, std::span<std::uint16_t> dark, std::span<std::uint16_t> white,
                TReflVisDati& whiteCoeff);
int ReadSifData(const ByteSource& source, SifHeader& header, TPixelForReflect& bandTable, std::span<std::uint8_t> image,
                std::span<std::uint16_t> dark, std::span<std::uint16_t> white, TReflVisDati& whiteCoeff);

// The quick version check of the converters: looks only at the characters 3 to 5 of the magic and returns
// 12, 14 or 15 for "1.2", "1.4", "1.5", -1 for "1.0", and 16 for anything else there. A file that cannot
// be opened or is shorter than a magic also gives -1.
int ProbeSifVersion(const std::filesystem::path& path);
int ProbeSifVersion(const ByteSource& source);

// Encoding of the sections, shared by the writer and by tests that build files by hand.
void EncodeBandTable(const TPixelForReflect& bandTable, std::span<std::uint8_t> out);  // 12 N bytes
TPixelForReflect DecodeBandTable(std::span<const std::uint8_t> bytes, int bands);
// The header as a version stores it after the magic (SifHeaderSizeOnDisk(version) bytes); versions 14-16.
std::vector<std::uint8_t> EncodeSifHeaderForVersion(int version, const SifHeader& header);

// Why a write did not happen; the file under the real name is then untouched.
enum class SifWriteError {
  kNone,
  kInvalidImage,  // the header and the parts do not describe a valid image of that version
  kCannotCreate,  // the temporary file beside the target cannot be created
  kWriteFailed,   // a write, flush or the final rename failed (disk full, for example)
  kIncomplete,    // Commit was called before all the image data was written, or with more than that
};

// The one writer of spectral image files. The file is written under a temporary name beside the target
// and renamed over it only when every byte is on disk, so a failed or abandoned write never leaves a
// partial file under the real name (and an existing file of that name stays as it was).
//
// Begin writes magic, header, band table, coefficients and references; the image data follows in as many
// WriteData calls as the caller likes (a whole cube at once, or line by line while cropping or correcting);
// Commit checks that exactly the announced amount arrived, flushes and renames. Destroying an uncommitted
// writer removes the temporary file. Version 1.6 is the one the workstation writes; 1.4 and 1.5 exist for
// tests and sample files (counts only, in memory, 121 bands for 1.4).
class SifWriter {
 public:
  ~SifWriter();
  SifWriter(const SifWriter&) = delete;
  SifWriter& operator=(const SifWriter&) = delete;

  static std::unique_ptr<SifWriter> Begin(const std::filesystem::path& path, const SifHeader& header,
                                          const TPixelForReflect& bandTable, const TReflVisDati& whiteCoeff,
                                          std::span<const std::uint16_t> dark, std::span<const std::uint16_t> white,
                                          SifWriteError* error = nullptr, int version = kSifVersion16);

  bool WriteData(std::span<const std::uint8_t> bytes);
  // Convenience for counts (host order is the file's little-endian order).
  bool WriteCounts(std::span<const std::uint16_t> counts);

  // Finishes the file. Returns kNone on success; on failure the temporary file is removed.
  SifWriteError Commit();

  std::uint64_t DataBytesExpected() const { return layout_.dataBytes; }
  std::uint64_t DataBytesWritten() const { return dataWritten_; }

 private:
  SifWriter() = default;
  bool Flush();
  bool WriteRaw(std::span<const std::uint8_t> bytes);
  void Discard();

  std::optional<StagedFile> file_;  // empty once committed or discarded
  SifLayout layout_{};
  std::uint64_t dataWritten_ = 0;
  SifWriteError error_ = SifWriteError::kNone;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffered_ = 0;
};

// Writes a whole version 1.6 file in one call (through SifWriter).
SifWriteError WriteSif16(const std::filesystem::path& path, const SifHeader& header, const TPixelForReflect& bandTable,
                         const TReflVisDati& whiteCoeff, std::span<const std::uint16_t> dark,
                         std::span<const std::uint16_t> white, std::span<const std::uint8_t> data);

}  // namespace orv
