/*
 * Assembles the lower part of a styles palette and carries out the behaviour its subclasses share.
 * styleListBody lays out widgets the caller has made, while makeList and addBarButton create
 * theirs and record them in the members that the accessors read. Rows, menus and refreshing come
 * from the subclass through rowMenu and refresh.
 */
#include "palettes/styles/style_list_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/text/text_engine_lookup.h"

namespace vxm::palettes {

VXMStyleListParts styleListBody(QVBoxLayout* column, QLabel* empty, QListView* list, const char* hintName,
                                QLabel* count, int spacing) {
  auto* listArea = new QWidget;
  auto* listStack = new QVBoxLayout(listArea);
  listStack->setContentsMargins(0, 2, 0, 2);
  // The note and the list share one stack, and only the list has stretch, so it takes the spare
  // height whenever it is visible.
  listStack->addWidget(empty, 0, Qt::AlignTop);
  listStack->addWidget(list, 1);
  column->addWidget(listArea, 1);
  column->addWidget(paletteDivider());
  VXMStyleListParts parts;
  parts.hint = paletteHintLabel(hintName);
  column->addWidget(parts.hint);
  column->addWidget(paletteDivider());
  parts.bar = paletteRow({8, 5, 8, 5}, spacing);
  paletteQuietText(count, 10);
  parts.bar->addWidget(count);
  parts.bar->addStretch(1);
  return parts;
}

VXMStyleListPalette::VXMStyleListPalette(QWidget* parent) : QWidget(parent) { click_timer_.setSingleShot(true); }

QToolButton* VXMStyleListPalette::button(const char* symbol) const {
  // The object name set in addBarButton is the lookup key, so renaming a button's object hides it
  // from this search.
  for (QToolButton* b : buttons_)
    if (b->objectName() == symbol) return b;
  return nullptr;
}

std::shared_ptr<VXMEditorEngine> VXMStyleListPalette::engine() const {
  auto doc = doc_.lock();
  // A lookup that was set is called even when the document is gone and `doc` is null; only the
  // default lookup is guarded here.
  if (engine_of_) return engine_of_(doc);
  return doc ? vxmTextEngineOf(doc) : nullptr;
}

void VXMStyleListPalette::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The chrome is looked up at each show, and a palette without one skips the step. The actions
  // are passed as they stand, so a subclass has to create them before that.
  if (VXMPaletteChromeView* chrome = VXMPaletteChromeView::of(this))
    chrome->setOptionsItems({new_action_, reload_action_});
}

void VXMStyleListPalette::makeList(const char* name, QAbstractItemModel* rows) {
  list_ = new QListView;
  list_->setObjectName(name);
  list_->setModel(rows);
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    // A right click below the last row has no index and opens no menu.
    if (!index.isValid()) return;
    // exec blocks until the menu closes, then the unique_ptr deletes it, as rowMenu hands over
    // ownership.
    std::unique_ptr<QMenu> menu(rowMenu(index.row()));
    menu->exec(list_->viewport()->mapToGlobal(at));
  });
}

QToolButton* VXMStyleListPalette::addBarButton(QHBoxLayout* bar, const char* symbol) {
  auto* b = new QToolButton;
  b->setObjectName(symbol);
  b->setAutoRaise(true);
  b->setFixedSize(20, 20);
  b->setIcon(vxm::icons::icon(symbol));
  b->setEnabled(false);
  bar->addWidget(b);
  buttons_.push_back(b);
  return b;
}

}  // namespace vxm::palettes
