// Blob analysis of a classified picture ("Correct Border"): the connected regions of set (unmasked) pixels are
// labelled and each is repainted with its majority class.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "plastic/plastic_stats.h"

namespace orv {

// Labels of the set pixels of a width x height picture (row-major, 0 for unset pixels). The labelling is the
// program's own quick one and not a full connected-component search:
// 1. one pass in reading order: a set pixel takes the first nonzero label among up-left, up, up-right and left
//    (on line 0 only left), else a new label 1, 2, ... in order of creation;
// 2. one pass over horizontal neighbours: two different labels a, b side by side merge by
//    eq[a] := eq[b] when eq[b] < eq[a], else eq[b] := eq[a];
// 3. every label k becomes eq[k], with one lookup and no chain following.
// So pixels touching only diagonally across lines, or joined through a chain of merges, may stay apart.
std::vector<std::int32_t> LabelBlobs(std::span<const std::uint8_t> set, int width, int height);

struct Blob {
  std::int32_t label = 0;
  std::int64_t pixels = 0;
  std::int32_t cls = kUnclassifiedPixel;  // majority class; kUnclassifiedPixel when no pixel had a class
};

struct BlobAnalysis {
  std::vector<Blob> blobs;  // in order of first pixel (reading order)
};

// Labels the unmasked pixels of `map` and repaints each blob with its most frequent class among 0 ..
// classCount - 1, ties going to the lower class; unclassified pixels do not vote and take the blob's class. A
// blob without any vote stays unclassified. Masked pixels are untouched.
BlobAnalysis AnalyseBlobs(ClassMap& map, int classCount);

}  // namespace orv
