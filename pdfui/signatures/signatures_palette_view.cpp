/*
 * Shows the Signatures palette and turns its clicks, drags and drops into calls on the palette
 * model and the shared signature store. The root widget owns the model and gives it the real
 * dialogs as hooks. A change of the selection, the store, the waiting spot, the signing walk or
 * the active document leads to scheduleRebuild, which in a later turn replaces the whole content
 * with widgets built from the current state. Handlers therefore carry item ids and write to the
 * store or the model, and the next rebuild shows the result. While a tile is being dragged, a flag
 * shared by the file holds scheduled rebuilds back.
 */
#include "pdfui/signatures/signatures_palette_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/menu_services.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/shell/appkit_utils.h"
#include "models/pdf/pdf_annot_rules.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/common/view_parts.h"
#include "pdfui/imports/signature_placing.h"
#include "pdfui/signatures/sign_walk.h"
#include "pdfui/signatures/signature_create.h"
#include "platform/qt/user_defaults.h"

namespace {

// Runs the library's open panel over `window` with field editing ended and
// the palettes hidden while it is up; answers the files chosen.
std::vector<std::string> signatures_open_panel(QWidget* window, const QString& title, QFileDialog::FileMode mode,
                                               const QString& filter) {
  endEditingInVisibleWindows();
  QFileDialog panel(window, title);
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setFileMode(mode);
  panel.setNameFilter(filter);
  // Begin and end must stay paired around the runner, so nothing returns between them, not even on
  // a cancelled panel. The document window handed to endOpenHide is looked up after the panel has
  // closed; with no active document it is null.
  VXMPaletteManager::shared().beginOpenHide();
  const std::vector<std::string> chosen = signatureOpenPanelRunner()(panel);
  VXMPaletteManager::shared().endOpenHide(VXMPaletteManager::shared().active_doc()
                                              ? vxm::pdfui::documentWindow(*VXMPaletteManager::shared().active_doc())
                                              : nullptr);
  return chosen;
}

QString paletteText(const std::string& s) { return QString::fromStdString(s); }

// A tile's drag runs its own event loop: the palette is not rebuilt (and the
// tile not deleted) until it ends.
bool& paletteTileDragging() {
  // One flag for the whole process: VXMSignatureTile::mouseMoveEvent sets it around the drag, and
  // scheduleRebuild reads it in its timer. It has no lock, so both sides stay on the main thread.
  static bool dragging = false;
  return dragging;
}

// The size is in points. Secondary text takes its colour through the palette's placeholder role
// instead of a fixed colour, so it follows a change of theme. The parent owns the label.
QLabel* paletteSmall(const std::string& text, QWidget* parent, double size = 11, bool secondary = false) {
  auto* l = new QLabel(paletteText(text), parent);
  QFont f = l->font();
  f.setPointSizeF(size);
  l->setFont(f);
  if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

void paletteAlert(const std::string& message, const std::string& informative) {
  vxm::pdfui::CommandAlert alert;
  alert.style = vxm::pdfui::CommandAlert::Style::warning;
  alert.message = message;
  alert.informative = informative;
  vxm::pdfui::runCommandAlert(alert);
}

// The checkerboard behind a thumbnail: 6-point squares from the top-left,
// tinted where column + row is even.
void paletteCheckerboard(QPainter& p, const QRectF& r, const QPalette& palette) {
  p.fillRect(r, palette.color(QPalette::Base));
  QColor tint = palette.color(QPalette::PlaceholderText);
  tint.setAlphaF(0.12f);
  // Rounding up covers the part squares at the right and bottom edges. A box of 248 by 56 gives 42
  // columns and 10 rows; the last row would span 54 to 60, and the clip cuts it at 56.
  const int cols = int(std::ceil(r.width() / 6)), rows = int(std::ceil(r.height() / 6));
  // The clip set here is only for the squares. The restore below gives the caller its own clip
  // back, which the tile still needs when it draws the thumbnail.
  p.save();
  p.setClipRect(r);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col)
      if ((col + row) % 2 == 0) p.fillRect(QRectF(r.left() + col * 6, r.top() + row * 6, 6, 6), tint);
  p.restore();
}

// The hooks keep a plain pointer to the owner. That holds because the owner is the palette root,
// which also contains the model that stores them. The pointer is only stored here, as the root is
// still being constructed, and window() is asked at each call, so a dialog opens over the window
// the palette is in at that moment.
VXMSignaturesPaletteModel::Hooks paletteHooks(QWidget* owner) {
  VXMSignaturesPaletteModel::Hooks h;
  h.draw = [owner](bool initials) { return runSignatureDrawDialog(owner ? owner->window() : nullptr, initials); };
  h.type = [owner](bool initials, const std::string& prefill) {
    return runSignatureTypeDialog(owner ? owner->window() : nullptr, initials, prefill);
  };
  h.photo = [owner](const std::string& path, bool* unreadable) {
    return runSignaturePhotoDialog(owner ? owner->window() : nullptr, path, unreadable);
  };
  h.alert = paletteAlert;
  h.fullUserName = [] { return vxm_pdfannot::full_user_name(); };
  return h;
}

}  // namespace

