// VXMPaletteManager: what the document controller asks of the floating
// palettes' manager. This base keeps the active document and otherwise does
// nothing (no palette is ever on screen); the palette framework derives the
// real manager from it and installs it with setShared. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QRect;
class QWidget;
class VXMDocManager;

class VXMPaletteManager {
 public:
  virtual ~VXMPaletteManager() = default;

  // The installed manager (a do-nothing one until the palettes install theirs).
  static VXMPaletteManager& shared();
  // Installs a manager; null puts the do-nothing one back.
  static void setShared(std::shared_ptr<VXMPaletteManager> manager);

  // Moves on each time a document finished booting (the palettes that wait
  // for a document's data watch it).
  int64_t doc_ready_generation = 0;
  // Raises doc_ready_generation by one, then tells the manager's observers
  // (docReadyGenerationChanged).
  void raiseDocReadyGeneration() {
    ++doc_ready_generation;
    docReadyGenerationChanged();
  }

  // The controller whose document the palettes serve (none when gone).
  std::shared_ptr<VXMDocManager> active_doc() const { return active_doc_.lock(); }
  bool isActiveDoc(const VXMDocManager* doc) const;
  // Makes the controller (or none) the active document. When another one was
  // active, the shared text-editing state stops editing and is reset.
  virtual void setActiveDoc(const std::shared_ptr<VXMDocManager>& doc);

  // Whether the palette of that name is on screen.
  virtual bool isPaletteVisible(const std::string& /*name*/) const { return false; }
  // Hides the visible palettes for one nesting level / ends one level (at
  // depth zero the hidden ones come back for the window).
  virtual void beginOpenHide() {}
  virtual void endOpenHide(QWidget* /*window*/) {}
  // Shows the palettes remembered as visible ("VXMPaletteVisible.<name>").
  virtual void restoreRememberedPalettes(QWidget* /*window*/) {}
  // Shows the palette for the window beside the anchor rectangle.
  virtual void setPaletteVisible(const std::string& /*name*/, QWidget* /*window*/, const QRect& /*anchor*/) {}
  // After the user asked for the palette (its menu item or key): a palette
  // made for typing (the AI consoles) takes the keyboard in its field.
  virtual void takeKeyboardForTyping(const std::string& /*name*/) {}
  virtual void hidePalette(const std::string& /*name*/) {}
  // With any palette visible: remembers and hides the visible ones; with none
  // visible: shows the remembered ones. The second form leaves "Tools" alone.
  virtual void toggleAllPaletteWindows() {}
  // Asks "Reset All Palettes?" over the window and resets when confirmed.
  virtual void confirmResetAllPalettes(QWidget* /*window*/) {}
  virtual void toggleAllPaletteWindowsExceptTools() {}
  // After each raise of doc_ready_generation.
  virtual void docReadyGenerationChanged() {}

  // Window ▸ AI Script Console: hands the active document to the palettes
  // again, then shows (x_show), or shows or hides (x_toggle), the palette
  // "AI Script Console" for window.
  void x_show_ai_script_console(QWidget* window);
  void x_toggle_ai_script_console(QWidget* window);

 private:
  std::weak_ptr<VXMDocManager> active_doc_;
};
