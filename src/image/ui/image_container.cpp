// Containers in the windows (see image_container.h), and the two image window operations that only containers use.
#include "image/ui/image_container.h"

#include <QFile>
#include <array>

#include "common/number_format.h"
#include "image/export_file.h"
#include "image/readout_text.h"
#include "image/ui/image_form.h"
#include "image/ui/image_roi.h"
#include "shell/settings_record.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {
namespace {

constexpr const char* kListName = "sifContainerList";

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(QFile::encodeName(name).toStdString()); }
QString FromPath(const std::filesystem::path& path) { return QFile::decodeName(path.string().c_str()); }

const std::array<double, kUnionPoints>& UnionWavelengths() {
  static const std::array<double, kUnionPoints> grid = [] {
    std::array<double, kUnionPoints> g{};
    for (int j = 0; j < kUnionPoints; ++j) g[static_cast<std::size_t>(j)] = UnionWavelength(j);
    return g;
  }();
  return grid;
}

// A member's regions report their colour only: its spectra come from the container.
void MarkLinked(TImageForm* window, bool linked) {
  if (window != nullptr && window->rois() != nullptr) window->rois()->SetContainerLinked(linked);
}

}  // namespace

// --------------------------------------------------------------------------------------------------------- The list

TSifContainerList& TSifContainerList::Of(MainForm& main) {
  if (TSifContainerList* list = Find(main)) return *list;
  return *new TSifContainerList(main);
}

TSifContainerList* TSifContainerList::Find(const MainForm& main) {
  return main.findChild<TSifContainerList*>(kListName, Qt::FindDirectChildrenOnly);
}

TSifContainerList::TSifContainerList(MainForm& main) : QObject(&main), main_(main) { setObjectName(kListName); }

TSifContainerList::~TSifContainerList() = default;

QList<TImageForm*> TSifContainerList::members(int k) const {
  QList<TImageForm*> list;
  if (k < 0 || k >= count()) return list;
  for (const QPointer<TImageForm>& w : entries_[static_cast<std::size_t>(k)].windows) list.append(w.data());
  return list;
}

int TSifContainerList::IndexOf(const TImageForm* window) const {
  if (window == nullptr) return -1;
  for (std::size_t k = 0; k < entries_.size(); ++k)
    for (const QPointer<TImageForm>& w : entries_[k].windows)
      if (w.data() == window) return static_cast<int>(k);
  return -1;
}

bool TSifContainerList::Load(const QString& sch) {
  auto container = std::make_unique<TSifContainer>();
  QList<QPointer<TImageForm>> opened;
  bool reported = false;
  const auto open = [&](const std::filesystem::path& file) -> SpectralImage* {
    if (main_.isExiting()) {
      reported = true;
      return nullptr;
    }
    const QString name = FromPath(file);
    SpectralImage::OpenResult result = SpectralImage::Open(file);
    if (!result.image) {
      Messages::Error(QString::fromLocal8Bit(OpenErrorMessage(result.error, file.string())));
      reported = true;
      return nullptr;
    }
    auto* window = new TImageForm(main_, main_.settings().rgbToDisk);
    const QPointer<TImageForm> guard(window);
    // The window reports why it has no picture (memory) or was cancelled; it closes itself then.
    const bool filled = window->Fill(std::move(result.image), name);
    // The user interface ran while the picture was made: a member opened before may have been closed meanwhile,
    // and its image is gone with it.
    bool allThere = filled && !guard.isNull();
    for (const QPointer<TImageForm>& w : opened) allThere = allThere && !w.isNull();
    if (!allThere) {
      reported = true;
      if (!guard.isNull()) guard->close();
      return nullptr;
    }
    opened.append(guard);
    return guard->mutableImage();
  };
  const auto close = [&](SpectralImage* image) {
    for (const QPointer<TImageForm>& w : opened)
      if (!w.isNull() && w->image() == image) w->close();
  };
  std::string message;
  if (container->Load(LocalPath(sch), open, close, &message) != 0) {
    if (!reported && !message.empty()) Messages::Error(ToQt(message));
    return false;
  }
  Entry entry;
  entry.container = std::move(container);
  entry.windows = opened;
  for (const QPointer<TImageForm>& w : opened) MarkLinked(w.data(), true);
  entries_.push_back(std::move(entry));
  emit changed();
  return true;
}

int TSifContainerList::Join(const QList<TImageForm*>& windows, const QList<QPoint>& origins) {
  Entry entry;
  entry.container = std::make_unique<TSifContainer>();
  for (qsizetype i = 0; i < windows.size(); ++i) {
    TImageForm* w = windows[i];
    entry.container->AddMember(w->mutableImage(), w->saved(),
                               w->saved() ? LocalPath(w->fileName()) : std::filesystem::path());
    const QPoint origin = i < origins.size() ? origins[i] : QPoint(0, 0);
    entry.container->SetOrigin(static_cast<int>(i), origin.x(), origin.y());
    entry.windows.append(QPointer<TImageForm>(w));
    MarkLinked(w, true);
  }
  entries_.push_back(std::move(entry));
  emit changed();
  return count() - 1;
}

