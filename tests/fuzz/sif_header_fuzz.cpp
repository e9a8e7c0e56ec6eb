// Fuzz target: any bytes as the start of a spectral image file, through the header reader and the probe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sif/sif_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orv::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  orv::SifHeader header;
  orv::SifLayout layout;
  const int version = orv::ReadSifHeader(source, header, &layout);
  (void)orv::ProbeSifVersion(source);
  (void)header.name();
  (void)header.comments();
  if (version < orv::kSifVersion14) return 0;

  // An accepted header describes sections that lie inside the input.
  if (layout.fileBytes > size || layout.dataOffset + layout.dataBytes != layout.fileBytes) __builtin_trap();
  // The 280-byte image of the header reads back as itself.
  const auto bytes = header.ToBytes();
  if (orv::SifHeader::FromBytes(bytes).ToBytes() != bytes) __builtin_trap();
  // Encoding the header in its version again and reading it back gives the same header.
  std::vector<std::uint8_t> again(data, data + size);
  const auto encoded = orv::EncodeSifHeaderForVersion(version, header);
  std::copy(encoded.begin(), encoded.end(), again.begin() + orv::kSifMagicSize);
  orv::SifHeader back;
  if (orv::ReadSifHeader(orv::MemoryByteSource(again), back) != version || !(back.ToBytes() == bytes)) __builtin_trap();
  return 0;
}
