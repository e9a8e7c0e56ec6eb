/*
 * Parses INI text into a preamble, a list of sections and their lines, edits it in place and
 * writes it back. Parse builds the structure through AppendSection and AppendEntry, which record
 * the first position of each name in a NameIndex. Find and the typed reads go through FindSection
 * and FindEntry. NameIndex is a linear-probing table of 32-bit hashes and positions that settles a
 * match by reading the name back from sections_ or a section's lines. WriteString places new keys
 * so that indexed positions stay valid, and Save writes ToText through WriteFileAtomically.
 */
#include "common/ini_file.h"

#include <fstream>
#include <limits>
#include <random>
#include <system_error>

#include "common/atomic_file.h"
#include "common/number_format.h"

namespace orv {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  // The six ASCII blanks are cut from both ends; a line of blanks only becomes empty.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view StripQuotes(std::string_view s) {
  // Only a matching pair is removed: "'a" or "\"a'" stays as it is, and so does a lone quote
  // character.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    s.remove_prefix(1);
    s.remove_suffix(1);
  }
  return s;
}

unsigned char FoldCase(char c) {
  unsigned char x = static_cast<unsigned char>(c);
  // ASCII letters only: every other byte, including those of non-ASCII letters, compares as it is.
  return x >= 'A' && x <= 'Z' ? static_cast<unsigned char>(x - 'A' + 'a') : x;
}

// A start value chosen afresh by each process, so that a file cannot be made up in advance of names that
// all fall on one place of the index.
std::uint64_t HashSeed() {
  // A function-local static is set up once per process, on the first hash, even with several
  // threads.
  static const std::uint64_t seed = [] {
    std::uint64_t value = 0xcbf29ce484222325ull;
    try {
      std::random_device device;
      // Two 32-bit draws are combined into the high and low halves of the value mixed into the
      // start value.
      value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
      // No source of randomness: the fixed start value, which is still a good hash.
    }
    return value;
  }();
  return seed;
}

// FNV-1a over the case-folded bytes from the process's seed, then a 64-bit finaliser so that the low bits
// the table uses depend on every byte.
std::uint32_t FoldedHash(std::string_view s) {
  std::uint64_t h = HashSeed();
  for (char c : s) {
    h ^= FoldCase(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  // Only the low 32 bits are kept; they are what a Slot stores and what the table masks.
  return static_cast<std::uint32_t>(h);
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so strings of different lengths never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

template <typename NameAt>
std::optional<std::size_t> IniFile::NameIndex::Find(std::string_view name, const NameAt& nameAt) const {
  // An index that has never had a name added has no slots and finds nothing.
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t hash = FoldedHash(name);
  const std::size_t mask = slots_.size() - 1;
  // Linear probing from hash & mask: with 8 slots, a hash of 13 starts at slot 5, then tries 6, 7,
  // 0. The loop ends because the table is kept at most half full, so an empty slot always exists.
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.positionPlusOne == 0) return std::nullopt;
    // The stored hash is compared first, so the name is read back through nameAt only on a hash
    // match.
    if (slot.hash == hash && EqualsIgnoreCase(nameAt(slot.positionPlusOne - 1), name)) return slot.positionPlusOne - 1;
  }
}

template <typename NameAt>
void IniFile::NameIndex::AddIfAbsent(std::string_view name, std::size_t position, const NameAt& nameAt) {
  // Positions are kept in 32 bits: a text of four thousand million lines is far beyond any file this reads.
  if (position >= std::numeric_limits<std::uint32_t>::max()) return;
  // The table grows before it would pass half full: with 8 slots and 4 names, the fifth gives (4 +
  // 1) * 2 = 10 > 8, so it doubles to 16. An empty table grows to 8 on the first add.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::uint32_t hash = FoldedHash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.positionPlusOne == 0) {
      slot = Slot{hash, static_cast<std::uint32_t>(position + 1)};
      ++count_;
      return;
    }
    // A name already present keeps its earlier position, so the first occurrence is the one found.
    if (slot.hash == hash && EqualsIgnoreCase(nameAt(slot.positionPlusOne - 1), name)) return;
  }
}

