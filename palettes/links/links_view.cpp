#include "palettes/links/links_view.h"

#include <QAction>
#include <QApplication>
#include <QCache>
#include <QHash>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "engines/native/skia_engine.h"
#include "platform/core/main_queue.h"
#include "scene/core/base64.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::links {

namespace {

QColor links_view_colour(const std::string& name, const QWidget* w) {
  if (name == "orange") return QColor(255, 149, 0);
  if (name == "yellow") return QColor(230, 180, 0);
  return w->palette().color(QPalette::PlaceholderText);
}

QString links_view_q(const std::string& s) { return QString::fromStdString(s); }

// The image an href shows, when it is a data URI of an image.
QImage links_view_thumbnail(const std::string& href) {
  if (href.rfind("data:", 0) != 0) return {};
  const size_t comma = href.find(',');
  if (comma == std::string::npos) return {};
  bool ok = false;
  const std::string bytes = svgscene::base64_decode(std::string_view(href).substr(comma + 1), ok);
  QImage image;
  if (ok && !bytes.empty()) image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
  return image;
}

QPixmap links_view_symbol(const char* symbol, const QColor& colour, int size) {
  return vxm::icons::icon(symbol, colour).pixmap(size + 3, size + 3);
}

// The engine the palette binds: the document's PDF engine, else its drawing engine.
std::shared_ptr<VXMEditorEngine> links_view_engine(VXMDocManager& doc) {
  if (doc.current_pdf_engine) return doc.current_pdf_engine;
  return doc.current_skia_engine();
}

}  // namespace

// ---- a row --------------------------------------------------------------------------

namespace {

// The 26-point thumbnail of an href, none when it shows no image; kept for
// the rows of every list (the same pixels are listed again after each edit).
std::optional<QPixmap> links_view_thumbnail_pixmap(const std::string& href) {
  static QCache<size_t, std::optional<QPixmap>> cache(4096);
  const size_t key = std::hash<std::string>()(href);
  if (std::optional<QPixmap>* hit = cache.object(key)) return *hit;
  const QImage image = links_view_thumbnail(href);
  auto* entry = new std::optional<QPixmap>();
  if (!image.isNull())
    *entry = QPixmap::fromImage(image.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  cache.insert(key, entry);
  return *entry;
}

QPixmap links_view_badge_pixmap(const std::string& symbol, const QColor& colour, int size) {
  static QHash<QString, QPixmap> cache;
  const QString key = QString::fromStdString(symbol) + colour.name() + QString::number(size);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, links_view_symbol(symbol.c_str(), colour, size));
  return *it;
}

}  // namespace

VXMLinkRowView::VXMLinkRowView(VXMLinksPaletteView& palette, QWidget* parent) : QWidget(parent), palette_(palette) {
  setObjectName(QStringLiteral("vxm.links.row"));
  auto* row = vxm::palettes::paletteRow({8, 4, 8, 4}, 8, this);

  thumb_ = new QLabel(this);
  thumb_->setFixedSize(26, 26);
  thumb_->setAlignment(Qt::AlignCenter);
  thumb_->setStyleSheet(QStringLiteral("background: rgb(38, 38, 38); border-radius: 2px;"));
  row->addWidget(thumb_);

  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  name_ = new QLabel(this);
  QFont nameFont = name_->font();
  nameFont.setPointSizeF(12);
  name_->setFont(nameFont);
  status_ = new QLabel(this);
  QFont statusFont = status_->font();
  statusFont.setPointSizeF(9);
  status_->setFont(statusFont);
  // Fixed sizes: a new text never asks the list to lay out its rows again.
  name_->setFixedSize(150, QFontMetrics(nameFont).height());
  status_->setFixedSize(150, QFontMetrics(statusFont).height());
  names->addWidget(name_);
  names->addWidget(status_);
  row->addLayout(names);
  row->addStretch(1);

  tag_ = new QLabel(QStringLiteral("preview"), this);
  vxm::palettes::paletteFontPoints(tag_, 8);
  tag_->setContentsMargins(4, 1, 4, 1);
  tag_->setStyleSheet(QStringLiteral("background: rgba(128,128,128,46); border-radius: 6px; color: gray;"));
  tag_->setToolTip(QStringLiteral("Embedded pixels are downscaled (max 512px); the original file is used for "
                                  "relink/update"));
  row->addWidget(tag_);
  badge_ = new QLabel(this);
  badge_->setObjectName(QStringLiteral("vxm.links.badge"));
  badge_->setFixedSize(16, 16);
  badge_->setAlignment(Qt::AlignCenter);
  row->addWidget(badge_);
}

