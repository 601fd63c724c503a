/*
 * Builds the inside of a document window and the round feedback button that floats over its
 * canvas. The layout's constructor takes the document from the bottom model, creates the views
 * from top to bottom and connects the signals, after which followSidebar decides whether the pages
 * column shows. The document must therefore be set on the bottom model before the layout is built.
 * The button paints from a cached pixmap, passes drops to one shared handler, and points the
 * palette manager at its document before it opens or closes the palette.
 */
#include "app/window/main_layout.h"

#include "app/window/font_badge.h"
#include "app/window/pdf_badges.h"
#include "app/window/signature_badge.h"

#include <QPainterPath>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/page_tools.h"
#include "app/controller/palette_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/menus/responder.h"
#include "app/palettes/keep_clear.h"
#include "app/window/action_bar.h"
#include "app/window/action_bar_state.h"
#include "app/window/panel_view_models.h"
#include "app/window/page_control.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/document_pages.h"
#include "app/window/scrollbar.h"
#include "app/window/status_bar.h"
#include "app/window/widget_parts.h"
#include "platform/qt/user_defaults.h"

namespace {

constexpr const char* kFeedbackPalette = "Feedback";

bool acceptable(const QMimeData* data) {
  return data && (data->hasUrls() || data->hasImage());
}

}  // namespace

// ---- feedback chat attachments ----

namespace {

// The handler is a function-local static, built at first use, so it can be installed at any point
// during start-up. It starts empty, which dropEvent checks for.
VXMFeedbackDropHandler& feedbackDropHandler() {
  static VXMFeedbackDropHandler handler;
  return handler;
}

}  // namespace

void vxmSetFeedbackDropHandler(VXMFeedbackDropHandler handler) { feedbackDropHandler() = std::move(handler); }

// ---- feedback button ----

VXMFeedbackFloatButton::VXMFeedbackFloatButton(SVGBottomPanelVM& bottom, QWidget* parent)
    : QToolButton(parent), bottom_(bottom) {
  setObjectName("VXMFeedbackFloatButton");
  setFixedSize(44, 44);
  setToolTip("Send Feedback");
  setAcceptDrops(true);
  setAttribute(Qt::WA_Hover);
  // documentWindow also sets the active document, so even a click that hides the palette first
  // makes this window's document the active one.
  connect(this, &QToolButton::clicked, this, [this] {
    QWidget* window = documentWindow();
    VXMPaletteManager& palettes = VXMPaletteManager::shared();
    if (palettes.isPaletteVisible(kFeedbackPalette))
      palettes.hidePalette(kFeedbackPalette);
    else
      palettes.setPaletteVisible(kFeedbackPalette, window, QRect());
  });
}

// Tries the bottom model's document, then the palettes' active document, then the active window,
// then the main window. A document found in the bottom model settles the answer, so the result is
// null while its view has no window.
QWidget* VXMFeedbackFloatButton::documentWindow() {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  auto windowOf = [](const std::shared_ptr<VXMDocManager>& doc) -> QWidget* {
    if (!doc || !doc->current_vc || !doc->current_vc->view()) return nullptr;
    QWidget* w = doc->current_vc->view()->window();
    // window() returns the view itself while it has no parent, so that case counts as having no
    // window.
    return w && w->isWindow() && w != doc->current_vc->view() ? w : nullptr;
  };
  if (auto doc = std::dynamic_pointer_cast<VXMDocManager>(bottom_.svg_gui_delegatex.lock())) {
    palettes.setActiveDoc(doc);
    return windowOf(doc);
  }
  std::shared_ptr<VXMDocManager> doc = palettes.active_doc();
  if (QWidget* w = windowOf(doc)) {
    palettes.setActiveDoc(doc);
    return w;
  }
  if (doc) palettes.setActiveDoc(doc);
  if (QWidget* key = QApplication::activeWindow()) return key;
  return VXMResponderChain::mainWindow();
}

