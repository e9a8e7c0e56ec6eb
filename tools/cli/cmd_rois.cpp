// orvalen-cli rois FILE OP...: the region manager's operations, in order, on one fresh window of the image:
//   draw rect|ellipse S0,L0,S1,L1   shot square|circle R S,L   load F   paste F (clipboard text from a file)
//   caption K TEXT   delete K,..   save F [K,..]   copy F [K,..]   clear
// K is a region's shown number (number + 1); save and copy take all regions when no K is given. Prints the
// window's counter and its regions. A failing operation stops the run with exit 1; the files written by the
// operations before it stay.
#include <fstream>
#include <ostream>

#include "cli/roi_args.h"
#include "cli/cli_support.h"
#include "common/atomic_file.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "image/roi_set_file.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "rois FILE OP... with OP one of: draw rect|ellipse S0,L0,S1,L1 | shot square|circle R S,L | load F | paste F | "
    "caption K TEXT | delete K,.. | save F [K,..] | copy F [K,..] | clear";

// Whole numbers separated by commas, any count of at least one.
std::optional<std::vector<int>> ParseNumberList(const std::string& text) {
  const std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  if (count > 100000) return std::nullopt;
  return ParseIntList(text, count);
}

bool WriteText(const std::string& path, const std::string& text, std::ostream& err) {
  if (!WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
    err << "Cannot write file " << path << "\n";
    return false;
  }
  return true;
}

void RoisJson(const RoiList& list, std::ostream& out) {
  JsonWriter json;
  json.BeginObject();
  json.Key("counter").Int(list.counter());
  json.Key("rois").BeginArray();
  for (const Roi& r : list.rois()) {
    json.BeginObject();
    json.Key("number").Int(r.number);
    json.Key("caption").String(r.caption);
    json.Key("shape").Int(r.shape);
    json.Key("left").Int(r.left);
    json.Key("top").Int(r.top);
    json.Key("width").Int(r.width);
    json.Key("height").Int(r.height);
    json.Key("absLeft").Float(r.absLeft);
    json.Key("absTop").Float(r.absTop);
    json.Key("absWidth").Float(r.absWidth);
    json.Key("absHeight").Float(r.absHeight);
    json.Key("unitX").String(r.unitX);
    json.Key("unitY").String(r.unitY);
    json.Key("showIndex").Bool(r.showIndex);
    json.Key("showLabel").Bool(r.showLabel);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
}

int RunRois(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 1) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  RoiList list(RoiGeometryOf(*image));
  const RoiImageGeometry& g = list.geometry();

  // The regions named by shown numbers (all when `text` is empty); nullopt after a message for an unknown one.
  auto chosen = [&](const std::string* text) -> std::optional<std::vector<const Roi*>> {
    std::vector<const Roi*> rois;
    if (!text) {
      for (const Roi& r : list.rois()) rois.push_back(&r);
      return rois;
    }
    const auto ks = ParseNumberList(*text);
    if (!ks) {
      err << "'" << *text << "' is not a list of ROI numbers\n";
      return std::nullopt;
    }
    for (int k : *ks)
      if (!list.FindShown(k)) {
        err << "There is no ROI " << k << "\n";
        return std::nullopt;
      }
    for (const Roi& r : list.rois())
      if (std::find(ks->begin(), ks->end(), r.number + 1) != ks->end()) rois.push_back(&r);
    return rois;
  };
  auto usage = [&](const std::string& op) {
    err << "rois: incomplete or malformed operation '" << op << "'\nusage: orvalen-cli " << kUsage << "\n";
    return 2;
  };
  auto addSet = [&](const std::string& text) {
    const RoiSetParse parsed = ParseRoiSet(text);
    if (!parsed.error.empty()) {
      err << parsed.error << "\n";
      return false;
    }
    AddRoiSet(list, parsed.entries);
    return true;
  };

  for (std::size_t i = 1; i < args.size();) {
    const std::string& op = args[i];
    const std::size_t left = args.size() - i - 1;
    if (op == "draw") {
      if (left < 2 || (args[i + 1] != "rect" && args[i + 1] != "ellipse")) return usage(op);
      const auto v = ParseIntList(args[i + 2], 4);
      if (!v) return usage(op);
      RoiGeometryArgs ga{RoiGeometryArgs::Kind::kDrag, args[i + 1] == "rect" ? kRoiRectangle : kRoiEllipse, 0, *v};
      auto roi = MakeRoiOrReport(ga, g, err);
      if (!roi) return 1;
      list.AddEvaluated(std::move(*roi));
      i += 3;
    } else if (op == "shot") {
      if (left < 3 || (args[i + 1] != "square" && args[i + 1] != "circle")) return usage(op);
      const auto r = ParseInt(args[i + 2]);
      const auto v = ParseIntList(args[i + 3], 2);
      if (!r || !IsOneShotRadius(*r) || !v) return usage(op);
      RoiGeometryArgs ga{RoiGeometryArgs::Kind::kOneShot, args[i + 1] == "square" ? kRoiRectangle : kRoiCircle, *r, *v};
      auto roi = MakeRoiOrReport(ga, g, err);
      if (!roi) return 1;
      list.AddEvaluated(std::move(*roi));
      i += 4;
    } else if (op == "load" || op == "paste") {
      if (left < 1) return usage(op);
      std::string why;
      const auto text = ReadRoiSetFile(args[i + 1], why);
      if (!text) {
        err << why << "\n";
        return 1;
      }
      // Pasting ignores text that is not a region set; loading refuses it.
      if (op == "load" || IsRoiClipboardText(*text)) {
        if (!addSet(*text)) return 1;
      }
      i += 2;
    } else if (op == "caption") {
      if (left < 2) return usage(op);
      const auto k = ParseInt(args[i + 1]);
      if (!k) return usage(op);
      Roi* r = list.FindShown(*k);
      if (!r) {
        err << "There is no ROI " << *k << "\n";
        return 1;
      }
      r->caption = args[i + 2];
      i += 3;
    } else if (op == "delete") {
      if (left < 1) return usage(op);
      const auto rois = chosen(&args[i + 1]);
      if (!rois) return 1;
      std::vector<int> numbers;
      for (const Roi* r : *rois) numbers.push_back(r->number);
      list.Remove(numbers);
      i += 2;
    } else if (op == "save" || op == "copy") {
      if (left < 1) return usage(op);
      const std::string& file = args[i + 1];
      const std::string* ks = nullptr;
      i += 2;
      if (i < args.size() && ParseNumberList(args[i])) ks = &args[i++];
      const auto rois = chosen(ks);
      if (!rois) return 1;
      if (op == "save") {
        // Saving asks for a file only when the image has regions.
        if (!list.rois().empty() && !WriteText(RoiSetSaveName(file).string(), RoiSetText(*rois, true), err)) return 1;
      } else {
        // A window without regions empties the clipboard.
        const std::string text = list.rois().empty() ? std::string() : RoiSetText(*rois, false);
        if (!WriteText(file, text, err)) return 1;
      }
    } else if (op == "clear") {
      list.Clear();
      i += 1;
    } else {
      return usage(op);
    }
  }
  RoisJson(list, out);
  return 0;
}

CommandRegistrar reg{{"rois", kUsage, RunRois}};

}  // namespace
}  // namespace orv::cli
