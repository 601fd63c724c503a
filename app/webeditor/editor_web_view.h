// VXMEditorWebView: the web view that shows the editor page inside a document
// window. It behaves like the window's native canvas: the edit commands and
// the editor's key chords go to the document controller before anything
// reaches the page (Ctrl+Z is the controller's "tool_undo", never the page's),
// a right click opens the "Canvas" context menu, dropped image files are placed
// at the drop point, and the page's zoom stays a whole number.
//
// What the view asks of the controller goes through `actions`, which attach()
// fills from a controller (tests replace single members). Main thread only.
#pragma once

#include <QWebEngineView>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QRectF>

#include "gfx/geometry.h"

class QKeyEvent;
class QMenu;
class VXMDocManager;

class VXMEditorWebView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit VXMEditorWebView(QWidget* parent = nullptr);

  struct Actions {
    // A page command id ("tool_undo", "tool_cut", ...).
    std::function<void(const std::string& command)> execCommand;
    // The controller's menu action of that name ("x_zoom_fit", ...).
    std::function<void(const std::string& action)> menuAction;
    // Image files dropped at a point of the view (top-left origin).
    std::function<void(const std::vector<std::string>& paths, gfx::Point at)> placeFiles;
    // The opacity percentage for the selection.
    std::function<void(int percent)> setOpacity;
    // Resets the page's transform pivot.
    std::function<void()> resetPivot;
    // Whether "Fit Frame to Text" is available.
    std::function<bool()> fitFrameAvailable;
    // Whether a menu command is enabled (the page's own menu model).
    std::function<bool(const std::string& command)> enabled;
    // Whether the controller is still there (unset: it is).
    std::function<bool()> alive;
    // Whether the document has a selection: the PDF page's objects, or the
    // drawing's selected-element panel.
    std::function<bool()> hasSelection;
    // Runs a text command on the canvas text editor: 1 done, 0 not done,
    // 2 no canvas text editor for it.
    std::function<int64_t(const std::string& command)> routeText;
    // Selects everything through the controller's engine.
    std::function<void()> selectAll;
    // Text nudges of the text being edited: the font size by points, and a
    // metric ("tracking", "baseline", "leading") by a delta or reset.
    std::function<void(double step)> nudgeFontSize;
    std::function<void(const std::string& metric, bool reset, double delta)> nudgeTextMetric;
    // The Text menu's alignment ("l", "c", "r", "jl", "ja") and case ("upper").
    std::function<void(const std::string& code)> textAlign;
    std::function<void(const std::string& mode)> changeCase;
  };
  Actions actions;

  // Fills `actions` from the controller (held weakly: once it is gone every
  // action does nothing and every item is disabled).
  void attach(const std::shared_ptr<VXMDocManager>& controller);

  // The dropped files the view accepts: image files by extension.
  static const std::set<std::string>& acceptedExtensions();
  static bool accepts(const std::string& path);
  // The smallest integral rectangle containing the rectangle.
  static QRectF integralFrame(const QRectF& frame);
  // Sets the page's zoom rounded to the nearest whole number (at least 1).
  void setMagnification(double magnification);

  // The context menu titled "Canvas", its items enabled by itemEnabled.
  QMenu* makeContextMenu(QWidget* parent);
  // Whether the view's command is enabled: "undo", "redo", "cut", "copy",
  // "delete", "paste", "exec" (with a page command id), "opacity",
  // "fit_rect_to_text" or "reset_pivot". Nothing is without a controller.
  bool itemEnabled(const std::string& item, const std::string& command = {}) const;

  // Cut, Copy and Delete: the canvas text editor first, then the page command.
  void routeEditCommand(const std::string& textCommand, const std::string& command);

  // Whether the view handles the key chord itself rather than the page; runs
  // it when `perform`.
  bool handleKeyChord(int key, Qt::KeyboardModifiers modifiers, bool perform = true);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void watchFocusProxy();
  bool keyEventHandled(QKeyEvent* key);
  QObject* watched_proxy_ = nullptr;
};
