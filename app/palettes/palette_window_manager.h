// The palette manager with real windows: one frameless floating panel per
// palette, created on first show, placed and sized by palette_placement,
// remembered in the user defaults ("VXMPaletteVisible.<name>",
// "VXMPalette.<name>"), hidden for file panels and the Tab key by
// palette_hiding. Palette bodies register a factory per catalogue name; a
// palette without one shows a placeholder of its sizing class. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/controller/palette_manager.h"
#include "app/palettes/keep_clear.h"
#include "app/palettes/palette_hiding.h"
#include "app/palettes/palette_placement.h"

class QKeyEvent;
class VXMBrushesStore;
class VXMSymbolsStore;

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

class PaletteWindowManager;
class VXMOwnedPalettePanel;

// A palette's floating window: frameless, a tool window shown without
// activating, titled with the palette's name.
class VXMPalettePanel : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPalettePanel(const QString& name);
  // Takes the panel off screen, first ending any editing of a field in it.
  void orderOut();
  // The body the panel hosts.
  QWidget* body() const { return body_; }
  void setBody(QWidget* body);

 Q_SIGNALS:
  void frameChanged();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* body_ = nullptr;
};

// A palette whose panel another component owns ("Brushes", "Symbols").
struct VXMSelfManagedPalette {
  std::function<QWidget*()> panel;
  std::function<void()> show;
  std::function<void()> hide;
};

class PaletteWindowManager : public QObject, public VXMPaletteManager, private PaletteHidingHost {
  Q_OBJECT
 public:
  // Builds the body of a catalogue palette (parented by the panel later).
  using BodyFactory = std::function<QWidget*(PaletteWindowManager& manager)>;

  explicit PaletteWindowManager(platform::UserDefaults& defaults);
  ~PaletteWindowManager() override;

  // The store of the palettes' keys and of the toolbox's remembered choices.
  platform::UserDefaults& defaults() const { return defaults_; }

  // The body factory of a palette; until one is registered the palette
  // shows a placeholder of its catalogue sizing class (an empty factory
  // brings the placeholder back).
  static void registerBody(const std::string& name, BodyFactory factory);
  // The registered body of the palette, or null when none is registered.
  static QWidget* makeBody(const std::string& name, PaletteWindowManager& manager);

  // The managed panel of the palette, created on first call.
  VXMPalettePanel* panel(const std::string& name, QWidget* anchor);
  // The managed panel if it exists.
  VXMPalettePanel* existingPanel(const std::string& name) const;

  // Announces a change of the active document (activeDocChanged).
  void setActiveDoc(const std::shared_ptr<VXMDocManager>& doc) override;
  void setPaletteVisible(const std::string& name, QWidget* anchor, const QRect& avoid) override;
  void hidePalette(const std::string& name) override;
  bool isPaletteVisible(const std::string& name) const override;
  bool isPanelVisible(const std::string& name) const;
  void togglePalette(const std::string& name);
  void restoreRememberedPalettes(QWidget* anchor) override { restoreVisiblePalettes(anchor); }
  // The palettes remembered as visible; when no palette's visibility was ever
  // stored (a first launch), the standard workspace instead.
  void restoreVisiblePalettes(QWidget* anchor) override;

  void beginOpenHide() override { hiding_.beginOpenHide(); }
  void endOpenHide(QWidget* anchor) override { hiding_.endOpenHide(anchor); }
  void toggleAllPaletteWindows() override { hiding_.toggleAllPalettes(); }
  void toggleAllPaletteWindowsExceptTools() override { hiding_.toggleAllPalettesExceptTools(); }
  void docReadyGenerationChanged() override { Q_EMIT docReadyGenerationRaised(); }
  PaletteHiding& hiding() { return hiding_; }

  // Forgets the palette's panel and keys and shows it new at its default
  // place; the confirming forms ask first (Return cancels).
  void resetPalette(const std::string& name, QWidget* anchor);
  void resetAllPalettes(QWidget* anchor);
  void confirmResetPalette(const std::string& name, QWidget* anchor);
  void confirmResetAllPalettes(QWidget* anchor) override;

  void registerSelfManaged(const std::string& name, VXMSelfManagedPalette palette);
  // The application's brushes store, its panel made (and registered) by
  // this manager on first use; the symbols store the same.
  ::VXMBrushesStore& brushesStore();
  ::VXMSymbolsStore& symbolsStore();
  // The panel of a store-owned palette ("Brushes", "Symbols"), or null.
  VXMOwnedPalettePanel* ownedPanel(const std::string& name);
  // The find bar's screen rectangle, or none.
  void setFindBarZone(std::optional<QRectF> zone);