void IniFile::NameIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  // Old slots are re-placed by their stored hashes alone; their names are all distinct, so no
  // comparison is needed.
  slots_.assign(old.empty() ? 8 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.positionPlusOne == 0) continue;
    std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
    while (slots_[i].positionPlusOne != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
  std::error_code ec;
  // A missing path, a directory or an error from the file system all give nullopt.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  // A file that shrank since its size was taken is read as far as it goes.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return Parse(text);
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  while (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Section* current = nullptr;
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    std::string_view raw = text.substr(0, eol);
    // A last line with no newline is taken whole, and the loop then ends on the empty rest.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    // CRLF line ends lose their CR, so the line is kept raw without it.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view line = TrimBlanks(raw);

    if (!line.empty() && line.front() == '[') {
      std::size_t close = line.find(']');
      // "[name" without ']' takes the rest of the line; text after ']' is dropped: "[ Main ] ; x"
      // gives the section "Main".
      std::string_view name = TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      // A repeated section is kept as written but never read: lookups find the first of the name.
      current = &ini.AppendSection(name);
      continue;
    }
    std::size_t eq = line.find('=');
    // An entry needs '=' after at least one character and no leading ';': "=x" and "; a=b" are
    // kept as text.
    bool isEntry = !line.empty() && line.front() != ';' && eq != std::string_view::npos && eq > 0;
    std::string_view key = isEntry ? TrimBlanks(line.substr(0, eq)) : std::string_view{};
    if (isEntry && !key.empty()) {
      std::string_view value = StripQuotes(TrimBlanks(line.substr(eq + 1)));
      if (current == nullptr) {
        // Entries before the first section are kept raw in the preamble and can never be looked
        // up.
        ini.preamble_.emplace_back(raw);
      } else {
        AppendEntry(*current, key, value);
      }
    } else if (current == nullptr) {
      ini.preamble_.emplace_back(raw);
    } else {
      // A comment, blank or other line becomes a keyless Line holding its raw text.
      current->lines.push_back(Line{{}, std::string(raw)});
    }
  }
  return ini;
}

IniFile::Section& IniFile::AppendSection(std::string_view name) {
  // sections_ is a deque, so the reference returned stays valid as later sections are appended.
  sections_.emplace_back(Section{std::string(name), {}, {}});
  sectionIndex_.AddIfAbsent(name, sections_.size() - 1,
                            [this](std::size_t i) -> std::string_view { return sections_[i].name; });
  return sections_.back();
}

void IniFile::AppendEntry(Section& section, std::string_view key, std::string_view value) {
  section.lines.push_back(Line{std::string(key), std::string(value)});
  section.keys.AddIfAbsent(key, section.lines.size() - 1,
                           [&section](std::size_t i) -> std::string_view { return section.lines[i].key; });
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  auto i = sectionIndex_.Find(name, [this](std::size_t k) -> std::string_view { return sections_[k].name; });
  return i ? &sections_[*i] : nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  auto i = sectionIndex_.Find(name, [this](std::size_t k) -> std::string_view { return sections_[k].name; });
  return i ? &sections_[*i] : nullptr;
}

std::optional<std::size_t> IniFile::FindEntry(const Section& section, std::string_view key) {
  // An empty key is never found; keyless lines hold text, not entries.
  if (key.empty()) return std::nullopt;
  return section.keys.Find(key, [&section](std::size_t k) -> std::string_view { return section.lines[k].key; });
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  const auto line = FindEntry(*s, key);
  if (!line) return std::nullopt;
  // The value is copied out, so the result does not depend on later edits.
  return s->lines[*line].value;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  auto v = Find(section, key);
  return v ? *v : std::string(defaultValue);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const {
  auto v = Find(section, key);
  if (!v) return defaultValue;
  // Text that ParseInt rejects falls back to the default, as a missing key does.
  return ParseInt(*v).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default goes in as 1 or 0, so a missing or unreadable value returns it unchanged.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const {
  auto v = Find(section, key);
  // An empty value gives the default without being parsed.
  if (!v || v->empty()) return defaultValue;
  return ParseFloat(*v).value_or(defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  // A missing section is appended at the end of the file and indexed under its name.
  if (s == nullptr) s = &AppendSection(section);
  if (const auto line = FindEntry(*s, key)) {
    // Only the first entry of the key is changed; later duplicates keep their values.
    s->lines[*line].value = std::string(value);
    return;
  }
  // New keys go after the last entry, before trailing blank lines and comments. Only lines without a key
  // follow that place, so the positions in the key index stay valid.
  std::size_t pos = s->lines.size();
  while (pos > 0 && s->lines[pos - 1].key.empty()) --pos;
  // (An empty key makes a line without a key, as it always has: kept as text, never found.)
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(pos), Line{std::string(key), std::string(value)});
  // FindEntry has just shown the key is absent, so AddIfAbsent records this position.
  if (!key.empty())
    s->keys.AddIfAbsent(key, pos, [s](std::size_t i) -> std::string_view { return s->lines[i].key; });
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FormatGeneral(value, 15));
}

std::string IniFile::ToText() const {
  std::string out;
  // Lines end in CRLF whatever the input used, and values are written as stored, so quotes and
  // blanks removed on reading do not come back.
  for (const auto& p : preamble_) {
    out += p;
    out += "\r\n";
  }
  for (const auto& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (const auto& l : s.lines) {
      if (l.key.empty()) {
        out += l.value;
      } else {
        out += l.key + "=" + l.value;
      }
      out += "\r\n";
    }
  }
  return out;
}

bool IniFile::Save(const std::filesystem::path& path) const {
  std::string text = ToText();
  // The text goes out as one piece; on failure the previous file stays as it was.
  return WriteFileAtomically(path, std::span<const std::uint8_t>(
                                       reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orv
