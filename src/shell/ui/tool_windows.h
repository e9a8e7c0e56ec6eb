// The windows the menus open, provided by the modules that own them.
#pragma once

namespace orv::ui {

class MainForm;

// Gives the main window the factory of every tool window that is part of the program (setup dialog, region
// manager, converters, instrument windows...). Called once, after the main window is created.
void RegisterToolWindows(MainForm& form);

}  // namespace orv::ui
