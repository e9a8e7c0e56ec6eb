// The `orvalen` executable itself: one instance at a time, the screenshot run, the command line, and a start
// without its installation files.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "app_test_support.h"

using orv::test::ProgramFolder;

namespace {

const QString kProgram = QString(ORVALEN_BIN_DIR) + "/orvalen";

class Runner {
 public:
  explicit Runner(const ProgramFolder& folder) {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("ORVALEN_PROGRAM_FOLDER", QString::fromStdString(folder.path().string()));
    env_.insert("ORVALEN_NO_SPLASH", "1");
    // The instance lock lives in the runtime folder: a private one keeps the test apart from a running program.
    env_.insert("XDG_RUNTIME_DIR", runtime_.path());
  }

  void Start(QProcess& p, const QStringList& arguments) const {
    p.setProcessEnvironment(env_);
    p.start(kProgram, arguments);
  }

  // Runs to the end; false when it did not end within the time.
  bool Run(QProcess& p, const QStringList& arguments, int ms = 60000) const {
    Start(p, arguments);
    return p.waitForFinished(ms);
  }

 private:
  QTemporaryDir runtime_;
  QProcessEnvironment env_;
};

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void aSecondStartEndsSilently() {
    ProgramFolder folder;
    Runner runner(folder);
    QProcess first;
    runner.Start(first, {});
    QVERIFY(first.waitForStarted());
    QTest::qWait(1500);  // the first instance holds the lock and waits in its event loop
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    QVERIFY(runner.Run(second, {"--screenshot", folder.file("second.png")}, 20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    QVERIFY(!folder.Exists("second.png"));  // it ended before doing anything

    first.kill();
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(!folder.Exists("settings"));
  }

  void aScreenshotRunShowsTheWindowsAndWritesNothing() {
    ProgramFolder folder;
    Runner runner(folder);
    QProcess p;
    QVERIFY(runner.Run(p, {"--screenshot", folder.file("shot.png"), "/nowhere/first.sif", "/nowhere/second.sch"}));
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 0);
    QFile shot(folder.file("shot.png"));
    QVERIFY(shot.open(QIODevice::ReadOnly));
    QCOMPARE(shot.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // The files were opened in order, the container header as a SIF file; nobody answers in such a run, so
    // the messages go to the error stream.
    const auto first = errors.indexOf("/nowhere/first.sif is not a Spectral Image file!");
    const auto second = errors.indexOf("/nowhere/second.sch is not a Spectral Image file!");
    QVERIFY2(first >= 0 && second > first, qPrintable(errors));
    QVERIFY(!folder.Exists("settings"));
    QVERIFY(!folder.Exists("recentfiles"));
  }

  void withoutItsPalettesTheProgramDoesNotStart() {
    ProgramFolder folder;
    folder.Remove("gray.hdr");
    Runner runner(folder);
    QProcess p;
    QVERIFY(runner.Run(p, {"--screenshot", folder.file("shot.png")}));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains("gray.hdr"));
    QVERIFY(!folder.Exists("shot.png"));
  }

  void commandLineOptions() {
    ProgramFolder folder;
    Runner runner(folder);
    QProcess help;
    QVERIFY(runner.Run(help, {"--help"}));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().startsWith("Usage: orvalen"));
    QProcess bad;
    QVERIFY(runner.Run(bad, {"--screenshot"}));
    QCOMPARE(bad.exitCode(), 2);
  }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "shell_startup_test.moc"