// Redraws the face only when its key changes: hover adds 1 and a drop target adds 2, so both give
// 3. face_state_ starts at -1, which no state equals, so the first paint draws. Size and pixel
// ratio count too, since another screen can change the ratio.
void VXMFeedbackFloatButton::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  const int state = (hovering_ ? 1 : 0) | (drop_targeted_ ? 2 : 0);
  if (state != face_state_ || face_.devicePixelRatio() != ratio || face_.deviceIndependentSize() != QSizeF(size())) {
    face_state_ = state;
    // At a ratio of 1.5 the 44-point button gets a 66-pixel pixmap. Setting the ratio before the
    // painter opens lets drawFace work in points.
    face_ = QPixmap(size() * ratio);
    face_.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels; the corners outside the disc must be cleared to let the
    // canvas show through.
    face_.fill(Qt::transparent);
    drawFace();
  }
  QPainter(this).drawPixmap(0, 0, face_);
}

void VXMFeedbackFloatButton::drawFace() {
  QPainter p(&face_);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
  // The shadow, then the disc, the ring and the balloon.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 102));
  p.drawEllipse(circle.translated(0, 2));
  const int grey = hovering_ ? 61 : 47;  // 0.239 and 0.184 of 255
  p.setBrush(QColor(grey, grey, grey));
  p.drawEllipse(circle);
  p.setBrush(Qt::NoBrush);
  p.setPen(drop_targeted_ ? QPen(palette().color(QPalette::Highlight), 2) : QPen(QColor(85, 85, 85), 1));
  p.drawEllipse(circle);
  // The speech balloon is drawn as a shape: no installed font is sure to have a glyph for it.
  const QPointF c = circle.center();
  const double r = circle.width() / 2;
  // With r = 20 and the centre at 22,22 the body runs from 12 to 32 across and from 14.4 to 27.6
  // down. The tail starts at 26.6, inside the body, and its tip reaches 32; the overlap lets
  // united() merge them into one outline.
  const QRectF body(c.x() - 0.5 * r, c.y() - 0.38 * r, r, 0.66 * r);
  QPainterPath balloon;
  balloon.addRoundedRect(body, 0.2 * r, 0.2 * r);
  QPainterPath tail;
  tail.moveTo(body.left() + 0.22 * r, body.bottom() - 0.05 * r);
  tail.lineTo(body.left() + 0.14 * r, body.bottom() + 0.22 * r);
  tail.lineTo(body.left() + 0.45 * r, body.bottom() - 0.05 * r);
  tail.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(balloon.united(tail));
}

void VXMFeedbackFloatButton::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QToolButton::enterEvent(event);
}

void VXMFeedbackFloatButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QToolButton::leaveEvent(event);
}

void VXMFeedbackFloatButton::dragEnterEvent(QDragEnterEvent* event) {
  // An ignored enter means Qt delivers no drop to the button; without the accept below, dropEvent
  // would never run.
  if (!acceptable(event->mimeData())) return event->ignore();
  drop_targeted_ = true;
  update();
  event->acceptProposedAction();
}

void VXMFeedbackFloatButton::dragLeaveEvent(QDragLeaveEvent* event) {
  drop_targeted_ = false;
  update();
  QToolButton::dragLeaveEvent(event);
}

void VXMFeedbackFloatButton::dropEvent(QDropEvent* event) {
  // A drop ends the drag without a leave event, so the drop mark has to be cleared here too.
  drop_targeted_ = false;
  update();
  const auto& handler = feedbackDropHandler();
  // The checks run left to right, so the handler is called only when both it and the data exist.
  // The palette opens only once something was taken, and unlike a click a drop never closes it.
  if (!event->mimeData() || !handler || !handler(*event->mimeData())) return event->ignore();
  VXMPaletteManager::shared().setPaletteVisible(kFeedbackPalette, documentWindow(), QRect());
  event->acceptProposedAction();
}

// ---- the layout ----

