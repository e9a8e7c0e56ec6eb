// Windows-style INI files: sections and keys match without regard to case, the first of duplicates wins,
// values are trimmed and lose one pair of surrounding quotes, lines starting with ";" are comments.
// Typed reads fall back to the caller's default when the text is not a value of that type.
// Sections and keys are found through hash indexes, so a lookup costs the same in a file of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
  // Name (any case) -> position of its first occurrence, in an open-addressing table of hashes and positions;
  // the names stay where they are (a section's lines, the list of sections) and are read back through
  // `nameAt` to settle a match. A lookup by string_view allocates nothing.
  class NameIndex {
   public:
    template <typename NameAt>
    std::optional<std::size_t> Find(std::string_view name, const NameAt& nameAt) const;
    // Records `position` for `name` unless the name is already there.
    template <typename NameAt>
    void AddIfAbsent(std::string_view name, std::size_t position, const NameAt& nameAt);

   private:
    struct Slot {
      std::uint32_t hash = 0;             // the low half of the name's hash
      std::uint32_t positionPlusOne = 0;  // 0: empty
    };
    void Grow();
    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::size_t count_ = 0;
  };

  struct Section {
    std::string name;
    std::vector<Line> lines;
    NameIndex keys;  // key -> position in `lines` of its first entry
  };
  // Adds a section at the end; only the first section of a name is ever found.
  Section& AppendSection(std::string_view name);
  // Adds an entry; it is found by its key only when no earlier entry of the section has that key.
  static void AppendEntry(Section& section, std::string_view key, std::string_view value);
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  // Position in the section's lines of the first entry of `key`.
  static std::optional<std::size_t> FindEntry(const Section& section, std::string_view key);

  std::vector<std::string> preamble_;  // lines before the first section, kept as written
  std::deque<Section> sections_;       // a deque: adding a section moves none of the others
  NameIndex sectionIndex_;             // name -> position in sections_ of its first section
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace orv