  // After a drag: back on the window's screen (16 points of overhang allowed).
  void clampDraggedWindow(QWidget* window);
  // The palette window was dragged or resized by the user: its place is the
  // user's from now on ("VXMPaletteMoved.<name>"), kept as it is by every
  // placement rule but the clamps onto the screen.
  void markUserPlaced(QWidget* window);
  bool isUserPlaced(const std::string& name) const;

  // What palettes keep clear of, on the screen: the menu bar and tool band
  // of every visible document window (from its frame's top edge, as wide as
  // the window: widgets marked with markKeepClear, keep_clear.h), the
  // organise-pages bar, the find bar; and the work of the active document's
  // window (markWorkArea: the canvas, the pages sidebar), each as it stands
  // (left out when `with_work` is false).
  std::vector<QRectF> keepClearZones(bool with_work = true) const;
  // The work of the window on the screen (its marked widgets' visible parts).
  static std::vector<QRectF> workAreas(const QWidget* window);
  // A palette of `frame` docked by default along `side` of the window lies
  // over its work (one of the workspace the window opened with; those the
  // user brings up later stand over the work instead): the window's dock strip on that side is widened by the
  // room a new column of that width needs beside what is docked there (the
  // work keeping 320 points; a palette wider than 360 takes no column); true
  // when it grew.
  bool widenDockStrip(QWidget* window, DockSide side, const QRectF& frame, std::span<const QRectF> docked);
  // The document windows' dock strips narrowed to what the palettes still
  // standing in them need (to nothing when none does), the work growing
  // back; after a palette closes or is dragged away, and after a layout pass
  // that widened none (a column left empty goes). Nothing narrows while
  // Tab or a dialog keeps palettes off screen. True when one narrowed.
  bool narrowDockStrips();
  // The frames of the visible palette windows other than `except`.
  std::vector<QRectF> openPaletteFrames(const QWidget* except) const;
  // Where a palette of that size opens by default (dockFrame over the
  // screen of the anchor): `preferred` is its own place, `beside` the
  // object being edited (empty for none); the corner is the catalogue's.
  // A frame shorter than `size` leaves room for the scroll bar the palette
  // then shows; `obstacles` replaces the open palettes when given. Without
  // room clear of the work as well, a place clear of the bars and palettes.
  QRectF dockedFrame(const std::string& name, const QWidget* panel, QSizeF size, std::optional<QPointF> preferred,
                     const QRectF& beside, QWidget* anchor, std::optional<PaletteCorner> corner = std::nullopt,
                     const std::vector<QRectF>* obstacles = nullptr) const;
  // Every visible palette not placed by the user that lies over something
  // kept clear steps below it (or elsewhere along its edge); run in the turn
  // after a document window or a marked bar appears, moves or changes size,
  // and after a palette is fitted or changes size. True when it moved one.
  bool keepPalettesClear();
  // A palette (managed or owned) came on screen: the order decides which of
  // two palettes over one another keeps its place.
  void noteShown(const std::string& name);
  // The user closed it: opened again, it comes after the palettes open then.
  void forgetShown(const std::string& name) { shown_order_.erase(name); }
  // The visible frame of the screen showing most of the rectangle, else the primary's.
  std::optional<QRectF> visibleFrameOf(const QRectF& r) const { return screenOf(r, nullptr); }

  // The active document's window (its view controller's), else none.
  QWidget* documentWindow() const;
  // Activates the active document's window and focuses its canvas.
  void focusActiveDocument();
  // The dynamic property that marks the text field a palette is for (the AI
  // consoles' prompt lines): shown on the user's request, the palette takes
  // the keyboard there, and keys typed before the keyboard arrives reach it.
  static constexpr const char* kTypingFieldProperty = "vxmTypingField";
  // Shown on the user's request: a palette with a typing field becomes the
  // active window with the keyboard in the field.
  void takeKeyboardForTyping(const std::string& name) override;

  // The screens' visible frames, primary first (tests may set their own).
  void setScreensForTesting(std::vector<QRectF> visible_frames);

 Q_SIGNALS:
  // A palette with a show hook was shown for the active document.
  void paletteShown(const QString& name);
  // "VXMFeedbackComposerFocus": the feedback palette's editor takes the keyboard.
  void feedbackComposerFocus();
  // Another document (or none) became the one the palettes serve.
  void activeDocChanged();
  // A PDF document finished opening (doc_ready_generation moved on).
  void docReadyGenerationRaised();

 protected:
  // The application's file dialogs (the panel watch), the Tab key, and the
  // keyboard handed back when a palette becomes the active window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // PaletteHidingHost
  std::vector<std::string> visibleManagedPalettes() override;
  void orderOutPalette(const std::string& name) override;
  void showPalette(const std::string& name, QWidget* anchor) override;
  std::vector<PaletteRef> paletteRefs() override;
  QWidget* mainWindow() override;
  void post(std::function<void()> task) override;
  bool anyFilePanelVisible() override;

