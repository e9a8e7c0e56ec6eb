#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace orv {

TEST(IniFile, WindowsLookupRules) {
  IniFile ini = IniFile::Parse(
      "; comment\r\n"
      "[Info]\r\n"
      "  Sign =  \"Orvalen IniFile\"  \r\n"
      "[system]\n"
      "type=tarvik\n"
      "Type=merrow\n"        // the first of duplicate keys wins
      "count = 12\n"
      "hex=$1F\n"
      "flag=true\n"
      "ratio= 2.5\n"
      "bad=1,5\n"
      ";hidden=1\n"
      "[SYSTEM]\n"
      "late=1\n");           // a repeated section is not read
  EXPECT_EQ(ini.ReadString("info", "SIGN", "n/a"), "Orvalen IniFile");
  EXPECT_EQ(ini.ReadString("System", "TYPE", "A3"), "tarvik");
  EXPECT_EQ(ini.ReadInteger("system", "count", 0), 12);
  EXPECT_EQ(ini.ReadInteger("system", "hex", 0), 31);
  EXPECT_TRUE(ini.ReadBool("system", "count", false));
  EXPECT_FALSE(ini.ReadBool("system", "flag", false));  // "true" is not an integer: default
  EXPECT_TRUE(ini.ReadBool("system", "flag", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("system", "ratio", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("system", "bad", 7.0), 7.0);
  EXPECT_EQ(ini.ReadInteger("system", "bad", -3), -3);
  EXPECT_FALSE(ini.Find("system", "hidden").has_value());
  EXPECT_FALSE(ini.Find("system", "late").has_value());
  EXPECT_FALSE(ini.Find("missing", "type").has_value());
}

TEST(IniFile, WriteKeepsOtherLinesAndReadsBack) {
  IniFile ini = IniFile::Parse("; keep me\n[a]\nx=1\n; note\n");
  ini.WriteString("A", "y", "two");
  ini.WriteInteger("a", "X", 5);
  ini.WriteFloat("b", "f", 0.25);
  ini.WriteBool("b", "on", true);
  IniFile back = IniFile::Parse(ini.ToText());
  EXPECT_EQ(back.ReadInteger("a", "x", 0), 5);
  EXPECT_EQ(back.ReadString("a", "y", ""), "two");
  EXPECT_DOUBLE_EQ(back.ReadFloat("b", "f", 0), 0.25);
  EXPECT_TRUE(back.ReadBool("b", "on", false));
  EXPECT_NE(ini.ToText().find("; keep me"), std::string::npos);
  EXPECT_NE(ini.ToText().find("; note"), std::string::npos);
}

TEST(IniFile, LoadAndSaveFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("ini_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(IniFile::Load(dir / "missing.ini").has_value());
  EXPECT_FALSE(IniFile::Load(dir).has_value());  // a folder is not a file
  IniFile ini;
  ini.WriteString("s", "k", "v");
  ASSERT_TRUE(ini.Save(dir / "out.ini"));
  auto loaded = IniFile::Load(dir / "out.ini");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->ReadString("S", "K", ""), "v");
  std::filesystem::remove_all(dir);
}

TEST(IniFile, WritesKeepTheFirstOccurrenceRuleAndTheLineOrder) {
  // Duplicate sections and keys in several cases: reads and writes go to the first of each, new keys go
  // after the last entry (before the trailing comment), and a copy keeps its own index.
  IniFile ini = IniFile::Parse(
      "[Sys]\nA=1\na=2\n; tail\n"
      "[other]\nx=o\n"
      "[SYS]\nb=late\n");
  ini.WriteString("sys", "A", "one");
  ini.WriteString("SYS", "B", "new");
  ini.WriteString("sys", "C", "three");
  ini.WriteString("fresh", "k", "v");
  ini.WriteString("Fresh", "K", "w");
  IniFile copy = ini;
  copy.WriteString("sys", "a", "copied");
  EXPECT_EQ(ini.ReadString("sys", "a", ""), "one");
  EXPECT_EQ(copy.ReadString("SYS", "A", ""), "copied");
  EXPECT_EQ(ini.ReadString("sys", "b", ""), "new");  // not the repeated section's "late"
  EXPECT_EQ(ini.ReadString("sys", "c", ""), "three");
  EXPECT_EQ(ini.ReadString("FRESH", "k", ""), "w");
  EXPECT_EQ(ini.ToText(),
            "[Sys]\r\nA=one\r\na=2\r\nB=new\r\nC=three\r\n; tail\r\n"
            "[other]\r\nx=o\r\n"
            "[SYS]\r\nb=late\r\n"
            "[fresh]\r\nk=w\r\n");
  // The text read back gives the same answers.
  IniFile back = IniFile::Parse(ini.ToText());
  for (const char* key : {"a", "b", "c"}) EXPECT_EQ(back.Find("sys", key), ini.Find("sys", key)) << key;
  EXPECT_FALSE(back.Find("sys", "x").has_value());
}

// Files of about 15 MB built so that every lookup passes the whole bulk when names are found by scanning:
// 1024 names after a section of other keys, asked for in another case, and a file of one-line sections
// before the one asked for. Parsing is linear in the file; the 1024 lookups after it must cost next to
// nothing (a scan took seconds here), so the bound below is loose enough for a loaded machine.
TEST(IniFile, LookupsDoNotDependOnTheSizeOfTheFile) {
  constexpr int kNames = 1024;
  constexpr std::size_t kBulk = 15u * 1000u * 1000u;
  std::string keys = "[d2u]\n";
  for (int i = 0; keys.size() < kBulk; ++i) keys += "Filler" + std::to_string(i) + "=xxxxxxxxxxxxxxxx\n";
  for (int i = 1; i <= kNames; ++i) keys += "PLASTIC" + std::to_string(i) + "=grade " + std::to_string(i) + "\n";
  std::string sections;
  for (int i = 0; sections.size() < kBulk; ++i) sections += "[s" + std::to_string(i) + "]\n";
  sections += "[d2u]\n";
  for (int i = 1; i <= kNames; ++i) sections += "Plastic" + std::to_string(i) + "=grade " + std::to_string(i) + "\n";

  for (const std::string* text : {&keys, &sections}) {
    ASSERT_LE(text->size(), IniFile::kMaxFileSize);
    const IniFile ini = IniFile::Parse(*text);
    const auto start = std::chrono::steady_clock::now();
    int found = 0;
    for (int round = 0; round < 10; ++round) {
      for (int i = 1; i <= kNames; ++i) {
        const std::string key = "plastic" + std::to_string(i);
        found += ini.ReadString("D2U", key, "") == "grade " + std::to_string(i);
      }
      found -= ini.Find("d2u", "Plastic0").has_value();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(found, 10 * kNames);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 250)
        << "10 x 1024 lookups in a file of " << text->size() << " bytes";
  }
}

}  // namespace orv
