// One open spectral image: header copy, geometry, band table, white coefficients, dark and white references,
// and the pixels, held in memory or read from the source file on demand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/lab_triple.h"
#include "platform/file.h"
#include "sif/band_table.h"
#include "sif/reflectance.h"
#include "sif/sif_file.h"
#include "sif/sif_header.h"

namespace orv {

static_assert(sizeof(LabTriple) == kLabPixelBytes, "an L*a*b* pixel is three packed float32 on disk");

// Why an image could not be opened. Each kind has its own message for the user (OpenErrorMessage).
enum class OpenError {
  kNone,
  kNotSpectralImage,  // header unreadable, unknown magic or invalid layout
  kOutOfMemory,       // the sizes overflow the 32-bit size rule or the allocation failed
  kDataNotRead,       // the data could not be read (this includes every version 1.0 / 1.2 file), or the image
                      // could not be built from what was read
};

// The texts shown for the three kinds: file name + kNotSpectralImageSuffix, and the two memory messages.
inline constexpr std::string_view kNotSpectralImageSuffix = " is not a Spectral Image file!";
inline constexpr std::string_view kNotEnoughMemoryText = "Not enough system memory";
inline constexpr std::string_view kDataNotReadText = "Not enough system memory!";
std::string OpenErrorMessage(OpenError error, std::string_view fileName);

// A block of image data. Allocated without being cleared: it is always filled by one read or copy right after,
// and clearing a quarter of a gigabyte first would touch every page twice.
class ImageBlock {
 public:
  ImageBlock() = default;
  // nullopt when the memory cannot be had.
  static std::optional<ImageBlock> Allocate(std::size_t bytes);
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> span() { return {bytes_.get(), size_}; }
  std::span<const std::uint8_t> span() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// What a producer (opening, cropping, the container) hands over to build an image.
struct SpectralImageParts {
  SifHeader header;
  TPixelForReflect bandTable;              // N records
  TReflVisDati whiteCoeff;                 // N coefficients
  std::vector<std::uint16_t> darkRef;      // S*N
  std::vector<std::uint16_t> whiteRef;     // S*N
  ImageBlock cube;                         // in memory: L*S*N u16 or L*S LabTriple; empty when header.onDisk
  std::filesystem::path sourcePath;        // required when header.onDisk: the pixels are read from there
  std::optional<ReadOnlyFile> sourceFile;  // file-backed: an open handle of sourcePath, opened when absent
};

// Optional outputs of ReadSpectrum: each span is either empty (not wanted) or holds at least N values.
struct RawCounts {
  std::span<std::uint16_t> raw;
  std::span<std::uint16_t> dark;
  std::span<std::uint16_t> white;
};

// Display bands for blue, green and red: the first bands above 430, 550 and 660 nm, each search going on
// from where the previous one stopped; bands 8, 16 and 24 for a table that lies wholly above 660 nm or
// below 430 nm. No index is ever beyond the last band (tables of fewer than 25 bands get the last band).
std::array<std::uint16_t, 3> ChooseDisplayBands(const TPixelForReflect& bandTable);

// The blocks an open allocates, sized by the 32-bit signed size rule of opening: each reference S*N*2 bytes,
// and the cube L*S*N*2 (counts), L*S*12 (L*a*b*) or one line S*N*2 (file-backed). nullopt when a product
// overflows 32-bit signed arithmetic; the open reports that like a failed allocation.
struct OpenBlockSizes {
  std::int32_t referenceBytes = 0;
  std::int32_t cubeBytes = 0;
};
std::optional<OpenBlockSizes> ComputeOpenBlockSizes(const SifHeader& header);

class SpectralImage {
 public:
  struct OpenResult {
    std::unique_ptr<SpectralImage> image;  // set on success
    OpenError error = OpenError::kNone;
    int sifCode = 0;  // the reader's code: the version on success, the negative result code otherwise
  };

  // The whole open of a SIF file: header and layout check, the 32-bit size rule, allocation, data read and
  // creation. The error maps to the message to show (OpenErrorMessage with the file name as given).
  static OpenResult Open(const std::filesystem::path& path);

  // Builds an image from staged parts. Fails (nullptr, with kDataNotRead or kOutOfMemory) when the parts do
  // not match the header, the cube is missing, or a file-backed image's source cannot be opened or is too
  // short for its data.
  static std::unique_ptr<SpectralImage> Create(SpectralImageParts parts, OpenError* error = nullptr);

