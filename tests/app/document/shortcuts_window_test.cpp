// One shortcut per key in a document window: every key sequence that the main
// menu's items and the window's own actions and shortcuts carry is bound
// once, in a drawing's window and in a PDF's. Where two menu items were
// given one chord, the earlier in menu order keeps it and the later one stays
// in its menu without a key.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <map>

#include "document_window_util.h"

namespace {

using namespace docwin;

// Each bound key sequence with what binds it ("Edit ▸ Paste In Front").
std::multimap<QString, std::string> shortcutsBoundIn(QWidget* window) {
  std::multimap<QString, std::string> bound;
  std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* m, const std::string& path) {
    for (QAction* a : m->actions()) {
      if (a->isSeparator()) continue;
      const std::string here = path + " \u25B8 " + vxmItemTitle(a).toStdString();
      if (QMenu* sub = a->menu()) {
        walk(sub, here);
        continue;
      }
      const QString key = vxmKeyEquivalent(a);
      if (!a->isVisible() || key.isEmpty()) continue;
      bound.emplace(vxmKeySequence(key, vxmKeyModifiers(a)).toString(), here);
    }
  };
  for (QMenu* m : menu().menus()) walk(m, vxmPlainTitle(m->title()).toStdString());
  // The window's own actions and shortcuts that Qt fires while it is active
  // (the menu bar's items are the menu's, which only show their keys).
  for (QAction* a : window->findChildren<QAction*>()) {
    if (a->shortcuts().isEmpty() || a->shortcutContext() == Qt::WidgetShortcut) continue;
    if (a->associatedObjects().isEmpty()) continue;
    for (const QKeySequence& k : a->shortcuts()) bound.emplace(k.toString(), "action " + a->text().toStdString());
  }
  for (QShortcut* s : window->findChildren<QShortcut*>())
    if (s->isEnabled() && !s->key().isEmpty()) bound.emplace(s->key().toString(), "shortcut " + s->objectName().toStdString());
  return bound;
}

void expectEachKeyBoundOnce(QWidget* window, const char* what) {
  SCOPED_TRACE(what);
  const std::multimap<QString, std::string> bound = shortcutsBoundIn(window);
  EXPECT_GT(bound.size(), 40u) << "the walk found the menus' keys";
  for (auto it = bound.begin(); it != bound.end();) {
    const auto range = bound.equal_range(it->first);
    if (std::distance(range.first, range.second) > 1) {
      std::string who;
      for (auto b = range.first; b != range.second; ++b) who += "\n  " + b->second;
      ADD_FAILURE() << it->first.toStdString() << " is bound more than once:" << who;
    }
    it = range.second;
  }
}

TEST(ShortcutsWindow, EveryKeyIsBoundOnceInADrawingsWindowAndInAPdfs) {
  OpenWindow drawing("drawing.svg", kDrawing);
  ASSERT_TRUE(drawing.doc);
  expectEachKeyBoundOnce(drawing.doc->windowController(), "drawing");
  OpenWindow pdf("pages.pdf", one_page_pdf());
  ASSERT_TRUE(pdf.doc);
  expectEachKeyBoundOnce(pdf.doc->windowController(), "PDF");
}

TEST(ShortcutsWindow, TheEarlierItemKeepsASharedChordAndTheLaterOneItsPlace) {
  menu();
  QAction* pasteInFront = menuItem({"Edit", "Paste In Front"});
  QAction* find = menu().item("x_find_text");
  ASSERT_TRUE(pasteInFront && find);
  EXPECT_EQ(vxmKeySequence(vxmKeyEquivalent(pasteInFront), vxmKeyModifiers(pasteInFront)), QKeySequence("Ctrl+F"));
  EXPECT_TRUE(vxmKeyEquivalent(find).isEmpty()) << "Find… is still in the Edit menu, without Ctrl+F";
  EXPECT_TRUE(find->shortcut().isEmpty());
  EXPECT_TRUE(find->isVisible());
}

}  // namespace