// Returns a reference to the one stored function, so assigning to it replaces how both open panels
// of the palette are run. A replacement should answer an empty list for a cancelled panel, as the
// default does, since the callers take an empty list to mean that nothing was chosen.
std::function<std::vector<std::string>(QFileDialog& panel)>& signatureOpenPanelRunner() {
  static std::function<std::vector<std::string>(QFileDialog&)> runner = [](QFileDialog& panel) {
    std::vector<std::string> out;
    if (panel.exec() != QDialog::Accepted) return out;
    for (const QString& f : panel.selectedFiles()) out.push_back(f.toStdString());
    return out;
  };
  return runner;
}

// ---- tiles ----

VXMSignatureTile::VXMSignatureTile(VXMSignaturesPaletteModel& model, const VXMSignatureItem& item, QWidget* parent)
    : QFrame(parent), model_(model), item_(item) {
  setObjectName(paletteText("tile:" + item.name));
  // 58 is the height of the picture box and 18 the room for the name line under it. paintEvent
  // repeats these numbers, so they have to change together. The width may shrink to 10, which
  // leaves it to the grid.
  setMinimumSize(10, 58 + 18);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip(paletteText(model.tileHelp()));
}

void VXMSignatureTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool selected = model_.selection() == item_.id;
  // The outline is centred on this box and up to 2 wide, so half of it lies outside. The inset of
  // 1 keeps that half inside the widget.
  const QRectF box(1, 1, width() - 2, 58 - 2);
  QPainterPath shape;
  shape.addRoundedRect(box, 4, 4);
  p.save();
  p.setClipPath(shape);
  paletteCheckerboard(p, box, palette());
  const std::optional<QImage> thumb = model_.store().thumbnail(item_);
  const QRectF inner = box.adjusted(4, 4, -4, -4);
  if (thumb && !thumb->isNull()) {
    QSizeF size = thumb->size();
    // Fits the picture into the inner box with its proportions kept, then centres it. In a tile
    // 110 wide the inner box is 100 by 48; a thumbnail of 400 by 100 becomes 100 by 25, with 11.5
    // free above and below.
    size.scale(inner.size(), Qt::KeepAspectRatio);
    const QRectF target(inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.drawImage(target, *thumb);
  } else {
    vxm::icons::icon("signature").paint(&p, inner.toRect());
  }
  // Drops the rounded clip before the outline is drawn; with it still set, the outer half of the
  // line would be cut away.
  p.restore();
  QColor outline = selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
  if (!selected) outline.setAlphaF(0.3f);
  p.setPen(QPen(outline, selected ? 2 : 1));
  p.drawPath(shape);
  QFont f = font();
  f.setPointSizeF(10);
  p.setFont(f);
  p.setPen(palette().color(selected ? QPalette::WindowText : QPalette::PlaceholderText));
  const QRect nameBox(0, 58 + 2, width(), 16);
  p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter,
             QFontMetrics(f).elidedText(paletteText(item_.name), Qt::ElideMiddle, width()));
}

void VXMSignatureTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
  // A press only notes where it happened. Whether it becomes a tap or a drag is decided later, by
  // the first move that goes far enough or by the release.
  pressAt_ = event->position().toPoint();
  pressed_ = true;
}

void VXMSignatureTile::mouseMoveEvent(QMouseEvent* event) {
  // The distance is the sum of the horizontal and vertical movement. With a start distance of 10,
  // going from (20, 20) to (26, 23) gives 9 and can still end as a tap, while (27, 23) gives 10
  // and starts the drag.
  if (!pressed_ || (event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  // Cleared before the drag begins, so that further moves do not start a second drag and a later
  // release is not taken for a tap.
  pressed_ = false;
  const VXMSignatureItem item = item_;
  VXMSignaturesPaletteModel& model = model_;
  auto* drag = new QDrag(this);
  drag->setMimeData(makeDragData());
  if (std::optional<QImage> thumb = model.store().thumbnail(item))
    drag->setPixmap(QPixmap::fromImage(thumb->scaled(96, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  // makeDragData has just selected the item, which can queue a rebuild, and exec runs an event
  // loop in which that timer would fire. With the flag set, the timer puts the rebuild off, so
  // this tile, the parent of the QDrag, stays alive until exec returns.
  paletteTileDragging() = true;
  drag->exec(Qt::CopyAction);
  paletteTileDragging() = false;
}

// Also selects the dragged item, so a drag leaves the same selection behind as choosing it would.
// An item without a stored file gives mime data without URLs. The caller owns the result until
// QDrag::setMimeData takes it over.
QMimeData* VXMSignatureTile::makeDragData() {
  // The drag carries the stored picture's file; the page finds the item by it.
  model_.select(item_.id);
  auto* mime = new QMimeData;
  if (const std::optional<std::filesystem::path> file = model_.store().fileURL(item_))
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(file->string()))});
  return mime;
}

void VXMSignatureTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QFrame::mouseReleaseEvent(event);
  pressed_ = false;
  // The item is copied and the model reference taken out first, so the call below does not depend
  // on members of a tile that may be gone before it returns.
  const VXMSignatureItem item = item_;
  VXMSignaturesPaletteModel& model = model_;
  model.tileTapped(item);  // may rebuild the palette, and this tile with it
}

void VXMSignatureTile::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  // The actions hold the id by value and the model, which lives in the palette root, and no member
  // of the tile. The menu runs its own event loop, in which a queued rebuild may replace the tile.
  const std::string id = item_.id;
  VXMSignaturesPaletteModel& model = model_;
  // This entry and the next only select the item. The selection brings up the settings block under
  // the list, which for a signature or initials has the name and width fields.
  menu.addAction(QStringLiteral("Rename\u2026"), [&model, id] { model.select(id); });
  menu.addAction(QStringLiteral("Set Default Size\u2026"), [&model, id] { model.select(id); });
  menu.addSeparator();
  menu.addAction(QStringLiteral("Delete"), [&model, id] { model.remove(id); });
  menu.exec(event->globalPos());
}

