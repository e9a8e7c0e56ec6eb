/*
 * Turns a per-pixel class map and per-class counts into statistics: colours, counts, percentages,
 * areas, pie values and memo lines, plus a histogram of confidence values.
 * ComputePlasticStatistics takes the counts, the names and the area per pixel (as AreaPerPixel
 * gives it) and derives each class's share, area, pie slice and text with the helpers above it.
 * MirrorClassZero flips class 0's values once per flag, ConfidenceHistogram bins every class's
 * values into kConfidenceBins buckets, and ConfidenceSeries turns the bins into plot points.
 */
#include "plastic/plastic_stats.h"

#include <cmath>

#include "common/number_format.h"
#include "common/rounding.h"
#include "sif/sif_header.h"

namespace orv {

// BGR order: class 0 red, 1 dark green, 2 yellow, 3 blue, masked black and any other value white.
std::array<std::uint8_t, 3> ClassColourBgr(std::int32_t cls) {
  switch (cls) {
    case 0: return {0, 0, 255};
    case 1: return {0, 128, 0};
    case 2: return {0, 255, 255};
    case 3: return {255, 0, 0};
    case kMaskedPixel: return {0, 0, 0};
    default: return {255, 255, 255};
  }
}

std::vector<std::int64_t> ClassMap::Counts(int classCount) const {
  // A non-positive classCount gives an empty vector; values outside 0..classCount-1, masked pixels
  // included, are skipped.
  std::vector<std::int64_t> counts(static_cast<std::size_t>(classCount > 0 ? classCount : 0), 0);
  for (std::int32_t c : classes)
    if (c >= 0 && c < classCount) ++counts[static_cast<std::size_t>(c)];
  return counts;
}

std::size_t ClassMap::CountOf(std::int32_t cls) const {
  std::size_t n = 0;
  for (std::int32_t c : classes) n += c == cls ? 1 : 0;
  return n;
}

std::vector<std::uint8_t> ClassMap::PictureBgr() const {
  std::vector<std::uint8_t> out(classes.size() * 3);
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const auto c = ClassColourBgr(classes[i]);
    out[3 * i] = c[0];
    out[3 * i + 1] = c[1];
    out[3 * i + 2] = c[2];
  }
  return out;
}

std::string SampleNameFromCaption(std::string_view caption) {
  // The caption is split at '[' and ']', leading spaces are trimmed, empty pieces are dropped and
  // the second piece is returned: "Analysis [Plastics] x" gives "Plastics". With fewer than two
  // pieces the whole caption is returned.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= caption.size(); ++i) {
    if (i == caption.size() || caption[i] == '[' || caption[i] == ']') {
      std::string_view piece = caption.substr(start, i - start);
      while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
      if (!piece.empty()) pieces.push_back(piece);
      start = i + 1;
    }
  }
  return pieces.size() >= 2 ? std::string(pieces[1]) : std::string(caption);
}

double AreaPerPixel(const SifHeader& header) {
  // A zero width or height in pixels returns 0 instead of dividing by zero.
  if (header.samples == 0 || header.lines == 0) return 0.0;
  const double width = header.widthMm;
  const double length = header.lengthMm > 0.0f ? static_cast<double>(header.lengthMm) : width;
  // mm × mm / 100 gives cm². 160 mm over 320 samples and 120 mm over 240 lines give 0.5 * 0.5 /
  // 100 = 0.0025 cm²; a length of 0 or less falls back to the width, as if the pixels were square.
  return (width / header.samples) * (length / header.lines) / 100.0;
}

std::vector<std::string> ResolveClassNames(const std::vector<std::string>& engineNames,
                                           const std::vector<std::string>& configNames) {
  // The configured names win only when there are some and there are exactly as many as the
  // engine's.
  if (!configNames.empty() && configNames.size() == engineNames.size()) return configNames;
  return engineNames;
}

