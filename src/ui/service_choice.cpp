#include "ui/service_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

#include "texts/service_texts.h"

namespace korvane::ui {

ServiceChoice::ServiceChoice(QWidget* parent) : QWidget(parent) {
  setObjectName("ServiceChoice1");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  label_ = new QLabel(QString::fromUtf8(kServiceLabel), this);
  list_ = new QComboBox(this);
  list_->setObjectName("ServiceList1");
  list_->setToolTip(QString::fromUtf8(kServiceTip));
  label_->setBuddy(list_);
  row->addWidget(label_);
  row->addWidget(list_);
  connect(list_, &QComboBox::activated, this, &ServiceChoice::picked);
  hide();
}

void ServiceChoice::setServices(const std::vector<Service>& services) {
  services_ = services;
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const Service& service : services_) {
    list_->addItem(QString::fromStdString(service_item_text(service)));
    if (service.chosen) list_->setCurrentIndex(list_->count() - 1);
  }
  const auto with_video = std::count_if(services_.begin(), services_.end(), [](const Service& s) { return s.has_video; });
  list_->setEnabled(with_video > 1);
  setVisible(services_.size() > 1);
}

void ServiceChoice::reset() {
  wanted_.reset();
  setServices({});
}

void ServiceChoice::picked(int index) {
  if (index < 0 || static_cast<size_t>(index) >= services_.size() || services_[static_cast<size_t>(index)].chosen) return;
  wanted_ = services_[static_cast<size_t>(index)].program_number;
  emit chosen(*wanted_);
}

}  // namespace korvane::ui