// ---- the palette ----

VXMSignaturesPaletteRoot::VXMSignaturesPaletteRoot(vxm::palettes::PaletteWindowManager* manager, QWidget* parent)
    : QWidget(parent), manager_(manager), model_(paletteHooks(this)) {
  setObjectName(QStringLiteral("signaturesPalette"));
  setAcceptDrops(true);
  // A width only: a fixed minimum height would let the rows under the list
  // (an item's options) be pressed together instead of making room or scrolling.
  setMinimumWidth(250);
  resize(250, 360);
  layout_ = vxmBoxLayout<QVBoxLayout>(this, {2, 2, 2, 2}, 0);
  // Both menus are made once, as children of the root, and refilled by each rebuild. They have to
  // exist before the first rebuild at the end of this constructor.
  addMenu_ = new QMenu(this);
  optionsMenu_ = new QMenu(this);
  // Every notice goes through scheduleRebuild and not straight to rebuild, because it may be sent
  // from the handler of a button or tile that a rebuild would replace.
  model_.onSelection = [this] { scheduleRebuild(); };
  watches_.push_back(VXMSignatureStore::shared().watch([this] { scheduleRebuild(); }));
  watches_.push_back(VXMSignSpotRequest::shared().watch([this] { scheduleRebuild(); }));
  watches_.push_back(VXMSignWalk::shared().watch([this] { scheduleRebuild(); }));
  if (manager_)
    connect(manager_, &vxm::palettes::PaletteWindowManager::activeDocChanged, this, [this] { scheduleRebuild(); });
  rebuild();
}

std::shared_ptr<VXMDocManager> VXMSignaturesPaletteRoot::activeDoc() const {
  return VXMPaletteManager::shared().active_doc();
}

void VXMSignaturesPaletteRoot::scheduleRebuild() {
  // Many notices in one turn lead to a single rebuild: adding an item and selecting it may call
  // this twice, but the second call finds the flag set. The zero timer runs once the current
  // handlers have returned, and with this object as its context it is dropped if the palette is
  // destroyed first.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the drag is checked, since the retry comes back through scheduleRebuild and
    // would otherwise stop at the pending flag. During a drag this repeats about every 50
    // milliseconds.
    rebuildPending_ = false;
    if (paletteTileDragging()) {
      QTimer::singleShot(50, this, [this] { scheduleRebuild(); });
      return;
    }
    rebuild();
  });
}

void VXMSignaturesPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The chrome is looked up on showing. If there is none yet, the flag stays false and the next
  // show tries again. Once it is set, rebuild passes the refilled items on.
  if (!optionsInstalled_)
    if (auto* chrome = vxm::palettes::VXMPaletteChromeView::of(this)) {
      chrome->setOptionsItems(optionsMenu_->actions());
      optionsInstalled_ = true;
    }
  // Rebuilds at once, without the timer, so the palette does not appear with old content. This
  // also refreshes what no watch here covers, such as today's date and the auto-date setting in
  // the date row.
  rebuild();
}

