// Windows-style INI files: sections and keys match without regard to case, the first of duplicates wins,
// values are trimmed and lose one pair of surrounding quotes, lines starting with ";" are comments.
// Typed reads fall back to the caller's default when the text is not a value of that type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class IniFile {
 public:
  IniFile() = default;

  // Larger files are refused as unreadable: no INI file of this program comes near this size.
  static constexpr std::uintmax_t kMaxFileSize = 16u * 1024u * 1024u;

  // nullopt when the file does not exist, cannot be read, or is too large.
  static std::optional<IniFile> Load(const std::filesystem::path& path);
  static IniFile Parse(std::string_view text);

  bool HasSection(std::string_view section) const;
  // The value as written (trimmed, quotes removed), nullopt when the key is absent.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
  // A bool is an integer, nonzero meaning true; "true" or "yes" are not integers and read as the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);

  std::string ToText() const;
  // Writes the whole file through a temporary name, so a failed write leaves the previous file intact.
  bool Save(const std::filesystem::path& path) const;

 private:
  struct Line {
    std::string key;    // empty for a comment or other text kept as written
    std::string value;  // the value, or the raw text of a kept line
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<std::string> preamble_;  // lines before the first section, kept as written
  std::vector<Section> sections_;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace orv