void VXMLinkRowView::setItem(const VXMLinkItem& item, bool selected) {
  id_ = item.id;
  if (selected != selected_) {
    selected_ = selected;
    update();
  }
  const size_t href = std::hash<std::string>()(item.href);
  if (!href_hash_ || *href_hash_ != href) {
    href_hash_ = href;
    const std::optional<QPixmap> pixmap = links_view_thumbnail_pixmap(item.href);
    shows_image_ = pixmap.has_value();
    thumb_->setPixmap(pixmap ? *pixmap : links_view_badge_pixmap("photo", links_view_colour("secondary", this), 14));
  }
  const QString name = links_view_q(item.name);
  if (name_->text() != name) name_->setText(name);
  const QString status = links_view_q(item.statusLine());
  if (status_->text() != status) status_->setText(status);
  const char* tone = item.missing ? "orange" : item.unreadable ? "yellow" : "secondary";
  if (status_tone_ != tone) {
    status_tone_ = tone;
    QPalette sp = status_->palette();
    sp.setColor(QPalette::WindowText, links_view_colour(tone, this));
    status_->setPalette(sp);
  }
  status_->setToolTip(links_view_q(statusTooltip(item)));
  if (tag_->isHidden() == item.preview) tag_->setVisible(item.preview);
  const VXMLinkBadge b = badgeOf(item);
  if (b.symbol != badge_symbol_ || b.colour != badge_colour_) {
    badge_symbol_ = b.symbol;
    badge_colour_ = b.colour;
    badge_->setPixmap(b.symbol.empty() ? QPixmap()
                                       : links_view_badge_pixmap(b.symbol, links_view_colour(b.colour, this), b.size));
  }
  badge_->setToolTip(links_view_q(b.tooltip));
}

void VXMLinkRowView::paintEvent(QPaintEvent* event) {
  if (selected_) {
    QPainter p(this);
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.25);
    p.fillRect(rect(), accent);
  }
  QWidget::paintEvent(event);
}

void VXMLinkRowView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) palette_.select(id_);
  QWidget::mousePressEvent(event);
}

void VXMLinkRowView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::string id = id_;
  VXMLinksPaletteView& palette = palette_;
  palette.select(id);
  if (const VXMLinkItem* item = palette.vm().item(id)) palette.perform(VXMLinkAction::goTo, *item);
}

