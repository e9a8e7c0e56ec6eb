// "Light Panel": the relay toggles of the lamps with their operating times, and the IR shutter pulses.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <filesystem>
#include <memory>

#include "instruments/relays.h"

namespace orv::ui {

class TRelePanelForm : public QWidget {
  Q_OBJECT
 public:
  // Reads (creating or repairing) the lifetime files of `folder` and starts the counting thread.
  TRelePanelForm(std::shared_ptr<TTRPRele> rele, const std::filesystem::path& folder, QWidget* parent = nullptr,
                 Clock& clock = SystemClock());
  ~TRelePanelForm() override;

  QPushButton* relayButton(int relay) const { return buttons_[static_cast<std::size_t>(relay)]; }
  QLineEdit* lifetimeField(int relay) const { return fields_[static_cast<std::size_t>(relay)]; }
  QRadioButton* openButton() const { return open_; }
  QRadioButton* closeButton() const { return close_; }
  LifetimeStore& store() { return store_; }
  void ShowCounts(const std::array<std::uint32_t, kLifetimeCount>& minutes);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void RelayClick(int relay, bool down);

  std::shared_ptr<TTRPRele> rele_;
  LifetimeStore store_;
  std::array<QPushButton*, kLifetimeCount> buttons_{};
  std::array<QLineEdit*, kLifetimeCount> fields_{};
  QRadioButton* open_ = nullptr;
  QRadioButton* close_ = nullptr;
  std::unique_ptr<TUpdateLifetimes> counter_;
};

}  // namespace orv::ui