// Fills either the Add Signature menu or the palette's options menu; withDelete selects the
// second, which ends with a delete entry and has fewer separators. clear() deletes the actions the
// menu owns, so pointers to them from an earlier fill are no longer valid. Titles and enabled
// states are read here, once, and stay correct because each rebuild fills the menus again.
void VXMSignaturesPaletteRoot::fillAddMenu(QMenu* menu, bool withDelete) {
  menu->clear();
  VXMSignaturesPaletteModel& m = model_;
  menu->addAction(QStringLiteral("Draw Signature\u2026"), [&m] { m.drawNew(VXMSignatureAssetKind::signature); });
  menu->addAction(QStringLiteral("Type Signature\u2026"), [&m] { m.typeNew(VXMSignatureAssetKind::signature); });
  menu->addAction(QStringLiteral("From Photo\u2026"), this, [this] { chooseSignaturePhoto(); });
  if (!withDelete) menu->addSeparator();
  menu->addAction(QStringLiteral("Import Signature\u2026"), this, [this] { chooseSignatureFiles(); });
  menu->addSeparator();
  QAction* fromSig = menu->addAction(QStringLiteral("Initials from a Signature\u2026"), [&m] { m.initialsFromSignature(); });
  fromSig->setEnabled(m.canMakeInitials());
  menu->addAction(QStringLiteral("Draw Initials\u2026"), [&m] { m.drawNew(VXMSignatureAssetKind::initials); });
  menu->addAction(QStringLiteral("Type Initials\u2026"), [&m] { m.typeNew(VXMSignatureAssetKind::initials); });
  if (!withDelete) menu->addSeparator();
  menu->addAction(QStringLiteral("New Signer Profile\u2026"), [&m] { m.newSignerProfile(); });
  if (withDelete) {
    menu->addSeparator();
    QAction* del = menu->addAction(paletteText(m.deleteTitle()), [&m] { m.deleteSelected(); });
    del->setEnabled(m.selectedItem().has_value());
  }
}

void VXMSignaturesPaletteRoot::rebuild() {
  // The menus come first. Refilling the options menu deletes the actions the chrome was given
  // before, so the new list is handed over right after, before any other work.
  fillAddMenu(addMenu_, false);
  fillAddMenu(optionsMenu_, true);
  if (optionsInstalled_)
    if (auto* chrome = vxm::palettes::VXMPaletteChromeView::of(this)) chrome->setOptionsItems(optionsMenu_->actions());
  if (content_) {
    layout_->removeWidget(content_);
    // Hidden at once so that old and new content are not seen together. The widgets themselves are
    // deleted only when control is back in the event loop.
    content_->hide();
    content_->deleteLater();
  }
  // Has to be set before any of the build methods runs, because they use content_ as the parent of
  // what they make. Everything built in this pass is then deleted together with it by the next
  // one.
  content_ = new QWidget(this);
  auto* column = vxmBoxLayout<QVBoxLayout>(content_, {0, 0, 0, 0}, 0);
  const auto divider = [&] {
    auto* line = new QFrame(content_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
  };
  column->addWidget(buildHeader());
  divider();
  if (VXMSignaturesPaletteModel::spotWaiting()) {
    column->addWidget(buildBanner());
    divider();
  }
  // Only the list gets a stretch factor, so it takes the height that the other rows leave free.
  column->addWidget(buildList(), 1);
  if (const std::optional<VXMSignatureItem> item = model_.selectedItem()) {
    divider();
    column->addWidget(buildSettings(*item));
  }
  // A null row means there is nothing to walk. The divider is added only after this test, so two
  // lines never end up next to each other.
  if (QWidget* walk = buildWalkRow()) {
    divider();
    column->addWidget(walk);
  }
  divider();
  column->addWidget(buildDateRow());
  divider();
  QLabel* footer = paletteSmall(model_.footerHint(), content_, 10, true);
  footer->setObjectName(QStringLiteral("footer"));
  footer->setWordWrap(true);
  footer->setContentsMargins(8, 5, 8, 6);
  column->addWidget(footer);
  layout_->addWidget(content_);
  // Shown now, not in a later turn: the palette makes room for it at once.
  content_->show();
}

QWidget* VXMSignaturesPaletteRoot::buildHeader() {
  auto* row = new QWidget(content_);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(8, 4, 8, 4);
  auto* add = new QToolButton(row);
  add->setObjectName(QStringLiteral("addSignature"));
  add->setText(QStringLiteral("Add Signature"));
  add->setIcon(vxm::icons::icon("plus"));
  add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  add->setAutoRaise(true);
  add->setPopupMode(QToolButton::InstantPopup);
  // The button only shows the menu and does not own it, so the menu outlives the button when the
  // content is replaced.
  add->setMenu(addMenu_);
  add->setToolTip(QStringLiteral("Draw a signature, type one in a handwriting face, extract one from a photo, or "
                                 "import an image/PDF file"));
  h->addWidget(add);
  h->addStretch(1);
  auto* trash = new QToolButton(row);
  trash->setObjectName(QStringLiteral("deleteSignature"));
  trash->setIcon(vxm::icons::icon("trash"));
  trash->setAutoRaise(true);
  trash->setFixedSize(24, 22);
  trash->setEnabled(model_.selectedItem().has_value());
  trash->setToolTip(QStringLiteral("Remove the selected signature from the library (placed signatures are not touched)"));
  connect(trash, &QToolButton::clicked, this, [this] { model_.deleteSelected(); });
  h->addWidget(trash);
  return row;
}

QWidget* VXMSignaturesPaletteRoot::buildBanner() {
  auto* banner = new QFrame(content_);
  banner->setObjectName(QStringLiteral("spotBanner"));
  // Without this Qt does not paint the banner's own background, and the tinted Window colour set
  // below would not show.
  banner->setAutoFillBackground(true);
  QPalette pal = banner->palette();
  QColor tint = pal.color(QPalette::Highlight);
  tint.setAlphaF(0.12f);
  pal.setColor(QPalette::Window, tint);
  banner->setPalette(pal);
  auto* h = new QHBoxLayout(banner);
  h->setContentsMargins(8, 6, 8, 6);
  auto* icon = new QLabel(banner);
  icon->setPixmap(vxm::icons::icon("signature").pixmap(16, 16));
  h->addWidget(icon, 0, Qt::AlignTop);
  QLabel* message = paletteSmall(model_.bannerMessage(), banner, 11);
  message->setObjectName(QStringLiteral("bannerMessage"));
  message->setWordWrap(true);
  h->addWidget(message, 1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), banner);
  cancel->setObjectName(QStringLiteral("bannerCancel"));
  cancel->setFlat(true);
  cancel->setToolTip(QStringLiteral("Leave the spot empty and stop asking"));
  connect(cancel, &QPushButton::clicked, this, [this] { model_.cancelSpot(); });
  h->addWidget(cancel, 0, Qt::AlignTop);
  return banner;
}

