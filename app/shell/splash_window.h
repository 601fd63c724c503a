// The welcome window: a frameless window of 720 x 650 points of content,
// rounded at 12, with the application's menu bar above the content, shown
// when no document is open (at launch, after the last document closes, on a
// reopen, from About and from Help ▸ vxm Account…). It gets out of the way
// by itself: a click in another window, a key outside a text field of its
// own (none while the account card's web sign-in page is up), a menu of
// another window opening, a menu command, Escape, or (when it
// was shown automatically) a document window becoming the focus window. The
// content comes from a factory installed at launch (services/welcome/).
//
// The last-window rule: a dismissal that leaves no visible window once the
// action's panel or dialog has closed brings the window back (shown
// automatically), except the close badge and the window's own close, which
// tell onUserClosed (the application quits when no document is open).
// Main thread only.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/menus/responder.h"

class QMenuBar;

class VXMSplashWindow : public QWidget, public VXMResponder {
  Q_OBJECT

 public:
  static VXMSplashWindow& shared();
  static constexpr const char* kTitle = "Welcome to vxm";
  // The content's width and height.
  static constexpr int kContentWidth = 720;
  static constexpr int kContentHeight = 650;

  // The content of the window, made once at the first presentation (null:
  // an empty content).
  static std::function<QWidget*(VXMSplashWindow& window)>& contentFactory();
  // The account card's model (the account service's, installed with the
  // content): told of every showing with the reveal flag, and asked whether
  // its sign-in page is up in a window of its own (clicks there leave this
  // window up). Unset: no card.
  struct AccountCard {
    std::function<void(bool revealAccountCard)> prepareForShowing;
    std::function<bool()> webSessionRunning;
  };
  static AccountCard& accountCard();

  // Shows the window centred, in front and active; the account card is
  // prepared for this showing with the reveal flag (see willShow).
  void present(bool revealAccountCard);
  bool isPresented() const { return isPresented_; }
  // Hides the window (nothing when it is not presented) and logs
  // "welcome: dismissed — " + reason.
  void dismiss(const std::string& reason);
  // Dismisses, then runs the action on a later main-queue turn.
  void dismissThenPerform(const std::string& reason, std::function<void()> action);
  // The About item and Help ▸ vxm Account…: clear auto_dismiss_on_document, then present.
  void showFromMenu();
  void showAccountCard();

  // A document window becoming the focus window dismisses the window; set by
  // the callers that show it automatically, cleared by every dismissal and
  // by the two menu actions.
  bool auto_dismiss_on_document = false;
  bool ui_built = false;
  // Set by a launch with files: the next presentation leaves its content for
  // the next main-queue turn and builds it only when still presented then.
  // The files' windows dismiss the window in the launch's own turn, before
  // it was ever painted, so such a launch builds nothing it never shows.
  bool content_waits_a_turn = false;
  // A document opened (the document controller tells): the same as its window becoming key.
  void documentDidOpen();

  // No document of the document controller has a window that is visible or minimised.
  static bool noDocumentWindowVisible();
  // The About item of the application menu sends showFromMenu: to this window.
  static void retargetAboutItem(QWidget* mainMenuRoot);

  // Told when the close badge or the window's close dismissed the window.
  std::function<void()> onUserClosed;
  // Shows the application's menu bar above the content.
  void setMenuBar(QMenuBar* bar);
  QWidget* content() const { return content_; }
  // The recent files' tiles of the content (null before the first presentation).
  QWidget* recentTiles() const;

  // What is installed while presented: the event monitor (an application
  // event filter) and the observers (menu commands, the focus window).
  bool monitorInstalled() const { return monitorInstalled_; }
  std::size_t observerCount() const { return observers_.size(); }

  // VXMResponder: showFromMenu:, showAccountCard:.
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;

 Q_SIGNALS:
  // Each presentation, before the window shows ("VXMSplashWillShow").
  void willShow(bool revealAccountCard);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  VXMSplashWindow();
  void buildContent();
  void installMonitor();
  void removeMonitor();
  void watchForLastWindow();
  void checkLastWindow();
  bool isOwnWidget(const QObject* object) const;

  bool isPresented_ = false;
  bool monitorInstalled_ = false;
  bool closing_ = false;
  std::vector<QMetaObject::Connection> observers_;
  QWidget* content_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QTimer lastWindowWatch_;
};
