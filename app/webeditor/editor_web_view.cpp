#include "app/webeditor/editor_web_view.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "engines/core/editor_engine.h"
#include "engines/core/info_panel_protocol.h"
#include "engines/core/reporting.h"
#include "engines/core/tool.h"
#include "engines/core/web_engine.h"

VXMEditorWebView::VXMEditorWebView(QWidget* parent) : QWebEngineView(parent) {
  setAcceptDrops(true);
  watchFocusProxy();
}

void VXMEditorWebView::attach(const std::shared_ptr<VXMDocManager>& controller) {
  std::weak_ptr<VXMDocManager> weak = controller;
  actions.execCommand = [weak](const std::string& command) {
    if (auto c = weak.lock()) c->execEditorCommand(command);
  };
  actions.menuAction = [weak](const std::string& action) {
    auto c = weak.lock();
    if (!c) return;
    if (action == "x_zoom_fit") c->x_zoom_fit();
    else if (action == "x_actual_size") c->x_actual_size();
    else if (action == "x_toggle_tools_palette") c->x_toggle_tools_palette();
    else if (action == "x_place_image") c->x_place_image();
    else if (action == "x_fit_rect_to_text") c->x_fit_rect_to_text();
  };
  actions.placeFiles = [weak](const std::vector<std::string>& paths, gfx::Point at) {
    if (auto c = weak.lock()) c->placeDroppedFiles(paths, at);
  };
  actions.setOpacity = [weak](int percent) {
    auto c = weak.lock();
    if (!c) return;
    if (auto* panel = dynamic_cast<SVGInfoPanelVMProtocol*>(c->activeEngine().get()))
      panel->svg_change_attribute("opacity", percent, true);
  };
  actions.resetPivot = [weak] {
    auto c = weak.lock();
    if (!c) return;
    if (!c->current_js_webview) {
      reportDeadPath("get_svg_js", std::string(vxm_tool_raw_value(c->current_tool)) + " ctx_reset_pivot(_:)");
      return;
    }
    c->current_js_webview->run_editor_jsx("svgCanvas.clearTransformPivot(); svgCanvas.showTransformPivot()", nullptr);
  };
  actions.fitFrameAvailable = [weak] {
    auto c = weak.lock();
    return c && c->caps.fit_rect_to_text_available;
  };
  actions.enabled = [weak](const std::string& command) {
    auto c = weak.lock();
    if (!c) return false;
    const auto& items = c->svg_info_panel_sui_vm.current_menu().menu_items_dict;
    auto it = items.find(command);
    return it != items.end() && it->second && !it->second->disabled;
  };
}

const std::set<std::string>& VXMEditorWebView::acceptedExtensions() {
  static const std::set<std::string> extensions = {"png", "jpg",  "jpeg", "gif", "tiff", "tif", "heic",
                                                   "heif", "webp", "bmp", "svg", "psd",  "psb"};
  return extensions;
}

bool VXMEditorWebView::accepts(const std::string& path) {
  return acceptedExtensions().count(QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString()) > 0;
}

QRectF VXMEditorWebView::integralFrame(const QRectF& frame) {
  const double left = std::floor(frame.left()), top = std::floor(frame.top());
  const double right = std::ceil(frame.right()), bottom = std::ceil(frame.bottom());
  return QRectF(left, top, right - left, bottom - top);
}

void VXMEditorWebView::setMagnification(double magnification) {
  setZoomFactor(std::max(1.0, std::round(magnification)));
}

// ---- keys ---------------------------------------------------------------------------------

void VXMEditorWebView::watchFocusProxy() {
  QWidget* proxy = focusProxy();
  if (!proxy || proxy == watched_proxy_) return;
  proxy->installEventFilter(this);
  watched_proxy_ = proxy;
}

bool VXMEditorWebView::handleKeyChord(int key, Qt::KeyboardModifiers modifiers, bool perform) {
  const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const auto run = [this, perform](const std::string& command) {
    if (perform && actions.execCommand) actions.execCommand(command);
    return true;
  };
  const auto menu = [this, perform](const std::string& action) {
    if (perform && actions.menuAction) actions.menuAction(action);
    return true;
  };
  if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Z: return run("tool_undo");
      case Qt::Key_X: return run("tool_cut");
      case Qt::Key_C: return run("tool_copy");
      case Qt::Key_V: return run("tool_paste");
      case Qt::Key_0: return menu("x_actual_size");
      case Qt::Key_1: return menu("x_toggle_tools_palette");
      case Qt::Key_K: return menu("x_place_image");
      default: break;
    }
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z) return run("tool_redo");
  if (mods == (Qt::ControlModifier | Qt::AltModifier) && key == Qt::Key_0) return menu("x_zoom_fit");
  return false;
}

