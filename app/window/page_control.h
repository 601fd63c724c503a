// VXMStatusPageControl: the status row's page control: first and previous
// page, the page field with "of N", next and last page, and the current
// page's size in the display unit. It shows and feeds VXMPageControlModel and
// takes no space while the pages cannot be navigated (a drawing window).
// The owner calls pagesChanged() whenever the pages model publishes.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/window/page_control_model.h"

class QLabel;
class QLineEdit;
class QToolButton;

class VXMStatusPageControl : public QWidget {
  Q_OBJECT
 public:
  explicit VXMStatusPageControl(VXMPagesSource& pages, QWidget* parent = nullptr);

  // The pages model may have published: a page other than the one last
  // shown puts its number in the field (typing in the field survives
  // anything else, such as the scrolling of the same page).
  void pagesChanged();
  VXMPageControlModel& model() { return model_; }

  QLineEdit* pageField() const { return field_; }
  QLabel* countLabel() const { return count_; }
  QLabel* sizeLabel() const { return size_; }
  QToolButton* firstButton() const { return first_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QToolButton* lastButton() const { return last_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  VXMPageControlModel model_;
  std::optional<int64_t> shown_page_;
  QLineEdit* field_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* size_divider_ = nullptr;
  QLabel* size_ = nullptr;
  QToolButton* first_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* last_ = nullptr;
};