std::string MemoLine(int index, std::string_view name, std::int64_t count, std::int64_t total, double percent,
                     double area, bool corrected) {
  // An unnamed class is labelled with its 1-based index; a typical line reads "PP: 25.00%
  // (200/800 px);  0.50cm²".
  std::string line = name.empty() ? std::to_string(index + 1) + " " : std::string(name);
  line += ": " + FormatFixed(percent, 15, 2) + "%  (" + std::to_string(count) + "/" + std::to_string(total);
  line += (corrected && name.empty()) ? " px); " : " px);  ";
  line += FormatFixed(area, 15, 2) + "cm\u00B2";
  return line;
}

double SharePercent(std::int64_t count, std::int64_t total) {
  return total == 0 ? 0.0 : static_cast<double>(count) * 100.0 / static_cast<double>(total);
}

std::int64_t PieValue(std::int64_t count, std::int64_t total) {
  // Share in tenths of a percent, rounded half to even: 1 of 8 gives 125, and 1 of 2000 gives 0.5,
  // rounded to 0.
  return total == 0 ? 0 : RoundHalfEven(static_cast<double>(count) * 1000.0 / static_cast<double>(total));
}

PlasticStatistics ComputePlasticStatistics(std::span<const std::int64_t> counts, const std::vector<std::string>& names,
                                           double areaPerPixel, bool corrected) {
  PlasticStatistics st;
  st.counts.assign(counts.begin(), counts.end());
  // The total is summed first because every share below divides by it.
  for (std::int64_t c : counts) st.total += c;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double percent = SharePercent(counts[i], st.total);
    const double area = static_cast<double>(counts[i]) * areaPerPixel;
    st.percent.push_back(percent);
    st.area.push_back(area);
    st.pie.push_back(PieValue(counts[i], st.total));
    // When there are fewer names than counts, the rest get an empty name and so fall back to their
    // index.
    const std::string_view name = i < names.size() ? std::string_view(names[i]) : std::string_view();
    st.memo.push_back(MemoLine(static_cast<int>(i), name, counts[i], st.total, percent, area, corrected));
  }
  return st;
}

std::array<std::int64_t, kConfidenceBins> ConfidenceHistogram(const std::vector<std::vector<double>>& classValues) {
  std::array<std::int64_t, kConfidenceBins> bins{};
  for (const auto& values : classValues) {
    for (double v : values) {
      if (std::isnan(v)) continue;
      // Held to the ends before the conversion, so a huge value cannot overflow it.
      const double b = std::trunc(v * kConfidenceBins);
      // A value of 1.0 or more would land past the last bin and is held to it; negative values go
      // to bin 0.
      const int bin = b < 0.0 ? 0 : b > kConfidenceBins - 1 ? kConfidenceBins - 1 : static_cast<int>(b);
      ++bins[static_cast<std::size_t>(bin)];
    }
  }
  return bins;
}

void MirrorClassZero(std::vector<std::vector<double>>& classValues, bool& converted) {
  // The flag stops a second flip, which would restore the original values. It is set even when
  // there are no classes.
  if (converted) return;
  if (!classValues.empty())
    for (double& v : classValues[0]) v = 1.0 - v;
  converted = true;
}

std::vector<ConfidencePoint> ConfidenceSeries(const std::array<std::int64_t, kConfidenceBins>& bins) {
  std::vector<ConfidencePoint> points;
  // A zero point one step before bin 0 and one after the last bin make the plotted curve start and
  // end at zero. Bin i sits at x = i / 49, and the flag is set from bin 25 up.
  points.push_back({-1.0 / 49.0, 0.0, false});
  for (int i = 0; i < kConfidenceBins; ++i)
    points.push_back({i / 49.0, static_cast<double>(bins[static_cast<std::size_t>(i)]), i >= 25});
  points.push_back({50.0 / 49.0, 0.0, true});
  return points;
}

}  // namespace orv
