// Support for the window tests: scripted answers to message boxes and file dialogs, fresh program folders with
// the installation files, the main window made for a test, and a stub image window.
#pragma once

#include <QList>
#include <QQueue>
#include <QSize>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/ui/file_dialogs.h"
#include "shell/ui/image_window_base.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::test {

// Answers message boxes and file dialogs from a script and records what was shown. Installed in place of the
// real boxes and dialogs for its lifetime.
class ScriptedUi : public ui::MessageHandler, public ui::FileDialogHandler {
 public:
  struct Shown {
    ui::MessageKind kind;
    ui::MessageButtons buttons;
    QString text;
  };

  ScriptedUi();
  ~ScriptedUi() override;
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  // Replies to the next message boxes, in order. With none left a box gets the answer that changes nothing
  // (OK, No or Cancel).
  void Reply(ui::MessageReply reply) { replies_.enqueue(reply); }
  // Answers to the next open and save dialogs; with none left a dialog is cancelled.
  void AnswerOpen(const QStringList& files, int filterIndex = 1) { opens_.enqueue({files, filterIndex}); }
  void AnswerSave(const QString& path, int filterIndex = 1) { saves_.enqueue({{path}, filterIndex}); }

  const QList<Shown>& shown() const { return shown_; }
  QStringList texts() const;
  void ClearShown() { shown_.clear(); }
  const QList<ui::FileDialogRequest>& openRequests() const { return openRequests_; }
  const QList<ui::FileDialogRequest>& saveRequests() const { return saveRequests_; }
  const QStringList& openedWithDesktop() const { return desktop_; }
  // Whether the desktop has a program for the files handed to it (it has, unless told otherwise).
  void SetDesktopOpens(bool opens) { desktopOpens_ = opens; }
  // Called for every message box, after it is recorded.
  std::function<void(const Shown&)> onShow;

  ui::MessageReply Show(const ui::MessageRequest& request) override;
  ui::FileDialogResult Open(const ui::FileDialogRequest& request, bool multiple) override;
  ui::FileDialogResult Save(const ui::FileDialogRequest& request) override;
  bool OpenWithDesktop(const QString& path) override;

 private:
  ui::MessageHandler* previousMessages_;
  ui::FileDialogHandler* previousDialogs_;
  QQueue<ui::MessageReply> replies_;
  QQueue<ui::FileDialogResult> opens_;
  QQueue<ui::FileDialogResult> saves_;
  QList<Shown> shown_;
  QList<ui::FileDialogRequest> openRequests_;
  QList<ui::FileDialogRequest> saveRequests_;
  QStringList desktop_;
  bool desktopOpens_ = true;
};

// A fresh program folder under ORVALEN_PROGRAM_FOLDER (or the temporary directory), removed at the end. With
// `installation` it holds the installation files of the source tree's data folder.
class ProgramFolder {
 public:
  explicit ProgramFolder(bool installation = true);
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  QString file(const std::string& name) const { return QString::fromStdString((path_ / name).string()); }

  void Write(const std::string& name, const std::string& bytes) const;
  std::vector<std::uint8_t> Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;
  // A signed "Orvix.ini" naming the system type.
  void WriteSystemConfig(const std::string& type, const std::string& extra = {}) const;

 private:
  std::filesystem::path path_;
};

// The main window of a test: made in `folder` without the splash, sized and shown.
std::unique_ptr<ui::MainForm> MakeMainForm(const ProgramFolder& folder, bool show = true,
                                           QSize size = QSize(1400, 900));

// An image window that records how the main window closes it.
class StubImageWindow : public ui::ImageWindowBase {
 public:
  StubImageWindow(ui::MainForm& form, QString fileName);
  ~StubImageWindow() override;

  QString fileName() const override { return fileName_; }
  bool CloseForExit() override;

  int closeRequests = 0;
  // Refuses this many close requests before it closes.
  int refusals = 0;
  // Called when the window is asked to close (before it closes).
  std::function<void()> onCloseRequest;

 private:
  ui::MainForm& form_;
  QString fileName_;
};

}  // namespace orv::test
