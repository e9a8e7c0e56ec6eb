#include "common/ini_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "common/atomic_file.h"
#include "common/number_format.h"

namespace orv {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view StripQuotes(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    s.remove_prefix(1);
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return Parse(text.str());
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  while (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Section* current = nullptr;
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    std::string_view raw = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view line = TrimBlanks(raw);

    if (!line.empty() && line.front() == '[') {
      std::size_t close = line.find(']');
      std::string_view name = TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      // A repeated section is kept as written but never read: lookups find the first of the name.
      ini.sections_.push_back(Section{std::string(name), {}});
      current = &ini.sections_.back();
      continue;
    }
    std::size_t eq = line.find('=');
    bool isEntry = !line.empty() && line.front() != ';' && eq != std::string_view::npos && eq > 0;
    std::string_view key = isEntry ? TrimBlanks(line.substr(0, eq)) : std::string_view{};
    if (isEntry && !key.empty()) {
      std::string_view value = StripQuotes(TrimBlanks(line.substr(eq + 1)));
      if (current == nullptr) {
        ini.preamble_.emplace_back(raw);
      } else {
        current->lines.push_back(Line{std::string(key), std::string(value)});
      }
    } else if (current == nullptr) {
      ini.preamble_.emplace_back(raw);
    } else {
      current->lines.push_back(Line{{}, std::string(raw)});
    }
  }
  return ini;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (auto& s : sections_)
    if (EqualsIgnoreCase(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const auto& s : sections_)
    if (EqualsIgnoreCase(s.name, name)) return &s;
  return nullptr;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  for (const auto& l : s->lines)
    if (!l.key.empty() && EqualsIgnoreCase(l.key, key)) return l.value;
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  auto v = Find(section, key);
  return v ? *v : std::string(defaultValue);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const {
  auto v = Find(section, key);
  if (!v) return defaultValue;
  return ParseInt(*v).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const {
  auto v = Find(section, key);
  if (!v || v->empty()) return defaultValue;
  return ParseFloat(*v).value_or(defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (s == nullptr) {
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  for (auto& l : s->lines) {
    if (!l.key.empty() && EqualsIgnoreCase(l.key, key)) {
      l.value = std::string(value);
      return;
    }
  }
  // New keys go after the last entry, before trailing blank lines and comments.
  auto pos = s->lines.end();
  while (pos != s->lines.begin() && std::prev(pos)->key.empty()) --pos;
  s->lines.insert(pos, Line{std::string(key), std::string(value)});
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
  return WriteFileAtomically(path, std::span<const std::uint8_t>(
                                       reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orv