  // Ctrl+Z and Ctrl+Shift+Z (after a palette field's own undo), Ctrl+S and
  // Ctrl+W typed while a palette is key act on the document; true when the
  // press is one of those (performed when `perform`).
  bool paletteChord(const QKeyEvent* key, QWidget* widget, bool perform);
  // The palette's typing field (kTypingFieldProperty) when it can be typed
  // into; null otherwise.
  static QWidget* typingField(VXMPalettePanel* panel);
  // A key meant for the typing field that reached another window before the
  // keyboard moved: sent on to the field (true when taken).
  bool forwardToTypingField(QObject* watched, QEvent* event);
  // A click more than 3 points beside the field being edited in the panel
  // ends the editing and hands the keyboard to the document.
  void endFieldEditingOutside(VXMPalettePanel* panel, QPoint at_in_window);
  // The keyboard of a palette made the active window goes to the document,
  // unless a field of the palette is edited, a font list is open or the
  // widget clicked takes keys.
  void handKeyboardBack(const QPointer<VXMPalettePanel>& panel);
  std::vector<QRectF> visibleFrames() const;
  // The visible frame of the screen of a rectangle (else the anchor's, else the primary).
  std::optional<QRectF> screenOf(const QRectF& r, QWidget* anchor) const;
  void clampPanelToScreen(VXMPalettePanel* panel, QWidget* anchor);
  void movePanelBelowFindBar(VXMPalettePanel* panel);
  void movePanelOutOfRect(VXMPalettePanel* panel, const QRectF& avoid);
  void fitPanelToContent(VXMPalettePanel* panel, bool placed_by_default, QWidget* anchor);
  // Sets a docked frame; one shorter than the palette's fitted size puts its
  // body in a scroll area.
  void placeDocked(VXMPalettePanel* panel, QRectF frame);
  // The palette's fitted size (its current one before its fit).
  QSizeF wantedSize(const std::string& name, const QWidget* window) const;
  // The screen rectangle of the text being edited in the active document
  // (the caret line and the selection's box), or an empty one.
  QRectF editedObjectOnScreen() const;
  // restoreVisiblePalettes' work, its palettes marked as the workspace's.
  void restoreWorkspace(QWidget* anchor);
  void scheduleKeepClear();
  bool narrowDockStripsOf(QWidget* window, const std::vector<QRectF>& palettes);
  // The strip's new width, the page fitted again when it showed whole.
  void setDockStripWidth(QWidget* window, QWidget* strip, int width);
  void savePanelFrame(VXMPalettePanel* panel);
  void setFrame(VXMPalettePanel* panel, const QRectF& frame);

  platform::UserDefaults& defaults_;
  std::map<std::string, QPointer<VXMPalettePanel>> panels_;
  std::map<std::string, VXMSelfManagedPalette> self_managed_;
  std::optional<QRectF> find_bar_zone_;
  std::optional<std::vector<QRectF>> test_screens_;
  std::optional<bool> render_compare_tools_;
  std::map<std::string, QRectF> pending_beside_;
  std::map<std::string, QSizeF> wanted_size_;
  std::set<std::string> beside_placed_;
  // The palettes shown with the workspace a window opens with (first launch,
  // or restored), until hidden or reset: only these widen a dock strip.
  std::set<std::string> workspace_shown_;
  bool opening_workspace_ = false;
  std::vector<QRectF> laid_out_zones_;
  bool keep_clear_scheduled_ = false;
  int keep_clear_runs_ = 0;
  std::map<std::string, uint64_t> shown_order_;
  uint64_t shown_count_ = 0;
  PaletteHiding hiding_{*this};
  std::unique_ptr<VXMOwnedPalettePanel> brushes_panel_;
  std::unique_ptr<VXMOwnedPalettePanel> symbols_panel_;
  // The typing field the keyboard was sent to, until its palette becomes the
  // active window (or the user clicks elsewhere).
  QPointer<QWidget> typing_field_;
  // The mouse buttons down, as the last press or release said.
  Qt::MouseButtons buttons_down_ = Qt::NoButton;
  // The palette activated by a press whose release has not come yet: its
  // keyboard goes back after the release.
  QPointer<VXMPalettePanel> hand_back_after_release_;
};

// Makes a PaletteWindowManager over the standard user defaults the shared
// VXMPaletteManager (once; later calls do nothing), carrying the active
// document over. It is dropped again while the application object is torn
// down, before the panels' widgets could outlive it. Needs a QApplication.
void installSharedPaletteManager();

// The defaults keys of a palette.
std::string paletteVisibleKey(const std::string& name);
std::string paletteFrameKey(const std::string& name);
std::string paletteMovedKey(const std::string& name);

}  // namespace vxm::palettes
