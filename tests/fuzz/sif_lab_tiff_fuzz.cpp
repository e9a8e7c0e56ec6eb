// Fuzz target: any bytes as the input of the SIF L*a*b* to TIFF converter. Whatever the bytes, the converter
// either writes a complete TIFF of the header's size under the output's name, or refuses with a message and
// leaves nothing under it or beside it.
#include <stdlib.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "image/sif_lab_to_tif.h"
#include "sif/byte_source.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalen-sif-lab-tiff-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void Quiet(const char*, const char*, va_list) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TIFFSetErrorHandler(Quiet);
  TIFFSetWarningHandler(Quiet);
  const orv::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  const std::filesystem::path out = Folder() / "out.tif";
  const orv::SifLabToTifResult r = orv::ConvertSifLabToTif(source, "in.sif", out);

  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(Folder())) {
    (void)e;
    ++entries;
  }
  if (!r.ok) {
    if (r.message.empty() || entries != 0) __builtin_trap();
    return 0;
  }
  if (entries != 1 || r.file != out || r.lines < 1 || r.samples < 1) __builtin_trap();
  // The file is a whole TIFF of the header's size.
  TIFF* t = TIFFOpen(out.c_str(), "r");
  if (!t) __builtin_trap();
  std::uint32_t width = 0, length = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
  if (width != static_cast<std::uint32_t>(r.samples) || length != static_cast<std::uint32_t>(r.lines))
    __builtin_trap();
  TIFFClose(t);
  std::filesystem::remove(out);
  return 0;
}