QWidget* VXMSignaturesPaletteRoot::buildList() {
  VXMSignatureStore& store = VXMSignatureStore::shared();
  if (store.items().empty()) {
    QLabel* empty = paletteSmall(VXMSignaturesPaletteModel::emptyLibraryMessage(), content_, 11, true);
    empty->setObjectName(QStringLiteral("emptyState"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(160);
    empty->setPixmap(QPixmap());
    auto* box = new QWidget(content_);
    auto* v = new QVBoxLayout(box);
    auto* icon = new QLabel(box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(vxm::icons::icon("signature").pixmap(28, 28));
    v->addStretch(1);
    v->addWidget(icon);
    v->addWidget(empty);
    v->addStretch(1);
    return box;
  }
  auto* scroll = new QScrollArea(content_);
  scroll->setObjectName(QStringLiteral("signatureList"));
  // The body follows the width of the viewport, so tiles grow and shrink with the palette and no
  // horizontal scroll bar is needed. Only the height scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  auto* v = vxmBoxLayout<QVBoxLayout>(body, {8, 6, 8, 6}, 6);
  for (VXMSignatureAssetKind kind : VXMSignaturesPaletteModel::sectionOrder()) {
    const std::vector<VXMSignatureItem> items = store.items(kind);
    // Besides leaving the section out, this protects the empty text further down: signatures have
    // none, and reading the empty optional there would be undefined.
    if (kind == VXMSignatureAssetKind::signature && items.empty()) continue;
    auto* header = new QWidget(body);
    header->setObjectName(paletteText("section:" + VXMSignaturesPaletteModel::sectionTitle(kind)));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    QLabel* title = paletteSmall(VXMSignaturesPaletteModel::sectionTitle(kind), header, 9.5, true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    h->addWidget(title);
    if (!items.empty()) h->addWidget(paletteSmall(std::to_string(items.size()), header, 9.5, true));
    h->addStretch(1);
    if (kind != VXMSignatureAssetKind::signature) {
      auto* plus = new QToolButton(header);
      plus->setIcon(vxm::icons::icon("plus"));
      plus->setAutoRaise(true);
      if (kind == VXMSignatureAssetKind::initials) {
        plus->setToolTip(QStringLiteral("Make a set of initials: derived from a signature's name, drawn, or typed"));
        auto* menu = new QMenu(plus);
        VXMSignaturesPaletteModel& m = model_;
        menu->addAction(QStringLiteral("From a Signature\u2026"), [&m] { m.initialsFromSignature(); })
            ->setEnabled(m.canMakeInitials());
        menu->addAction(QStringLiteral("Draw Initials\u2026"), [&m] { m.drawNew(VXMSignatureAssetKind::initials); });
        menu->addAction(QStringLiteral("Type Initials\u2026"), [&m] { m.typeNew(VXMSignatureAssetKind::initials); });
        plus->setMenu(menu);
        plus->setPopupMode(QToolButton::InstantPopup);
        plus->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
      } else {
        plus->setToolTip(QStringLiteral(
            "New signer profile \u2014 name, title, company and today's date, placed like a signature"));
        connect(plus, &QToolButton::clicked, this, [this] { model_.newSignerProfile(); });
      }
      h->addWidget(plus);
    }
    v->addWidget(header);
    if (items.empty()) {
      QLabel* none = paletteSmall(*VXMSignaturesPaletteModel::emptySectionText(kind), body, 10, true);
      none->setWordWrap(true);
      v->addWidget(none);
      continue;
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Two tiles to a row: items 0, 1 and 2 go to (0, 0), (0, 1) and (1, 0). The equal column
    // stretches below keep a lone tile at half the width instead of letting it fill the row.
    for (size_t i = 0; i < items.size(); ++i)
      grid->addWidget(new VXMSignatureTile(model_, items[i], body), int(i / 2), int(i % 2));
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
  }
  v->addStretch(1);
  scroll->setWidget(body);
  return scroll;
}

QWidget* VXMSignaturesPaletteRoot::buildInkSection(const VXMSignatureItem& item) {
  auto* box = new QWidget(content_);
  auto* v = vxmBoxLayout<QVBoxLayout>(box, {0, 0, 0, 0}, 3);
  // A refusal is the reason why this item's ink cannot be changed. If there is one, only the
  // original ink stays enabled, the swatches are faded and the reason is written under the row.
  const std::optional<std::string> refusal = VXMSignatureStore::shared().inkRefusal(item.id);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  QLabel* label = paletteSmall("Ink", box, 11, refusal.has_value());
  row->addWidget(label);
  for (VXMSignatureInk ink : kVXMSignatureInks) {
    auto* swatch = new QToolButton(box);
    swatch->setObjectName(paletteText("ink:" + signatureInkRaw(ink)));
    swatch->setFixedSize(22, 16);
    swatch->setCheckable(true);
    swatch->setChecked(item.ink() == ink);
    const std::optional<VXMInkColor> c = signatureInkColor(ink);
    // The components are fractions from 0 to 1, and name() turns them into the form a style sheet
    // takes: (0, 0, 0.5) becomes #000080. An ink without a colour gets a faint grey fill and,
    // below, the letter A.
    const QString fill = c ? QColor::fromRgbF(float(c->r), float(c->g), float(c->b)).name()
                           : QStringLiteral("rgba(128,128,128,38)");
    const QString border = item.ink() == ink ? QStringLiteral("2px solid palette(highlight)")
                                             : QStringLiteral("1px solid rgba(128,128,128,90)");
    swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: %2; border-radius: 3px; "
                                         "font-size: 9pt; font-weight: 600; }")
                              .arg(fill, border));
    if (!c) swatch->setText(QStringLiteral("A"));
    swatch->setToolTip(paletteText(VXMSignaturesPaletteModel::inkTooltip(ink, refusal)));
    swatch->setEnabled(!refusal || ink == VXMSignatureInk::original);
    if (refusal) {
      auto* fade = new QGraphicsOpacityEffect(swatch);
      fade->setOpacity(0.4);
      swatch->setGraphicsEffect(fade);
    }
    const std::string id = item.id;
    // Only the store is changed here. The border that marks the chosen ink was put into the style
    // sheet while building, so it moves when the swatches are built again.
    connect(swatch, &QToolButton::clicked, this, [id, ink] { VXMSignatureStore::shared().setInk(ink, id); });
    row->addWidget(swatch);
  }
  row->addStretch(1);
  v->addLayout(row);
  if (refusal) {
    QLabel* why = paletteSmall(*refusal, box, 9.5, true);
    why->setObjectName(QStringLiteral("inkLockReason"));
    why->setWordWrap(true);
    v->addWidget(why);
  }
  return box;
}

QWidget* VXMSignaturesPaletteRoot::buildSettings(const VXMSignatureItem& item) {
  auto* block = new QWidget(content_);
  block->setObjectName(QStringLiteral("itemSettings"));
  auto* v = new QVBoxLayout(block);
  v->setContentsMargins(8, 6, 8, 6);
  // The handlers below run long after this method has returned, when the item, a local of rebuild,
  // is gone. They keep this copy of the id and let the store find the item by it.
  const std::string id = item.id;
  const auto titled = [&](const std::string& text) {
    QLabel* t = paletteSmall(text, block, 10, true);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    v->addWidget(t);
  };
  // Adds a labelled text field to the block and returns it so the caller can connect it. A label
  // width of 0 leaves the label at its natural width; the profile passes 58 three times to line
  // its fields up.
  const auto field = [&](const std::string& label, const std::string& value, const char* name, int labelWidth) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    QLabel* l = paletteSmall(label, block, 11);
    if (labelWidth) l->setFixedWidth(labelWidth);
    row->addWidget(l);
    auto* edit = new QLineEdit(paletteText(value), block);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(paletteText(label));
    row->addWidget(edit, 1);
    v->addLayout(row);
    return edit;
  };
  if (item.kind() == VXMSignatureAssetKind::profile) {
    v->setSpacing(5);
    titled("Signer Profile");
    const VXMSignerProfile p = item.profile.value_or(VXMSignerProfile{"", "", "", true});
    QLineEdit* name = field("Name", p.name, "profileName", 58);
    QLineEdit* title = field("Title", p.title, "profileTitle", 58);
    QLineEdit* company = field("Company", p.company, "profileCompany", 58);
    auto* date = new QCheckBox(QStringLiteral("Today's date as the last line"), block);
    date->setObjectName(QStringLiteral("profileDate"));
    // The state is set before the toggled signal is connected, so building the block does not
    // store anything.
    date->setChecked(p.includeDate);
    v->addWidget(date);
    // Each commit sends the whole profile, whichever control caused it: a title typed without
    // Return is stored too when the date box is ticked afterwards. A profile that counts as empty
    // is not stored, so the item keeps its last one. The captured fields belong to the same block
    // as the senders.
    const auto commit = [id, name, title, company, date] {
      const VXMSignerProfile edited{name->text().toStdString(), title->text().toStdString(),
                                    company->text().toStdString(), date->isChecked()};
      if (edited.isEmpty()) return;
      VXMSignatureStore::shared().updateProfile(id, edited);
    };
    for (QLineEdit* e : {name, title, company}) connect(e, &QLineEdit::returnPressed, this, commit);
    connect(date, &QCheckBox::toggled, this, commit);
    QLabel* note = paletteSmall("The block is re-rendered when it is placed, so the date is the day you sign \u2014 "
                                "not the day you made the profile.",
                                block, 9.5, true);
    note->setWordWrap(true);
    v->addWidget(note);
  } else {
    v->setSpacing(6);
    titled(std::string(item.kind() == VXMSignatureAssetKind::initials ? "Initials" : "Signature") + " Options");
    QLineEdit* name = field("Name", item.name, "itemName", 0);
    connect(name, &QLineEdit::returnPressed, this,
            [id, name] { VXMSignatureStore::shared().rename(id, name->text().toStdString()); });
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(paletteSmall("Width when placed", block, 11));
    auto* width = new QSpinBox(block);
    width->setObjectName(QStringLiteral("itemWidth"));
    // The range must come before the value. A new QSpinBox stops at 99, so a stored width of 160
    // would be cut to 99. Widths are shown as whole points, 159.6 as 160, and one outside 24 to
    // 600 is shown at the nearer limit. The handlers are connected later, so this display value is
    // not written back.
    width->setRange(24, 600);
    width->setSingleStep(8);
    width->setValue(int(std::lround(item.defaultWidth)));
    // Without this valueChanged would also come while digits are typed: on the way to 240 the
    // field would already report 24.
    width->setKeyboardTracking(false);
    row->addWidget(width);
    row->addWidget(paletteSmall("pt", block, 11, true));
    row->addStretch(1);
    v->addLayout(row);
    // Return, or the end of a step, commits; the field then shows what was stored.
    connect(width, &QSpinBox::editingFinished, this,
            [id, width] { VXMSignatureStore::shared().setDefaultWidth(width->value(), id); });
    // While the field has the focus, a change waits for editingFinished. One made without the
    // focus, such as setValue from code, is stored here, as no end of editing would follow it.
    connect(width, &QSpinBox::valueChanged, this, [id, width](int value) {
      if (!width->hasFocus()) VXMSignatureStore::shared().setDefaultWidth(value, id);
    });
    if (item.lastFittedWidth) {
      QLabel* note = paletteSmall(VXMSignaturesPaletteModel::lastFittedNote(*item.lastFittedWidth), block, 9.5, true);
      note->setObjectName(QStringLiteral("lastFitted"));
      note->setWordWrap(true);
      v->addWidget(note);
    }
  }
  v->addWidget(buildInkSection(item));
  return block;
}

QWidget* VXMSignaturesPaletteRoot::buildWalkRow() {
  VXMSignWalk& walk = VXMSignWalk::shared();
  auto* row = new QWidget(content_);
  row->setObjectName(QStringLiteral("walkRow"));
  auto* h = vxmBoxLayout<QHBoxLayout>(row, {8, 5, 8, 5}, 6);
  if (walk.running()) {
    // The walk counts its stops from 0 and the text from 1: index 2 of 7 stops reads "3 of 7".
    QLabel* where = paletteSmall(std::to_string(walk.index() + 1) + " of " + std::to_string(walk.stops().size()), row);
    QFont f = where->font();
    f.setBold(true);
    where->setFont(f);
    h->addWidget(where);
    h->addStretch(1);
    auto* stop = new QPushButton(QStringLiteral("Stop"), row);
    connect(stop, &QPushButton::clicked, this, [] { VXMSignWalk::shared().stopWalk(); });
    h->addWidget(stop);
    return row;
  }
  std::shared_ptr<VXMDocManager> doc = activeDoc();
  const size_t count = VXMSignWalk::stopsForDocument(doc.get()).size();
  if (count == 0) {
    // The row already has content_ as its parent. Returning null without deleting it would leave a
    // stray child outside the layout.
    delete row;
    return nullptr;
  }
  auto* start = new QToolButton(row);
  start->setObjectName(QStringLiteral("signEverySpot"));
  start->setIcon(vxm::icons::icon("arrow.right.to.line.compact"));
  start->setText(paletteText("Sign Every Spot (" + std::to_string(count) + ")"));
  start->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  start->setAutoRaise(true);
  start->setToolTip(QStringLiteral(
      "Walk every signing spot in this document: Return places, \u2192 skips, \u238B stops. Each spot is its own undo "
      "step."));
  // The document is looked up again at the click instead of being captured, so the walk starts in
  // the one active then and the button does not keep a closed document alive. With none active the
  // click does nothing.
  connect(start, &QToolButton::clicked, this, [this] {
    if (std::shared_ptr<VXMDocManager> doc = activeDoc()) VXMSignWalk::shared().start(doc);
  });
  h->addWidget(start);
  h->addStretch(1);
  return row;
}

QWidget* VXMSignaturesPaletteRoot::buildDateRow() {
  auto* row = new QWidget(content_);
  row->setToolTip(QStringLiteral(
      "When a signing block also has a Date box, today's date is written into it as part of the same placement - "
      "one step, one Ctrl+Z for both. Blocks with no Date box are unaffected. The format is this computer's own "
      "short date style."));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(8, 4, 8, 4);
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  auto* box = new QCheckBox(QStringLiteral("Fill in the date too"), row);
  box->setObjectName(QStringLiteral("autoDate"));
  box->setChecked(vxm::pdfui::vxmSignatureAutoDateEnabled(defaults));
  h->addWidget(box);
  h->addStretch(1);
  QLabel* today = paletteSmall(vxm::pdfui::vxmSignatureDateText(std::time(nullptr)), row, 10, true);
  today->setObjectName(QStringLiteral("todayDate"));
  auto* fade = new QGraphicsOpacityEffect(today);
  fade->setOpacity(box->isChecked() ? 1.0 : 0.45);
  today->setGraphicsEffect(fade);
  h->addWidget(today);
  // The one setting here that updates its row in place: the handler fades or restores the date
  // text itself, without waiting for a rebuild. The effect belongs to the date label, which shares
  // its parent row with the checkbox, so the captured pointer lasts as long as the signal can
  // come.
  connect(box, &QCheckBox::toggled, this, [fade](bool on) {
    platform::UserDefaults::standard().set_boolean("VXMSignatureAutoDate", on);
    fade->setOpacity(on ? 1.0 : 0.45);
  });
  return row;
}

void VXMSignaturesPaletteRoot::chooseSignatureFiles() {
  const std::vector<std::string> chosen = signatures_open_panel(
      window(),
      QStringLiteral("Choose signature images \u2014 a PNG with transparency or a vector PDF works best"),
      QFileDialog::ExistingFiles,
      QStringLiteral("Signature images (*.png *.jpg *.jpeg *.tif *.tiff *.gif *.bmp *.pdf *.heic *.heif *.webp)"));
  if (!chosen.empty()) model_.importURLs(chosen);
}

// Takes a single file, unlike the import above, and sends it through addPhoto, where the ink is
// extracted from the picture, instead of importing the file as it is.
void VXMSignaturesPaletteRoot::chooseSignaturePhoto() {
  const std::vector<std::string> chosen = signatures_open_panel(
      window(),
      QStringLiteral("Choose a photo of your signature on paper \u2014 the sheet becomes transparent, the ink is kept"),
      QFileDialog::ExistingFile, QStringLiteral("Photos (*.png *.jpg *.jpeg *.tif *.tiff *.heic *.heif)"));
  if (!chosen.empty()) model_.addPhoto(chosen.front());
}

void VXMSignaturesPaletteRoot::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasUrls() && !event->mimeData()->hasImage()) return;
  // A tile's own drag is not a drop on the library.
  if (qobject_cast<VXMSignatureTile*>(event->source())) return;
  event->acceptProposedAction();
  dropTargeted_ = true;
  update();
}

