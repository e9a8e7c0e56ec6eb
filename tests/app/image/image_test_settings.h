// Settings and records of the main window for the image window tests. They live in their own file because the settings
// record's header and the colour headers cannot be included together.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::ui {
class MainForm;
}

namespace orv::test {

class ProgramFolder;

void SetShowColourValues(ui::MainForm& form, bool on);
void SetRgbToDisk(ui::MainForm& form, bool on);
void SetTemporaryFolder(ui::MainForm& form, const std::filesystem::path& folder);
std::string RecentEntry(const ui::MainForm& form, int index);
std::vector<std::uint8_t> RecentFilesBytes(const ui::MainForm& form);
std::vector<std::uint8_t> SettingsBytes(const ui::MainForm& form);
// The recent files as written to the folder.
std::array<std::string, 5> SavedRecentFiles(const ProgramFolder& folder);

}  // namespace orv::test
