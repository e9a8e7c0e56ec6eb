// Image windows and tool windows stay on top of the main window, so a box or dialog that belongs to the main
// window would open underneath them and the program would look frozen. Every modal window of the program (the
// message boxes of Messages, the file dialogs of FileDialogs) is owned and run through these two functions,
// which keep it above every window of the program and give it the keyboard, whichever window is active.
#pragma once

class QDialog;
class QWidget;

namespace orv::ui {

// The window a modal box is shown over: the modal window already open (a box asked from a file dialog),
// else the active window of the program, else the topmost visible window of the program; nullptr when no
// window is shown.
QWidget* ModalOwner();

// Shows `dialog` application-modal, on top of every window of the program (it stays on top as the image windows
// do, belongs to the program's whole window group, and is raised and activated once shown), and runs it until it
// is closed. Returns QDialog::exec's result.
int RunModal(QDialog& dialog);

}  // namespace orv::ui