SVGMainSUI::SVGMainSUI(QWidget* skiaCanvas, SVGInfoPanelVM&, SVGBottomPanelVM& bottom, SVGToolVM& tool,
                       VXMPagesSidebarState& sidebar, QWidget* parent)
    : QWidget(parent),
      sidebar_(sidebar),
      tab_(std::make_unique<VXMActionBarTabState>(platform::UserDefaults::standard())),
      active_(std::make_unique<VXMWindowActiveState>()) {
  setObjectName("SVGMainSUI");
  auto* stack = vxmFlushColumn(this);
  action_bar_ = new VXMPdfActionBarSUI(tool, bottom, *tab_, *active_, sidebar_, this);
  stack->addWidget(action_bar_);
  stack->addWidget(vxmDividerLine(Qt::Horizontal, this));

  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setChildrenCollapsible(false);
  split_->setHandleWidth(1);
  sidebar_pane_ = new QWidget(split_);
  sidebar_pane_->setObjectName("VXMPagesSidebarView");
  sidebar_pane_->setMinimumWidth(180);
  sidebar_pane_->setMaximumWidth(520);
  // The pane shows the pages of the window's own document.
  if (vxmPageTools().makeSidebarBody) {
    auto* pane = new QVBoxLayout(sidebar_pane_);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->addWidget(vxmPageTools().makeSidebarBody(
        sidebar_pane_, std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock())));
  }
  editor_column_ = new QWidget(split_);
  editor_column_->setObjectName("SVGEditorColumn");
  editor_column_->setMinimumWidth(320);
  split_->addWidget(sidebar_pane_);
  split_->addWidget(editor_column_);
  split_->setStretchFactor(0, 0);
  split_->setStretchFactor(1, 1);
  // Palettes dock in the strips either side when the work leaves them no
  // room; each starts empty and the palette manager widens it.
  auto* docked = new QHBoxLayout;
  docked->setContentsMargins(0, 0, 0, 0);
  docked->setSpacing(0);
  for (vxm::palettes::DockSide side : {vxm::palettes::DockSide::left, vxm::palettes::DockSide::right}) {
    auto* strip = new QWidget(this);
    strip->setObjectName(side == vxm::palettes::DockSide::left ? "VXMPaletteDockLeft" : "VXMPaletteDockRight");
    strip->setAutoFillBackground(true);
    strip->setBackgroundRole(QPalette::Window);
    vxm::palettes::markDockStrip(strip, side);
    // The splitter goes in on the second pass, just before the right strip, which gives the order
    // left strip, splitter, right strip.
    if (side == vxm::palettes::DockSide::right) docked->addWidget(split_, 1);
    docked->addWidget(strip);
  }
  stack->addLayout(docked, 1);
  // The pages sidebar and the canvas (its page, or the organise grid) are the
  // work palettes never open over.
  vxm::palettes::markWorkArea(sidebar_pane_);

  auto* column = vxmFlushColumn(editor_column_);
  auto* canvasRow = new QHBoxLayout;
  canvasRow->setSpacing(0);
  // The canvas, with the feedback button floating 14 in from its lower-left corner.
  auto* canvasArea = new QWidget(editor_column_);
  canvasArea->setObjectName("SVGCanvasArea");
  vxm::palettes::markWorkArea(canvasArea);
  auto* overlay = new QGridLayout(canvasArea);
  overlay->setContentsMargins(0, 0, 0, 0);
  if (skiaCanvas) overlay->addWidget(skiaCanvas, 0, 0);
  // Created after the canvas has become a child of canvasArea, so the button is stacked above it;
  // made earlier, it would lie beneath.
  feedback_ = new VXMFeedbackFloatButton(bottom, canvasArea);
  auto* corner = new QVBoxLayout;
  corner->setContentsMargins(14, 0, 0, 14);
  corner->addStretch(1);
  corner->addWidget(feedback_, 0, Qt::AlignLeft | Qt::AlignBottom);
  overlay->addLayout(corner, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
  canvasRow->addWidget(canvasArea, 1);
  canvasRow->addWidget(vxmDividerLine(Qt::Vertical, editor_column_));
  vertical_ = new VXMScrollbarSUI(bottom, true, {}, editor_column_);
  // The same 16 as the corner box in the status row, so the dividers of both rows line up.
  vertical_->setFixedWidth(16);
  canvasRow->addWidget(vertical_);
  column->addLayout(canvasRow, 1);
  column->addWidget(vxmDividerLine(Qt::Horizontal, editor_column_));

  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(0);
  status_bar_ = new VXMStatusBarSUI(bottom, tool, editor_column_);
  statusRow->addWidget(status_bar_, 1);
  // The page control, over the window's document; it follows the status
  // model, whose scroll record changes with every page change.
  pages_ = std::make_unique<VXMDocumentPages>(std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock()));
  auto* pageControl = new VXMStatusPageControl(*pages_);
  status_bar_->setPageControl(pageControl);
  // pageControl is the connection's context, so deleting it in the destructor also ends these
  // calls.
  connect(&bottom, &SVGBottomPanelVM::changed, pageControl, [pageControl] { pageControl->pagesChanged(); });
  if (std::shared_ptr<VXMDocManager> doc = std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock()))
    connect(doc.get(), &VXMDocManager::pagesChanged, pageControl, [pageControl] { pageControl->pagesChanged(); });
  // The font and signature badges of a PDF document (hidden on drawings).
  if (std::shared_ptr<VXMDocManager> doc = std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock())) {
    const VXMPdfBadgeModels badges = vxmPdfBadgeModels(*doc);
    status_bar_->addBadge(new VXMStatusFontBadge(badges.fonts, status_bar_));
    status_bar_->addBadge(new VXMStatusSignatureBadge(badges.signatures, status_bar_));
  }
  statusRow->addWidget(vxmDividerLine(Qt::Vertical, editor_column_));
  auto* cornerBox = new QWidget(editor_column_);
  cornerBox->setFixedWidth(16);
  cornerBox->setAutoFillBackground(true);
  cornerBox->setBackgroundRole(QPalette::Window);
  statusRow->addWidget(cornerBox);
  auto* statusHost = new QWidget(editor_column_);
  statusHost->setFixedHeight(22);
  // Setting the layout moves the row's widgets from editor_column_ to statusHost, whose fixed
  // height then bounds them.
  statusHost->setLayout(statusRow);
  statusRow->setContentsMargins(0, 0, 0, 0);
  column->addWidget(statusHost);

  // The hosting window, once it is known, tells whether this window is active.
  binder_ = new VXMWindowBinder(this, [this](QWidget* window) { active_->attach(window); });
  binder_->setParent(this);
  // The pages sidebar's backdrop is a shade lighter while the window is
  // active: it is painted again when that changes (a window first painted
  // before it became active kept the inactive shade).
  connect(active_.get(), &VXMWindowActiveState::isActiveChanged, sidebar_pane_, [pane = sidebar_pane_] { pane->update(); });

  // Everything inside takes the band's red as its tint.
  QPalette tint = palette();
  tint.setColor(QPalette::Highlight, QColor(255, 59, 48));
  setPalette(tint);

  connect(&sidebar_, &VXMPagesSidebarState::changed, this, &SVGMainSUI::followSidebar);
  if (std::shared_ptr<VXMDocManager> doc = std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock())) {
    doc_ = doc;
    connect(doc.get(), &VXMDocManager::pagesChanged, this, &SVGMainSUI::followSidebar);
  }
  // The signals report only later changes, so the first state has to be applied by hand.
  followSidebar();
}

