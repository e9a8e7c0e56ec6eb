// Containers in the windows: the list of open containers of the main window, each tying image windows together as
// its members. A container is opened from a header file (the second filter of the open dialog) or made from open
// windows in the join dialog; a point read in any member gives the union spectrum of 400..1700 nm; closing one
// member closes them all, and at exit the containers go before the image windows.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

#include "sif/sif_container.h"

namespace orv::ui {

class MainForm;
class TImageForm;

class TSifContainerList : public QObject {
  Q_OBJECT

 public:
  // The list of `main`, made on first use (a child of the main window).
  static TSifContainerList& Of(MainForm& main);
  // The list when it has been made, else nullptr.
  static TSifContainerList* Find(const MainForm& main);

  explicit TSifContainerList(MainForm& main);
  ~TSifContainerList() override;

  int count() const { return static_cast<int>(entries_.size()); }
  const TSifContainer& container(int k) const { return *entries_[static_cast<std::size_t>(k)].container; }
  // The member windows of container k, in member order.
  QList<TImageForm*> members(int k) const;
  // The container a window is a member of, -1 when none.
  int IndexOf(const TImageForm* window) const;

  // Opens every member of a header file as an image window and links them. Every check of the header comes
  // before anything opens; when a member does not open, the members opened before it close again and no
  // container is listed. Header faults are reported here, members that do not open by the opening code.
  bool Load(const QString& sch);
  // A new container of the windows in this order, each with its origin. Returns its index.
  int Join(const QList<TImageForm*>& windows, const QList<QPoint>& origins);
  // Writes container k as a header file and its members beside it; the member windows then show their new
  // names. False (with `message`) when it failed; nothing under the names chosen has changed then.
  bool Write(int k, const std::filesystem::path& sch, std::string* message);

  // A member window is closing: its container goes, closing every other member first.
  void MemberClosing(TImageForm& window);
  // Forgets every container, closing no window (the exit sequence closes them after).
  void DestroyAll();

  // The union readout of a member window: the union spectrum to the current plot and the reflectance grid under
  // `rowName`. False when the window is not a member or its container gives no union, so the window reads its
  // own spectrum instead. When `merged` is given it receives the union spectrum (one value per point of
  // 400..1700 nm) if the point lies in the common area, and is left empty otherwise.
  bool UnionReadout(TImageForm& window, int s, int l, const QString& rowName, std::vector<float>* merged = nullptr);

 signals:
  // A container was added, renamed or destroyed, or its members changed their names.
  void changed();

 private:
  struct Entry {
    std::unique_ptr<TSifContainer> container;
    QList<QPointer<TImageForm>> windows;
  };
  void Destroy(int k);

  MainForm& main_;
  std::vector<Entry> entries_;
};

// Whether the window is a member of an open container (its readouts then come from the container).
bool LinkedToContainer(const TImageForm& window);
// Destroys every container of the main window (the first step of closing the image windows at exit).
void DestroyContainers(MainForm& main);
// Opens a header file as a container (the open dialog's second filter).
void OpenContainer(MainForm& main, const QString& sch);

}  // namespace orv::ui
