// The one way the program asks for file names and hands files to the desktop. FileDialogs shows real
// QFileDialogs unless a handler is installed; tests install one that answers from a script.
#pragma once

#include <QString>
#include <QStringList>

namespace orv::ui {

struct FileDialogRequest {
  QString caption;      // empty: the platform's own title
  QString folder;       // initial folder
  QStringList filters;  // "Spectral Image File (*.sif)", ...
  int filterIndex = 1;  // 1-based, the filter shown first
  QString fileName;     // suggested name (save dialogs)
  QString defaultSuffix;
};

struct FileDialogResult {
  QStringList files;    // empty when the user cancelled
  int filterIndex = 1;  // 1-based, the filter chosen
  bool accepted() const { return !files.isEmpty(); }
};

class FileDialogHandler {
 public:
  virtual ~FileDialogHandler() = default;
  virtual FileDialogResult Open(const FileDialogRequest& request, bool multiple) = 0;
  virtual FileDialogResult Save(const FileDialogRequest& request) = 0;
  // Opens a file with the desktop's default program; false when there is none.
  virtual bool OpenWithDesktop(const QString& path) = 0;
};

class FileDialogs {
 public:
  static FileDialogResult OpenFiles(const FileDialogRequest& request);  // multiple selection
  static FileDialogResult OpenFile(const FileDialogRequest& request);
  static FileDialogResult SaveFile(const FileDialogRequest& request);
  static bool OpenWithDesktop(const QString& path);

  // Installs `handler` in place of the dialogs (nullptr puts them back); returns the previous one. Not owned.
  static FileDialogHandler* SetHandler(FileDialogHandler* handler);
};

}  // namespace orv::ui
