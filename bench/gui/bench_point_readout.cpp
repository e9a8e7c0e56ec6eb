// Latency of the point readout: a mouse press on a pixel of an image window until its spectrum is plotted and its rows
// are in the main window's grids, on a file-backed image (one seek and one read per click).
//
//   QT_QPA_PLATFORM=offscreen bench_point_readout FILE [PRESSES] [--no-colour]
//
// Opens FILE in a main window (the program folder is ORVALEN_PROGRAM_FOLDER or the build's bin folder, only read),
// presses the left button on PRESSES pixels spread over the picture (default 200), and prints the median and the
// largest time of the press handler alone and of the press with the repaint it causes (the spectrum chart and both
// grids drawn). With --no-colour the "Show color values" option is off (spectrum only).
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shell/grid_model.h"
#include "shell/program_folder.h"
#include "shell/settings_record.h"
#include "shell/ui/image_window_base.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace {

class ConsoleMessages : public orv::ui::MessageHandler {
 public:
  orv::ui::MessageReply Show(const orv::ui::MessageRequest& request) override {
    std::fprintf(stderr, "message: %s\n", request.text.toLocal8Bit().constData());
    ++count;
    return request.buttons == orv::ui::MessageButtons::YesNo ? orv::ui::MessageReply::No
                                                             : orv::ui::MessageReply::Cancel;
  }
  int count = 0;
};

struct Summary {
  double median = 0.0;
  double max = 0.0;
};

Summary Summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Summary s;
  if (ms.empty()) return s;
  const std::size_t n = ms.size();
  s.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
  s.max = ms.back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  const bool colour = !args.removeAll("--no-colour");
  if (args.isEmpty()) {
    std::fprintf(stderr, "usage: bench_point_readout FILE [PRESSES] [--no-colour]\n");
    return 2;
  }
  const QString file = args[0];
  const int presses = args.size() > 1 ? std::max(1, args[1].toInt()) : 200;

  ConsoleMessages messages;
  orv::ui::Messages::SetHandler(&messages);
  orv::ui::MainFormOptions options;
  options.programFolder = std::getenv(orv::kProgramFolderVariable) != nullptr ? orv::EffectiveProgramFolder()
                                                                              : std::filesystem::path(ORVALEN_BIN_DIR);
  options.showSplash = false;
  orv::ui::MainForm form(options);
  if (!form.created()) return 1;
  form.settings().showColourValues = colour;
  form.resize(1600, 1000);
  form.show();

  QElapsedTimer open;
  open.start();
  form.OpenCommandLineFiles({file});
  const double openMs = open.nsecsElapsed() / 1e6;
  if (form.imageWindows().isEmpty()) {
    std::fprintf(stderr, "the image did not open\n");
    return 1;
  }
  QWidget* window = form.imageWindows().front();
  auto* control = window->findChild<QWidget*>("imageControl");
  QCoreApplication::processEvents();

  std::vector<double> handler;
  std::vector<double> withRepaint;
  handler.reserve(static_cast<std::size_t>(presses));
  withRepaint.reserve(static_cast<std::size_t>(presses));
  std::uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  const int rowsBefore = form.reflectanceGrid().rowCount();
  for (int i = 0; i < presses; ++i) {
    const QPoint at(next(control->width()), next(control->height()));
    QElapsedTimer t;
    t.start();
    QTest::mousePress(control, Qt::LeftButton, {}, at);
    const qint64 handled = t.nsecsElapsed();
    QCoreApplication::processEvents();
    const qint64 painted = t.nsecsElapsed();
    QTest::mouseRelease(control, Qt::LeftButton, {}, at);
    handler.push_back(handled / 1e6);
    withRepaint.push_back(painted / 1e6);
  }
  const int rows = form.reflectanceGrid().rowCount() - rowsBefore;
  const Summary h = Summarise(handler);
  const Summary p = Summarise(withRepaint);
  std::printf("file: %s\n", file.toLocal8Bit().constData());
  std::printf("open and first picture: %.1f ms\n", openMs);
  std::printf("presses: %d, reflectance rows added: %d, colour values: %s\n", presses, rows, colour ? "on" : "off");
  std::printf("press handled (spectrum plotted, rows added): median %.3f ms, max %.3f ms\n", h.median, h.max);
  std::printf("press and repaint (chart and grids drawn):     median %.3f ms, max %.3f ms\n", p.median, p.max);
  // The main window's charts and grids grow with every press: the cost of the first and the last presses.
  const std::size_t part = std::min<std::size_t>(50, withRepaint.size());
  const Summary first = Summarise({withRepaint.begin(), withRepaint.begin() + static_cast<std::ptrdiff_t>(part)});
  const Summary last = Summarise({withRepaint.end() - static_cast<std::ptrdiff_t>(part), withRepaint.end()});
  std::printf("press and repaint, first %zu presses:          median %.3f ms, max %.3f ms\n", part, first.median,
              first.max);
  std::printf("press and repaint, last %zu presses:           median %.3f ms, max %.3f ms\n", part, last.median,
              last.max);
  // Leave without the exit question and without writing any record.
  form.CloseWithoutSaving();
  orv::ui::Messages::SetHandler(nullptr);
  return messages.count == 0 && rows == presses ? 0 : 1;
}
