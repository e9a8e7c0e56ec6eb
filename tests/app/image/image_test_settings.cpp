/*
 * Gives the tests reach into the main window's settings, runtime and recent-files records. The
 * setters write one field straight into the live record, and the byte helpers copy a record's
 * serialised form into a plain vector so that tests can compare it with what was written to the
 * folder.
 */
#include "image_test_settings.h"

#include "app_test_support.h"
#include "shell/settings_record.h"

namespace orv::test {

void SetShowColourValues(ui::MainForm& form, bool on) { form.settings().showColourValues = on; }
void SetRgbToDisk(ui::MainForm& form, bool on) { form.settings().rgbToDisk = on; }
void SetTemporaryFolder(ui::MainForm& form, const std::filesystem::path& folder) {
  form.runtime().temporaryFolder = folder.string();
}
// The index is cast to size_t and used without a range check, so it must lie within the entries.
std::string RecentEntry(const ui::MainForm& form, int index) {
  return form.recentFiles().entries[static_cast<std::size_t>(index)];
}
std::vector<std::uint8_t> RecentFilesBytes(const ui::MainForm& form) {
  const auto bytes = form.recentFiles().ToBytes();
  return {bytes.begin(), bytes.end()};
}
std::vector<std::uint8_t> SettingsBytes(const ui::MainForm& form) {
  const auto bytes = form.settings().ToBytes();
  return {bytes.begin(), bytes.end()};
}
std::array<std::string, 5> SavedRecentFiles(const ProgramFolder& folder) {
  return RecentFiles::Load(folder.path()).entries;
}

}  // namespace orv::test
