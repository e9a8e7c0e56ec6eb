/*
 * Records when the first open of files began and, on the first picture drawn, prints the times
 * since program start and since that open to the error stream when kReportFirstPictureVariable is
 * set and non-empty. It then closes the main window without saving.
 */
#include "image/ui/first_picture_report.h"

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "shell/ui/main_form.h"

namespace orv::ui {

namespace {

using Clock = std::chrono::steady_clock;
// Taken while the program's libraries are initialised, before main runs.
const Clock::time_point g_programStart = Clock::now();
// Set only by the first NoteOpenStarted. While it is empty the second time is left out of the
// report.
std::optional<Clock::time_point> g_openStart;
bool g_reported = false;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

void NoteOpenStarted() {
  if (!g_openStart) g_openStart = Clock::now();
}

void NoteFirstPicture(MainForm& main) {
  if (g_reported) return;
  // Set before the variable is checked, so only the first picture is ever looked at, even when
  // reporting is off.
  g_reported = true;
  const char* wanted = std::getenv(kReportFirstPictureVariable);
  if (wanted == nullptr || *wanted == '\0') return;
  const Clock::time_point now = Clock::now();
  std::fprintf(stderr, "first picture: %.1f ms after start", Milliseconds(g_programStart, now));
  if (g_openStart) std::fprintf(stderr, ", %.1f ms after the open began", Milliseconds(*g_openStart, now));
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  // The zero-delay timer runs the close from the event loop, after the caller's drawing has
  // returned.
  QTimer::singleShot(0, &main, [&main] { main.CloseWithoutSaving(); });
}

}  // namespace orv::ui
