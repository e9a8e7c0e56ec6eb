/*
 * Loads the two kinds of pattern chart from XML with pugixml and derives a working chart from a
 * rectangular zone of the patch grid. The xmlread helpers throw ReadError for a missing element or
 * attribute or a value that does not convert. LoadPattern checks the root name, runs a reader and
 * turns a ReadError into the result's error text. Each reader fills a temporary and moves it into
 * the object only after everything was read, so a failed load leaves the object as it was. The
 * zone functions parse and check a row and column range, then copy its patches with positions
 * shifted to the zone's first patch.
 */
#include "inkjet/pattern_profile.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <pugixml.hpp>

#include "colour/colorimetry.h"
#include "common/number_format.h"

namespace orv {

namespace {
namespace xmlread {

// A missing element or attribute, or a value that does not convert: the load fails with this text.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string NotValidIntegerMessage(std::string_view value) {
  return "'" + std::string(value) + "' is not a valid integer value";
}

// Opened in binary mode, so the text reaches the XML parser byte for byte. Opening and reading
// failures give different messages, and both return nullopt.
std::optional<std::string> ReadFileText(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot open file \"" + path.string() + "\"";
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  // Only a read error on the input stream counts: an empty file gives an empty text, which the XML
  // parser then refuses.
  if (in.bad()) {
    error = "Cannot read file \"" + path.string() + "\"";
    return std::nullopt;
  }
  return s.str();
}

pugi::xml_node Child(const pugi::xml_node& parent, const char* name) {
  pugi::xml_node n = parent.child(name);
  if (!n) throw ReadError("Element " + std::string(parent.name()) + " has no child " + name);
  return n;
}

// The returned text is owned by the parsed document, so it must not outlive it.
const char* AttributeText(const pugi::xml_node& node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) throw ReadError("Element " + std::string(node.name()) + " has no attribute " + name);
  return a.value();
}

std::int32_t IntAttribute(const pugi::xml_node& node, const char* name) {
  const char* text = AttributeText(node, name);
  const auto v = ParseInt(text);
  if (!v) throw ReadError(NotValidIntegerMessage(text));
  return *v;
}

double RealAttribute(const pugi::xml_node& node, const char* name) {
  const char* text = AttributeText(node, name);
  const auto v = ParseFloat(text);
  if (!v) throw ReadError(NotValidFloatMessage(text));
  return *v;
}

// Read as a double, then refused beyond the float range so the cast cannot overflow; values inside
// the range are rounded to float precision.
float FloatAttribute(const pugi::xml_node& node, const char* name) {
  const double v = RealAttribute(node, name);
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    throw ReadError(NotValidFloatMessage(AttributeText(node, name)));
  return static_cast<float>(v);
}

// Returns the element children named prefix plus a decimal index, for indices 0..count-1, in index
// order. Example: prefix 'L', count 3, children L0, L2, Lx, L01, L1, L2 give [L0, L1, L2]: Lx has
// a non-digit, L01 a leading zero, and the second L2 is dropped because emplace keeps the first.
// Count 0 gives an empty vector.
std::vector<pugi::xml_node> IndexedChildren(const pugi::xml_node& parent, char prefix, std::int32_t count) {
  if (count < 0)
    throw ReadError("Element " + std::string(parent.name()) + " has a negative count " + std::to_string(count));
  // One pass over the children instead of a search per index: the first element of each name counts, as a
  // lookup by name would find it. Nothing is sized by the count before the elements are there.
  std::unordered_map<std::int64_t, pugi::xml_node> byIndex;
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    if (name[0] != prefix || name[1] == '\0') continue;
    const std::size_t len = std::strlen(name + 1);
    // Ten digits at most keep the index inside int64. A leading zero is allowed only for "0"
    // itself, so L01 cannot stand in for L1.
    if (len > 10 || (name[1] == '0' && len > 1)) continue;
    std::int64_t index = 0;
    bool digits = true;
    for (const char* p = name + 1; *p; ++p) {
      if (*p < '0' || *p > '9') {
        digits = false;
        break;
      }
      index = index * 10 + (*p - '0');
    }
    // Names with an index at or beyond the count are ignored, not treated as errors.
    if (!digits || index >= count) continue;
    byIndex.emplace(index, c);
  }
  // All keys are distinct and below the count, so a matching size proves every index is there.
  // Only otherwise is the first missing index searched for, to name it in the error.
  if (byIndex.size() != static_cast<std::size_t>(count)) {
    for (std::int32_t i = 0; i < count; ++i)
      if (!byIndex.count(i))
        throw ReadError("Element " + std::string(parent.name()) + " has no child " + prefix + std::to_string(i));
  }
  std::vector<pugi::xml_node> nodes(byIndex.size());
  for (const auto& [i, n] : byIndex) nodes[static_cast<std::size_t>(i)] = n;
  return nodes;
}