void VXMLinkRowView::contextMenuEvent(QContextMenuEvent* event) {
  const VXMLinkItem* item = palette_.vm().item(id_);
  if (!item) return;
  QMenu* menu = palette_.buildRowMenu(*item, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- the palette view -----------------------------------------------------------------

VXMLinksPaletteView::VXMLinksPaletteView(VXMLinksVM& vm, std::weak_ptr<VXMDocManager> doc, bool enabled,
                                         QWidget* parent)
    : QWidget(parent), vm_(vm), doc_(std::move(doc)) {
  setObjectName(QStringLiteral("vxm.links.palette"));
  setFixedWidth(270);
  setMinimumHeight(180);
  auto* column = vxm::palettes::paletteColumn({0, 0, 0, 0}, 0, this);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget(scroll);
  list_ = vxm::palettes::paletteColumn({0, 0, 0, 0}, 0, content);
  list_->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  auto* toolbar = vxm::palettes::paletteRow({8, 5, 8, 5}, 14);
  status_box_ = new QWidget(this);
  vxm::palettes::paletteRow({0, 0, 0, 0}, 4, status_box_);
  toolbar->addWidget(status_box_);
  toolbar->addStretch(1);
  struct Button {
    const char* symbol;
    const char* tooltip;
  };
  for (const Button& b : {Button{"link", "Relink\u2026"}, Button{"arrow.right.to.line", "Go To Link"},
                          Button{"arrow.clockwise", "Update All Links (re-checks every source file)"},
                          Button{"pencil", "Edit Original"}}) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(vxm::icons::icon(b.symbol));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(QString::fromUtf8(b.tooltip));
    button->setProperty("vxm_symbol", QString::fromUtf8(b.symbol));
    toolbar->addWidget(button);
    buttons_.push_back(button);
  }
  connect(buttons_[0], &QToolButton::clicked, this, [this] {
    if (const VXMLinkItem* item = selectedItem()) perform(VXMLinkAction::relink, *item);
  });
  connect(buttons_[1], &QToolButton::clicked, this, [this] {
    if (const VXMLinkItem* item = selectedItem()) perform(VXMLinkAction::goTo, *item);
  });
  connect(buttons_[2], &QToolButton::clicked, this, [this] { vm_.updateAllLinks(); });
  connect(buttons_[3], &QToolButton::clicked, this, [this] {
    const VXMLinkItem* item = selectedItem();
    if (item && item->linked && !item->link.empty()) perform(VXMLinkAction::editOriginal, *item);
  });
  column->addLayout(toolbar);
  setEnabled(enabled);

  QPointer<VXMLinksPaletteView> self(this);
  observer_ = vm_.observe([self] {
    // Rebuilt in a later turn: the change may come from inside a row's own click.
    platform::MainQueue::shared().post([self] {
      if (self) self->rebuild();
    });
  });
  rebuild();
}

VXMLinksPaletteView::~VXMLinksPaletteView() { vm_.unobserve(observer_); }

const VXMLinkItem* VXMLinksPaletteView::selectedItem() const { return selected_ ? vm_.item(*selected_) : nullptr; }

void VXMLinksPaletteView::select(const std::string& id) {
  if (selected_ == id) return;
  selected_ = id;
  rebuild();
}

void* VXMLinksPaletteView::windowHandle() const { return window(); }

VXMLinkRowView* VXMLinksPaletteView::row(const std::string& id) const {
  for (VXMLinkRowView* r : rows_)
    if (r->id() == id) return r;
  return nullptr;
}

QToolButton* VXMLinksPaletteView::toolbarButton(const char* symbol) const {
  for (QToolButton* b : buttons_)
    if (b->property("vxm_symbol").toString() == QString::fromUtf8(symbol)) return b;
  return nullptr;
}

QString VXMLinksPaletteView::statusText() const {
  QStringList parts;
  for (QLabel* l : status_) parts << l->text();
  return parts.join(' ');
}

QAction* VXMLinksPaletteView::menuAction(const QString& title) const {
  for (QAction* a : menu_actions_)
    if (a->text() == title) return a;
  return nullptr;
}

void VXMLinksPaletteView::rebuild() {
  // Rows are kept and filled again: an edit changes a row or two of a long list.
  const std::vector<VXMLinkItem>& links = vm_.links();
  while (rows_.size() > links.size()) {
    VXMLinkRowView* r = rows_.back();
    rows_.pop_back();
    list_->removeWidget(r);
    r->hide();
    r->deleteLater();
  }
  while (rows_.size() < links.size()) {
    auto* r = new VXMLinkRowView(*this, list_->parentWidget());
    list_->insertWidget(int(rows_.size()), r);
    rows_.push_back(r);
  }
  for (size_t i = 0; i < links.size(); ++i) rows_[i]->setItem(links[i], selected_ && *selected_ == links[i].id);
  for (QLabel* l : status_) l->deleteLater();
  status_.clear();
  const std::vector<std::string> group = statusGroup(vm_);
  for (size_t i = 0; i < group.size(); ++i) {
    auto* l = new QLabel(links_view_q(group[i]), status_box_);
    vxm::palettes::paletteFontPoints(l, 11);
    QPalette p = l->palette();
    const bool missing = group[i].find(" missing") != std::string::npos;
    p.setColor(QPalette::WindowText, links_view_colour(i == 0 ? "secondary" : missing ? "orange" : "yellow", this));
    l->setPalette(p);
    if (i > 0)
      l->setToolTip(missing ? QStringLiteral("These images point at a file that is no longer there \u2014 use Relink\u2026")
                            : QStringLiteral("These files exist but the app has no permission to open them \u2014 use "
                                             "Relink\u2026"));
    status_box_->layout()->addWidget(l);
    status_.push_back(l);
  }
  updateToolbar();
  rebuildMenu();
}

void VXMLinksPaletteView::updateToolbar() {
  const VXMLinksToolbarState t = toolbarState(selected_.has_value(), selectedItem());
  buttons_[0]->setEnabled(t.relink);
  buttons_[1]->setEnabled(t.goTo);
  buttons_[2]->setEnabled(t.updateAll);
  buttons_[3]->setEnabled(t.editOriginal);
}

void VXMLinksPaletteView::publishMenu() { rebuildMenu(); }

void VXMLinksPaletteView::rebuildMenu() {
  const QList<QAction*> old = menu_actions_;
  menu_actions_.clear();
  for (const VXMLinkMenuEntry& e : paletteMenu(vm_, selectedItem())) {
    auto* a = new QAction(this);
    if (e.title.empty()) {
      a->setSeparator(true);
    } else {
      a->setText(links_view_q(e.title));
      a->setEnabled(e.enabled);
      a->setToolTip(links_view_q(e.tooltip));
      const VXMLinkAction action = e.action;
      connect(a, &QAction::triggered, this, [this, action] { performPaletteMenu(action); });
    }
    menu_actions_.push_back(a);
  }
  if (palettes::VXMPaletteChromeView* chrome = palettes::VXMPaletteChromeView::of(this))
    chrome->setOptionsItems(menu_actions_);
  for (QAction* a : old) a->deleteLater();
}

QMenu* VXMLinksPaletteView::buildRowMenu(const VXMLinkItem& item, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setToolTipsVisible(true);
  const std::string id = item.id;
  for (const VXMLinkMenuEntry& e : rowMenu(vm_, item)) {
    if (e.title.empty()) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(links_view_q(e.title));
    a->setEnabled(e.enabled);
    a->setToolTip(links_view_q(e.tooltip));
    const VXMLinkAction action = e.action;
    QPointer<VXMLinksPaletteView> self(this);
    connect(a, &QAction::triggered, this, [self, action, id] {
      if (!self) return;
      if (action != VXMLinkAction::reveal) self->select(id);
      if (const VXMLinkItem* it = self->vm().item(id)) self->perform(action, *it);
    });
  }
  return menu;
}

void VXMLinksPaletteView::performPaletteMenu(VXMLinkAction action) {
  if (action == VXMLinkAction::updateAll) return vm_.updateAllLinks();
  if (action == VXMLinkAction::extractAll) return vm_.extractAllEmbedded(windowHandle());
  if (const VXMLinkItem* item = selectedItem()) perform(action, *item);
}

void VXMLinksPaletteView::perform(VXMLinkAction action, const VXMLinkItem& target) {
  const VXMLinkItem item = target;  // the list may change under the call
  switch (action) {
    case VXMLinkAction::goTo:
      if (std::shared_ptr<VXMEditorEngine> js = vm_.js()) vm_.selectImage(item.id, js);
      return;
    case VXMLinkAction::relink:
      return vm_.relink(item, windowHandle());
    case VXMLinkAction::updateLink:
      if (item.linked && !item.link.empty() && !item.missing && vm_.fileExists(item.link))
        vm_.relinkTo(item.id, vm_.resolvedPath(item.link), item.name);
      return;
    case VXMLinkAction::embed:
      if (std::shared_ptr<VXMEditorEngine> js = vm_.js()) vm_.embedImage(item.id, js);
      return;
    case VXMLinkAction::extract:
      return vm_.extractImage(item, windowHandle());
    case VXMLinkAction::editOriginal:
      if (!item.link.empty()) vm_.editOriginal(item.link, windowHandle());
      return;
    case VXMLinkAction::reveal:
      if (item.linked && !item.link.empty() && !item.missing)
        if (std::shared_ptr<VXMDocManager> doc = doc_.lock()) doc->revealInFinder(vm_.resolvedPath(item.link));
      return;
    default:
      return performPaletteMenu(action);
  }
}

// ---- the root -------------------------------------------------------------------------

VXMLinksVM& VXMLinksPaletteRoot::placeholderModel() {
  static VXMLinksVM* vm = new VXMLinksVM;
  return *vm;
}

VXMLinksPaletteRoot::VXMLinksPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  palettes::paletteRootFollowActiveDocument(*this, manager_, QStringLiteral("vxm.links.root"), [this] { rebuild(); });
}

