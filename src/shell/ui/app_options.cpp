/*
 * Turns the command-line arguments into AppOptions in one left-to-right pass, then lets the
 * environment switch the splash off. It also supplies the usage text that the help option prints.
 * A malformed --screenshot stops the parse at once with error set, keeping only what was read
 * before it.
 */
#include "shell/ui/app_options.h"

#include <QProcessEnvironment>

namespace orv::ui {

AppOptions ParseAppOptions(const QStringList& arguments) {
  AppOptions options;
  bool optionsEnded = false;
  // The index is also advanced inside the --screenshot case, so the file name after it is consumed
  // and never seen as a separate argument.
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments.at(i);
    if (optionsEnded) {
      options.files.append(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--screenshot") {
      // Example: {"--screenshot"} alone, or followed by "", yields the error; {"--screenshot",
      // "a.png", "x.sif"} takes a.png as the path and x.sif as a file.
      if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
        options.error = "--screenshot needs a file name";
        return options;
      }
      options.screenshotPath = arguments.at(++i);
    } else if (a.startsWith("--screenshot=")) {
      // sizeof counts the terminating NUL, hence the minus one: the 13-character prefix is cut
      // off, so "--screenshot=a.png" gives "a.png".
      options.screenshotPath = a.mid(static_cast<qsizetype>(sizeof("--screenshot=") - 1));
      if (options.screenshotPath.isEmpty()) {
        options.error = "--screenshot needs a file name";
        return options;
      }
    } else if (a == "--no-splash") {
      options.noSplash = true;
    } else if (a == "--apply-model") {
      options.applyModel = true;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else {
      // Any other text, including an unknown option such as "-x", is taken as a file name.
      options.files.append(a);
    }
  }
  // Read after the loop, so the variable can only turn the splash off, never back on; any value
  // other than exactly "1" is ignored.
  if (QProcessEnvironment::systemEnvironment().value(kNoSplashVariable) == "1") options.noSplash = true;
  return options;
}

QString AppUsage() {
  return "Usage: orvalen [--no-splash] [--apply-model] [--screenshot FILE.png] [--] [FILE.sif ...]\n"
         "  FILE.sif            spectral images to open, in order\n"
         "  --no-splash         start without the splash pause (also ORVALEN_NO_SPLASH=1)\n"
         "  --apply-model       on a d2u system: open Plastic Analysis, then give every opened image\n"
         "                      the default threshold mask and apply the model to it\n"
         "  --screenshot FILE   save a picture of the windows once they are shown, then end\n"
         "                      without the exit question and without writing the settings\n";
}

}  // namespace orv::ui
