/*
 * Encodes curve control points as big-endian 16-bit words and writes them to a file, adding the
 * .acv extension when a name has none.
 */
#include "inkjet/acv_file.h"

#include "common/atomic_file.h"

namespace orv {

std::vector<std::uint8_t> AcvBytes(std::uint8_t version, std::span<const PSControlPoint> points) {
  std::vector<std::uint8_t> b;
  b.reserve(6 + 4 * points.size());
  // High byte first; three points make 6 + 12 = 18 bytes.
  auto put16 = [&](unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  };
  put16(version);
  put16(1);
  put16(static_cast<unsigned>(points.size()));
  for (const PSControlPoint& p : points) {
    put16(p.out);
    put16(p.in);
  }
  return b;
}

std::filesystem::path AcvSavePath(const std::filesystem::path& chosen) {
  std::filesystem::path p = chosen;
  if (!p.has_extension()) p += std::string(kAcvExtension);
  return p;
}

bool WriteAcvFile(const std::filesystem::path& path, std::uint8_t version, std::span<const PSControlPoint> points,
                  std::string* error) {
  // error is optional and is filled only when the write fails.
  if (WriteFileAtomically(path, AcvBytes(version, points))) return true;
  if (error) *error = "The file " + path.string() + " could not be written";
  return false;
}

}  // namespace orv
