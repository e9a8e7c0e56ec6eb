/*
 * Thin accessors for an image window: they read the show-colour-values and RGB-to-disk flags from
 * the main form's settings and the temporary folder from its runtime.
 */
#include "image/ui/image_settings.h"

#include "shell/settings_record.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

bool ShowColourValuesSetting(const MainForm& main) { return main.settings().showColourValues; }
bool RgbToDiskSetting(const MainForm& main) { return main.settings().rgbToDisk; }
std::string TemporaryFolderSetting(MainForm& main) { return main.runtime().temporaryFolder; }

}  // namespace orv::ui
