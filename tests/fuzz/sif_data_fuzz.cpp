// Fuzz target: any bytes as a whole spectral image file, through the data reader, the open of an image
// (in memory and file-backed) and its pixel readers.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sif/sif_file.h"
#include "sif/spectral_image.h"

namespace {

void ReadPixels(const orv::SpectralImage& image, std::span<const std::uint8_t> file) {
  const int s[] = {0, image.samples() - 1, image.samples() / 2, -1, image.samples()};
  const int l[] = {0, image.lines() - 1, image.lines() / 2, image.lines(), -1};
  std::vector<float> reflectance(static_cast<std::size_t>(image.bands()));
  std::vector<std::uint16_t> raw(reflectance.size()), dark(raw.size()), white(raw.size());
  std::vector<std::uint8_t> line(image.LineBytes());
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      bool over = false;
      orv::RawCounts counts{raw, dark, white};
      const bool inside = s[i] >= 0 && s[i] < image.samples() && l[j] >= 0 && l[j] < image.lines();
      const bool read = image.ReadSpectrum(s[i], l[j], reflectance, over, &counts);
      if (read != (inside && !image.isLab())) __builtin_trap();
      orv::LabTriple lab;
      if (image.ReadLab(s[i], l[j], lab) != (inside && image.isLab())) __builtin_trap();
    }
    if (image.ReadLine(l[i], line) != (l[i] >= 0 && l[i] < image.lines())) __builtin_trap();
    // A line is the file's bytes at the data offset, whether it comes from memory or from the file.
    if (l[i] >= 0 && l[i] < image.lines()) {
      const std::size_t at =
          static_cast<std::size_t>(image.dataOffset()) + static_cast<std::size_t>(l[i]) * line.size();
      if (std::memcmp(line.data(), file.data() + at, line.size()) != 0) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const orv::MemoryByteSource source(input);
  orv::SifHeader header;
  orv::SifLayout layout;
  const int version = orv::ReadSifHeader(source, header, &layout);
  if (version >= orv::kSifVersion14) {
    // Sizes come from a checked header only, so they are bounded by the input.
    std::vector<std::uint16_t> dark(layout.referenceBytes / 2), white(layout.referenceBytes / 2);
    std::vector<std::uint8_t> image(header.onDisk ? 0 : layout.dataBytes);
    orv::TPixelForReflect table;
    orv::TReflVisDati coeff;
    if (orv::ReadSifData(source, header, table, image, dark, white, coeff) != 0) __builtin_trap();
    if (table.size() != static_cast<std::size_t>(header.bands) || coeff.size() != table.size()) __builtin_trap();
  }

  // The whole open from a file: memory-backed and file-backed images alike.
  const int fd = ::memfd_create("sif", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const auto opened = orv::SpectralImage::Open("/proc/self/fd/" + std::to_string(fd));
  if (opened.image) {
    if (version != orv::kSifVersion16 && version != orv::kSifVersion15 && version != orv::kSifVersion14)
      __builtin_trap();
    // Lines are compared with the file's bytes only where the file is laid out as version 1.6.
    if (version == orv::kSifVersion16)
      ReadPixels(*opened.image, input);
    else {
      std::vector<std::uint8_t> line(opened.image->LineBytes());
      (void)opened.image->ReadLine(0, line);
    }
  } else if (version >= orv::kSifVersion14 && opened.error != orv::OpenError::kOutOfMemory) {
    __builtin_trap();  // a checked header that fits the file must open
  }
  ::close(fd);
  return 0;
}