bool VXMEditorWebView::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
      watchFocusProxy();
      break;
    case QEvent::DragEnter:
      dragEnterEvent(static_cast<QDragEnterEvent*>(e));
      return true;
    case QEvent::DragMove:
      dragMoveEvent(static_cast<QDragMoveEvent*>(e));
      return true;
    case QEvent::Drop:
      dropEvent(static_cast<QDropEvent*>(e));
      return true;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      if (keyEventHandled(static_cast<QKeyEvent*>(e))) return true;
      break;
    default:
      break;
  }
  return QWebEngineView::event(e);
}

bool VXMEditorWebView::keyEventHandled(QKeyEvent* key) {
  // The shortcut check claims the chord (no window shortcut takes it); the
  // key press that follows runs it.
  const bool perform = key->type() == QEvent::KeyPress;
  if (!handleKeyChord(key->key(), key->modifiers(), perform)) return false;
  key->accept();
  return true;
}

bool VXMEditorWebView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == watched_proxy_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride))
    if (keyEventHandled(static_cast<QKeyEvent*>(e))) return true;
  return QWebEngineView::eventFilter(watched, e);
}

// ---- context menu ------------------------------------------------------------------------

QMenu* VXMEditorWebView::makeContextMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("Canvas"), parent);
  const auto enabled = [this](const std::string& command) { return actions.enabled && actions.enabled(command); };
  const auto item = [&](const char* title, const char* icon, const QKeySequence& keys, const std::string& command) {
    QAction* a = menu->addAction(QString::fromUtf8(title));
    a->setIcon(vxm::icons::icon(icon));
    a->setShortcut(keys);
    a->setEnabled(command == "tool_paste" || enabled(command));
    QObject::connect(a, &QAction::triggered, this, [this, command] {
      if (actions.execCommand) actions.execCommand(command);
    });
  };
  item("Cut", "scissors", QKeySequence(Qt::CTRL | Qt::Key_X), "tool_cut");
  item("Copy", "doc.on.doc", QKeySequence(Qt::CTRL | Qt::Key_C), "tool_copy");
  item("Paste", "clipboard", QKeySequence(Qt::CTRL | Qt::Key_V), "tool_paste");
  item("Delete", "trash", QKeySequence(Qt::Key_Backspace), "tool_delete");
  menu->addSeparator();
  item("Group", "square.on.square", QKeySequence(Qt::CTRL | Qt::Key_G), "tool_group");
  item("Ungroup", "square.on.square.dashed", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), "tool_ungroup");
  menu->addSeparator();
  item("Bring to Front", "arrow.up.to.line", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), "tool_move_top");
  item("Bring Forward", "arrow.up", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), "tool_move_up");
  item("Send Backward", "arrow.down", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), "tool_move_down");
  item("Send to Back", "arrow.down.to.line", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), "tool_move_bottom");
  menu->addSeparator();
  QMenu* transparency = menu->addMenu(QStringLiteral("Transparency"));
  transparency->setIcon(vxm::icons::icon("circle.lefthalf.filled"));
  transparency->setEnabled(enabled("tool_copy"));
  for (int percent : {100, 90, 75, 50, 30, 25, 10, 0}) {
    QAction* a = transparency->addAction(QString::number(percent) + "%");
    QObject::connect(a, &QAction::triggered, this, [this, percent] {
      if (actions.setOpacity) actions.setOpacity(percent);
    });
  }
  menu->addSeparator();
  QAction* pivot = menu->addAction(vxm::icons::icon("scope"), QStringLiteral("Reset Pivot"));
  pivot->setEnabled(enabled("tool_copy"));
  QObject::connect(pivot, &QAction::triggered, this, [this] {
    if (actions.resetPivot) actions.resetPivot();
  });
  QAction* fit = menu->addAction(vxm::icons::icon("textformat.size"), QStringLiteral("Fit Frame to Text"));
  fit->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
  fit->setEnabled(actions.fitFrameAvailable && actions.fitFrameAvailable());
  QObject::connect(fit, &QAction::triggered, this, [this] {
    if (actions.menuAction) actions.menuAction("x_fit_rect_to_text");
  });
  return menu;
}

void VXMEditorWebView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = makeContextMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- drops ---------------------------------------------------------------------------------

namespace {

std::vector<std::string> editor_web_view_accepted(const QMimeData* mime) {
  std::vector<std::string> out;
  if (!mime || !mime->hasUrls()) return out;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && VXMEditorWebView::accepts(url.toLocalFile().toStdString()))
      out.push_back(url.toLocalFile().toStdString());
  return out;
}

}  // namespace

void VXMEditorWebView::dragEnterEvent(QDragEnterEvent* event) {
  if (editor_web_view_accepted(event->mimeData()).empty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void VXMEditorWebView::dragMoveEvent(QDragMoveEvent* event) {
  if (editor_web_view_accepted(event->mimeData()).empty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void VXMEditorWebView::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = editor_web_view_accepted(event->mimeData());
  if (files.empty()) return event->ignore();
  const QPointF at = event->position();
  if (actions.placeFiles) actions.placeFiles(files, gfx::Point{at.x(), at.y()});
  event->setDropAction(Qt::CopyAction);
  event->accept();
}
