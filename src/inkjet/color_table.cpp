/*
 * Reads, writes and queries the colour table file. ParseColorTable checks the root, Info and
 * Patches elements, then reads P0 to P(Number - 1) with EntryReader, which stops at the first bad
 * attribute and keeps its message. ReadColorTableFile limits the file size before parsing.
 * ColorTableText builds the document text by hand, and SaveColorTable writes it with today's date
 * through WriteFileAtomically under the .clm name. FindEntry, GridOfTable and TableFitsGrid treat
 * the last entry as the grid's far corner, and FindWhiteEntry picks the paper white and derives
 * its TIFF L*a*b* bytes and display colour.
 */
#include "inkjet/color_table.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_map>

#include "common/atomic_file.h"
#include "common/number_format.h"
#include "common/rounding.h"

namespace orv {

namespace {

// Entry i's element name: P0, P1 and so on. The reader looks up the same names the writer emits,
// so the two agree.
std::string ElementName(std::size_t i) { return "P" + std::to_string(i); }

// The match is exact: "NA" or " na" go on to the number parser instead.
bool IsNa(std::string_view text) { return text == "na"; }

// Reading one entry's attributes; the first failure keeps its message.
class EntryReader {
 public:
  // name_ begins every message, for example "P3" or "P3 RGB".
  EntryReader(pugi::xml_node element, std::string name) : element_(element), name_(std::move(name)) {}

  // A missing attribute fails. With naIsZero, "na" gives 0 before the range test; otherwise the
  // parsed value must lie in lo..hi, so C="101" fails with "is not an ink amount 0..100". On
  // failure out is left untouched.
  bool Int(const char* attr, std::int32_t& out, bool naIsZero, std::int32_t lo, std::int32_t hi, const char* what) {
    const pugi::xml_attribute a = element_.attribute(attr);
    if (!a) return Fail(attr, "is missing");
    const std::string_view text = a.value();
    if (naIsZero && IsNa(text)) {
      out = 0;
      return true;
    }
    const auto v = ParseInt(text);
    if (!v || *v < lo || *v > hi) return Fail(attr, "'" + std::string(text) + "' is not " + what);
    out = *v;
    return true;
  }

  // "na" always reads as 0.0, so an entry with L, a and b all "na" counts as not measured under
  // IsMeasured. A parsed value that is not finite is rejected.
  bool Real(const char* attr, double& out) {
    const pugi::xml_attribute a = element_.attribute(attr);
    if (!a) return Fail(attr, "is missing");
    const std::string_view text = a.value();
    if (IsNa(text)) {
      out = 0.0;
      return true;
    }
    const auto v = ParseFloat(text);
    if (!v || !std::isfinite(*v)) return Fail(attr, "'" + std::string(text) + "' is not a number");
    out = *v;
    return true;
  }

  // Always returns false, so callers can return it directly and chain reads with &&. The chain
  // stops at the first failure, so that failure's message is the one kept.
  bool Fail(const char* attr, const std::string& why) {
    message = name_ + " attribute " + attr + " " + why;
    return false;
  }

  std::string message;