void VXMSignaturesPaletteRoot::dragLeaveEvent(QDragLeaveEvent*) {
  dropTargeted_ = false;
  update();
}

void VXMSignaturesPaletteRoot::dropEvent(QDropEvent* event) {
  dropTargeted_ = false;
  update();
  const QMimeData* mime = event->mimeData();
  bool taken = false;
  // Each dropped item is imported in a later turn of its own.
  QPointer<VXMSignaturesPaletteRoot> self(this);
  // Files win over picture data when a drag offers both, so the same picture is not added twice.
  // URLs that are not local files are skipped, and a drop with nothing usable is left unaccepted.
  if (mime->hasUrls()) {
    for (const QUrl& url : mime->urls()) {
      if (!url.isLocalFile()) continue;
      taken = true;
      const std::string path = url.toLocalFile().toStdString();
      QTimer::singleShot(0, this, [self, path] {
        if (self) self->model_.importURLs({path});
      });
    }
  } else if (mime->hasImage()) {
    // The picture is read now because the mime data belongs to the drag and cannot be relied on in
    // the later turn. The timer's lambda holds its own QImage, which shares the pixels instead of
    // copying them.
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (!image.isNull()) {
      taken = true;
      QTimer::singleShot(0, this, [self, image] {
        if (!self) return;
        try {
          // This import calls the store directly, so its error has to be caught here, inside the
          // timer's handler, and shown through the model. On success the new item becomes the
          // selection.
          self->model_.select(VXMSignatureStore::shared().importImage(image, "Signature").id);
        } catch (const VXMSignatureStore::ImportError& e) {
          self->model_.showImportError(e);
        }
      });
    }
  }
  if (taken) event->acceptProposedAction();
}

void VXMSignaturesPaletteRoot::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!dropTargeted_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette().color(QPalette::Highlight), 2));
  // Inset by 1 because the pen is 2 wide and centred on the rectangle; at the widget's edge its
  // outer half would be cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}