  SpectralImage(const SpectralImage&) = delete;
  SpectralImage& operator=(const SpectralImage&) = delete;

  const SifHeader& header() const { return header_; }
  int samples() const { return samples_; }
  int lines() const { return lines_; }
  int bands() const { return bands_; }
  std::int32_t dataType() const { return dataType_; }
  bool isLab() const { return dataType_ == SifHeader::kDataLab; }
  bool onDisk() const { return onDisk_; }
  // Offset of the image data in a version 1.6 file of this image: 288 + 16 N + 4 S N.
  std::int32_t dataOffset() const { return dataOffset_; }
  float mmPerSample() const { return mmPerSample_; }
  float mmPerLine() const { return mmPerLine_; }
  const TPixelForReflect& bandTable() const { return bandTable_; }
  const TReflVisDati& whiteCoeff() const { return whiteCoeff_; }
  std::span<const std::uint16_t> darkRef() const { return darkRef_; }
  std::span<const std::uint16_t> whiteRef() const { return whiteRef_; }
  // Blue, green, red.
  const std::array<std::uint16_t, 3>& displayBands() const { return displayBands_; }
  const std::filesystem::path& sourcePath() const { return sourcePath_; }

  // The editable parts of the header (at most 10 and 100 characters are kept).
  void SetName(std::string_view name) { header_.SetName(name); }
  void SetComments(std::string_view comments) { header_.SetComments(comments); }
  // New white coefficients (white calibration); N values, else false. Not while readers run.
  bool SetWhiteCoeff(const TReflVisDati& coeff);
  // Marks bands for single-wavelength images; false for an index beyond the table.
  bool SetBandSelected(int band, bool selected);

  // Reflectance spectrum of pixel (s, l) of a counts image into reflectance[0..N-1]; sets overRange when
  // a band exceeds ReflectanceLimit() (never clears it). False, with every output untouched, for an L*a*b*
  // image, a pixel outside the image, outputs shorter than N, or a file read that does not deliver the
  // whole spectrum. Safe to call from any number of threads at once, in memory and from file alike.
  bool ReadSpectrum(int s, int l, std::span<float> reflectance, bool& overRange, RawCounts* raw = nullptr) const;
  // L*, a*, b* of pixel (s, l) of an L*a*b* image; false (out untouched) as for ReadSpectrum.
  bool ReadLab(int s, int l, LabTriple& out) const;

  // Bytes of one line of image data: S*N*2 for counts, S*12 for L*a*b*.
  std::size_t LineBytes() const { return lineBytes_; }
  // The cube in memory, or nullptr for a file-backed image (or the other data type).
  const std::uint16_t* CountsInMemory() const;
  const LabTriple* LabInMemory() const;
  // Line l of the image data into out[0..LineBytes()-1]: one positioned read from the source file, or a copy
  // from memory. False for a line outside the image, a short buffer or a failed read.
  bool ReadLine(int l, std::span<std::uint8_t> out) const;

  // The image data in memory (empty for a file-backed image).
  std::span<const std::uint8_t> CubeBytes() const { return cube_.span(); }
  // A file-backed image reads its pixels from `path` from now on (its data file was saved there byte for byte).
  // False, with nothing changed, for an image in memory or a file that cannot be opened or is too short for the
  // data. Not while readers run.
  bool SwitchSourceFile(const std::filesystem::path& path);

  // The open source file of a file-backed image (nullptr otherwise).
  const ReadOnlyFile* sourceFile() const { return file_ ? &*file_ : nullptr; }

 private:
  SpectralImage() = default;
  bool ReadRawSpectrum(int s, int l, std::uint16_t* out) const;

  SifHeader header_;
  int samples_ = 0;
  int lines_ = 0;
  int bands_ = 0;
  std::int32_t dataType_ = 0;
  bool onDisk_ = false;
  float mmPerSample_ = 0.0f;
  float mmPerLine_ = 0.0f;
  TPixelForReflect bandTable_;
  TReflVisDati whiteCoeff_;
  std::vector<std::uint16_t> darkRef_;
  std::vector<std::uint16_t> whiteRef_;
  ImageBlock cube_;
  std::filesystem::path sourcePath_;
  std::optional<ReadOnlyFile> file_;
  std::int32_t dataOffset_ = 0;
  std::size_t lineBytes_ = 0;
  std::array<std::uint16_t, 3> displayBands_{};
};

}  // namespace orv
