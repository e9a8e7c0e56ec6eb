/*
 * Labels the set pixels of a picture with LabelBlobs, then AnalyseBlobs repaints each labelled
 * region of a ClassMap with the class most of its pixels carry. AnalyseBlobs marks the unmasked
 * pixels, gets one label per pixel and keeps one Blob record per distinct label in order of first
 * appearance. It then tallies class votes per record and writes the winning class back over every
 * labelled pixel. The map is changed in place; the returned records describe the regions.
 */
#include "plastic/blobs.h"

#include <unordered_map>

namespace orv {

std::vector<std::int32_t> LabelBlobs(std::span<const std::uint8_t> set, int width, int height) {
  const std::size_t w = static_cast<std::size_t>(width > 0 ? width : 0);
  const std::size_t h = static_cast<std::size_t>(height > 0 ? height : 0);
  std::vector<std::int32_t> labels(w * h, 0);
  // A negative size gives an empty picture; a set shorter than width x height leaves every label 0
  // rather than being read past its end.
  if (w == 0 || h == 0 || set.size() < w * h) return labels;
  std::int32_t next = 0;

  // First pass.
  for (std::size_t x = 0; x < w; ++x) {
    if (!set[x]) continue;
    labels[x] = (x > 0 && labels[x - 1] != 0) ? labels[x - 1] : ++next;
  }
  for (std::size_t y = 1; y < h; ++y) {
    const std::uint8_t* row = set.data() + y * w;
    std::int32_t* cur = labels.data() + y * w;
    const std::int32_t* up = cur - w;
    for (std::size_t x = 0; x < w; ++x) {
      if (!row[x]) continue;
      std::int32_t l = 0;
      if (x > 0 && up[x - 1] != 0) l = up[x - 1];
      else if (up[x] != 0) l = up[x];
      else if (x + 1 < w && up[x + 1] != 0) l = up[x + 1];
      else if (x > 0 && cur[x - 1] != 0) l = cur[x - 1];
      else l = ++next;
      cur[x] = l;
    }
  }

  // One pass over horizontal neighbours.
  std::vector<std::int32_t> eq(static_cast<std::size_t>(next) + 1);
  // eq starts as the identity, so a label that is never merged maps to itself in the final lookup.
  for (std::size_t k = 0; k < eq.size(); ++k) eq[k] = static_cast<std::int32_t>(k);
  for (std::size_t y = 0; y < h; ++y) {
    const std::int32_t* cur = labels.data() + y * w;
    for (std::size_t x = 0; x + 1 < w; ++x) {
      const std::int32_t a = cur[x], b = cur[x + 1];
      if (a == 0 || b == 0 || a == b) continue;
      // Example: labels 2 and 5 side by side, with eq[2] = 2 and eq[5] = 5, give eq[5] = 2, so
      // every pixel labelled 5 later becomes 2.
      if (eq[static_cast<std::size_t>(b)] < eq[static_cast<std::size_t>(a)])
        eq[static_cast<std::size_t>(a)] = eq[static_cast<std::size_t>(b)];
      else
        eq[static_cast<std::size_t>(b)] = eq[static_cast<std::size_t>(a)];
    }
  }

  // One lookup per label.
  for (std::int32_t& l : labels)
    if (l != 0) l = eq[static_cast<std::size_t>(l)];
  return labels;
}

BlobAnalysis AnalyseBlobs(ClassMap& map, int classCount) {
  BlobAnalysis result;
  const std::size_t n = map.classes.size();
  std::vector<std::uint8_t> set(n);
  for (std::size_t i = 0; i < n; ++i) set[i] = map.classes[i] != kMaskedPixel ? 1 : 0;
  const std::vector<std::int32_t> labels = LabelBlobs(set, map.samples, map.lines);
  set = {};
  // LabelBlobs returns width x height labels, so a map whose classes do not number samples x lines
  // gets no blobs and stays untouched.
  if (labels.size() != n) return result;

  // Blob records are found through a table indexed by label, not by searching the records. Labels never exceed
  // the number of pixels.
  std::int32_t maxLabel = 0;
  for (std::int32_t l : labels) maxLabel = l > maxLabel ? l : maxLabel;
  // -1 marks a label that has no record yet.
  std::vector<std::int32_t> recordOf(static_cast<std::size_t>(maxLabel) + 1, -1);

  // Votes: a flat table of blobs x classes when the model has a sensible number of classes, else counted sparsely.
  const std::size_t k = static_cast<std::size_t>(classCount > 0 ? classCount : 0);
  // Above 4096 classes a flat table would hold blobs x classes counters even for classes no pixel
  // has, so each blob counts its votes in a hash map instead.
  const bool flat = k <= 4096;
  std::vector<std::int64_t> votes;
  std::vector<std::unordered_map<std::int32_t, std::int64_t>> sparse;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t l = labels[i];
    if (l == 0) continue;
    std::int32_t& r = recordOf[static_cast<std::size_t>(l)];
    if (r < 0) {
      r = static_cast<std::int32_t>(result.blobs.size());
      result.blobs.push_back({l, 0, kUnclassifiedPixel});
      if (flat) votes.resize(votes.size() + k, 0);
      else sparse.emplace_back();
    }
    ++result.blobs[static_cast<std::size_t>(r)].pixels;
    const std::int32_t c = map.classes[i];
    if (c < 0 || static_cast<std::size_t>(c) >= k) continue;  // unclassified, or beyond the model: no vote
    if (flat) ++votes[static_cast<std::size_t>(r) * k + static_cast<std::size_t>(c)];
    else ++sparse[static_cast<std::size_t>(r)][c];
  }

  // The most frequent class, the lower one on ties; none without votes.
  for (std::size_t b = 0; b < result.blobs.size(); ++b) {
    std::int64_t best = 0;
    if (flat) {
      const std::int64_t* v = votes.data() + b * k;
      for (std::size_t c = 0; c < k; ++c)
        if (v[c] > best) {
          best = v[c];
          result.blobs[b].cls = static_cast<std::int32_t>(c);
        }
    } else {
      for (const auto& [c, count] : sparse[b])
        if (count > best || (count == best && c < result.blobs[b].cls)) {
          best = count;
          result.blobs[b].cls = c;
        }
    }
  }

  // Every labelled pixel received a record in the vote pass, so recordOf is not -1 here.
  for (std::size_t i = 0; i < n; ++i)
    if (labels[i] != 0)
      map.classes[i] = result.blobs[static_cast<std::size_t>(recordOf[static_cast<std::size_t>(labels[i])])].cls;
  return result;
}

}  // namespace orv
