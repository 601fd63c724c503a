// The window a dialog stands on: never one that can go while the dialog runs
// (a note's bubble, a floating dialog, a palette), since a dialog deletes
// with its parent, even one running in its own loop on the stack.
#include <QDialog>
#include <QPointer>
#include <QApplication>
#include <QWidget>
#include <memory>

#include "app/menus/responder.h"
#include "menu_test_util.h"

namespace {

// Shown and the application's active window (as the window system makes a
// window clicked in; the offscreen platform activates no tool window itself).
void activate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  EXPECT_EQ(QApplication::activeWindow(), w);
}

}  // namespace

TEST(DialogParent, IsTheDocumentWindowBehindWhateverHasTheKeyboard) {
  menutest::app();
  auto document = std::make_unique<QWidget>();
  VXMResponderChain::setCanBecomeMain(document.get());
  activate(document.get());
  EXPECT_EQ(VXMResponderChain::dialogParent(), document.get());

  // A note's bubble: a frameless tool window standing on the document's.
  auto* bubble = new QWidget(document.get(), Qt::Tool | Qt::FramelessWindowHint);
  activate(bubble);
  QPointer<QDialog> dialog = new QDialog(VXMResponderChain::dialogParent());
  EXPECT_EQ(dialog->parentWidget(), document.get());
  // The bubble closes and goes as the dialog takes the keyboard: the dialog stays.
  delete bubble;
  EXPECT_FALSE(dialog.isNull());
  delete dialog;

  // A palette stands on nothing: the document window that was main.
  auto palette = std::make_unique<QWidget>(nullptr, Qt::Tool);
  activate(palette.get());
  EXPECT_EQ(VXMResponderChain::dialogParent(), document.get());

  // A dialog asked for from a modal dialog stands on that one.
  auto modal = std::make_unique<QDialog>();
  modal->setWindowModality(Qt::ApplicationModal);
  activate(modal.get());
  EXPECT_EQ(VXMResponderChain::dialogParent(), modal.get());
  modal.reset();

  // With no document or welcome window on the screen: a dialog of its own.
  document->hide();
  activate(palette.get());
  EXPECT_EQ(VXMResponderChain::dialogParent(), nullptr);
}