void VXMLinksPaletteRoot::rebuild() {
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  VXMLinksVM* vm = doc ? &doc->panelState().svg_links_vm : &placeholderModel();
  if (view_ && shown_ == vm) return;
  delete view_;
  view_ = new VXMLinksPaletteView(*vm, doc, doc != nullptr, this);
  layout()->addWidget(view_);
  shown_ = vm;
  if (doc && isVisible()) hookUp();
}

void VXMLinksPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // In its chrome by now: the options menu is handed to it.
  if (view_) view_->publishMenu();
  hookUp();
}

void VXMLinksPaletteRoot::hookUp() {
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  if (!doc || shown_ != &doc->panelState().svg_links_vm) return;
  std::shared_ptr<VXMEditorEngine> engine = links_view_engine(*doc);
  doc->panelState().svg_links_vm.setJs(engine);
  if (!engine) return;
  std::weak_ptr<VXMDocManager> weak = doc;
  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<VXMDocManager> d = weak.lock())
      d->panelState().svg_links_vm.requestList(d->panelState().svg_links_vm.js());
  });
}

// ---- the desktop's side -----------------------------------------------------------------

void installLinkPanels() {
  VXMLinkPanels& p = vxmLinkPanels();
  auto parentOf = [](void* window) { return static_cast<QWidget*>(window); };
  p.chooseImage = [parentOf](void* window, const std::string& message) -> std::optional<std::string> {
    const QString file = QFileDialog::getOpenFileName(
        parentOf(window), QString::fromStdString(message), QString(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.tif *.tiff *.bmp *.webp);;All files (*)"));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
  };
  p.chooseSaveFile = [parentOf](void* window, const std::string& message, const std::string& name,
                                const std::string& ext) -> std::optional<std::string> {
    const QString filter = ext.empty() ? QString() : QStringLiteral("*.%1").arg(QString::fromStdString(ext));
    const QString file =
        QFileDialog::getSaveFileName(parentOf(window), QString::fromStdString(message), QString::fromStdString(name), filter);
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
  };
  p.chooseFolder = [parentOf](void* window, const std::string& message, const std::string&) -> std::optional<std::string> {
    const QString folder = QFileDialog::getExistingDirectory(parentOf(window), QString::fromStdString(message));
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
  };
  p.alert = [parentOf](void* window, const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title),
                    QMessageBox::Ok, parentOf(window));
    box.setInformativeText(QString::fromStdString(message));
    box.exec();
  };
}

void registerLinksPalette() {
  installLinkPanels();
  static bool connected = false;
  if (!connected && qApp) {
    connected = true;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) VXMLinksVM::notifyApplicationActive();
    });
  }
  palettes::PaletteWindowManager::registerBody(
      "Links", [](palettes::PaletteWindowManager& manager) -> QWidget* { return new VXMLinksPaletteRoot(manager); });
}

}  // namespace vxm::links
