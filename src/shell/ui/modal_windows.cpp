#include "shell/ui/modal_windows.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace orv::ui {

QWidget* ModalOwner() {
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible()) return active;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) != nullptr && window->isVisible() && !window->isMinimized()) return window;
  }
  return nullptr;
}

int RunModal(QDialog& dialog) {
  // Stays on top like the image windows: the window manager keeps it in their layer, and as the newest window
  // there it is stacked above them.
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog.setWindowModality(Qt::ApplicationModal);
  // It blocks every window of the program, so it belongs to all of them, not only to its owner (which still
  // decides where it is centred): without a transient parent of its own it is made transient for the program's
  // whole window group, and the window manager keeps it above whichever of the program's windows is raised, as
  // when the user clicks an image window while the box waits.
  dialog.winId();
  if (QWindow* handle = dialog.windowHandle()) handle->setTransientParent(nullptr);
  // exec() shows the dialog before it runs its event loop: once it runs, bring the dialog to the front and
  // give it the keyboard, also when the window manager placed it under a window that was raised meanwhile.
  QPointer<QDialog> guard(&dialog);
  QTimer::singleShot(0, &dialog, [guard] {
    if (guard.isNull() || !guard->isVisible()) return;
    guard->raise();
    guard->activateWindow();
  });
  return dialog.exec();
}

}  // namespace orv::ui
