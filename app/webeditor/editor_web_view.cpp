/*
 * Turns keys, context-menu picks and file drops on the editor's web view into calls on a set of
 * replaceable handlers. attach fills those handlers with closures over the document controller, so
 * the rest of the view never touches the controller itself. Keys arrive either at the view or at
 * its focus proxy, and both roads end in handleKeyChord. Cut, copy, delete and select-all first go
 * to an open text editor and fall back to the canvas command when that did not take them. A
 * handler may be empty until attach has run, so every use tests it first.
 */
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
#include <QVariant>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "engines/core/editor_engine.h"
#include "engines/core/info_panel_protocol.h"
#include "engines/core/reporting.h"
#include "engines/core/tool.h"
#include "engines/core/text_edit_state.h"
#include "engines/core/web_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/tolvendi/logger.h"

VXMEditorWebView::VXMEditorWebView(QWidget* parent) : QWebEngineView(parent) {
  setAcceptDrops(true);
  // The focus proxy may not exist yet at this point; the child events in event() try again.
  watchFocusProxy();
}

// Each handler holds the controller weakly and locks it for one call, so the view never keeps a
// closed document alive and a late menu pick or key does nothing. Attaching another controller
// replaces all handlers assigned here.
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
  // The paths have already passed the extension check in dropEvent, and the point is in this
  // widget's coordinates.
  actions.placeFiles = [weak](const std::vector<std::string>& paths, gfx::Point at) {
    if (auto c = weak.lock()) c->placeDroppedFiles(paths, at);
  };
  actions.setOpacity = [weak](int percent) {
    auto c = weak.lock();
    if (!c) return;
    // The cast doubles as the null check: with no active engine, or one without the panel
    // protocol, the opacity stays as it is. The value is a whole percentage, 0 to 100 from the
    // menu.
    if (auto* panel = dynamic_cast<SVGInfoPanelVMProtocol*>(c->activeEngine().get()))
      panel->svg_change_attribute("opacity", percent, true);
  };
  actions.resetPivot = [weak] {
    auto c = weak.lock();
    if (!c) return;
    // The pivot is drawn by script in the page, so without a web view there is nothing to run and
    // the request is reported instead of vanishing silently.
    if (!c->current_js_webview) {
      reportDeadPath("get_svg_js", std::string(vxm_tool_raw_value(c->current_tool)) + " ctx_reset_pivot(_:)");
      return;
    }
    c->current_js_webview->run_editor_jsx("svgCanvas.clearTransformPivot(); svgCanvas.showTransformPivot()", nullptr);
  };
  actions.fitFrameAvailable = [weak] {
    auto c = weak.lock();
    return c && c->menuState().caps.fit_rect_to_text_available;
  };
  // Lets callers tell a closed document from a command that was merely not taken; routeText
  // answers 0 in both cases.
  actions.alive = [weak] { return !weak.expired(); };
  actions.hasSelection = [weak] {
    auto c = weak.lock();
    if (!c) return false;
    // A PDF document keeps its selection in its own scene, so its count decides and the SVG panel
    // is not asked.
    if (c->pdf_model) return c->pdf_model->sceneSelectionCount() > 0;
    const auto& panel = c->panelState().svg_info_panel_sui_vm.svg_panel();
    return panel && panel->has_selection;
  };
  // Answers 1 when the text command was taken and 2 when it has no native implementation;
  // routeEditCommand and the caret moves depend on these codes.
  actions.routeText = [weak](const std::string& command) -> int64_t {
    auto c = weak.lock();
    return c ? c->routeTextEditCommand(command) : 0;
  };
  actions.selectAll = [weak] {
    if (auto c = weak.lock())
      if (auto engine = c->activeEngine()) engine->js_select_all_a(nullptr);
  };
  actions.nudgeFontSize = [weak](double step) {
    if (auto c = weak.lock())
      if (auto engine = c->activeEngine()) engine->js_nudge_font_size_a(step, nullptr);
  };
  actions.nudgeTextMetric = [weak](const std::string& metric, bool reset, double delta) {
    auto c = weak.lock();
    if (!c) return;
    // A step goes through the controller, while a reset goes straight to the active engine with
    // the reset flag set.
    if (!reset) return c->handleTextMetricNudge(metric, delta);
    if (auto engine = c->activeEngine()) engine->js_nudge_text_metric_a(metric, true, delta, nullptr);
  };
  actions.textAlign = [weak](const std::string& code) {
    if (auto c = weak.lock()) c->x_text_align(QVariant(QString::fromStdString(code)));
  };
  actions.changeCase = [weak](const std::string& mode) {
    if (auto c = weak.lock()) c->x_change_case(QVariant(QString::fromStdString(mode)));
  };
  actions.enabled = [weak](const std::string& command) {
    auto c = weak.lock();
    if (!c) return false;
    const auto& items = c->panelState().svg_info_panel_sui_vm.current_menu().menu_items_dict;
    auto it = items.find(command);
    // An entry that is missing or null counts as disabled, so a command the menu model does not
    // know stays grey.
    return it != items.end() && it->second && !it->second->disabled;
  };
}

