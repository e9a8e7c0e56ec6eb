// Boxes and dialogs that wait for an answer open above the stay-on-top image windows and take the keyboard,
// whichever window was active. The offscreen platform has no window manager, so this checks what the program
// asks of one (stay on top, application-modal, no transient parent of its own so that the box belongs to the
// program's whole window group, active with the keyboard, centred over the active window);
// stacking_check.sh checks the outcome under a real window manager.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "app_test_support.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/messages.h"

using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::ui::FileDialogRequest;
using orv::ui::FileDialogs;
using orv::ui::Messages;

namespace {

// What a modal window looked like once it was up.
struct Seen {
  QString className;
  QString text;  // a message box's text
  QWidget* owner = nullptr;
  bool staysOnTop = false;
  bool applicationModal = false;
  bool ownTransientParent = true;
  bool active = false;
  bool keyboard = false;
  bool nativeDialog = true;
};

// Watches for modal windows while the code under test runs them, records each once it is active (or after a
// second), and closes it with Escape's answer unless `onSeen` returns false (the test closes it then).
class ModalWatcher : public QObject {
 public:
  ModalWatcher() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::Tick);
    timer_.start();
  }

  QList<Seen> seen;
  std::function<bool(QDialog&)> onSeen;

 private:
  void Tick() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() || done_.contains(dialog)) return;
    if (QApplication::activeWindow() != dialog && ++waited_ < 100) return;
    waited_ = 0;
    done_.append(dialog);
    Seen s;
    s.className = dialog->metaObject()->className();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) s.text = box->text();
    s.owner = dialog->parentWidget();
    s.staysOnTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    s.applicationModal = dialog->windowModality() == Qt::ApplicationModal;
    s.ownTransientParent = dialog->windowHandle() == nullptr || dialog->windowHandle()->transientParent() != nullptr;
    s.active = QApplication::activeWindow() == dialog;
    s.keyboard = QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == dialog;
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      s.nativeDialog = !files->testOption(QFileDialog::DontUseNativeDialog);
    }
    seen.append(s);
    const bool close = onSeen ? onSeen(*dialog) : true;
    if (close) dialog->reject();
  }

  QTimer timer_;
  QList<QPointer<QDialog>> done_;
  int waited_ = 0;
};

// A stand-in for an image window: a window of its own that stays on top.
std::unique_ptr<QWidget> ImageLikeWindow() {
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  window->setWindowTitle("Image Reconstruction [x.sif]");
  window->resize(600, 400);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) qWarning("image window not exposed");
  return window;
}

void Activate(QWidget& window) {
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) qWarning("window not active");
}

}  // namespace

class ModalTest : public QObject {
  Q_OBJECT

 private:
  static void VerifyAbove(const Seen& s) {
    QVERIFY2(s.staysOnTop, qPrintable(s.className + " does not stay on top"));
    QVERIFY2(s.applicationModal, qPrintable(s.className + " is not application-modal"));
    QVERIFY2(!s.ownTransientParent, qPrintable(s.className + " is transient for one window only"));
    QVERIFY2(s.active, qPrintable(s.className + " is not the active window"));
    QVERIFY2(s.keyboard, qPrintable(s.className + " does not have the keyboard"));
  }

 private slots:
  // The exit question asked from the main window's menu, with the main window or an image window active: the
  // box is owned (centred) by the active window and stays above all of them.
  void theExitQuestionOpensAboveTheImageWindows_data() {
    QTest::addColumn<bool>("imageActive");
    QTest::newRow("main window active") << false;
    QTest::newRow("image window active") << true;
  }
  void theExitQuestionOpensAboveTheImageWindows() {
    QFETCH(bool, imageActive);
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    auto image = ImageLikeWindow();
    QWidget& active = imageActive ? *image : static_cast<QWidget&>(*form);
    Activate(active);
    ModalWatcher watcher;
    form->findChild<QAction*>("quitAction")->trigger();
    QCOMPARE(watcher.seen.size(), 1);
    const Seen& s = watcher.seen.front();
    QCOMPARE(s.text, QString(" Exit now from Orvalen? "));
    QCOMPARE(s.owner, &active);
    VerifyAbove(s);
    QVERIFY(form->isVisible());  // No: the program goes on
  }

  // Every kind of box and dialog the program asks through, from an image window.
  void everyBoxAndDialogOpensAboveTheImageWindows() {
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    auto image = ImageLikeWindow();
    const std::function<void()> asks[] = {
        [] { Messages::Error("error"); },
        [] { Messages::Warning("warning"); },
        [] { Messages::Information("information"); },
        [] { Messages::AskYesNoCancel("yes, no or cancel"); },
        [] { Messages::AskOkCancel("ok or cancel"); },
        [] { FileDialogs::OpenFiles({}); },
        [] { FileDialogs::OpenFile({}); },
        [] { FileDialogs::SaveFile({}); },
    };
    for (const auto& ask : asks) {
      Activate(*image);
      ModalWatcher watcher;
      ask();
      QCOMPARE(watcher.seen.size(), 1);
      const Seen& s = watcher.seen.front();
      QCOMPARE(s.owner, image.get());
      VerifyAbove(s);
      if (QTest::currentTestFailed()) return;
      if (s.className == "QFileDialog") QVERIFY2(!s.nativeDialog, "a desktop file dialog cannot be kept on top");
    }
  }

  // A box asked while a file dialog waits belongs over the file dialog, not under it.
  void aBoxFromAFileDialogOpensAboveIt() {
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    auto image = ImageLikeWindow();
    Activate(*image);
    ModalWatcher watcher;
    QPointer<QDialog> fileDialog;
    const QWidget* fileDialogSeen = nullptr;
    watcher.onSeen = [&](QDialog& dialog) {
      if (qobject_cast<QFileDialog*>(&dialog) == nullptr) return true;
      fileDialog = &dialog;
      fileDialogSeen = &dialog;
      QTimer::singleShot(0, &dialog, [&] {
        Messages::Error("from the file dialog");
        if (!fileDialog.isNull()) fileDialog->reject();
      });
      return false;
    };
    FileDialogs::OpenFile({});
    QCOMPARE(watcher.seen.size(), 2);
    QCOMPARE(watcher.seen[1].text, QString("from the file dialog"));
    QVERIFY(fileDialogSeen != nullptr);
    QCOMPARE(watcher.seen[1].owner, fileDialogSeen);
    VerifyAbove(watcher.seen[1]);
  }
};

QTEST_MAIN(ModalTest)
#include "shell_modal_test.moc"
