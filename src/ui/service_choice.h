// The service the analysis followed, and the choice of another: a label and
// a list of the PAT's services, shown once an analysis has found more than
// one, and open to a choice only when more than one has video.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "ts/psi.h"

class QComboBox;
class QLabel;

namespace korvane::ui {

class ServiceChoice : public QWidget {
  Q_OBJECT

 public:
  explicit ServiceChoice(QWidget* parent = nullptr);

  // The services of the analysis just shown, the followed one selected.
  void setServices(const std::vector<Service>& services);
  // A new recording: the user's choice is forgotten and the list hidden.
  void reset();
  // The program_number the user chose for this recording; none for the default.
  std::optional<uint16_t> wanted() const { return wanted_; }

  QComboBox* list() const { return list_; }
  // Its texts in the language shown, again after a change of language.
  void retranslate();

 signals:
  // The user chose another service; the window analyses again.
  void chosen(uint16_t program_number);

 private:
  void picked(int index);

  QLabel* label_;
  QComboBox* list_;
  std::vector<Service> services_;
  std::optional<uint16_t> wanted_;
};

}  // namespace korvane::ui
