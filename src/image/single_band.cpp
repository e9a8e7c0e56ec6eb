/*
 * Turns one band of a counts image into reflectance and presents it. ExtractBand copies the band's
 * raw counts and the per-column dark and white references into a SingleBand, whose Value gives
 * (count - dark) / (white - dark). RenderBand, SingleWaveText and EncodeBandBitmap all read pixels
 * through Value, producing a colour-weighted window picture, a tab-separated text and an 8-bit
 * grey bitmap. SaveBandBitmaps runs extraction and encoding per band and writes each bitmap beside
 * the chosen path; L*a*b* images are refused.
 */
#include "image/single_band.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/atomic_file.h"
#include "common/number_format.h"
#include "sif/spectral_image.h"

namespace orv {

float SingleBand::Value(int s, int l, bool* valid) const {
  const std::size_t i = static_cast<std::size_t>(l) * samples + s;
  // Differences are taken in int, so a count below dark turns negative instead of wrapping: count
  // 300, dark 100, white 500 gives 200 / 400 = 0.5, while count 90 is invalid and gives 0.
  const int num = static_cast<int>(plane[i]) - dark[s];
  const int den = static_cast<int>(white[s]) - dark[s];
  const bool ok = num > 0 && den > 0;
  if (valid) *valid = ok;
  return ok ? static_cast<float>(num) / static_cast<float>(den) : 0.0f;
}

std::optional<SingleBand> ExtractBand(const SpectralImage& image, int band, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<SingleBand> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (image.isLab()) return fail(kSingleBandLabRefused);
  const int n = image.bands();
  if (band < 0 || band >= n) return fail("No such band.");
  SingleBand out;
  out.band = band;
  out.wavelength = image.bandTable()[band].wavelength;
  out.lines = image.lines();
  out.samples = image.samples();
  const std::size_t S = static_cast<std::size_t>(out.samples);
  std::vector<std::uint8_t> line;
  try {
    // Every buffer is sized before any line is read, so an allocation failure is reported before
    // any reading starts.
    out.plane.resize(S * out.lines);
    out.dark.resize(S);
    out.white.resize(S);
    line.resize(image.LineBytes());
  } catch (const std::bad_alloc&) {
    return fail(kNotEnoughMemory);
  }
  for (int l = 0; l < out.lines; ++l) {
    if (!image.ReadLine(l, line)) return fail("The image data cannot be read.");
    for (std::size_t s = 0; s < S; ++s) {
      std::uint16_t v;
      // Lines hold every band of each sample in turn, two bytes each: sample s, band b sits at
      // byte (s * n + b) * 2, copied in native byte order.
      std::memcpy(&v, line.data() + (s * n + band) * 2, 2);
      out.plane[l * S + s] = v;
    }
  }
  const auto dark = image.darkRef();
  const auto white = image.whiteRef();
  for (std::size_t s = 0; s < S; ++s) {
    out.dark[s] = dark[s * n + band];
    out.white[s] = white[s * n + band];
  }
  return out;
}

BandWeights WeightsFor(float wavelength, bool colour) {
  BandWeights w;
  if (!colour || wavelength > 700.0f) return w;
  auto channel = [&](float centre) {
    // E.g. 500 nm gives blue 255 - 50 * 2.55, truncated to 127, green likewise 127, and red 255 -
    // 150 * 2.55, negative and so 0.
    const float v = 255.0f - std::fabs(wavelength - centre) * 2.55f;
    return static_cast<std::uint8_t>(v > 0.0f ? static_cast<int>(v) : 0);
  };
  w.blue = channel(450.0f);
  w.green = channel(550.0f);
  w.red = channel(650.0f);
  if (w.blue == 0 && w.green == 0 && w.red == 0) return BandWeights{};  // no hue left: shown grey
  return w;
}

namespace {
std::string TwoDecimals(float v) { return FormatFixed(v, 15, 2); }
}  // namespace

std::string SingleBandHeaderName(std::string_view sourceName, float wavelength) {
  std::string name = std::string(sourceName) + " " + TwoDecimals(wavelength) + " nm";
  // E.g. source "scan" at 450.5 nm gives "scan 450.50 nm", which is cut to "scan 450.5".
  if (name.size() > 10) name.resize(10);
  return name;
}

std::string SingleBandTitle(std::string_view sourceTitle, float wavelength) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  // Splits on every "[" and "]", including the text after the last bracket; i passes the end once
  // that final piece is taken. Leading spaces are stripped and empty pieces dropped, so "Image
  // [scan.sif]" gives "Image " and "scan.sif", and the base is "scan.sif".
  while (i <= sourceTitle.size()) {
    std::size_t j = sourceTitle.find_first_of("[]", i);
    if (j == std::string_view::npos) j = sourceTitle.size();
    std::string_view piece = sourceTitle.substr(i, j - i);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    if (!piece.empty()) pieces.emplace_back(piece);
    i = j + 1;
  }
  std::string base = pieces.size() >= 2 ? pieces[1] : (pieces.empty() ? std::string() : pieces[0]);
  return base + " (" + TwoDecimals(wavelength) + "nm)";
}

std::string BandValueText(float value, bool valid) { return valid ? FormatFixed(value, 2, 2) : std::string("0"); }

std::string SingleWaveText(const SingleBand& band) {
  // The wavelength line comes first, then "lines<TAB>samples"; each following row is one column s
  // running down all lines, every value followed by a tab.
  std::string out = "wavelength=\t" + FormatFixed(band.wavelength, 4, 2) + "\r\n";
  out += std::to_string(band.lines) + "\t" + std::to_string(band.samples) + "\r\n";
  for (int s = 0; s < band.samples; ++s) {
    for (int l = 0; l < band.lines; ++l) {
      bool valid = false;
      const float v = band.Value(s, l, &valid);
      out += BandValueText(v, valid);
      out += '\t';
    }
    out += "\r\n";
  }
  return out;
}

