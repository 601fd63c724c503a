// The view model of the Text Wrap palette: the wrap of the selected objects
// as last read from the engine, whether the first reading finished, whether
// the four offsets move together, and the four edits. An edit never changes
// the shown state: it sends one complete state and reads the state back (a
// refusal then hands back its alert text). Answers for a load key that is no
// longer current are dropped. Plain C++ over the editor-engine interface;
// main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "palettes/styles/text_wrap_state.h"

class VXMEditorEngine;

namespace vxm::palettes {

enum class VXMTextWrapEdge { top, left, bottom, right };

// Made with std::make_shared: engine answers hold it weakly.
class VXMTextWrapModel : public std::enable_shared_from_this<VXMTextWrapModel> {
 public:
  VXMTextWrapState state;
  bool loaded = false;
  bool linked = true;
  bool seeding = false;
  std::function<void()> changed;
  // Where the reads and edits go (none: no engine).
  std::function<std::shared_ptr<VXMEditorEngine>()> engine;
  // A refused edit: the alert's informative text ("The text wrap was not applied." is its title).
  std::function<void(const std::string& detail)> refused;

  void setLoadKey(std::string key) { loadKey_ = std::move(key); }
  void loadState();
  void setMode(VXMTextWrapMode mode);
  void setInverse(bool on);
  void setOffset(VXMTextWrapEdge edge, double value);
  void setSide(const std::string& raw);

  // The state's mode, none when its text is no mode.
  std::optional<VXMTextWrapMode> mode() const { return textWrapModeFromRaw(state.mode); }
  bool boxWrap() const;
  bool highlighted(VXMTextWrapMode m) const;
  bool modesEnabled() const { return state.count >= 1; }
  bool invertEnabled() const { return state.count >= 1 && boxWrap() && !state.modeMixed; }
  bool topBottomEnabled() const;
  bool leftRightEnabled() const { return invertEnabled(); }
  bool linkEnabled() const { return state.count >= 1 && boxWrap(); }
  bool sideEnabled() const { return invertEnabled(); }
  // The status section's texts, in order.
  std::vector<std::string> statusLines() const;

 private:
  void apply(VXMTextWrapState s);
  void notify() {
    if (changed) changed();
  }
  std::string loadKey_;
};

}  // namespace vxm::palettes
