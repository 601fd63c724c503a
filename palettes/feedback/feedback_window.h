// The plain feedback form: a message, up to six pasted screenshots, Send and
// Cancel. It keeps no history: each Send hands one report to the outbox, so
// a report written offline leaves later by itself. Reached through the
// action "show_feedback:". Main thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/feedback/feedback_requests.h"

class QHBoxLayout;
class QLabel;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class VXMFeedbackQueue;

namespace vxm::feedback {

inline constexpr int maxFeedbackScreenshots = 6;

// The screenshot strip: thumbnails with a remove button each; Ctrl+V pastes
// the clipboard's pictures once the strip has the focus (a click gives it).
class VXMFeedbackImageWell : public QWidget {
  Q_OBJECT
 public:
  explicit VXMFeedbackImageWell(QWidget* parent = nullptr);
  std::function<void(const std::vector<QImage>&)> on_paste;
  std::function<void(int)> on_remove;
  void setImages(const std::vector<QImage>& images);
  // The data's pictures (the clipboard's when none is given): its images,
  // else its PNG data, else its TIFF data.
  void pasteImages(const QMimeData* data = nullptr);
  QLabel* placeholder() const { return placeholder_; }
  int thumbnailCount() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QScrollArea* scroll_ = nullptr;
  QWidget* stack_widget_ = nullptr;
  QHBoxLayout* stack_ = nullptr;
  QLabel* placeholder_ = nullptr;
};

class VXMFeedbackWindow : public QWidget {
  Q_OBJECT
 public:
  explicit VXMFeedbackWindow(VXMFeedbackQueue& queue, QWidget* parent = nullptr);
  static VXMFeedbackWindow& shared();

  // An empty form, centred, active and in front.
  void show();
  void resetForm();
  void addScreenshots(const std::vector<QImage>& images);
  void removeScreenshot(int index);
  void send();
  void cancel() { close(); }
  nlohmann::json buildFeedbackPayload(const std::string& message) const;
  void handleDelivery(const VXMFeedbackDelivery& outcome);

  QPlainTextEdit* messageView() const { return message_view_; }
  VXMFeedbackImageWell* imagesContainer() const { return images_container_; }
  QLabel* statusLabel() const { return status_label_; }
  QPushButton* sendButton() const { return send_button_; }
  const std::vector<QImage>& images() const { return images_; }
  // The alert of a final failure (tests put their own in place of the dialog).
  std::function<void(const std::string& reason)> showFailure;

 private:
  VXMFeedbackQueue& queue_;
  QPlainTextEdit* message_view_ = nullptr;
  VXMFeedbackImageWell* images_container_ = nullptr;
  QLabel* status_label_ = nullptr;
  QPushButton* send_button_ = nullptr;
  std::vector<QImage> images_;
};

// "show_feedback:" in the application's responders.
void registerFeedbackWindowAction();

}  // namespace vxm::feedback
