// The one way the program shows message boxes. Every error, warning, information and confirmation goes
// through Messages, which shows a real QMessageBox unless a handler is installed; tests install one that
// answers from a script and records every text.
#pragma once

#include <QString>

namespace orv::ui {

enum class MessageKind { Error, Warning, Information, Confirmation };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageReply { Ok, Cancel, Yes, No };

struct MessageRequest {
  MessageKind kind = MessageKind::Information;
  MessageButtons buttons = MessageButtons::Ok;
  QString text;
  QString caption;  // empty: the application title
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual MessageReply Show(const MessageRequest& request) = 0;
};

class Messages {
 public:
  static void Error(const QString& text, const QString& caption = {});
  static void Warning(const QString& text, const QString& caption = {});
  static void Information(const QString& text, const QString& caption = {});
  // Yes/No; true for Yes. Closing the box counts as No.
  static bool AskYesNo(const QString& text, MessageKind kind = MessageKind::Confirmation, const QString& caption = {});
  // Yes/No/Cancel; closing the box counts as Cancel.
  static MessageReply AskYesNoCancel(const QString& text, MessageKind kind = MessageKind::Confirmation,
                                     const QString& caption = {});
  // OK/Cancel; true for OK.
  static bool AskOkCancel(const QString& text, MessageKind kind = MessageKind::Confirmation,
                          const QString& caption = {});
  static MessageReply Show(const MessageRequest& request);

  // Installs `handler` in place of the message boxes (nullptr puts the boxes back) and returns the previous
  // handler. The handler is not owned.
  static MessageHandler* SetHandler(MessageHandler* handler);
};

}  // namespace orv::ui