// The encoding is detected from the buffer. The error text carries pugixml's description and the
// byte offset where parsing stopped.
std::optional<pugi::xml_node> ParseDocument(pugi::xml_document& doc, std::string_view xml, std::string& error) {
  const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
  if (!r) {
    error = std::string("The XML document is not valid: ") + r.description() + " at offset " +
            std::to_string(r.offset);
    return std::nullopt;
  }
  return doc.document_element();
}

}  // namespace xmlread

using xmlread::ReadError;

constexpr char kRoot[] = "PatternProfile";

// NLevels sets how many L children must exist, and the fields come back in index order; a negative
// NLevels fails the load.
TPatternFieldBlock ReadFieldBlock(const pugi::xml_node& block) {
  TPatternFieldBlock b;
  b.Height = xmlread::IntAttribute(block, "Height");
  b.Width = xmlread::IntAttribute(block, "Width");
  b.NLevels = xmlread::IntAttribute(block, "NLevels");
  for (const pugi::xml_node& n : xmlread::IndexedChildren(block, 'L', b.NLevels)) {
    TPatternInfo f;
    f.X = xmlread::IntAttribute(n, "X");
    f.Y = xmlread::IntAttribute(n, "Y");
    f.CV = xmlread::FloatAttribute(n, "CV");
    b.fields.push_back(f);
  }
  return b;
}

// Parses, then hands the result to `assign` only when everything was read.
template <typename Read>
PatternLoadResult LoadPattern(std::string_view xml, Read read) {
  // On an XML parse error only the error text is set, and the code keeps the value
  // PatternLoadResult starts with.
  PatternLoadResult result;
  pugi::xml_document doc;
  const auto root = xmlread::ParseDocument(doc, xml, result.error);
  if (!root) return result;
  if (std::strcmp(root->name(), kRoot) != 0) {
    result.code = PatternLoad::kWrongRoot;
    result.error = "The document element is not PatternProfile";
    return result;
  }
  // Only ReadError is caught; any other exception leaves this function.
  try {
    read(*root);
  } catch (const ReadError& e) {
    result.error = e.what();
    return result;
  }
  result.code = PatternLoad::kLoaded;
  return result;
}

// A file that cannot be opened or read returns before any parsing; otherwise the text goes to the
// object's own LoadFromText.
template <typename Pattern>
PatternLoadResult LoadPatternFile(Pattern& pattern, const std::filesystem::path& path) {
  PatternLoadResult result;
  const auto text = xmlread::ReadFileText(path, result.error);
  if (!text) return result;
  return pattern.LoadFromText(*text);
}

}  // namespace

// Info sizes are integers here and must both be above 0. The checks run after both field blocks
// are read.
PatternLoadResult TPatternProfiles::LoadFromText(std::string_view xml) {
  return LoadPattern(xml, [this](const pugi::xml_node& root) {
    TPatternProfiles p;
    const pugi::xml_node info = xmlread::Child(root, "Info");
    p.Firm = xmlread::IntAttribute(info, "Firm");
    p.Version = xmlread::IntAttribute(info, "Version");
    p.Description = xmlread::AttributeText(info, "Description");
    p.mmx = xmlread::IntAttribute(info, "mmx");
    p.mmy = xmlread::IntAttribute(info, "mmy");
    p.levels = ReadFieldBlock(xmlread::Child(root, "Levels"));
    p.references = ReadFieldBlock(xmlread::Child(root, "References"));
    // A chart without a size gives no scale for marking.
    if (p.mmx <= 0 || p.mmy <= 0) throw ReadError(std::string(kPatternSizeError));
    *this = std::move(p);
  });
}

PatternLoadResult TPatternProfiles::LoadFromFile(const std::filesystem::path& path) {
  return LoadPatternFile(*this, path);
}

// The product NRows x NColumns is taken in 64 bits so large counts cannot overflow before the
// comparison. Example: 4 rows and 6 columns need NPatches 24 and children L0..L23. The patches are
// read only after the size and grid checks pass.
PatternLoadResult TPatternProfilesT::LoadFromText(std::string_view xml) {
  return LoadPattern(xml, [this](const pugi::xml_node& root) {
    TPatternProfilesT p;
    const pugi::xml_node info = xmlread::Child(root, "Info");
    p.Firm = xmlread::IntAttribute(info, "Firm");
    p.Version = xmlread::IntAttribute(info, "Version");
    p.Description = xmlread::AttributeText(info, "Description");
    p.mmx = xmlread::RealAttribute(info, "mmx");
    p.mmy = xmlread::RealAttribute(info, "mmy");
    const pugi::xml_node patches = xmlread::Child(root, "Patches");
    p.Height = xmlread::RealAttribute(patches, "Height");
    p.Width = xmlread::RealAttribute(patches, "Width");
    p.NPatches = xmlread::IntAttribute(patches, "NPatches");
    p.NRows = xmlread::IntAttribute(patches, "NRows");
    p.NColumns = xmlread::IntAttribute(patches, "NColumns");
    if (p.mmx <= 0.0 || p.mmy <= 0.0) throw ReadError(std::string(kPatternSizeError));
    // The grid assignment of the colour table and the zone address NRows x NColumns patches by index.
    if (p.NRows < 0 || p.NColumns < 0 ||
        static_cast<std::int64_t>(p.NRows) * p.NColumns != static_cast<std::int64_t>(p.NPatches))
      throw ReadError(std::string(kPatternGridError));
    for (const pugi::xml_node& n : xmlread::IndexedChildren(patches, 'L', p.NPatches)) {
      TPatternInfoT f;
      f.X = xmlread::RealAttribute(n, "X");
      f.Y = xmlread::RealAttribute(n, "Y");
      f.Row = xmlread::IntAttribute(n, "Row");
      f.Column = xmlread::IntAttribute(n, "Column");
      p.patches.push_back(f);
    }
    *this = std::move(p);
  });
}

