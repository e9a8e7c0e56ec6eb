/*
 * Keeps one image window's regions with their numbering, and moves region sets between XML text
 * and regions. RoiSetText writes regions out, and ParseRoiSet reads text into entries, refusing
 * the whole document on the first bad attribute. RoiSetEntryPixels turns an entry's millimetres
 * into a pixel box on a given geometry. AddRoiSet checks that box and finishes it into a region of
 * the list. ReadRoiSetFile reads with a size limit, and RoiSetSaveName supplies the extension.
 */
#include "image/roi_set_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <pugixml.hpp>

#include "common/number_format.h"
#include "common/rounding.h"

namespace orv {

// With the counter at 3, the region gets number 3 and the counter becomes 4.
Roi& RoiList::AddEvaluated(Roi roi) {
  roi.number = counter_++;
  rois_.push_back(std::move(roi));
  return rois_.back();
}

// With the counter at 3, the region also gets 3 and the counter stays, so the next evaluated
// region is numbered 3 as well.
Roi& RoiList::AddUnevaluated(Roi roi) {
  roi.number = counter_;
  rois_.push_back(std::move(roi));
  return rois_.back();
}

// Returns the first match in creation order.
Roi* RoiList::FindShown(int shown) {
  for (Roi& r : rois_)
    if (r.number + 1 == shown) return &r;
  return nullptr;
}

void RoiList::Remove(std::span<const int> numbers) {
  // Every region whose number is listed is removed, including several that share one number; the
  // rest keep their order.
  std::erase_if(rois_, [&](const Roi& r) { return std::find(numbers.begin(), numbers.end(), r.number) != numbers.end(); });
}

namespace {

const char* BoolText(bool v) { return v ? "True" : "False"; }

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string RoiSetText(std::span<const Roi* const> rois, bool withIndex) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(std::string(kRoiSetRoot).c_str());
  for (const Roi* r : rois) {
    // The element name is 1-based and built in long long so that number + 1 cannot overflow; Index
    // stays 0-based, so number 0 gives Roi_1 with Index 0.
    pugi::xml_node e = root.append_child(("Roi_" + std::to_string(static_cast<long long>(r->number) + 1)).c_str());
    if (withIndex) e.append_attribute("Index") = std::to_string(r->number).c_str();
    e.append_attribute("LabelCaption") = r->caption.c_str();
    e.append_attribute("ShapeForm") = std::to_string(r->shape).c_str();
    e.append_attribute("ShowIndex") = BoolText(r->showIndex);
    e.append_attribute("ShowLabel") = BoolText(r->showLabel);
    e.append_attribute("absHeight") = FormatShortest(r->absHeight).c_str();
    e.append_attribute("absWidth") = FormatShortest(r->absWidth).c_str();
    e.append_attribute("absTop") = FormatShortest(r->absTop).c_str();
    e.append_attribute("absLeft") = FormatShortest(r->absLeft).c_str();
    e.append_attribute("absUnitX") = r->unitX.c_str();
    e.append_attribute("absUnitY") = r->unitY.c_str();
  }
  StringWriter w;
  doc.save(w, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  return w.text;
}

namespace {

// Accepts true or false in any letter case, or an integer: "TRUE" gives true, "0" false and "2"
// true. Anything else leaves out unchanged and returns false.
bool ParseBoolText(std::string_view t, bool& out) {
  std::string lower(t);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true") return out = true, true;
  if (lower == "false") return out = false, true;
  if (const auto n = ParseInt(t)) return out = *n != 0, true;
  return false;
}

}  // namespace

RoiSetParse ParseRoiSet(std::string_view text) {
  RoiSetParse result;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  pugi::xml_node root = doc.document_element();
  // A parse failure, an empty document and a different root all count as not a region set, with no
  // entries.
  if (!parsed || !root || std::string_view(root.name()) != kRoiSetRoot) {
    result.error = kNotRoiSetFile;
    result.notRoiSet = true;
    return result;
  }
  for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
    if (e.type() != pugi::node_element) continue;
    RoiSetEntry entry;
    entry.element = e.name();
    // Clears the entries gathered so far, so a refused document yields no regions at all, and
    // returns a copy of the result for the caller to return at once.
    auto refuse = [&](std::string_view attr, std::string_view value, std::string_view what) {
      result.entries.clear();
      result.error = "ROI set element " + entry.element + ": " + std::string(attr) + " '" + std::string(value) +
                     "' is not " + std::string(what);
      return result;
    };
    entry.caption = e.attribute("LabelCaption").value();
    const std::string_view shapeText = e.attribute("ShapeForm").value();
    const auto shape = ParseInt(shapeText);
    if (!shape || *shape < 0 || *shape > 3) return refuse("ShapeForm", shapeText, "a shape code 0..3");
    entry.shape = static_cast<std::uint8_t>(*shape);
    for (auto [name, target] : {std::pair{"ShowIndex", &entry.showIndex}, std::pair{"ShowLabel", &entry.showLabel}}) {
      const std::string_view v = e.attribute(name).value();
      if (!ParseBoolText(v, *target)) return refuse(name, v, "True or False");
    }
    for (auto [name, target] : {std::pair{"absHeight", &entry.absHeight}, std::pair{"absWidth", &entry.absWidth},
                                std::pair{"absTop", &entry.absTop}, std::pair{"absLeft", &entry.absLeft}}) {
      const std::string_view v = e.attribute(name).value();
      const auto number = ParseFloat(v);
      if (!number || !std::isfinite(*number)) return refuse(name, v, "a number");
      // Beyond float32 a value reads as infinite and such a region is skipped when it is placed.
      *target = static_cast<float>(*number);
    }
    entry.unitX = e.attribute("absUnitX").value();
    entry.unitY = e.attribute("absUnitY").value();
    result.entries.push_back(std::move(entry));
  }
  return result;
}

std::optional<RoiSetPixels> RoiSetEntryPixels(const RoiSetEntry& e, const RoiImageGeometry& g) {
  const float mx = g.mmPerPixelX;
  const float my = g.mmPerPixelY;
  // A zero, negative or non-finite scale cannot map millimetres to pixels.
  if (!std::isfinite(mx) || !std::isfinite(my) || mx <= 0.0f || my <= 0.0f) return std::nullopt;
  // Positions beyond this are far outside any image; they never become pixels.
  constexpr double kLimit = 1.0e9;
  bool ok = true;
  // Divides millimetres by the scale and rounds with RoundHalfEven. A quotient that is not finite
  // or exceeds 1e9 in size clears ok and yields 0; the limit keeps the int casts below in range.
  auto px = [&](float mm, float perPixel) -> long long {
    const float q = mm / perPixel;
    if (!std::isfinite(q) || std::fabs(q) > kLimit) {
      ok = false;
      return 0;
    }
    return RoundHalfEven(q);
  };
  RoiSetPixels p;
  const long long top = px(e.absTop, my);
  const long long left = px(e.absLeft, mx);
  // Example at 0.5 mm per pixel: absLeft 2 and absWidth 1.5 give left 4, width 3 + 1 = 4 and right
  // round(3.5 / 0.5) = 7. The +1 undoes NormaliseRoi's absWidth = (width - 1) x scale.
  const long long height = px(e.absHeight, my) + 1;
  const long long width = px(e.absWidth, mx) + 1;
  p.bottom = px(e.absTop + e.absHeight, my);
  p.right = px(e.absLeft + e.absWidth, mx);
  // All six values are computed before this test, so any one out of range rejects the entry.
  if (!ok) return std::nullopt;
  p.top = static_cast<int>(top);
  p.left = static_cast<int>(left);
  p.height = static_cast<int>(height);
  p.width = static_cast<int>(width);
  return p;
}

std::size_t AddRoiSet(RoiList& list, std::span<const RoiSetEntry> entries, std::size_t maxMaskBytes) {
  const RoiImageGeometry& g = list.geometry();
  std::size_t added = 0;
  std::size_t maskBytes = 0;
  // The budget starts from the masks the window already holds.
  for (const Roi& r : list.rois()) maskBytes += r.mask.size();
  for (const RoiSetEntry& e : entries) {
    const auto p = RoiSetEntryPixels(e, g);
    if (!p) continue;
    // 1. Duplicate of a region already on the window.
    const bool duplicate = std::any_of(list.rois().begin(), list.rois().end(), [&](const Roi& r) {
      return r.top == p->top && r.left == p->left && r.height == p->height && r.width == p->width && r.shape == e.shape;
    });
    if (duplicate) continue;
    // 2. It must start inside the image and end at most at its edge.
    if (p->top < 0 || p->top >= g.lines || p->left < 0 || p->left >= g.samples || p->bottom > g.lines ||
        p->right > g.samples)
      continue;
    // An upper bound on this entry's mask, taken before building it. FinishRoi clips the box to
    // the image and flips a negative extent, hence abs and min.
    const std::size_t boxBytes = static_cast<std::size_t>(std::min(std::abs(p->width), g.samples)) *
                                 static_cast<std::size_t>(std::min(std::abs(p->height), g.lines));
    if (maskBytes + boxBytes > maxMaskBytes) continue;
    // 3. Created as for a press at its pixel position, with the set's texts and millimetres.
    Roi roi;
    roi.left = p->left;
    roi.top = p->top;
    roi.width = p->width;
    roi.height = p->height;
    roi.shape = e.shape;
    roi.caption = e.caption;
    roi.showIndex = e.showIndex;
    roi.showLabel = e.showLabel;
    roi.absLeft = e.absLeft;
    roi.absTop = e.absTop;
    roi.absWidth = e.absWidth;
    roi.absHeight = e.absHeight;
    roi.unitX = e.unitX;
    roi.unitY = e.unitY;
    // 4. Finished (held to the image, normalised, masked) and evaluated.
    if (!FinishRoi(roi, g)) continue;
    maskBytes += roi.mask.size();
    list.AddEvaluated(std::move(roi));
    ++added;
  }
  return added;
}

std::optional<std::string> ReadRoiSetFile(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A missing path, one whose size cannot be read, or a file that is not regular all give the same
  // open error.
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    error = "Cannot open file " + path.string();
    return std::nullopt;
  }
  if (size > kMaxRoiSetBytes) {
    error = path.string() + " is too large for a ROI set file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) {
    error = "Cannot read file " + path.string();
    return std::nullopt;
  }
  std::string s = text.str();
  // The size is checked again on what was read, since the file can change after file_size.
  if (s.size() > kMaxRoiSetBytes) {
    error = path.string() + " is too large for a ROI set file";
    return std::nullopt;
  }
  return s;
}

std::filesystem::path RoiSetSaveName(const std::filesystem::path& chosen) {
  // An existing extension is kept: "a.txt" stays as it is, while "a" becomes "a.roi".
  if (chosen.has_extension()) return chosen;
  std::filesystem::path p = chosen;
  p += std::string(kRoiSetExtension);
  return p;
}

}  // namespace orv