const std::set<std::string>& VXMEditorWebView::acceptedExtensions() {
  // Entries must be lower case without a dot, because accepts lower-cases the suffix before
  // looking it up.
  static const std::set<std::string> extensions = {"png", "jpg",  "jpeg", "gif", "tiff", "tif", "heic",
                                                   "heif", "webp", "bmp", "svg", "psd",  "psb"};
  return extensions;
}

bool VXMEditorWebView::accepts(const std::string& path) {
  // Judges by the name alone, from the part after the last dot: "Photo.JPG" gives "jpg" and
  // passes, "a.tar.gz" gives "gz" and fails, and a name without a suffix fails.
  return acceptedExtensions().count(QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString()) > 0;
}

QRectF VXMEditorWebView::integralFrame(const QRectF& frame) {
  const double left = std::floor(frame.left()), top = std::floor(frame.top());
  const double right = std::ceil(frame.right()), bottom = std::ceil(frame.bottom());
  return QRectF(left, top, right - left, bottom - top);
}

void VXMEditorWebView::setMagnification(double magnification) {
  // Rounds to a whole factor and never goes below 1: 1.4 gives 1, 1.5 gives 2, 0.3 gives 1.
  setZoomFactor(std::max(1.0, std::round(magnification)));
}

// ---- keys ---------------------------------------------------------------------------------

void VXMEditorWebView::watchFocusProxy() {
  // The web view passes keyboard input to an inner widget that can appear late or be replaced, so
  // key events have to be caught there by an event filter. Calling this repeatedly is harmless,
  // since a proxy already watched is skipped.
  QWidget* proxy = focusProxy();
  if (!proxy || proxy == watched_proxy_) return;
  proxy->installEventFilter(this);
  watched_proxy_ = proxy;
}

namespace {

bool editor_web_view_arrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A text command no canvas text editor runs: reported and logged.
void editor_web_view_no_twin(const std::string& name) {
  reportDeadPath("skia:edit_command_smart", name);
  tolvendi::ALog.log_warn("edit_command_smart('" + name +
                          "'): no native twin webview-free — the invoking control must be claimed natively or "
                          "greyed (GAP-TEXT-12)");
}

}  // namespace

// Offers the command to the text editor under its text name and, unless that took it, runs the
// canvas form. A 1 ends here; a 2 is logged and still goes on to the canvas; any other answer goes
// on without a log entry.
void VXMEditorWebView::routeEditCommand(const std::string& textCommand, const std::string& command) {
  if (actions.alive && !actions.alive()) return;
  // With no router installed the command counts as having no native implementation.
  const int64_t routed = actions.routeText ? actions.routeText(textCommand) : 2;
  if (routed == 1) return;
  if (routed == 2) {
    editor_web_view_no_twin(textCommand);
  }
  // Select-all has its own handler, so the canvas command name passed with it is not used.
  if (textCommand == "select_all") {
    if (actions.selectAll) actions.selectAll();
  } else if (actions.execCommand) {
    actions.execCommand(command);
  }
}