PatternLoadResult TPatternProfilesT::LoadFromFile(const std::filesystem::path& path) {
  return LoadPatternFile(*this, path);
}

// Rows and columns are inclusive indices into the loaded grid. Example: with NRows 4, bottomRow
// may be 0..3 and must not be below topRow.
bool PatternZoneFits(const PatternZone& z, const TPatternProfilesT& loaded) {
  // The bottom-right may not lie above or left of the top-left: such a zone holds no patch.
  return z.topRow >= 0 && z.leftColumn >= 0 && z.bottomRow <= loaded.NRows - 1 &&
         z.rightColumn <= loaded.NColumns - 1 && z.bottomRow >= z.topRow && z.rightColumn >= z.leftColumn;
}

// Text that is not an integer and a zone outside the grid both give nullopt, with nothing to tell
// them apart.
std::optional<PatternZone> ParsePatternZone(std::string_view topRow, std::string_view leftColumn,
                                            std::string_view bottomRow, std::string_view rightColumn,
                                            const TPatternProfilesT& loaded) {
  const auto r0 = ParseInt(topRow), c0 = ParseInt(leftColumn), r1 = ParseInt(bottomRow), c1 = ParseInt(rightColumn);
  if (!r0 || !c0 || !r1 || !c1) return std::nullopt;
  const PatternZone z{*r0, *c0, *r1, *c1};
  if (!PatternZoneFits(z, loaded)) return std::nullopt;
  return z;
}

// Requires a zone that passes PatternZoneFits and patches stored row by row, NColumns to a row.
// Firm, Version and Description keep their default values.
TPatternProfilesT BuildWorkingPattern(const TPatternProfilesT& loaded, const PatternZone& z) {
  TPatternProfilesT w;
  w.Height = loaded.Height;
  w.Width = loaded.Width;
  const std::int32_t rows = z.bottomRow - z.topRow + 1;
  const std::int32_t cols = z.rightColumn - z.leftColumn + 1;
  w.NRows = rows;
  w.NColumns = cols;
  w.NPatches = rows * cols;
  // Maps working index i to the loaded index, row-major. Example: zone rows 1..2, columns 2..4 of
  // a 6-column grid gives cols 3, and i = 4 maps to (1 + 1) * 6 + 2 + 1 = 15.
  const auto loadedIndex = [&](std::int64_t i) {
    return static_cast<std::size_t>((z.topRow + i / cols) * static_cast<std::int64_t>(loaded.NColumns) +
                                    z.leftColumn + i % cols);
  };
  const TPatternInfoT& origin = loaded.patches[loadedIndex(0)];
  w.patches.reserve(static_cast<std::size_t>(w.NPatches));
  for (std::int64_t i = 0; i < w.NPatches; ++i) {
    const TPatternInfoT& p = loaded.patches[loadedIndex(i)];
    // Positions become relative to the zone's first patch, while Row and Column keep the loaded
    // values.
    w.patches.push_back({p.X - origin.X, p.Y - origin.Y, p.Row, p.Column});
  }
  // The width is the right edge of the last patch in the first row, and the height is the bottom
  // edge of the last patch.
  w.mmx = w.patches[static_cast<std::size_t>(cols - 1)].X + w.Width;
  w.mmy = w.patches.back().Y + w.Height;
  return w;
}

// The top-left comes from the working chart's first patch, the bottom-right from the loaded
// chart's last patch. Either chart without patches gives nullopt.
std::optional<PatternZone> InitialPatternZone(const TPatternProfilesT& loaded, const TPatternProfilesT& working) {
  if (loaded.patches.empty() || working.patches.empty()) return std::nullopt;
  return PatternZone{working.patches.front().Row, working.patches.front().Column, loaded.patches.back().Row,
                     loaded.patches.back().Column};
}

}  // namespace orv