 private:
  pugi::xml_node element_;
  std::string name_;
};

}  // namespace

// Every early return leaves ok false. Entries reach the result only at the end, so a failed parse
// never hands back a partial table. encoding_auto lets pugixml detect the encoding from the
// document itself.
ColorTableRead ParseColorTable(std::string_view text) {
  ColorTableRead result;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    result.message = std::string("not a readable XML document (") + parsed.description() + " at byte " +
                     std::to_string(parsed.offset) + ")";
    return result;
  }
  const pugi::xml_node root = doc.document_element();
  // wrongRoot carries no message; the caller decides what to show.
  if (!root || std::string_view(root.name()) != kColorTableRoot) {
    result.wrongRoot = true;
    return result;
  }
  const pugi::xml_node info = root.child("Info");
  const pugi::xml_node patches = root.child("Patches");
  if (!info) {
    result.message = "the Info element is missing";
    return result;
  }
  if (!patches) {
    result.message = "the Patches element is missing";
    return result;
  }
  const std::string_view versionText = info.attribute("Version").value();
  const auto version = ParseFloat(versionText);
  if (!version || !std::isfinite(*version)) {
    result.message = "Info attribute Version '" + std::string(versionText) + "' is not a number";
    return result;
  }
  const std::string_view numberText = patches.attribute("Number").value();
  const auto number = ParseInt(numberText);
  // A Number of zero or below makes the loop run no times, giving an ok but empty table.
  if (!number) {
    result.message = "Patches attribute Number '" + std::string(numberText) + "' is not an integer";
    return result;
  }
  // At Version 0.2 or below the RGB child is not read, and R, G and B stay 0.
  const bool withRgb = *version > 0.2;
  // The entries grow one found element at a time: Number alone never decides how much is allocated.
  TColorDataArray entries;
  // The first element of each name, found in one pass: looking each P<i> up from the first child would make a
  // large table cost the square of its size.
  std::unordered_map<std::string_view, pugi::xml_node> firstOfName;
  // try_emplace keeps the first element of each name, so a later duplicate P3 is ignored. Nodes
  // with an empty name are skipped. The string_view keys point into doc, which outlives the map.
  for (pugi::xml_node c = patches.first_child(); c; c = c.next_sibling())
    if (*c.name() != '\0') firstOfName.try_emplace(std::string_view(c.name()), c);
  // Number alone bounds the loop, but each step needs an existing element, so a huge Number stops
  // at the first missing name without allocating for it.
  for (std::int64_t i = 0; i < *number; ++i) {
    const std::string name = ElementName(static_cast<std::size_t>(i));
    const auto found = firstOfName.find(name);
    const pugi::xml_node p = found == firstOfName.end() ? pugi::xml_node() : found->second;
    if (!p) {
      result.message = "element " + name + " is missing (Number is " + std::string(numberText) + ")";
      return result;
    }
    TColorData e;
    EntryReader r(p, name);
    constexpr std::int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    // Row and Column take any int32 value, and inks must be 0..100 with "na" as 0. The && chain
    // stops at the first failing attribute.
    bool ok = r.Int("Row", e.Row, false, kMin, kMax, "an integer") &&
              r.Int("Column", e.Column, false, kMin, kMax, "an integer") &&
              r.Int("C", e.C, true, 0, 100, "an ink amount 0..100") &&
              r.Int("M", e.M, true, 0, 100, "an ink amount 0..100") &&
              r.Int("Y", e.Y, true, 0, 100, "an ink amount 0..100") &&
              r.Int("K", e.K, true, 0, 100, "an ink amount 0..100") && r.Real("L", e.L) && r.Real("a", e.a) &&
              r.Real("b", e.b);
    if (ok && withRgb) {
      const pugi::xml_node rgb = p.child("RGB");
      if (!rgb) {
        result.message = name + ": the RGB element is missing";
        return result;
      }
      // The separate reader gives messages such as "P3 RGB attribute R ...". Its message is copied
      // into r so that one error path reports both readers.
      EntryReader c(rgb, name + " RGB");
      std::int32_t R = 0, G = 0, B = 0;
      ok = c.Int("R", R, true, 0, 255, "a byte 0..255") && c.Int("G", G, true, 0, 255, "a byte 0..255") &&
           c.Int("B", B, true, 0, 255, "a byte 0..255");
      if (!ok) r.message = c.message;
      e.R = static_cast<std::uint8_t>(R);
      e.G = static_cast<std::uint8_t>(G);
      e.B = static_cast<std::uint8_t>(B);
    }
    if (!ok) {
      result.message = r.message;
      return result;
    }
    // An entry is appended only after all its attributes, and its RGB when required, have been
    // read.
    entries.push_back(e);
  }
  result.ok = true;
  result.version = *version;
  result.entries = std::move(entries);
  return result;
}

ColorTableRead ReadColorTableFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  ColorTableRead result;
  // The size first: the read buffer is as large as the file, not as large as the limit.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxColorTableBytes) {
    result.message = "The colour table " + name + " is too large to be a colour table";
    return result;
  }
  const auto bytes = ec ? std::nullopt : ReadFilePrefix(path, static_cast<std::size_t>(size) + 1);
  if (!bytes) {
    result.message = "Cannot read the colour table " + name;
    return result;
  }
  if (bytes->size() > kMaxColorTableBytes) {
    result.message = "The colour table " + name + " is too large to be a colour table";
    return result;
  }
  result = ParseColorTable(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // Other failures get the file name in front, as in "The colour table t.clm cannot be read: the
  // Info element is missing". A wrong root keeps no message.
  if (!result.ok && !result.wrongRoot) result.message = "The colour table " + name + " cannot be read: " + result.message;
  return result;
}

