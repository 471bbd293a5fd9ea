/*
 * Shows the followed service and passes on the user's pick of another. setServices copies the
 * services in list order, so an item's index in list_ is also its index in services_, which
 * retranslate and picked rely on. A pick stays in wanted_ until reset; a new setServices leaves it
 * alone.
 */
#include "ui/service_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

#include "texts/service_texts.h"
#include "ui/languages.h"

namespace korvane::ui {

ServiceChoice::ServiceChoice(QWidget* parent) : QWidget(parent) {
  setObjectName("ServiceChoice1");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  label_ = new QLabel(this);
  list_ = new QComboBox(this);
  list_->setObjectName("ServiceList1");
  label_->setBuddy(list_);
  retranslate();
  row->addWidget(label_);
  row->addWidget(list_);
  connect(list_, &QComboBox::activated, this, &ServiceChoice::picked);
  hide();
}

void ServiceChoice::retranslate() {
  label_->setText(QString::fromStdString(service_label(window_text)));
  list_->setToolTip(QString::fromStdString(service_tip(window_text)));
  for (size_t i = 0; i < services_.size() && int(i) < list_->count(); ++i) {
    list_->setItemText(int(i), QString::fromStdString(service_item_text(services_[i], window_text)));
  }
}

void ServiceChoice::setServices(const std::vector<Service>& services) {
  services_ = services;
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const Service& service : services_) {
    list_->addItem(QString::fromStdString(service_item_text(service, window_text)));
    if (service.chosen) list_->setCurrentIndex(list_->count() - 1);
  }
  const auto with_video = std::count_if(services_.begin(), services_.end(), [](const Service& s) { return s.has_video; });
  // Services without video count towards showing the list but not enabling it: one with video and
  // two without give a visible, disabled list.
  list_->setEnabled(with_video > 1);
  setVisible(services_.size() > 1);
}

void ServiceChoice::reset() {
  wanted_.reset();
  setServices({});
}

void ServiceChoice::picked(int index) {
  // activated also fires when the current item is picked again, so the service already followed is
  // dropped here and chosen is not emitted.
  if (index < 0 || static_cast<size_t>(index) >= services_.size() || services_[static_cast<size_t>(index)].chosen) return;
  wanted_ = services_[static_cast<size_t>(index)].program_number;
  emit chosen(*wanted_);
}

}  // namespace korvane::ui
