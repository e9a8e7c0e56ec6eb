// The `orvalen` command line: file names to open, "--screenshot FILE", "--no-splash" and "--apply-model".
#pragma once

#include <QString>
#include <QStringList>

namespace orv::ui {

// Setting this variable to 1 starts the program without the splash pause (scripted runs, tests).
inline constexpr const char* kNoSplashVariable = "ORVALEN_NO_SPLASH";

struct AppOptions {
  QStringList files;       // opened in order, without the open dialog
  QString screenshotPath;  // save a picture of the windows there and end without the exit question
  bool noSplash = false;
  bool applyModel = false;  // d2u systems: mask and classify the opened images (plastic prediction)
  bool help = false;
  QString error;  // a malformed command line
};

// `arguments` without the program name. Everything that is not one of the options is a file name; "--" ends
// the options.
AppOptions ParseAppOptions(const QStringList& arguments);
QString AppUsage();

}  // namespace orv::ui
