// Fuzz target: region-set text through both ways in, the file (any document) and the clipboard (only text
// that begins with "<SAVED_ROIS>"), placed on two small images; whatever is accepted must write back and read
// again to the same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/roi_set_file.h"

namespace {

void Place(const orv::RoiSetParse& parsed, const orv::RoiImageGeometry& g) {
  orv::RoiList list(g);
  orv::AddRoiSet(list, parsed.entries);
  orv::AddRoiSet(list, parsed.entries);  // the second time adds nothing new
  for (const orv::Roi& r : list.rois()) {
    if (r.x0 < 0 || r.y0 < 0 || r.x1 >= g.samples || r.y1 >= g.lines) __builtin_trap();
    if (r.mask.size() != static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height)) __builtin_trap();
  }
  std::vector<const orv::Roi*> rois;
  for (const orv::Roi& r : list.rois()) rois.push_back(&r);
  const orv::RoiSetParse again = orv::ParseRoiSet(orv::RoiSetText(rois, true));
  if (!again.error.empty() || again.entries.size() != rois.size()) __builtin_trap();
  for (std::size_t i = 0; i < rois.size(); ++i) {
    const orv::RoiSetEntry& e = again.entries[i];
    if (e.caption != rois[i]->caption || e.shape != rois[i]->shape || e.unitX != rois[i]->unitX) __builtin_trap();
    if (e.absWidth != rois[i]->absWidth || e.absLeft != rois[i]->absLeft) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orv::RoiSetParse parsed = orv::ParseRoiSet(text);
  if (!parsed.error.empty() && !parsed.entries.empty()) __builtin_trap();
  Place(parsed, {64, 48, 0.25f, 0.5f});
  Place(parsed, {7, 300, 3.0f, 0.01f});
  if (orv::IsRoiClipboardText(text)) Place(parsed, {1, 1, 1.0f, 1.0f});
  return 0;
}
