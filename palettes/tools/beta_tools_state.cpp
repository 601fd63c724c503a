/*
 * Keeps an in-memory mirror of the experimental switches over the user defaults and tells
 * listeners when it is loaded or changed. Loading rebuilds the mirror from the table's keys, and
 * setting a switch writes through to the defaults. A snapshot taken when a palette is shown is the
 * base against which relaunch rows are compared.
 */
#include "palettes/tools/beta_tools_state.h"

#include "platform/qt/user_defaults.h"

namespace vxm::palettes {

const std::vector<VXMBetaTool>& VXMBetaTool::all() {
  // The order here is the order in which the Beta Tools palette shows the rows. Both rows have
  // needs_relaunch false, so needsRelaunch answers false with this table.
  static const std::vector<VXMBetaTool> table = {
      {"VXMBetaSkiaParagraphTool", "Paragraph Box (area text) \u2014 now a tool",
       "This is no longer a setting: it is a tool. Long-press the Type tool in the toolbox and pick \"Paragraph "
       "Box\", then drag a rectangle \u2014 that box is laid out by the full paragraph engine, while "
       "every other text box in the same document keeps the standard layout, so you can compare them side by side. "
       "In a Paragraph Box lines break with the real Unicode rules, so languages without spaces between words "
       "\u2014 Chinese, Japanese, Thai \u2014 wrap correctly, and words break after a hyphen instead of at an "
       "arbitrary letter; justified paragraphs are really stretched to the margins rather than falling back to "
       "left-aligned, and automatic line spacing follows the font's own metrics. Your text is still saved exactly as "
       "before, and the box remembers its engine when you save and reopen the file. Text with per-character "
       "styling, or with a first-line indent, keeps using the standard layout.",
       false, std::nullopt, false},
      {kVXMBetaHatchFillKey, "Hatch Fill (fill a shape with your own object)",
       "Turns any drawing of yours into a fill pattern. Pick the object you want repeated and press \"Use Selection "
       "as Hatch Object\", then select a shape and press Apply: the object is tiled over the shape and trimmed "
       "exactly to its outline. Spacing, size and angle control how the pattern is laid out. The shape underneath "
       "is kept \u2014 the hatch is an ordinary object on top of it that you can move, restyle or delete on its own, "
       "and one Undo removes the whole fill. (Object \u25b8 Path \u25b8 Hatch Fill\u2026 is the other kind of "
       "hatch: straight parallel lines instead of an object of yours.)",
       false, VXMBetaToolPanel::hatch_fill, true},
  };
  return table;
}

VXMBetaToolsState::VXMBetaToolsState(platform::UserDefaults& defaults, std::vector<VXMBetaTool> table)
    : defaults_(defaults), table_(std::move(table)) {
  load();
}

VXMBetaToolsState& VXMBetaToolsState::shared() {
  // The shared state is allocated once and not deleted, so it stays valid for palettes destroyed
  // late in the program's exit.
  static VXMBetaToolsState* state = new VXMBetaToolsState(platform::UserDefaults::standard());
  return *state;
}

void VXMBetaToolsState::load() {
  std::map<std::string, bool> fresh;
  // Informational rows are loaded too. A key that is not in the table drops out of the mirror
  // here, even if set had added it.
  for (const VXMBetaTool& t : table_) fresh[t.key] = defaults_.boolean(t.key).value_or(false);
  values_ = std::move(fresh);
  notify();
}

bool VXMBetaToolsState::isOn(const std::string& key) const {
  // A key the mirror does not hold reads as off.
  const auto it = values_.find(key);
  return it != values_.end() && it->second;
}

void VXMBetaToolsState::set(const std::string& key, bool on) {
  defaults_.set_boolean(key, on);
  values_[key] = on;
  notify();
}

bool VXMBetaToolsState::needsRelaunch() const {
  for (const VXMBetaTool& t : table_) {
    if (!t.needs_relaunch) continue;
    const bool now = isOn(t.key);
    const auto it = at_open_.find(t.key);
    // With a snapshot, off then and on now counts as changed, and switching back to off clears it.
    // A key without a snapshot entry is compared with off.
    if (it != at_open_.end() ? it->second != now : now) return true;
  }
  return false;
}

void VXMBetaToolsState::snapshotAtOpen() {
  // The reload comes first so that the snapshot holds what the defaults say now and not an older
  // mirror.
  load();
  at_open_ = values_;
}

int VXMBetaToolsState::addListener(std::function<void()> changed) { return listeners_.add(std::move(changed)); }

void VXMBetaToolsState::removeListener(int token) { listeners_.remove(token); }

void VXMBetaToolsState::notify() { listeners_.notify(); }

}  // namespace vxm::palettes
