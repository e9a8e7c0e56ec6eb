// Files and window look-ups for the image window tests: small synthetic scans, the kinds of file an open must refuse,
// and the image windows of a main window.
#pragma once

#include <QApplication>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app_test_support.h"
#include "image/ui/image_form.h"
#include "sif/sif_file.h"
#include "sif/synthetic_scan.h"

namespace orv::test {

inline QString ToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// A synthetic scan written to `name` in the folder (small by default: quick to open and reconstruct).
inline QString WriteScan(const ProgramFolder& folder, const std::string& name, SyntheticScanOptions options = {}) {
  if (options.lines == SyntheticScanOptions{}.lines) options.lines = 30;
  if (options.samples == SyntheticScanOptions{}.samples) options.samples = 40;
  const SyntheticScan scan(options);
  if (scan.Write(folder / name) != SifWriteError::kNone) qFatal("cannot write %s", name.c_str());
  return folder.file(name);
}

// A scan with a header changed by `edit` (for widths and lengths no scanner writes).
template <typename Edit>
QString WriteEditedScan(const ProgramFolder& folder, const std::string& name, Edit edit,
                        SyntheticScanOptions options = {}) {
  options.lines = 30;
  options.samples = 40;
  const SyntheticScan scan(options);
  SifHeader header = scan.header();
  edit(header);
  const std::vector<std::uint8_t> data = scan.Data();
  if (WriteSif16(folder / name, header, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(), data) !=
      SifWriteError::kNone)
    qFatal("cannot write %s", name.c_str());
  return folder.file(name);
}

// A version 1.0 file: its header is readable, its data never is.
inline QString WriteVersion10(const ProgramFolder& folder, const std::string& name) {
  SyntheticScanOptions options;
  options.version = kSifVersion14;
  options.lines = 10;
  options.samples = 10;
  const SyntheticScan scan(options);
  std::vector<std::uint8_t> bytes = scan.FileBytes();
  const std::string magic = SifMagic(kSifVersion10);
  std::copy(magic.begin(), magic.end(), bytes.begin());
  folder.Write(name, std::string(bytes.begin(), bytes.end()));
  return folder.file(name);
}

// A file whose header announces 4000 lines of 2000 samples of 256 bands: it really is that long (sparse, so it takes no
// disk space), but its cube passes the 32-bit size rule.
inline QString WriteOversize(const ProgramFolder& folder, const std::string& name) {
  SifHeader header;
  header.lines = 4000;
  header.samples = 2000;
  header.bands = 256;
  header.widthMm = 500.0f;
  header.lengthMm = 1000.0f;
  const std::optional<SifLayout> layout = ComputeSifLayout(kSifVersion16, header);
  if (!layout) qFatal("no layout");
  const std::string magic = SifMagic(kSifVersion16);
  const auto headerBytes = header.ToBytes();
  {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(magic.data(), static_cast<std::streamsize>(magic.size()));
    out.write(reinterpret_cast<const char*>(headerBytes.data()), static_cast<std::streamsize>(headerBytes.size()));
  }
  std::filesystem::resize_file(folder / name, layout->fileBytes);
  return folder.file(name);
}

// A small 31-band scan (16 x 12, 10 nm steps), in counts or L*a*b*, in memory or file-backed.
inline SyntheticScanOptions SmallScanOptions(bool lab = false, bool onDisk = false) {
  SyntheticScanOptions o;
  o.lab = lab;
  o.onDisk = onDisk;
  o.lines = 12;
  o.samples = 16;
  o.bands = 31;
  o.stepNm = 10.0f;
  return o;
}

inline QList<ui::TImageForm*> ImageWindows(const ui::MainForm& form) {
  QList<ui::TImageForm*> list;
  for (ui::ImageWindowBase* w : form.imageWindows()) {
    if (auto* image = qobject_cast<ui::TImageForm*>(w)) list.append(image);
  }
  return list;
}

// Runs the deferred deletions of closed windows.
inline void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Presses "Cancel" of every progress window the moment it appears, before any worker has started, so that a
// reconstruction is cancelled whatever the speed of the machine.
class CancelReconstructions : public QObject {
 public:
  CancelReconstructions() { qApp->installEventFilter(this); }
  ~CancelReconstructions() override { qApp->removeEventFilter(this); }
  int cancelled = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == "progressForm") {
      if (auto* button = watched->findChild<QPushButton*>("progressCancel")) {
        ++cancelled;
        button->click();
      }
    }
    return false;
  }
};

// Calls `action` whenever one of the watched objects receives an event of `type`.
class OnEvent : public QObject {
 public:
  OnEvent(QEvent::Type type, std::function<void()> action) : type_(type), action_(std::move(action)) {}
  void Watch(QObject* object) { object->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) action_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> action_;
};

}  // namespace orv::test