// Answers whether the chord belongs to the editor, and runs it only when perform is true. The
// text-editing chords are tested first, then those with an exact modifier set. A false answer
// leaves the key to the page and to window shortcuts.
bool VXMEditorWebView::handleKeyChord(int key, Qt::KeyboardModifiers modifiers, bool perform) {
  // Ctrl stands for the editor's Command key, Alt for Option, Meta for Control.
  const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool command = mods & Qt::ControlModifier, option = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier,
             control = mods & Qt::MetaModifier;
  const bool editing = VXMTextEditState::shared().is_text_editing();
  // Claims the chord even when perform is false or the handler is empty. The action runs before
  // this returns, which is why the callers' closures may capture by reference.
  const auto done = [perform](const std::function<void()>& action) {
    if (perform && action) action();
    return true;
  };
  const auto run = [&](const std::string& id) {
    return done([&] {
      if (actions.execCommand) actions.execCommand(id);
    });
  };
  const auto menu = [&](const std::string& action) {
    return done([&] {
      if (actions.menuAction) actions.menuAction(action);
    });
  };
  const auto metric = [&](const char* name, bool reset, double delta) {
    return done([&] {
      if (actions.nudgeTextMetric) actions.nudgeTextMetric(name, reset, delta);
    });
  };

  // Chords with Meta skip this whole block, so Ctrl+Alt+Meta+U reaches the change-case test at the
  // end.
  if (editing && !control) {
    // The font size: Ctrl+, and Ctrl+. (also as < and >), by 5 with Alt, 1 with Shift, else 3.
    const bool smaller = key == Qt::Key_Comma || key == Qt::Key_Less;
    const bool larger = key == Qt::Key_Period || key == Qt::Key_Greater;
    if (command && (smaller || larger)) {
      // Alt wins over Shift: Ctrl+Alt+Shift+comma gives -5, Ctrl+Shift+period gives +1, plain
      // Ctrl+comma gives -3.
      const double step = (smaller ? -1.0 : 1.0) * (option ? 5 : shift ? 1 : 3);
      return done([&] {
        if (actions.nudgeFontSize) actions.nudgeFontSize(step);
      });
    }
    // Tracking, baseline shift and leading: Alt+arrows, five times with Ctrl.
    if (option && editor_web_view_arrow(key)) {
      // Alt+Left gives tracking -20 and Ctrl+Alt+Left gives -100.
      const double factor = command ? 5 : 1;
      const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
      if (horizontal && !shift) return metric("tracking", false, (key == Qt::Key_Left ? -20 : 20) * factor);
      // Baseline needs Shift and follows the arrow: Alt+Shift+Down gives -2.
      if (!horizontal && shift) return metric("baseline", false, (key == Qt::Key_Down ? -2 : 2) * factor);
      // Shift has been handled above, so only plain vertical arrows arrive here. The sign is the
      // reverse of the baseline's: Down adds 2 to the leading, Up takes 2 away. Alt+Shift with a
      // horizontal arrow matches none of the three and is not claimed.
      if (!horizontal) return metric("leading", false, (key == Qt::Key_Down ? 2 : -2) * factor);
    }
    if (command && option && key == Qt::Key_Q) return metric("tracking", true, 0);
    // Word and paragraph moves of the caret, extending the selection with Shift.
    if (command && !option && editor_web_view_arrow(key)) {
      std::string name = key == Qt::Key_Left    ? "move_word_left"
                         : key == Qt::Key_Right ? "move_word_right"
                         : key == Qt::Key_Up    ? "move_para_up"
                                                : "move_para_down";
      // Ctrl+Shift+Left thus sends "move_word_left_ext".
      if (shift) name += "_ext";
      return done([&] {
        if (actions.alive && !actions.alive()) return;
        // Caret moves have no canvas counterpart, so unlike routeEditCommand nothing else is run
        // when the text editor has no such command.
        if ((actions.routeText ? actions.routeText(name) : 2) == 2) {
          editor_web_view_no_twin(name);
        }
      });
    }
  }

  // From here the modifiers must match exactly. The mask above has dropped the keypad flag, so
  // Ctrl+0 on the number pad matches as well.
  if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Z: return run("tool_undo");
      // Not limited to text editing: with no text editor to take it, routeEditCommand runs the
      // canvas cut.
      case Qt::Key_X: return done([&] { routeEditCommand("cut", "tool_cut"); });
      case Qt::Key_C: return done([&] { routeEditCommand("copy", "tool_copy"); });
      case Qt::Key_V: return run("tool_paste");
      case Qt::Key_0: return menu("x_actual_size");
      case Qt::Key_1: return menu("x_toggle_tools_palette");
      case Qt::Key_K: return menu("x_place_image");
      case Qt::Key_A:
        // Claimed during text editing alone; otherwise the chord is left unhandled and passes on.
        if (editing) return done([&] { routeEditCommand("select_all", "tool_select_all"); });
        break;
      default: break;
    }
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    if (key == Qt::Key_Z) return run("tool_redo");
    // Alignment chords exist only while text is edited, so Ctrl+Shift+C and its neighbours stay
    // free for window shortcuts at other times.
    if (editing) {
      const char* code = key == Qt::Key_L   ? "l"
                         : key == Qt::Key_C ? "c"
                         : key == Qt::Key_R ? "r"
                         : key == Qt::Key_J ? "jl"
                         : key == Qt::Key_F ? "ja"
                                            : nullptr;
      if (code)
        return done([&] {
          if (actions.textAlign) actions.textAlign(code);
        });
    }
  }
  if (mods == (Qt::ControlModifier | Qt::AltModifier) && key == Qt::Key_0) return menu("x_zoom_fit");
  if (mods == (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) && key == Qt::Key_U)
    return done([&] {
      if (actions.changeCase) actions.changeCase("upper");
    });
  return false;
}

