/*
 * Sends every request either to the installed handler or to a QMessageBox built here, so callers
 * get a MessageReply whichever one answers. ShowBox maps the kind to an icon and the button set to
 * standard buttons, runs the box through RunModal over ModalOwner, and turns the outcome into a
 * reply. The convenience functions only fill in a MessageRequest and test its reply. SetHandler
 * swaps the single global pointer and returns the old one, so a caller can put it back afterwards.
 */
#include "shell/ui/messages.h"

#include <QApplication>
#include <QMessageBox>

#include "shell/ui/modal_windows.h"

namespace orv::ui {
namespace {

// The installed handler, not owned; while it is nullptr, Show builds real boxes.
MessageHandler* g_handler = nullptr;

MessageReply ShowBox(const MessageRequest& request) {
  QMessageBox box(ModalOwner());
  switch (request.kind) {
    case MessageKind::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageKind::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageKind::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageKind::Confirmation:
      box.setIcon(QMessageBox::Question);
      break;
  }
  // An empty caption falls back to the application name.
  box.setWindowTitle(request.caption.isEmpty() ? QApplication::applicationName() : request.caption);
  box.setText(request.text);
  switch (request.buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      // The escape button makes Esc answer as Cancel (or No below) instead of leaving the result
      // undecided.
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
  }
  // QMessageBox::exec returns the standard button that was clicked, so Yes, No and Cancel map
  // directly; Ok and a close without any button fall through.
  switch (RunModal(box)) {
    case QMessageBox::Yes:
      return MessageReply::Yes;
    case QMessageBox::No:
      return MessageReply::No;
    case QMessageBox::Cancel:
      return MessageReply::Cancel;
    default:
      break;
  }
  // Leftover cases: a YesNo box closed without an answer counts as No, and an Ok box counts as Ok
  // whatever happened. An OkCancel box checks which button was clicked, so closing it counts as
  // Cancel.
  if (request.buttons == MessageButtons::YesNo) return MessageReply::No;
  if (request.buttons == MessageButtons::Ok) return MessageReply::Ok;
  return box.clickedButton() == box.button(QMessageBox::Ok) ? MessageReply::Ok : MessageReply::Cancel;
}

}  // namespace

MessageReply Messages::Show(const MessageRequest& request) {
  // An installed handler takes precedence, so no box is shown while one is set.
  return g_handler != nullptr ? g_handler->Show(request) : ShowBox(request);
}

void Messages::Error(const QString& text, const QString& caption) {
  Show({MessageKind::Error, MessageButtons::Ok, text, caption});
}

void Messages::Warning(const QString& text, const QString& caption) {
  Show({MessageKind::Warning, MessageButtons::Ok, text, caption});
}

void Messages::Information(const QString& text, const QString& caption) {
  Show({MessageKind::Information, MessageButtons::Ok, text, caption});
}

bool Messages::AskYesNo(const QString& text, MessageKind kind, const QString& caption) {
  // Any reply other than Yes counts as false, including a Cancel from a handler.
  return Show({kind, MessageButtons::YesNo, text, caption}) == MessageReply::Yes;
}

MessageReply Messages::AskYesNoCancel(const QString& text, MessageKind kind, const QString& caption) {
  return Show({kind, MessageButtons::YesNoCancel, text, caption});
}

bool Messages::AskOkCancel(const QString& text, MessageKind kind, const QString& caption) {
  return Show({kind, MessageButtons::OkCancel, text, caption}) == MessageReply::Ok;
}

MessageHandler* Messages::SetHandler(MessageHandler* handler) {
  MessageHandler* previous = g_handler;
  g_handler = handler;
  return previous;
}

}  // namespace orv::ui
