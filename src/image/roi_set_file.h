// The regions of one image window (numbering, counter, delete) and region sets: the XML document of a ".roi"
// file and of the clipboard, and adding a set's regions to a window with the duplicate and fit rules.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/roi_geometry.h"

namespace orv {

inline constexpr std::string_view kRoiSetRoot = "SAVED_ROIS";
inline constexpr std::string_view kRoiClipboardPrefix = "<SAVED_ROIS>";
inline constexpr std::string_view kNotRoiSetFile = "Not a ROI set file";
inline constexpr std::string_view kRoiFileErrorCaption = "File Error";
inline constexpr std::string_view kRoiSetExtension = ".roi";
// Region-set files are small; anything larger is refused before it is read.
inline constexpr std::size_t kMaxRoiSetBytes = 16u << 20;

// The regions of an image window in creation order, and its counter of evaluations.
class RoiList {
 public:
  explicit RoiList(const RoiImageGeometry& geometry) : geometry_(geometry) {}

  const RoiImageGeometry& geometry() const { return geometry_; }
  const std::vector<Roi>& rois() const { return rois_; }
  std::vector<Roi>& rois() { return rois_; }
  int counter() const { return counter_; }

  // A finished region joins the list with the counter as its number; evaluating it advances the counter.
  Roi& AddEvaluated(Roi roi);
  // A region that is not evaluated (cropping) takes the counter as its number without advancing it.
  Roi& AddUnevaluated(Roi roi);
  // The region shown as number + 1 == shown; nullptr when there is none.
  Roi* FindShown(int shown);
  // Removes the regions whose numbers are listed; the others keep their numbers and order.
  void Remove(std::span<const int> numbers);
  void Clear() { rois_.clear(); }

 private:
  RoiImageGeometry geometry_;
  std::vector<Roi> rois_;
  int counter_ = 0;
};

// One child element of a region set, as read.
struct RoiSetEntry {
  std::string element;
  std::string caption;
  std::uint8_t shape = 0;
  bool showIndex = false;
  bool showLabel = false;
  float absHeight = 0.0f;
  float absWidth = 0.0f;
  float absTop = 0.0f;
  float absLeft = 0.0f;
  std::string unitX;
  std::string unitY;
};

// The document text of `rois` (elements "Roi_" + (number + 1), attributes in the file order). `withIndex`:
// files carry "Index" first; the clipboard does not. No XML declaration.
std::string RoiSetText(std::span<const Roi* const> rois, bool withIndex);

struct RoiSetParse {
  std::vector<RoiSetEntry> entries;
  std::string error;  // not empty: the document is refused and nothing is added
  bool notRoiSet = false;  // the error is kNotRoiSetFile (a document that is not a region set at all)
};
// Reads a region-set document. A document that is not XML or whose root is not SAVED_ROIS is kNotRoiSetFile; a
// number that does not parse, a shape outside 0..3 or a flag that is not a boolean refuses the whole document
// with a message naming the element.
RoiSetParse ParseRoiSet(std::string_view text);

// True when clipboard text is a region set ("<SAVED_ROIS>" at its very start); any other text is ignored.
inline bool IsRoiClipboardText(std::string_view text) { return text.starts_with(kRoiClipboardPrefix); }

// The masks of one window's regions together never take more than this; a set's regions beyond it are skipped
// (a hostile set of many large regions must not exhaust the memory).
inline constexpr std::size_t kMaxRoiMaskBytesPerWindow = std::size_t{1} << 30;

// Adds the entries to the window in document order, each skipped when it duplicates a region already there
// (pixel top, left, height, width and shape), when it does not fit (its box must start inside the image and
// end at most at samples / lines), or when its millimetres do not give sensible pixels. Returns the number added.
std::size_t AddRoiSet(RoiList& list, std::span<const RoiSetEntry> entries,
                      std::size_t maxMaskBytes = kMaxRoiMaskBytesPerWindow);

// The pixel box a set entry stands for on an image; nullopt for a millimetre size that is zero or not finite,
// or positions too large to be pixels.
struct RoiSetPixels {
  int left = 0, top = 0, width = 0, height = 0;
  long long right = 0, bottom = 0;  // round((absLeft + absWidth) / mm), round((absTop + absHeight) / mm)
};
std::optional<RoiSetPixels> RoiSetEntryPixels(const RoiSetEntry& e, const RoiImageGeometry& g);

// Reads a file of at most kMaxRoiSetBytes; nullopt with `error` set otherwise.
std::optional<std::string> ReadRoiSetFile(const std::filesystem::path& path, std::string& error);
// The name a region set is saved under: ".roi" appended when the chosen name has no extension.
std::filesystem::path RoiSetSaveName(const std::filesystem::path& chosen);

}  // namespace orv
