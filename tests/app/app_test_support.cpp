/*
 * Provides window-test helpers. ScriptedUi installs itself as the message and file-dialog handler
 * when constructed and puts the previous handlers back when destroyed; it records every request
 * and answers from queues. ProgramFolder makes a unique directory for each process and instance,
 * optionally filled with data files, and deletes it at the end. MakeMainForm builds a main window
 * in that folder. StubImageWindow registers with a main window for as long as it exists and
 * scripts its answers to close requests.
 */
#include "app_test_support.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <fstream>

namespace orv::test {

// ---------------------------------------------------------------------------------------------------------
// ScriptedUi

ScriptedUi::ScriptedUi()
    : previousMessages_(ui::Messages::SetHandler(this)), previousDialogs_(ui::FileDialogs::SetHandler(this)) {}

// Restores whatever was installed before, so nested instances must be destroyed in reverse order
// of construction.
ScriptedUi::~ScriptedUi() {
  ui::Messages::SetHandler(previousMessages_);
  ui::FileDialogs::SetHandler(previousDialogs_);
}

QStringList ScriptedUi::texts() const {
  QStringList list;
  for (const Shown& s : shown_) list.append(s.text);
  return list;
}

// The request is recorded before onShow runs and before the reply is chosen. Without a queued
// reply, Ok buttons get Ok, YesNo gets No, and anything else gets Cancel.
ui::MessageReply ScriptedUi::Show(const ui::MessageRequest& request) {
  shown_.append({request.kind, request.buttons, request.text});
  if (onShow) onShow(shown_.back());
  if (!replies_.isEmpty()) return replies_.dequeue();
  switch (request.buttons) {
    case ui::MessageButtons::Ok:
      return ui::MessageReply::Ok;
    case ui::MessageButtons::YesNo:
      return ui::MessageReply::No;
    default:
      return ui::MessageReply::Cancel;
  }
}

ui::FileDialogResult ScriptedUi::Open(const ui::FileDialogRequest& request, bool /*multiple*/) {
  openRequests_.append(request);
  // An empty file list stands for a cancelled dialog; the request's filter index is echoed back.
  if (opens_.isEmpty()) return {{}, request.filterIndex};
  return opens_.dequeue();
}

ui::FileDialogResult ScriptedUi::Save(const ui::FileDialogRequest& request) {
  saveRequests_.append(request);
  if (saves_.isEmpty()) return {{}, request.filterIndex};
  return saves_.dequeue();
}

bool ScriptedUi::OpenWithDesktop(const QString& path) {
  desktop_.append(path);
  return desktopOpens_;
}

// ---------------------------------------------------------------------------------------------------------
// ProgramFolder

ProgramFolder::ProgramFolder(bool installation) {
  static std::atomic<int> counter{0};
  std::filesystem::path base;
  if (const char* env = std::getenv("ORVALEN_PROGRAM_FOLDER"); env != nullptr && *env != '\0')
    base = env;
  else
    base = std::filesystem::temp_directory_path() / "orvalen_app_tests";
  // The process id and the counter keep folders apart; the third folder of process 4242 is
  // "run_4242_2".
  path_ = base / ("run_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Clears leftovers from an earlier run that had the same process id.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  if (!installation) return;
  for (const char* name : {"CIE1964.tv", "illuminantD65.lpd", "GammaCorrection", "gray.hdr", "color.hdr"}) {
    std::filesystem::copy_file(std::filesystem::path(ORVALEN_DATA_DIR) / name, path_ / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

void ProgramFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::vector<std::uint8_t> ProgramFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // A missing file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ProgramFolder::Exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(path_ / name, ec);
}

void ProgramFolder::Remove(const std::string& name) const {
  std::error_code ec;
  std::filesystem::remove(path_ / name, ec);
}

void ProgramFolder::WriteSystemConfig(const std::string& type, const std::string& extra) const {
  Write("Orvix.ini", "[info]\nSign=Orvalen IniFile\n[system]\ntype=" + type + "\n" + extra);
}

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<ui::MainForm> MakeMainForm(const ProgramFolder& folder, bool show, QSize size) {
  ui::MainFormOptions options;
  options.programFolder = folder.path();
  options.showSplash = false;
  auto form = std::make_unique<ui::MainForm>(options);
  if (show && form->created()) {
    form->resize(size);
    form->show();
    // An unexposed window only logs a warning; the test goes on.
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("main window not exposed");
  }
  return form;
}

// ---------------------------------------------------------------------------------------------------------
// StubImageWindow

StubImageWindow::StubImageWindow(ui::MainForm& form, QString fileName) : form_(form), fileName_(std::move(fileName)) {
  // The brackets let the join form's list show just the file name.
  setWindowTitle("Image Reconstruction [" + fileName_ + "]");
  form_.RegisterImageWindow(this);
}

StubImageWindow::~StubImageWindow() { form_.UnregisterImageWindow(this); }

// Example: with refusals at 2, the first two requests return false and the third closes the
// window; every request is counted and reaches onCloseRequest first.
bool StubImageWindow::CloseForExit() {
  ++closeRequests;
  if (onCloseRequest) onCloseRequest();
  if (refusals > 0) {
    --refusals;
    return false;
  }
  close();
  return true;
}

}  // namespace orv::test