// One sign is enough: the pages model, a host that reports a PDF, or a PDF model or engine on the
// controller. Once the document is gone, only the pages model can still say yes.
bool SVGMainSUI::documentHasPages() const {
  if (pages_->supportsPages()) return true;
  const std::shared_ptr<VXMDocManager> doc = doc_.lock();
  const std::shared_ptr<VXMDocumentHost> host = doc ? doc->xdoc.lock() : nullptr;
  return (host && host->is_pdf_document()) || (doc && (doc->pdf_model || doc->current_pdf_engine));
}

// Members are destroyed before the QWidget base deletes the child widgets, so without this the
// page control would outlive pages_, which it was given by reference.
SVGMainSUI::~SVGMainSUI() {
  // The page control reads the pages model: it goes first.
  delete status_bar_->pageControl();
}

void SVGMainSUI::followSidebar() {
  // Only a document with pages has the column; elsewhere the canvas takes the room.
  const bool shown = sidebar_.visible() && documentHasPages();
  sidebar_pane_->setVisible(shown);
  // In a 1000-wide window a sidebar of 240 gives 240 and 760. At 500 wide with a sidebar of 300
  // the editor asks for 320 rather than 200, and the splitter fits the two to the room it has.
  if (shown) split_->setSizes({int(sidebar_.width()), std::max(320, width() - int(sidebar_.width()))});
}