bool TableIncomplete(const TColorDataArray& table) {
  return std::any_of(table.begin(), table.end(), [](const TColorData& e) { return !IsMeasured(e); });
}

// Scanning from the end means that when (row, column) appears more than once, the last entry wins.
int FindEntry(const TColorDataArray& table, int row, int column) {
  for (std::size_t i = table.size(); i-- > 0;)
    if (table[i].Row == row && table[i].Column == column) return static_cast<int>(i);
  return -1;
}

// Number is capped at INT32_MAX. For example, a last entry at Row 5, Column 7 gives nRows 6 and
// nColumns 8.
PatternGrid GridOfTable(const TColorDataArray& table) {
  PatternGrid g;
  if (table.empty()) return g;
  g.number = static_cast<std::int32_t>(std::min<std::size_t>(table.size(), INT32_MAX));
  // Saturating: a Row of INT32_MAX has no Row + 1 an int32 can hold.
  g.nRows = table.back().Row == INT32_MAX ? INT32_MAX : table.back().Row + 1;
  g.nColumns = table.back().Column == INT32_MAX ? INT32_MAX : table.back().Column + 1;
  return g;
}

// The sum is taken in 64 bits, so a last Row of INT32_MAX does not overflow; such a table fits no
// int32 grid. An empty table never fits.
bool TableFitsGrid(const TColorDataArray& table, std::int32_t nRows, std::int32_t nColumns) {
  if (table.empty()) return false;
  return static_cast<std::int64_t>(table.back().Row) + 1 == nRows &&
         static_cast<std::int64_t>(table.back().Column) + 1 == nColumns;
}

namespace {

// Writes 15 significant digits.
std::string Real15(double v) { return FormatGeneral(v, 15); }

}  // namespace

// The grid is written exactly as given and is not checked against the table. Every entry gets an
// RGB child, which a reader of Version 0.3 expects.
std::string ColorTableText(const TColorDataArray& table, const PatternGrid& grid, bool withReflectance,
                           std::string_view date) {
  // Written directly rather than through a document object: every value is a number or a fixed text, and the
  // bytes stay the same from one XML library version to the next (no space before "/>", no indentation).
  std::string out;
  // The per-entry sizes are estimates that limit reallocation; they are not limits.
  out.reserve(256 + table.size() * (withReflectance ? 900 : 220));
  // Escaping &, < and " is enough inside a double-quoted attribute; > and apostrophes are written
  // as they are.
  const auto attr = [&out](std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    for (char c : value) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
      }
    }
    out += '"';
  };
  out += "<?xml version=\"1.0\"?><";
  out += kColorTableRoot;
  out += "><Info";
  attr("Version", kColorTableVersion);
  attr("Date", date);
  attr("Description", kColorTableDescription);
  out += "/><Patches";
  attr("Number", std::to_string(grid.number));
  attr("NRows", std::to_string(grid.nRows));
  attr("NColumns", std::to_string(grid.nColumns));
  out += '>';
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TColorData& e = table[i];
    const std::string name = ElementName(i);
    out += '<' + name;
    attr("Row", std::to_string(e.Row));
    attr("Column", std::to_string(e.Column));
    attr("C", std::to_string(e.C));
    attr("M", std::to_string(e.M));
    attr("Y", std::to_string(e.Y));
    attr("K", std::to_string(e.K));
    attr("L", Real15(e.L));
    attr("a", Real15(e.a));
    attr("b", Real15(e.b));
    // k runs from 0 to 30, so the names are nm400 to nm700 in 10 nm steps; ParseColorTable does
    // not read them back.
    if (withReflectance)
      for (int k = 0; k < kReflectancePoints; ++k)
        attr("nm" + std::to_string(400 + 10 * k), Real15(static_cast<double>(e.reflectance[static_cast<std::size_t>(k)])));
    out += "><RGB";
    attr("R", std::to_string(e.R));
    attr("G", std::to_string(e.G));
    attr("B", std::to_string(e.B));
    out += "/></" + name + '>';
  }
  out += "</Patches></";
  out += kColorTableRoot;
  out += '>';
  return out;
}

