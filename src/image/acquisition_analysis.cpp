/*
 * Reads the counts behind one pixel or one line of a counts image, and computes line reflectance
 * from them. Both readers refuse L*a*b* images and check coordinates before reading. They build
 * the result in a local and move it into `out` only after a successful read, so `out` keeps its
 * old contents on any failure. Fail sets the optional error text.
 */
#include "image/acquisition_analysis.h"

#include <cstring>

#include "sif/spectral_image.h"

namespace orv {
namespace {
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}
}  // namespace

bool ReadPointCounts(const SpectralImage& image, int s, int l, PointCounts& out, std::string* error) {
  if (image.isLab()) return Fail(error, std::string(kLineProfileLabRefused));
  if (s < 0 || l < 0 || s >= image.samples() || l >= image.lines())
    return Fail(error, "Pixel (" + std::to_string(s) + ", " + std::to_string(l) + ") is outside the image of " +
                           std::to_string(image.samples()) + " samples x " + std::to_string(image.lines()) + " lines");
  const std::size_t n = static_cast<std::size_t>(image.bands());
  PointCounts c;
  c.white.resize(n);
  c.dark.resize(n);
  c.sample.resize(n);
  std::vector<float> reflectance(n);
  bool overRange = false;
  // The three vectors, sized to the band count, go to ReadSpectrum through raw in the order
  // sample, dark, white. The reflectance and over-range results are discarded.
  RawCounts raw{c.sample, c.dark, c.white};
  if (!image.ReadSpectrum(s, l, reflectance, overRange, &raw))
    return Fail(error, "Pixel (" + std::to_string(s) + ", " + std::to_string(l) + ") could not be read");
  out = std::move(c);
  return true;
}

double LineReflectance(std::uint16_t sample, std::uint16_t dark, std::uint16_t white) {
  const int range = static_cast<int>(white) - static_cast<int>(dark);
  // Counts are widened to int so the result can go negative: raw 100, dark 200, white 1200 gives
  // -0.1.
  if (range < 1) return 0.0;
  return static_cast<double>(static_cast<int>(sample) - static_cast<int>(dark)) / static_cast<double>(range);
}

bool ReadLineProfile(const SpectralImage& image, int l, int band, LineProfile& out, std::string* error) {
  if (image.isLab()) return Fail(error, std::string(kLineProfileLabRefused));
  if (l < 0 || l >= image.lines())
    return Fail(error, "Line " + std::to_string(l) + " is outside the image of " + std::to_string(image.lines()) +
                           " lines");
  if (band < 0 || band >= image.bands())
    return Fail(error, "Band " + std::to_string(band) + " is outside the image of " + std::to_string(image.bands()) +
                           " bands");
  const std::size_t S = static_cast<std::size_t>(image.samples());
  const std::size_t N = static_cast<std::size_t>(image.bands());
  const std::size_t b = static_cast<std::size_t>(band);
  // The whole line in one piece, whether it is in memory or in the file.
  std::vector<std::uint8_t> line(image.LineBytes());
  if (!image.ReadLine(l, line)) return Fail(error, "Line " + std::to_string(l) + " could not be read");
  LineProfile p;
  p.white.resize(S);
  p.dark.resize(S);
  p.sample.resize(S);
  p.reflectance.resize(S);
  const auto dark = image.darkRef();
  const auto white = image.whiteRef();
  for (std::size_t s = 0; s < S; ++s) {
    p.dark[s] = dark[s * N + b];
    p.white[s] = white[s * N + b];
    std::uint16_t v;
    // Bands interleave per sample, so sample s at band b is element s * N + b. With 3 bands,
    // sample 2, band 1 is element 7, bytes 14 and 15. memcpy reads it without assuming alignment.
    std::memcpy(&v, line.data() + 2 * (s * N + b), 2);
    p.sample[s] = v;
    p.reflectance[s] = LineReflectance(p.sample[s], p.dark[s], p.white[s]);
  }
  out = std::move(p);
  return true;
}

}  // namespace orv
