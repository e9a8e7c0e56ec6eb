// The settings an image window reads. They are reached through these functions because the settings record's header and
// the colour headers cannot be included in the same file.
#pragma once

#include <string>

namespace orv::ui {

class MainForm;

// "Show color values": point readouts add their colour.
bool ShowColourValuesSetting(const MainForm& main);
// "RGB data to Disk": new windows keep their RGB buffer in a temporary file.
bool RgbToDiskSetting(const MainForm& main);
// Where temporary RGB files go (empty: the platform's default).
std::string TemporaryFolderSetting(MainForm& main);

}  // namespace orv::ui
