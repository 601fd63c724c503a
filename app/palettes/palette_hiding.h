// Hiding the palettes while file panels and modal windows are up, and the Tab
// key that hides and brings them back. The bookkeeping (nesting depth, the
// snapshots, the file-panel watch) is plain C++ over a host that does the
// showing and hiding, so it is tested without windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vxm::palettes {

// One entry of the palette list the Tab key works on.
struct PaletteRef {
  std::string name;
  bool visible = false;
  std::function<void()> show;
  std::function<void()> hide;
};

class PaletteHidingHost {
 public:
  virtual ~PaletteHidingHost() = default;
  // Names of the managed palettes on screen, in catalogue order.
  virtual std::vector<std::string> visibleManagedPalettes() = 0;
  // Takes a palette off screen without writing its visibility or frame keys.
  virtual void orderOutPalette(const std::string& name) = 0;
  // Shows a managed palette for the anchor window.
  virtual void showPalette(const std::string& name, QWidget* anchor) = 0;
  // Shows the palettes remembered as open.
  virtual void restoreVisiblePalettes(QWidget* anchor) = 0;
  // Managed palettes in catalogue order, then the others sorted by name.
  virtual std::vector<PaletteRef> paletteRefs() = 0;
  // The application's main window, the anchor of the watch's and Tab's ends.
  virtual QWidget* mainWindow() = 0;
  // Runs the task on the next turn of the main queue.
  virtual void post(std::function<void()> task) = 0;
  // Whether a file panel of the application is on screen.
  virtual bool anyFilePanelVisible() = 0;
};

class PaletteHiding {
 public:
  explicit PaletteHiding(PaletteHidingHost& host) : host_(host) {}

  // One nesting level: the first hides the visible palettes.
  void beginOpenHide();
  // Ends one level; the last brings back what the first hid (or the
  // remembered palettes when it hid nothing). An end without a begin does nothing.
  void endOpenHide(QWidget* anchor);

  // The file-panel watch: a file panel became key, another window became
  // key, a file panel closes, a file panel resigned key.
  void filePanelBecameKey();
  void otherWindowBecameKey();
  void filePanelWillClose();
  void filePanelResignedKey();

  // Tab and Shift-Tab.
  void toggleAllPalettes();
  void toggleAllPalettesExceptTools();

  int depth() const { return depth_; }
  bool dialogHideActive() const { return dialog_hide_active_; }
  const std::vector<std::string>& openHideSnapshot() const { return open_hide_snapshot_; }
  const std::vector<std::string>& tabSnapshot() const { return tab_snapshot_; }
  // A reset forgets what Tab hid, of one palette or of all.
  void clearTabSnapshot() { tab_snapshot_.clear(); }
  void forgetInTabSnapshot(const std::string& name);

 private:
  void scheduleDialogCheck();
  void rememberTabSnapshot(const std::vector<PaletteRef>& list, const std::vector<const PaletteRef*>& hiding);
  static void showByName(const std::vector<PaletteRef>& list, const std::string& name);

  PaletteHidingHost& host_;
  int depth_ = 0;
  std::vector<std::string> open_hide_snapshot_;
  bool dialog_hide_active_ = false;
  std::vector<std::string> tab_snapshot_;
};

// What the Tab key monitor needs to know of a key press.
struct TabKeyContext {
  bool tab_key = false;               // Tab or Shift-Tab (Backtab)
  bool ctrl_alt_or_meta = false;      // any of Ctrl, Alt, Meta held
  bool document_window_is_key = false;  // the active document's window is key and owns the event
  bool focus_in_text = false;         // the focus is a text edit or line edit
  bool canvas_text_editing = false;   // the shared text-editing state is editing
  bool pdf_form_session = false;      // the focused canvas edits a PDF form field
  bool focus_in_web_view = false;     // the focus lies inside a web view
};
// Whether the press hides or shows the palettes (and is consumed).
bool tabKeyToggles(const TabKeyContext& c);

}  // namespace vxm::palettes
