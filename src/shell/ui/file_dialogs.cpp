/*
 * Routes every file request through one process-wide handler pointer. When a handler is set it
 * answers; otherwise a modal, non-native QFileDialog runs, or the desktop is asked to open the
 * file. RunDialog maps the request's 1-based filter index onto the dialog and back. On cancel it
 * returns no files and keeps the requested index.
 */
#include "shell/ui/file_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <algorithm>

#include "shell/ui/modal_windows.h"

namespace orv::ui {
namespace {

// The handler is not owned, and it is set and read without any locking.
FileDialogHandler* g_handler = nullptr;

FileDialogResult RunDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode,
                           QFileDialog::FileMode files) {
  QFileDialog dialog(ModalOwner(), request.caption, request.folder);
  // The desktop's own file dialog is a window of another toolkit, which cannot be kept above the image windows.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(files);
  if (!request.filters.isEmpty()) {
    dialog.setNameFilters(request.filters);
    // Out-of-range indices are clamped. An index of 0 or below picks the first filter; 5 with
    // three filters picks the third.
    const int index = std::clamp(request.filterIndex, 1, static_cast<int>(request.filters.size()));
    dialog.selectNameFilter(request.filters.at(index - 1));
  }
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  FileDialogResult result;
  result.filterIndex = request.filterIndex;
  // On cancel the files stay empty, which accepted() reports as not accepted.
  if (RunModal(dialog) != QDialog::Accepted) return result;
  result.files = dialog.selectedFiles();
  // Maps the chosen filter text back to a 1-based index. If the text is not among the requested
  // filters, indexOf gives -1 and the requested index is kept.
  const int chosen = static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter()));
  if (chosen >= 0) result.filterIndex = chosen + 1;
  return result;
}

}  // namespace

FileDialogResult FileDialogs::OpenFiles(const FileDialogRequest& request) {
  if (g_handler != nullptr) return g_handler->Open(request, true);
  return RunDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

FileDialogResult FileDialogs::OpenFile(const FileDialogRequest& request) {
  if (g_handler != nullptr) return g_handler->Open(request, false);
  return RunDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

FileDialogResult FileDialogs::SaveFile(const FileDialogRequest& request) {
  if (g_handler != nullptr) return g_handler->Save(request);
  return RunDialog(request, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

bool FileDialogs::OpenWithDesktop(const QString& path) {
  if (g_handler != nullptr) return g_handler->OpenWithDesktop(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Returns the previous handler, so a caller can put it back afterwards.
FileDialogHandler* FileDialogs::SetHandler(FileDialogHandler* handler) {
  FileDialogHandler* previous = g_handler;
  g_handler = handler;
  return previous;
}

}  // namespace orv::ui