BandPicture RenderBand(const SingleBand& band, BandWeights weights, bool normalize) {
  BandPicture p;
  // The padding is always added, even a whole 4: 10 samples give width 12, and 8 also give 12; the
  // extra columns stay black from the zero fill.
  p.width = band.samples + 4 - band.samples % 4;
  p.height = band.lines;
  p.pixels.assign(static_cast<std::size_t>(p.width) * 3 * p.height, 0);
  float m = 0.0f;
  // The maximum is taken over values capped at 1 and starts at 0, so an all-invalid band gives max
  // 0.
  for (int l = 0; l < band.lines; ++l)
    for (int s = 0; s < band.samples; ++s) m = std::max(m, std::min(band.Value(s, l), 1.0f));
  p.max = m;
  if (normalize && m <= 0.0f) return p;  // nothing to scale: black
  const float w[3] = {static_cast<float>(weights.blue), static_cast<float>(weights.green),
                      static_cast<float>(weights.red)};
  for (int l = 0; l < band.lines; ++l) {
    std::uint8_t* row = p.pixels.data() + static_cast<std::size_t>(l) * p.width * 3;
    for (int s = 0; s < band.samples; ++s) {
      const float v = std::min(band.Value(s, l), 1.0f);
      for (int c = 0; c < 3; ++c) {
        // Normalized, the brightest pixel reaches the full channel weight: with m 0.5 and weight
        // 255, a value of 0.25 gives 127.5, stored as 127. Otherwise the value scales the weight
        // directly.
        const float x = normalize ? w[c] * v / m : w[c] * v;
        row[s * 3 + c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x), 0, 255));
      }
    }
  }
  return p;
}

namespace {
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeBandBitmap(const SingleBand& band) {
  // Each dimension adds its own remainder mod 4: 10 samples give 12 columns, 7 give 10, and 8 stay
  // 8. The stride then rounds up to a multiple of 4 bytes, so 10 columns take 12.
  const std::uint64_t width = static_cast<std::uint64_t>(band.samples) + band.samples % 4;
  const std::uint64_t height = static_cast<std::uint64_t>(band.lines) + band.lines % 4;
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t stride = (width + 3) / 4 * 4;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and a palette of 256
  // four-byte entries.
  const std::uint64_t offset = 14 + 40 + 256 * 4;
  const std::uint64_t total = offset + stride * height;
  // The total must fit a signed 32-bit size for the header fields; larger images give nullopt.
  if (total > 0x7FFFFFFFu) return std::nullopt;
  std::vector<std::uint8_t> b(total, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(total));
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  Put32(b, 34, static_cast<std::uint32_t>(stride * height));
  Put32(b, 38, 2835);
  Put32(b, 42, 2835);
  Put32(b, 46, 256);
  for (int i = 0; i < 256; ++i) {
    // Palette entry i holds grey level i in each of its first three bytes, so a pixel byte equals
    // its grey value; the fourth byte stays 0.
    b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = static_cast<std::uint8_t>(i);
  }
  for (int l = 0; l < band.lines; ++l) {
    std::uint8_t* row = b.data() + offset + (height - 1 - l) * stride;  // rows are stored bottom-up
    for (int s = 0; s < band.samples; ++s)
      row[s] = static_cast<std::uint8_t>(static_cast<int>(255.0f * std::min(1.0f, band.Value(s, l))));
  }
  return b;
}

std::filesystem::path BandBitmapPath(const std::filesystem::path& chosen, float wavelength) {
  std::filesystem::path p = chosen;
  p.replace_extension();
  // The wavelength is truncated toward zero and appended to the stem, so bands within the same
  // whole nanometre map to the same file name.
  p += std::to_string(static_cast<long long>(std::trunc(wavelength))) + ".bmp";
  return p;
}

BandBitmapsResult SaveBandBitmaps(const SpectralImage& image, const std::filesystem::path& chosen,
                                  const std::vector<int>& bands,
                                  const std::function<bool(const std::string& question)>& overwrite) {
  BandBitmapsResult r;
  if (image.isLab()) {
    r.error = kSingleBandLabRefused;
    return r;
  }
  // Bands are sorted and duplicates dropped, and all are range-checked before anything is written,
  // so one bad band number means no file is written at all.
  std::vector<int> order = bands;
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  for (int b : order) {
    if (b < 0 || b >= image.bands()) {
      r.error = "No such band: " + std::to_string(b) + ".";
      return r;
    }
  }
  for (int b : order) {
    std::string why;
    const auto band = ExtractBand(image, b, &why);
    if (!band) {
      r.error = why;
      return r;
    }
    const auto bytes = EncodeBandBitmap(*band);
    if (!bytes) {
      r.error = "The image is too large for a bitmap.";
      return r;
    }
    const auto path = BandBitmapPath(chosen, band->wavelength);
    std::error_code ec;
    // A failed existence check counts as no file, and the band is then written without asking.
    if (std::filesystem::exists(path, ec)) {
      const std::string question = "File " + path.filename().string() + " exists! Overwrite?";
      // With no callback, the existing file is kept and the band is recorded as skipped.
      if (!overwrite || !overwrite(question)) {
        r.skipped.push_back(b);
        continue;
      }
    }
    // Stops at the first band that fails; bitmaps already written stay on disk and stay listed in
    // written.
    if (!WriteFileAtomically(path, *bytes)) {
      r.error = "Cannot write " + path.string() + ".";
      return r;
    }
    r.written.push_back(path);
  }
  return r;
}

}  // namespace orv
