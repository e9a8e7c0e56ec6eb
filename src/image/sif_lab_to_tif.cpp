/*
 * Converts a version 1.6 SIF holding L*a*b* floats into an L*a*b* TIFF. The byte-source overload
 * checks the header, recomputes the layout from it and compares that with the file length, then
 * hands WriteLabTiff two callbacks: one reads and decodes one line at a time, the other reports
 * progress. The path overload opens the file and refuses an output that is the input.
 * StartSifLabToTif runs the path overload on a jthread whose stop token is folded into the
 * progress's cancellation.
 */
#include "image/sif_lab_to_tif.h"

#include <algorithm>
#include <vector>

#include "common/lab_triple.h"
#include "common/le_io.h"
#include "image/export_file.h"
#include "image/export_tiff.h"
#include "platform/file.h"
#include "platform/thread_priority.h"
#include "sif/sif_file.h"

namespace orv {

std::string TruncatedSifMessage(const std::string& name, std::uint64_t needed, std::uint64_t held) {
  return name + " is incomplete: its image needs " + std::to_string(needed) + " bytes, the file holds " +
         std::to_string(held) + ".";
}

std::string SameFileMessage(const std::filesystem::path& output) {
  return "The converted image cannot replace its source " + output.filename().string();
}

namespace {

constexpr int kProgressEvery = 10;
// End of the version 1.6 header: the magic followed by the fixed-size header, the least a file
// must hold before its header fields are examined despite an invalid layout.
constexpr std::uint64_t kVersion16HeaderEnd = kSifMagicSize + SifHeader::kSize;

SifLabToTifResult Failed(std::string_view text) {
  SifLabToTifResult r;
  r.message = std::string(text);
  return r;
}

// A progress that also stops when the thread running the conversion is asked to.
class StoppableProgress final : public SifLabProgress {
 public:
  StoppableProgress(SifLabProgress& inner, std::stop_token stop) : inner_(inner), stop_(std::move(stop)) {}
  void OnMaximum(int lines) override { inner_.OnMaximum(lines); }
  void OnLine(int line) override { inner_.OnLine(line); }
  // Either the thread's stop request or the wrapped progress's own cancellation stops the
  // conversion.
  bool IsCancelled() const override { return stop_.stop_requested() || inner_.IsCancelled(); }

 private:
  SifLabProgress& inner_;
  std::stop_token stop_;
};

}  // namespace

SifLabToTifResult ConvertSifLabToTif(const ByteSource& input, const std::string& inputName,
                                     const std::filesystem::path& output, SifLabProgress* progress) {
  if (ProbeSifVersion(input) != kSifVersion16) return Failed(kSifVersionErrorText);

  SifHeader header;
  SifLayout layout;
  const int version = ReadSifHeader(input, header, &layout);
  const auto size = input.Size();
  // A header that does not fit the file is looked at field by field, so that a file cut short in its image
  // data is told apart from one whose header makes no sense.
  if (version != kSifVersion16 && !(version == kSifInvalidLayout && size && *size >= kVersion16HeaderEnd))
    return Failed(kSifInfoErrorText);
  if (header.bands < kMinBands || header.bands > kMaxBands) return Failed(kSifInfoErrorText);
  if (header.dataType != SifHeader::kDataLab) return Failed(kNotSifLabText);
  // The layout is recomputed from the header alone, replacing what ReadSifHeader gave, so a short
  // file still yields the full size its image needs for the comparison below.
  const auto computed = ComputeSifLayout(kSifVersion16, header);
  if (!computed || !size) return Failed(kSifInfoErrorText);
  layout = *computed;

  SifLabToTifResult result;
  result.lines = header.lines;
  result.samples = header.samples;
  // A file too short for its data returns with ok false but with lines and samples already filled,
  // before any progress maximum is sent or any output is begun.
  if (layout.fileBytes > *size) {
    result.message = TruncatedSifMessage(inputName, layout.fileBytes, *size);
    return result;
  }
  if (progress) progress->OnMaximum(result.lines);

  const int S = result.samples;
  const std::size_t lineBytes = static_cast<std::size_t>(S) * kLabPixelBytes;
  std::vector<std::uint8_t> line(lineBytes);
  // Called by the TIFF writer for line l: cancellation is checked first, then lineBytes are read
  // at dataOffset + l * lineBytes into the one shared buffer, and each pixel is decoded as three
  // little-endian floats at byte offsets 0, 4 and 8 of its kLabPixelBytes slot. Returning false
  // with `why` set ends the write.
  const LabLineSource source = [&](int l, std::span<LabTriple> pixels, std::string& why) {
    if (progress && progress->IsCancelled()) {
      why = "The conversion was stopped";
      return false;
    }
    if (!input.ReadExactAt(layout.dataOffset + static_cast<std::uint64_t>(l) * lineBytes, line)) {
      // The file was checked to be long enough: it changed or could not be read since.
      const auto now = input.Size();
      why = TruncatedSifMessage(inputName, layout.fileBytes, now ? *now : 0);
      return false;
    }
    const std::span<const std::uint8_t> bytes(line);
    for (int s = 0; s < S; ++s) {
      const std::size_t at = static_cast<std::size_t>(s) * kLabPixelBytes;
      pixels[s] = LabTriple{GetLE<float>(bytes, at), GetLE<float>(bytes, at + 4), GetLE<float>(bytes, at + 8)};
    }
    return true;
  };
  const TiffLineDone lineDone = [&](int l) {
    if (progress && l % kProgressEvery == 0) progress->OnLine(l);
  };
  const ExportResult written = WriteLabTiff(output, S, result.lines,
                                            TiffResolutionOf(S, result.lines, header.widthMm, header.lengthMm),
                                            source, lineDone);
  result.ok = written.ok;
  result.message = written.message;
  // The message is copied whether or not the write succeeded; file stays empty unless it did.
  if (written.ok) result.file = output;
  return result;
}

SifLabToTifResult ConvertSifLabToTif(const std::filesystem::path& input, const std::filesystem::path& output,
                                     SifLabProgress* progress) {
  const auto file = ReadOnlyFile::Open(input);
  // An input that cannot be opened gives the same text as an unreadable header.
  if (!file) return Failed(kSifInfoErrorText);
  // The finished TIFF is renamed over the output: over the input, it would replace the image it came from.
  if (IsSameFile(input, output)) return Failed(SameFileMessage(output));
  file->AdviseSequential();
  return ConvertSifLabToTif(FileByteSource(*file), input.filename().string(), output, progress);
}

std::jthread StartSifLabToTif(std::filesystem::path input, std::filesystem::path output, SifLabProgress& progress,
                              std::function<void(const SifLabToTifResult&)> onEnd) {
  return std::jthread([input = std::move(input), output = std::move(output), &progress,
                       onEnd = std::move(onEnd)](std::stop_token stop) {
    // The worker lowers its own priority before any file work, and onEnd runs on this thread after
    // the conversion returns; `progress` is captured by reference, so it must outlive the thread.
    LowerThreadPriority();
    StoppableProgress stoppable(progress, std::move(stop));
    const SifLabToTifResult result = ConvertSifLabToTif(input, output, &stoppable);
    if (onEnd) onEnd(result);
  });
}

}  // namespace orv
