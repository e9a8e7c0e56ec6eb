#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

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

}  // namespace orv