bool TSifContainerList::Write(int k, const std::filesystem::path& sch, std::string* message) {
  if (k < 0 || k >= count()) return false;
  Entry& entry = entries_[static_cast<std::size_t>(k)];
  for (const QPointer<TImageForm>& w : entry.windows) {
    // A file-backed member changes the file it reads from: never while its picture is being made.
    if (w.isNull() || w->reconstructing()) {
      if (message) *message = "The images of the union are busy: try again when their pictures are shown.";
      return false;
    }
  }
  const TSifContainer::WriteResult result = entry.container->Write(sch);
  if (!result.ok) {
    if (message) *message = result.message;
    return false;
  }
  for (qsizetype i = 0; i < entry.windows.size() && i < static_cast<qsizetype>(result.files.size()); ++i)
    entry.windows[i]->TakeSavedFile(result.files[static_cast<std::size_t>(i)]);
  emit changed();
  return true;
}

void TSifContainerList::MemberClosing(TImageForm& window) {
  const int k = IndexOf(&window);
  if (k < 0) return;
  Destroy(k);
}

void TSifContainerList::Destroy(int k) {
  // The entry leaves the list first, so the other members are no longer members when they close.
  Entry entry = std::move(entries_[static_cast<std::size_t>(k)]);
  entries_.erase(entries_.begin() + k);
  const QList<QPointer<TImageForm>> windows = entry.windows;
  // The container points at the members' images: it goes before any of them closes.
  entry.container.reset();
  for (const QPointer<TImageForm>& w : windows) {
    if (w.isNull() || w->released()) continue;
    MarkLinked(w.data(), false);
    // A member that stays open (its image was not saved and the user kept it) is an ordinary window again.
    w->close();
  }
  emit changed();
}

void TSifContainerList::DestroyAll() {
  if (entries_.empty()) return;
  for (const Entry& e : entries_)
    for (const QPointer<TImageForm>& w : e.windows) MarkLinked(w.data(), false);
  entries_.clear();
  emit changed();
}

bool TSifContainerList::UnionReadout(TImageForm& window, int s, int l, const QString& rowName,
                                     std::vector<float>* merged) {
  if (merged != nullptr) merged->clear();
  const int k = IndexOf(&window);
  if (k < 0 || window.image() == nullptr) return false;
  const TSifContainer::UnionResult u = container(k).UnionSpectrum(window.image(), s, l);
  switch (u.status) {
    case TSifContainer::UnionStatus::kNotMember:
    case TSifContainer::UnionStatus::kNoUnion:
      return false;
    case TSifContainer::UnionStatus::kUnreadable:
      Messages::Error(ToQt(u.message));
      return true;
    case TSifContainer::UnionStatus::kOk:
    case TSifContainer::UnionStatus::kOutside:
      break;
  }
  const std::span<const double> wavelengths(UnionWavelengths());
  main_.PlotSpectrum(wavelengths, std::span<const double>(u.values));
  main_.FitWavelengthAxis();
  main_.AddWavelengthRowIfNeeded(wavelengths);
  QStringList values;
  values.reserve(kUnionPoints);
  for (double v : u.values) values << ToQt(FormatFixed(v, kReflectancePrecision, kReflectanceDecimals));
  main_.AddReflectanceRow(rowName, values);
  if (merged != nullptr && u.status == TSifContainer::UnionStatus::kOk) merged->assign(u.values.begin(), u.values.end());
  return true;
}

// --------------------------------------------------------------------------------------------------------- Helpers

bool LinkedToContainer(const TImageForm& window) {
  const TSifContainerList* list = TSifContainerList::Find(window.mainForm());
  return list != nullptr && list->IndexOf(&window) >= 0;
}

void DestroyContainers(MainForm& main) {
  if (TSifContainerList* list = TSifContainerList::Find(main)) list->DestroyAll();
}

void OpenContainer(MainForm& main, const QString& sch) { TSifContainerList::Of(main).Load(sch); }

// --------------------------------------------------------------------------------------------------------- The image
// window's side

void TImageForm::TakeSavedFile(const std::filesystem::path& target) {
  if (!image_) return;
  // An image in memory now has the file; a file-backed one reads the new file when it was switched to it, else its
  // own file still.
  if (!image_->onDisk() || IsSameFile(image_->sourcePath(), target)) dataFileName_ = FromPath(target);
  saved_ = true;
  displayFileName_ = ToQt(FileNameOnly(target.string()));
  setWindowTitle(ToQt(ImageWindowTitle(target.string())));
}

}  // namespace orv::ui