// Uses local time, with localtime_r, in the form two-digit day, two-digit month and four-digit
// year.
std::string ColorTableDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%d/%m/%Y", &local);
  return buffer;
}

// An existing extension is replaced, so both "chart.txt" and "chart" become "chart.clm".
// CrvSavePath, by contrast, only adds an extension when there is none.
std::filesystem::path ColorTablePath(const std::filesystem::path& chosen) {
  std::filesystem::path p = chosen;
  p.replace_extension(kColorTableExtension);
  return p;
}

// The date is taken at save time. message is touched only on failure.
std::optional<std::filesystem::path> SaveColorTable(const std::filesystem::path& chosen, const TColorDataArray& table,
                                                    const PatternGrid& grid, bool withReflectance,
                                                    std::string& message) {
  const std::filesystem::path target = ColorTablePath(chosen);
  const std::string text = ColorTableText(table, grid, withReflectance, ColorTableDate());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!WriteFileAtomically(target, std::span<const std::uint8_t>(bytes, text.size()))) {
    message = "Cannot write the colour table " + target.string();
    return std::nullopt;
  }
  return target;
}

namespace {

// Clamping to ±1000 before RoundHalfEven bounds its input, and the result is then clamped to
// -128..127. Casting through int8 gives the two's-complement byte: a = -3.5 rounds to -4, which
// becomes byte 252.
std::uint8_t SignedByteOf(double v) {
  // Clamped before rounding so that no value is out of the integer's range; -128.4 still rounds to -128.
  const std::int64_t k = std::clamp<std::int64_t>(RoundHalfEven(std::clamp(v, -1000.0, 1000.0)), -128, 127);
  return static_cast<std::uint8_t>(static_cast<std::int8_t>(k));
}

}  // namespace

// For L = 50: l = 50, 50 * 255 / 100 = 127.5, which rounds half to even to 128. L = 100.6 rounds
// to 101, is clamped to 100 and gives 255. Any L below 0 gives 0.
std::array<std::uint8_t, 3> TableLabBytes(double L, double a, double b) {
  const std::int64_t l = std::clamp<std::int64_t>(RoundHalfEven(std::clamp(L, -1000.0, 1000.0)), 0, 100);
  const std::int64_t lByte = RoundHalfEven(static_cast<double>(l) * 255.0 / 100.0);
  return {static_cast<std::uint8_t>(lByte), SignedByteOf(a), SignedByteOf(b)};
}

DisplayColour TableDisplayColour(double L, double a, double b, const ColorimetryTables& tables) {
  const Xyz xyz = LabToXyz(static_cast<float>(L), static_cast<float>(a), static_cast<float>(b), tables.whitePoint());
  return XyzToDisplayColour(xyz.X, xyz.Y, xyz.Z, tables.display());
}

// The display colour is added only when an entry was found; for an empty table it keeps its
// default.
WhiteEntry FindWhiteEntry(const TColorDataArray& table, const ColorimetryTables& tables) {
  WhiteEntry w = FindWhiteEntry(table);
  if (w.index >= 0) {
    const TColorData& e = table[static_cast<std::size_t>(w.index)];
    w.colour = TableDisplayColour(e.L, e.a, e.b, tables);
  }
  return w;
}

// First pass: the first entry with all four inks 0. The fallback keeps the first entry on ties
// because it uses a strict >; with L values of 90, 95 and 95 it picks index 1.
WhiteEntry FindWhiteEntry(const TColorDataArray& table) {
  WhiteEntry w;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TColorData& e = table[i];
    if (e.C == 0 && e.M == 0 && e.Y == 0 && e.K == 0) {
      w.index = static_cast<int>(i);
      break;
    }
  }
  if (w.index < 0 && !table.empty()) {
    w.fallback = true;
    w.index = 0;
    for (std::size_t i = 1; i < table.size(); ++i)
      if (table[i].L > table[static_cast<std::size_t>(w.index)].L) w.index = static_cast<int>(i);
  }
  if (w.index >= 0) {
    const TColorData& e = table[static_cast<std::size_t>(w.index)];
    w.labBytes = TableLabBytes(e.L, e.a, e.b);
  }
  return w;
}

}  // namespace orv