bool VXMEditorWebView::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ChildAdded:
    // Child changes are the sign that the inner widget may have been created or swapped.
    case QEvent::ChildPolished:
      watchFocusProxy();
      break;
    case QEvent::DragEnter:
      // Drags are sent straight to the handlers below and the event ends here, so the base class
      // does not handle the drop as page content.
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
      // A claimed key stops here; an unclaimed one goes on to the web view as usual.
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
  // On a shortcut override, accepting tells Qt to deliver the key as a normal press instead of
  // firing a shortcut; on the press itself it stops the event from travelling to parent widgets.
  key->accept();
  return true;
}

bool VXMEditorWebView::eventFilter(QObject* watched, QEvent* e) {
  // The identity test ignores events from an earlier proxy that still has the filter installed.
  // Returning true keeps the key from the page, which would otherwise act on the same chord a
  // second time.
  if (watched == watched_proxy_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride))
    if (keyEventHandled(static_cast<QKeyEvent*>(e))) return true;
  return QWebEngineView::eventFilter(watched, e);
}

// ---- context menu ------------------------------------------------------------------------

QMenu* VXMEditorWebView::makeContextMenu(QWidget* parent) {
  // The parent owns the menu. Enabled states are worked out once, while it is built, so a fresh
  // menu is needed for each showing.
  auto* menu = new QMenu(QStringLiteral("Canvas"), parent);
  const auto item = [&](const char* title, const char* icon, const QKeySequence& keys, const std::string& command) {
    QAction* a = menu->addAction(QString::fromUtf8(title));
    a->setIcon(vxm::icons::icon(icon));
    a->setShortcut(keys);
    a->setEnabled(itemEnabled("exec", command));
    // The command is captured by value because the pick comes long after this helper has returned.
    // The view as context object drops the connection if the view is destroyed first.
    QObject::connect(a, &QAction::triggered, this, [this, command] {
      // These three may belong to an open text editor, so they take the same road as the keys.
      // Dropping the five characters of "tool_" gives the text name: "tool_cut" becomes "cut".
      if (command == "tool_cut" || command == "tool_copy" || command == "tool_delete")
        routeEditCommand(command.substr(5), command);
      else if (actions.execCommand)
        actions.execCommand(command);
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
  transparency->setEnabled(itemEnabled("opacity"));
  for (int percent : {100, 90, 75, 50, 30, 25, 10, 0}) {
    QAction* a = transparency->addAction(QString::number(percent) + "%");
    QObject::connect(a, &QAction::triggered, this, [this, percent] {
      if (actions.setOpacity) actions.setOpacity(percent);
    });
  }
  menu->addSeparator();
  QAction* pivot = menu->addAction(vxm::icons::icon("scope"), QStringLiteral("Reset Pivot"));
  pivot->setEnabled(itemEnabled("reset_pivot"));
  QObject::connect(pivot, &QAction::triggered, this, [this] {
    if (actions.resetPivot) actions.resetPivot();
  });
  QAction* fit = menu->addAction(vxm::icons::icon("textformat.size"), QStringLiteral("Fit Frame to Text"));
  fit->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
  fit->setEnabled(itemEnabled("fit_rect_to_text"));
  QObject::connect(fit, &QAction::triggered, this, [this] {
    if (actions.menuAction) actions.menuAction("x_fit_rect_to_text");
  });
  return menu;
}

// Decides whether a menu entry can be used now. During text editing the text selection decides for
// cut, copy and delete; otherwise the controller's menu state does, together with the canvas
// selection where one is needed. Unknown items are disabled.
bool VXMEditorWebView::itemEnabled(const std::string& item, const std::string& command) const {
  if (actions.alive && !actions.alive()) return false;
  const VXMTextEditState& text = VXMTextEditState::shared();
  const auto entry = [this](const std::string& id) { return actions.enabled && actions.enabled(id); };
  const auto selected = [this] { return actions.hasSelection && actions.hasSelection(); };
  const bool textEdit = item == "cut" || item == "copy" || item == "delete";
  // Must come before the menu-state test, since that one describes canvas objects and not the text
  // being edited.
  if (textEdit && text.is_text_editing()) return text.text_has_selection();
  if (textEdit || item == "undo" || item == "redo") return entry("tool_" + item);
  if (item == "paste") return true;
  if (item == "exec") {
    if (command.empty()) return false;
    // Paste is offered without looking at the clipboard or the selection.
    if (command == "tool_paste") return true;
    const bool textCommand = command == "tool_cut" || command == "tool_copy" || command == "tool_delete";
    if (textCommand && text.is_text_editing()) return text.text_has_selection();
    static const std::set<std::string> needSelection = {"tool_cut",      "tool_copy",     "tool_delete",
                                                        "tool_group",    "tool_ungroup",  "tool_move_top",
                                                        "tool_move_up",  "tool_move_down", "tool_move_bottom"};
    // Both conditions must hold: something is selected and the menu state allows the command.
    // Commands outside the set depend on the menu state alone.
    if (needSelection.count(command) && !selected()) return false;
    return entry(command);
  }
  // Transparency has no menu-state entry of its own here and follows that of copy.
  if (item == "opacity") return selected() && entry("tool_copy");
  if (item == "fit_rect_to_text") return actions.fitFrameAvailable && actions.fitFrameAvailable();
  if (item == "reset_pivot") return selected();
  return false;
}

void VXMEditorWebView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = makeContextMenu(this);
  // popup returns at once, so the menu has to delete itself on closing; otherwise each right click
  // would leave one more child on the view.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- drops ---------------------------------------------------------------------------------

namespace {

// Keeps the local files with an accepted extension, in the order dragged, and skips the rest. A
// mixed drag is therefore taken with its usable files, and an empty result means the drag is
// refused.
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

// Qt asks again as the pointer moves, so the same test is repeated to keep the copy cursor and the
// acceptance in step with the enter event.
void VXMEditorWebView::dragMoveEvent(QDragMoveEvent* event) {
  if (editor_web_view_accepted(event->mimeData()).empty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void VXMEditorWebView::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = editor_web_view_accepted(event->mimeData());
  // Checked again on the drop itself, so the handler never receives an empty list.
  if (files.empty()) return event->ignore();
  const QPointF at = event->position();
  if (actions.placeFiles) actions.placeFiles(files, gfx::Point{at.x(), at.y()});
  event->setDropAction(Qt::CopyAction);
  event->accept();
}
