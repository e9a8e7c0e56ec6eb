// The `orvalen` executable: one instance per executable name, the main window, the files of the command line,
// and the event loop until the main window's exit sequence has run.
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "plastic/ui/plastic_script.h"
#include "platform/platform.h"
#include "shell/program_folder.h"
#include "shell/ui/app_icons.h"
#include "shell/ui/app_options.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "shell/ui/tool_windows.h"

namespace {

constexpr const char* kApplicationTitle = "Orvalen";
// Time the windows get to show themselves (and any first image to be built) before a screenshot.
constexpr int kScreenshotDelayMs = 1500;

std::string ExecutableName(const char* argv0) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.filename().empty()) return exe.filename().string();
  return std::filesystem::path(argv0 != nullptr ? argv0 : "orvalen").filename().string();
}

// Nobody is there to answer a message box in a screenshot run: messages go to the error stream and take the
// answer that changes nothing.
class ConsoleMessages : public orv::ui::MessageHandler {
 public:
  orv::ui::MessageReply Show(const orv::ui::MessageRequest& request) override {
    std::fprintf(stderr, "orvalen: %s\n", request.text.toLocal8Bit().constData());
    switch (request.buttons) {
      case orv::ui::MessageButtons::Ok:
        return orv::ui::MessageReply::Ok;
      case orv::ui::MessageButtons::YesNo:
        return orv::ui::MessageReply::No;
      default:
        return orv::ui::MessageReply::Cancel;
    }
  }
};

// The screen as the user would see it. On an X display the screen itself (window frames and stacking as the
// window manager made them); elsewhere every visible window drawn at its place, the main window first.
bool SaveScreenshot(orv::ui::MainForm& form, const QString& path) {
  QScreen* screen = form.screen() != nullptr ? form.screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr && QGuiApplication::platformName() == "xcb") {
    const QPixmap shot = screen->grabWindow(0);
    if (!shot.isNull()) return shot.save(path, "PNG");
  }
  QRect area = screen != nullptr ? screen->geometry() : form.frameGeometry();
  if (area.isEmpty()) area = form.frameGeometry();
  QPixmap picture(area.size());
  picture.fill(QColor(58, 64, 74));
  QPainter painter(&picture);
  auto draw = [&](QWidget* w) { painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab()); };
  draw(&form);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != &form && w->isVisible() && w->isWindow()) draw(w);
  }
  painter.end();
  return picture.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  // A second start while the first runs ends at once, quietly.
  const auto instance = orv::SingleInstanceLock::Acquire(ExecutableName(argc > 0 ? argv[0] : nullptr));
  if (!instance) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName(kApplicationTitle);
  // No application display name: the platform would append it to every window title.
  QApplication::setWindowIcon(orv::ui::ApplicationIcon());
  QApplication::setQuitOnLastWindowClosed(false);
  QLocale::setDefault(QLocale::c());

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  const orv::ui::AppOptions options = orv::ui::ParseAppOptions(arguments);
  if (options.help || !options.error.isEmpty()) {
    if (!options.error.isEmpty()) std::fprintf(stderr, "orvalen: %s\n", options.error.toLocal8Bit().constData());
    std::fprintf(options.help ? stdout : stderr, "%s", orv::ui::AppUsage().toLocal8Bit().constData());
    return options.help ? 0 : 2;
  }

  std::unique_ptr<ConsoleMessages> console;
  if (!options.screenshotPath.isEmpty()) {
    console = std::make_unique<ConsoleMessages>();
    orv::ui::Messages::SetHandler(console.get());
  }

  orv::ui::MainFormOptions formOptions;
  formOptions.programFolder = orv::EffectiveProgramFolder();
  formOptions.showSplash = !options.noSplash;
  orv::ui::MainForm form(formOptions);
  if (!form.created()) return 1;
  orv::ui::RegisterToolWindows(form);
  QObject::connect(&form, &orv::ui::MainForm::exitFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  // Maximised; without a window manager (a virtual display) the size is set by hand.
  if (QScreen* screen = QGuiApplication::primaryScreen()) form.setGeometry(screen->availableGeometry());
  form.showMaximized();

  if (!options.files.isEmpty()) form.OpenCommandLineFiles(options.files);
  orv::ui::RegisterCursors();

  int status = 0;
  auto screenshotLater = [&] {
    QTimer::singleShot(kScreenshotDelayMs, &form, [&] {
      if (!SaveScreenshot(form, options.screenshotPath)) {
        std::fprintf(stderr, "orvalen: cannot write the screenshot %s\n",
                     options.screenshotPath.toLocal8Bit().constData());
        status = 1;
      }
      form.CloseWithoutSaving();
    });
  };
  if (options.applyModel) {
    // Once the windows are up; the screenshot waits for the classification.
    QTimer::singleShot(0, &form, [&] {
      QString error;
      if (!orv::ui::ApplyModelToOpenImages(form, &error)) {
        std::fprintf(stderr, "orvalen: --apply-model: %s\n", error.toLocal8Bit().constData());
        status = 1;
      }
      if (!options.screenshotPath.isEmpty()) screenshotLater();
    });
  } else if (!options.screenshotPath.isEmpty()) {
    screenshotLater();
  }
  const int loop = app.exec();
  return status != 0 ? status : loop;
}
