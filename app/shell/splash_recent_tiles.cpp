/*
 * Keeps a column of tiles in step with the recent-files store. The constructor registers an
 * observer and then calls rebuild once itself; after that each notice from the store calls rebuild
 * again. rebuild either passes the new items to the tiles already there or throws the list away
 * and builds it anew. Clicks travel from a tile through onOpen_ to the owner, while the Clear
 * button acts on the store directly.
 */
#include "app/shell/splash_recent_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/shell/splash_recent_row.h"

namespace {

QLabel* recentTilesLabel(const QString& text, bool semibold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(11);
  if (semibold) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

VXMSplashRecentTiles::VXMSplashRecentTiles(std::function<void(const Item&)> onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
  setObjectName("recentTiles");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 7, 0, 0);
  column->setSpacing(4);
  auto* heading = new QHBoxLayout;
  heading->addWidget(recentTilesLabel("Recent Files", true, this));
  heading->addStretch();
  clear_ = new QPushButton("Clear", this);
  clear_->setObjectName("clearRecents");
  clear_->setFlat(true);
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setToolTip("Clear Recent Files");
  connect(clear_, &QPushButton::clicked, this, [] { vsync::VXMRecentFiles::shared().clear(); });
  heading->addWidget(clear_);
  column->addLayout(heading);
  list_ = new QWidget(this);
  auto* rows = new QVBoxLayout(list_);
  rows->setContentsMargins(0, 0, 0, 0);
  column->addWidget(list_, 1);
  observer_ = vsync::VXMRecentFiles::shared().observeItems([this] { rebuild(); });
  rebuild();
}

// The observer's callback holds a bare this, so it has to be removed before the object is gone.
VXMSplashRecentTiles::~VXMSplashRecentTiles() { vsync::VXMRecentFiles::shared().removeObserver(observer_); }

namespace {

// The same file in the same place of the list: only its picture may differ.
bool recentTilesSameTile(const vsync::VXMRecentFiles::Item& a, const vsync::VXMRecentFiles::Item& b) {
  return a.id == b.id && a.url == b.url && a.name == b.name && a.place == b.place && a.fullPath == b.fullPath &&
         a.date == b.date && a.available == b.available;
}

}  // namespace

void VXMSplashRecentTiles::rebuild() {
  // A new picture of a listed file is drawn by its tile in place: the list
  // is made again only when the files or their texts change.
  const std::vector<Item>& now = vsync::VXMRecentFiles::shared().items();
  // The tiles are found in the order they were created, which is the order of the items, so
  // shown[i] belongs to now[i].
  const QList<VXMSplashRecentRow*> shown = list_->findChildren<VXMSplashRecentRow*>();
  if (!now.empty() && std::size_t(shown.size()) == now.size()) {
    bool same = true;
    // Order counts as well: if A, B, C becomes C, A, B the number is equal, but the first pair
    // differs and the list is built again.
    for (std::size_t i = 0; same && i < now.size(); ++i) same = recentTilesSameTile(shown[qsizetype(i)]->item(), now[i]);
    if (same) {
      for (std::size_t i = 0; i < now.size(); ++i) shown[qsizetype(i)]->setItem(now[i]);
      return;
    }
  }
  auto* rows = static_cast<QVBoxLayout*>(list_->layout());
  while (QLayoutItem* old = rows->takeAt(0)) {
    if (QWidget* w = old->widget()) {
      // Out of the view at once, deleted once a tile's click that got here has returned.
      w->hide();
      // Without the parent an old tile is no longer found by findChildren on list_, even while its
      // deletion is pending.
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt hands over the layout item only; the widget it held is dealt with separately above,
    // and a stretch has none.
    delete old;
  }
  const std::vector<Item>& items = vsync::VXMRecentFiles::shared().items();
  clear_->setVisible(!items.empty());
  if (items.empty()) {
    auto* none = recentTilesLabel("No recent files.", false, list_);
    none->setObjectName("noRecents");
    rows->addWidget(none);
    rows->addStretch();
    return;
  }
  // The scroll area is new on each full build, so the list starts at its top again.
  auto* scroll = new QScrollArea(list_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll);
  auto* tiles = new QVBoxLayout(inner);
  tiles->setContentsMargins(0, 1, 0, 0);
  tiles->setSpacing(3);
  for (const Item& item : items)
    tiles->addWidget(new VXMSplashRecentRow(item, 34, [this](const Item& chosen) {
      if (onOpen_) onOpen_(chosen);
    }, inner));
  tiles->addStretch();
  scroll->setWidget(inner);
  rows->addWidget(scroll, 1);
}
