// The "Feedback" palette: an introduction, the conversation (one bubble a
// sent message with its delivery state and, for a failed one, Retry, "Send
// text only" and the put-back arrow), the videos being compressed, the
// attachments waiting to go with their counter, one notice line and the
// composer. Everything it shows comes from the chat model and the outbox;
// every action calls one operation of the model. "Clear Conversation" is an
// item of the palette's options menu. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "services/feedback/chat/feedback_chat.h"

class QAction;
class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace platform {
class UserDefaults;
}

namespace vxm::feedback {

class VXMComposerTextView;

inline constexpr const char* kFeedbackIntroDismissedKey = "VXMFeedbackIntroDismissed";
// The community forum link shows only while this user default holds an http or
// https address (empty by default; set in $XDG_CONFIG_HOME/vxm/defaults.ini,
// [General]).
inline constexpr const char* kFeedbackForumURLKey = "VXMFeedbackForumURL";

// The introduction's text, with the chat's limits.
std::string feedbackIntroText();
// A line's status: the paper clip and count, the date, the state word.
std::string feedbackStatusLine(const VXMFeedbackEntry& entry);
// A chip's help text: name (size)[, duration][ — note] — click to remove.
std::string feedbackChipTooltip(const VXMChatAttachment& attachment);
// The attach panel's filter: the taken extensions in their order.
QString feedbackAttachFilter();

class VXMFeedbackPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  VXMFeedbackPaletteRoot(VXMFeedbackChatVM& vm, VXMFeedbackQueue& queue, platform::UserDefaults& defaults,
                         QWidget* parent = nullptr);
  ~VXMFeedbackPaletteRoot() override;

  VXMComposerTextView* composer() const { return composer_; }
  QPushButton* sendButton() const { return send_; }
  QAction* clearAction() const { return clear_; }
  QWidget* introduction() const { return intro_; }
  QWidget* conversation() const { return conversation_; }
  QScrollArea* conversationScroll() const { return scroll_; }
  QWidget* attachmentStrip() const { return strip_; }
  QLabel* counter() const { return counter_; }
  QWidget* notice() const { return notice_; }
  QWidget* videoRows() const { return videos_; }
  QProgressBar* sendingIndicator() const { return sending_; }
  bool dropTargeted() const { return drop_targeted_; }
  // The attach button's panel (tests put their own in place of the file dialog).
  std::function<std::vector<std::filesystem::path>(QWidget* window)> attachPanel;

  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildIntroduction();
  QWidget* buildComposer();
  void rebuildConversation();
  void rebuildVideos();
  void rebuildStrip();
  void showAttachPanel();
  QWidget* messageRow(const VXMFeedbackEntry& entry);

  VXMFeedbackChatVM& vm_;
  VXMFeedbackQueue& queue_;
  platform::UserDefaults& defaults_;
  QWidget* intro_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* conversation_ = nullptr;
  QVBoxLayout* conversation_layout_ = nullptr;
  QWidget* videos_ = nullptr;
  QVBoxLayout* videos_layout_ = nullptr;
  QWidget* strip_ = nullptr;
  QBoxLayout* strip_layout_ = nullptr;
  QLabel* counter_ = nullptr;
  QWidget* notice_ = nullptr;
  QLabel* notice_text_ = nullptr;
  VXMComposerTextView* composer_ = nullptr;
  QPushButton* send_ = nullptr;
  QProgressBar* sending_ = nullptr;
  QAction* clear_ = nullptr;
  bool drop_targeted_ = false;
  bool options_installed_ = false;
  bool pin_bottom_ = false;
  std::string history_key_, videos_key_, strip_key_;
  std::size_t shown_lines_ = 0;
  int count_observer_ = -1;
};

// Registers the palette's body with the palette framework and hands the
// float button's drops to the shared chat.
void registerFeedbackPalette();

}  // namespace vxm::feedback
