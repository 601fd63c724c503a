/*
 * Holds the state behind the character settings and carries it between the controls and the
 * selected text. Reads come in through applyAttributes(), which refreshes the family, size, style
 * and axes and records the first three as synced. Edits go out to the canvas delegate or to the
 * text engine, mostly after a check against syncing() or those synced values, which keeps a value
 * just read from going back as an edit. Setters such as setFontSize() change the shown state and
 * the seed for new text, while the commit methods do the sending.
 */
#include "palettes/text/character_model.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "app/controller/font_families.h"
#include "engines/core/editor_engine.h"
#include "engines/core/info_panel_protocol.h"
#include "palettes/text/font_family_entries.h"

namespace vxm::palettes {
namespace {

// Works byte by byte. The unsigned char parameter matters, since tolower() is undefined for the
// negative values a plain char can hold in UTF-8 text.
std::string character_model_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool character_model_same_ignoring_case(const std::string& a, const std::string& b) {
  return character_model_lower(a) == character_model_lower(b);
}

// A size as the section holds it: a finite number in the integer range,
// rounded with halves away from zero.
std::optional<int> character_model_whole(double value) {
  // Tested before rounding because converting NaN or an out-of-range double to an integer has no
  // dependable result.
  if (!std::isfinite(value) || value >= double(INT_MAX) || value <= double(INT_MIN)) return std::nullopt;
  return int(std::lround(value));
}

}  // namespace

// Both caps toggles carry the one key "caps": they are two values of a single attribute, not two
// flags.
const std::vector<VXMCharacterPaletteModel::ToggleInfo>& VXMCharacterPaletteModel::toggles() {
  static const std::vector<ToggleInfo> table = {
      {Toggle::bold, "bold", "Bold", "bold", "Bold"},
      {Toggle::italic, "italic", "Italic", "italic", "Italic"},
      {Toggle::underline, "underline", "Underline", "underline", "Underline"},
      {Toggle::strike, "strikethrough", "Strikethrough", "strike", "Strikethrough"},
      {Toggle::superscript, "textformat.superscript", "Superscript", "super", "Superscript"},
      {Toggle::subscript, "textformat.subscript", "Subscript", "sub", "Subscript"},
      {Toggle::allCaps, "characters.uppercase", "All Caps", "caps", "Capitalization"},
      {Toggle::smallCaps, "textformat.size", "Small Caps", "caps", "Capitalization"},
  };
  return table;
}

// An axis without a range counts as 0 to 0, and a range of one number serves as both ends.
double VXMCharacterPaletteModel::AxisEntry::lower() const { return axis.range.empty() ? 0 : axis.range[0]; }

double VXMCharacterPaletteModel::AxisEntry::upper() const {
  if (axis.range.empty()) return 0;
  return axis.range.size() > 1 ? axis.range[1] : axis.range[0];
}

// Keeps the slider's span above zero even for a fixed axis: a range of just 400 gives 400 to
// 400.001.
double VXMCharacterPaletteModel::AxisEntry::sliderUpper() const { return std::max(upper(), lower() + 0.001); }

const std::vector<int>& VXMCharacterPaletteModel::fontSizePresets() {
  static const std::vector<int> presets = {6, 8, 9, 10, 11, 12, 14, 18, 24, 36, 48, 60, 72};
  return presets;
}

// Written in lower case because the callers lower a face's style before looking it up. The list
// decides two things: which face stands for a plain or bold request, and which faces can be set by
// bold and italic flags alone.
const std::vector<std::string>& VXMCharacterPaletteModel::basicStyleNames() {
  // "book" is the regular face's name in some families (DejaVu): without it
  // their lightest face would stand for plain text.
  static const std::vector<std::string> names = {"regular", "plain",       "normal",       "roman",      "book",
                                                 "bold",    "italic",      "oblique",      "bold italic",
                                                 "bold oblique", "italic bold"};
  return names;
}

// The order here is also the order in which axisEntries() lists these axes.
const std::vector<std::string>& VXMCharacterPaletteModel::registeredAxisTags() {
  static const std::vector<std::string> tags = {"wght", "wdth", "opsz", "ital", "slnt"};
  return tags;
}

// Used when the catalogue yields no usable name, so the family list is not left empty.
const std::vector<std::string>& VXMCharacterPaletteModel::fallbackFamilies() {
  static const std::vector<std::string> families = {"Helvetica", "Arial", "Times New Roman", "Courier"};
  return families;
}

// self_ holds a pointer to this model for late replies to check. It dies with the model, so a weak
// reference to it then fails to lock.
VXMCharacterPaletteModel::VXMCharacterPaletteModel(Port port)
    : port_(std::move(port)), self_(std::make_shared<VXMCharacterPaletteModel*>(this)) {}

VXMCharacterPaletteModel::~VXMCharacterPaletteModel() = default;

// Asked from the port afresh on each use and possibly null, so callers test the result.
std::shared_ptr<SVGInfoPanelVMProtocol> VXMCharacterPaletteModel::delegate() const {
  return port_.delegate ? port_.delegate() : nullptr;
}

// ---- what the section shows --------------------------------------------------------------------

std::vector<std::string> VXMCharacterPaletteModel::familyEntries() const {
  std::vector<std::string> catalogue = port_.catalogueFamilies ? port_.catalogueFamilies() : std::vector<std::string>();
  std::vector<std::string> recents = port_.recentFamilies ? port_.recentFamilies() : std::vector<std::string>();
  // Every redraw asks; the sort runs again only when what it sorts changed.
  if (entries_cache_ && entries_cache_->catalogue == catalogue && entries_cache_->recents == recents &&
      entries_cache_->selected == selected_family_ && entries_cache_->mixed == attrs_.familyMixed)
    return entries_cache_->entries;
  // The cache key takes its copies here, before the loop below moves the names out of the
  // catalogue.
  EntriesCache cache{catalogue, recents, selected_family_, attrs_.familyMixed, {}};
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  // Drops empty names and keeps the first of any duplicates.
  for (std::string& name : catalogue)
    if (!name.empty() && seen.insert(name).second) names.push_back(std::move(name));
  if (names.empty()) {
    names = fallbackFamilies();
    // Made to match the fallback names, as the test for the selected family just below relies on
    // it.
    seen = {names.begin(), names.end()};
  }
  // A family the text uses but the catalogue lacks is still listed, so the picker can show it.
  // Markers are not families and are left out.
  if (!selected_family_.empty() && !isFamilyMarker(selected_family_) && !seen.count(selected_family_))
    names.insert(names.begin(), selected_family_);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return vxmLocalizedStandardLess(a, b); });
  std::vector<std::string>& entries = cache.entries;
  if (attrs_.familyMixed) entries.emplace_back(kFamilyMixedMarker);
  if (!recents.empty()) {
    entries.emplace_back(kRecentHeaderMarker);
    entries.insert(entries.end(), recents.begin(), recents.end());
    entries.emplace_back(kRecentSeparatorMarker);
  }
  entries.insert(entries.end(), names.begin(), names.end());
  entries_cache_ = std::move(cache);
  return entries_cache_->entries;
}

// The selection's own text comes first, and the panel's text is the alternative.
std::string VXMCharacterPaletteModel::previewText() const {
  return firstNonBlank(attrs_.sampleText, port_.panelText ? port_.panelText() : std::nullopt);
}

// Gives the normal help while the attribute can be used or there is no engine, and otherwise the
// engine's reason why it cannot.
std::string VXMCharacterPaletteModel::attrHelp(const std::string& key, const std::string& fallback) const {
  Engine e = engine();
  if (!e || e->text_attr_available(key)) return fallback;
  Engine again = engine();
  return again ? again->text_attr_unavailable_reason(key) : std::string();
}

bool VXMCharacterPaletteModel::attrAvailable(const std::string& key) const {
  Engine e = engine();
  // With no engine attributes count as available, unlike the colour row below, which is then
  // hidden.
  return !e || e->text_attr_available(key);
}

bool VXMCharacterPaletteModel::colorRowShown() const {
  Engine e = engine();
  return e && e->text_color_available();
}

// True for selected text, for text being edited, or for an open document that has a text target.
// Callbacks that are not set count as no.
bool VXMCharacterPaletteModel::hasTextToWorkOn() const {
  if (attrs_.isText) return true;
  if (port_.textEditing && port_.textEditing()) return true;
  return port_.hasDocument && port_.hasDocument() && port_.hasTextTarget && port_.hasTextTarget();
}

// ---- reads ---------------------------------------------------------------------------------------

void VXMCharacterPaletteModel::requestAttributes() {
  // The reply may come after the model is destroyed, so it holds a weak reference and is dropped
  // if that no longer locks.
  std::weak_ptr<VXMCharacterPaletteModel*> weak = self_;
  VXMTextAttrSync(port_.engine).requestAttributes([weak](const VXMTextAttrs& attrs) {
    if (std::shared_ptr<VXMCharacterPaletteModel*> self = weak.lock()) (*self)->applyAttributes(attrs);
  });
}

// Takes over what the selection reports. The order matters: the family is set before the styles
// and axes that are looked up by it, and the synced values are taken last, from the result.
void VXMCharacterPaletteModel::applyAttributes(const VXMTextAttrs& a) {
  gate_.begin();
  attrs_ = a;
  // A mixed selection shows the marker in place of a name. When no family is reported, the current
  // choice stays.
  const std::string shown = a.familyMixed ? std::string(kFamilyMixedMarker) : a.family;
  if (!shown.empty()) setSelectedFamily(shown);
  // A mixed, zero or unusable size leaves the last size on show.
  if (std::optional<int> size = character_model_whole(a.size); size && !a.sizeMixed && *size > 0) setFontSize(*size);
  const std::string styleFamily = !a.family.empty() ? a.family : selected_family_;
  const bool bold = a.bold && !a.boldMixed, italic = a.italic && !a.italicMixed;
  if (a.familyMixed)
    rebuildStyles(styleFamily, bold, italic, true, std::string(), std::string());
  else
    rebuildStyles(styleFamily, bold, italic, a.boldMixed || a.italicMixed, a.styleName, a.psName);
  syncAxes(a);
  // From here on these values count as already in the text, so a control that reports one back
  // causes no edit.
  synced_family_ = selected_family_;
  synced_size_ = font_size_;
  synced_style_id_ = selected_style_id_;
  changed();
}

// Gives the controls something sensible before the text has answered: a listed family and its
// plain face. The request comes last so that the real attributes replace these provisional ones.
void VXMCharacterPaletteModel::syncOnAppear() {
  const std::vector<std::string> entries = familyEntries();
  if (std::find(entries.begin(), entries.end(), selected_family_) == entries.end()) {
    auto first = std::find_if(entries.begin(), entries.end(), [](const std::string& e) { return !isFamilyMarker(e); });
    if (first != entries.end()) setSelectedFamily(*first);
  }
  rebuildStyles(selected_family_, false, false, false, std::string(), std::string());
  synced_family_ = selected_family_;
  synced_size_ = font_size_;
  synced_style_id_ = selected_style_id_;
  changed();
  requestAttributes();
}

// Leaves the last size and family as the seed for new text. A marker is not a family name and is
// not passed on.
void VXMCharacterPaletteModel::disappearSeed() {
  if (port_.seedSize) port_.seedSize(double(font_size_));
  if (!isFamilyMarker(selected_family_) && port_.seedFamily) port_.seedFamily(selected_family_);
}

// ---- family, style and size ------------------------------------------------------------------

void VXMCharacterPaletteModel::setSelectedFamily(std::string family) {
  if (family == selected_family_) return;
  selected_family_ = std::move(family);
  if (!isFamilyMarker(selected_family_) && port_.seedFamily) port_.seedFamily(selected_family_);
}

void VXMCharacterPaletteModel::setFontSize(int size) {
  if (size == font_size_) return;
  font_size_ = size;
  if (port_.seedSize) port_.seedSize(double(size));
}

void VXMCharacterPaletteModel::commitFamily(const std::string& family, bool apply) {
  // The list's header, separator and mixed entries can reach here as picks and must not be sent as
  // font names.
  if (isFamilyMarker(family)) return;
  synced_family_ = family;
  // With apply false the family is only recorded as synced and its styles are loaded.
  if (apply)
    if (auto d = delegate()) d->svg_set_font_family(family);
  // A new family starts at its plain face. The next line records that face as synced, so showing
  // it is not taken for a style edit.
  rebuildStyles(family, false, false, false, std::string(), std::string());
  synced_style_id_ = selected_style_id_;
  changed();
}

// Loads the family's faces and picks the one to show, trying psName, then the style name, then the
// bold and italic flags. The first two ignore case.
void VXMCharacterPaletteModel::rebuildStyles(const std::string& family, bool bold, bool italic, bool mixed,
                                             const std::string& styleName, const std::string& psName) {
  style_members_ = port_.styleMembers ? port_.styleMembers(family, styleName, psName, bold, italic)
                                      : std::vector<VXMFontStyleMember>();
  style_mixed_ = mixed;
  // The faces stay listed for a mixed selection, but none is chosen.
  if (mixed) {
    selected_style_id_.clear();
    return;
  }
  const VXMFontStyleMember* chosen = nullptr;
  if (!psName.empty())
    for (const VXMFontStyleMember& m : style_members_)
      if (character_model_same_ignoring_case(m.psName, psName)) {
        chosen = &m;
        break;
      }
  if (!chosen && !styleName.empty())
    for (const VXMFontStyleMember& m : style_members_)
      if (character_model_same_ignoring_case(m.style, styleName)) {
        chosen = &m;
        break;
      }
  if (!chosen) {
    const std::vector<std::string>& basic = basicStyleNames();
    const VXMFontStyleMember* firstCandidate = nullptr;
    // Among faces with the right flags a basic name wins over an earlier one. Asked for neither
    // bold nor italic with Light listed before Regular, Light is remembered as first candidate but
    // Regular is chosen.
    for (const VXMFontStyleMember& m : style_members_) {
      if (m.bold != bold || m.italic != italic) continue;
      if (!firstCandidate) firstCandidate = &m;
      if (std::find(basic.begin(), basic.end(), character_model_lower(m.style)) != basic.end()) {
        chosen = &m;
        break;
      }
    }
    if (!chosen) chosen = firstCandidate;
    // If no face has the wanted flags, the family's first face is shown. A family without faces
    // leaves the id empty.
    if (!chosen && !style_members_.empty()) chosen = &style_members_.front();
  }
  selected_style_id_ = chosen ? chosen->psName : std::string();
}

void VXMCharacterPaletteModel::setSelectedStyleID(std::string psName) {
  if (psName == selected_style_id_) return;
  selected_style_id_ = std::move(psName);
  // The new id is kept, but nothing is sent while a read is being applied or when the text already
  // has this face.
  if (syncing() || selected_style_id_ == synced_style_id_) return;
  auto member = std::find_if(style_members_.begin(), style_members_.end(),
                             [&](const VXMFontStyleMember& m) { return m.psName == selected_style_id_; });
  if (member == style_members_.end()) return;
  const std::vector<std::string>& basic = basicStyleNames();
  // A face such as "Bold Italic" is fully described by two flags and goes to the canvas that way.
  // "Semibold" is not in the list and takes the route below.
  if (std::find(basic.begin(), basic.end(), character_model_lower(member->style)) != basic.end()) {
    if (auto d = delegate()) d->svg_set_font_bold_italic(member->bold, member->italic);
    return;
  }
  // A face outside the basic ones is set by naming it as the family.
  VXMTextAttrSync(port_.engine).applyCharacter(nlohmann::json{{"family", member->psName}});
}

// For live changes of the size control: updates the shown size and the seed, and ignores values
// that are not usable numbers.
void VXMCharacterPaletteModel::setFontSizeValue(double value) {
  if (std::optional<int> size = character_model_whole(value)) setFontSize(*size);
}

void VXMCharacterPaletteModel::commitSize(double value) {
  std::optional<int> whole = character_model_whole(value);
  if (!whole || syncing()) return;
  // Rounding comes before the limits: 2.4 becomes 2 and then 6, and 300 becomes 288.
  const int size = std::clamp(*whole, 6, 288);
  // An unchanged size is not sent again, except for a mixed selection, where giving the whole of
  // it that size is a real change.
  if (size == synced_size_ && !attrs_.sizeMixed) return;
  synced_size_ = size;
  if (auto d = delegate()) d->svg_set_font_size(size);
}

void VXMCharacterPaletteModel::pickPresetSize(int size) {
  if (syncing()) return;
  // Set before the size is shown, so a commitSize() with the same value finds nothing left to
  // send. The preset itself is sent even when it equals the current size.
  synced_size_ = size;
  setFontSize(size);
  if (auto d = delegate()) d->svg_set_font_size(size);
  changed();
}

// Steps a mixed selection by a relative amount, since it has no one size to count from. False
// means nothing was sent, because the size is not mixed, a read is being applied or there is no
// delegate.
bool VXMCharacterPaletteModel::stepMixedSize(double amount) {
  if (!attrs_.sizeMixed || syncing()) return false;
  std::shared_ptr<SVGInfoPanelVMProtocol> d = delegate();
  if (!d) return false;
  d->svg_nudge_font_size(amount);
  return true;
}

// ---- style toggles -----------------------------------------------------------------------------

namespace {

// Where a style toggle lives in the attributes: its flag (none for the caps
// toggles, which set `caps` instead), the flag saying the selection mixes
// it, the flag it turns off when it goes on, and the key the text engine
// takes it under (none for bold and italic, which go to the canvas as a face).
struct CharacterToggleFields {
  bool VXMTextAttrs::*on;
  bool VXMTextAttrs::*mixed;
  bool VXMTextAttrs::*other = nullptr;
  const char* key = nullptr;
  // The value this toggle gives to caps. Its being set is what marks a caps toggle, and then on is
  // null and must not be read through.
  const char* caps = nullptr;
};

CharacterToggleFields characterToggleFields(VXMCharacterPaletteModel::Toggle t) {
  using Toggle = VXMCharacterPaletteModel::Toggle;
  using A = VXMTextAttrs;
  switch (t) {
    case Toggle::bold: return {&A::bold, &A::boldMixed};
    case Toggle::italic: return {&A::italic, &A::italicMixed};
    case Toggle::underline: return {&A::underline, &A::underlineMixed, nullptr, "underline"};
    case Toggle::strike: return {&A::strike, &A::strikeMixed, nullptr, "strike"};
    // Superscript and subscript share one mixed flag and name each other as the flag to turn off.
    case Toggle::superscript: return {&A::superscript, &A::scriptMixed, &A::subscript_, "super"};
    case Toggle::subscript: return {&A::subscript_, &A::scriptMixed, &A::superscript, "sub"};
    case Toggle::allCaps: return {nullptr, &A::capsMixed, nullptr, "caps", "all"};
    case Toggle::smallCaps: return {nullptr, &A::capsMixed, nullptr, "caps", "small"};
  }
  return {&A::bold, &A::boldMixed};
}

}  // namespace

bool VXMCharacterPaletteModel::toggleOn(Toggle t) const {
  const CharacterToggleFields f = characterToggleFields(t);
  // A caps toggle is on when the text's caps value is its own, so at most one of the two is on.
  return f.on ? attrs_.*f.on : attrs_.caps == f.caps;
}

bool VXMCharacterPaletteModel::toggleMixed(Toggle t) const { return attrs_.*characterToggleFields(t).mixed; }

// Changes attrs_ at once so the button shows its new state without waiting for a read, then sends
// the change. With caps at "all", pressing Small Caps gives "small", and pressing it again gives
// "none".
void VXMCharacterPaletteModel::press(Toggle t) {
  VXMTextAttrs& a = attrs_;
  const VXMTextAttrSync sync(port_.engine);
  const CharacterToggleFields f = characterToggleFields(t);
  if (f.caps) {
    // A mixed selection takes the toggle's caps; else they go on, or back to none.
    const std::string caps = a.*f.mixed ? f.caps : a.caps == f.caps ? "none" : f.caps;
    a.caps = caps;
    a.*f.mixed = false;
    sync.applyCharacter(nlohmann::json{{f.key, caps}});
  } else {
    // A mixed selection turns the toggle on; else it flips.
    const bool on = a.*f.mixed ? true : !(a.*f.on);
    a.*f.on = on;
    // Turning superscript on clears subscript in the shown state, and the reverse; turning one off
    // leaves the other alone.
    if (on && f.other) a.*f.other = false;
    // Must come before the bold and italic call below, which treats a mixed flag as off and would
    // otherwise send the pressed toggle as off.
    a.*f.mixed = false;
    if (f.key)
      sync.applyCharacter(nlohmann::json{{f.key, on ? 1 : 0}});
    else if (auto d = delegate())
      d->svg_set_font_bold_italic(a.bold && !a.boldMixed, a.italic && !a.italicMixed);
  }
  changed();
}

// ---- text colour ------------------------------------------------------------------------------------

std::string VXMCharacterPaletteModel::textColorSeed() const {
  if (!attrs_.color || attrs_.color->empty() || *attrs_.color == "none") return "#000000";
  return *attrs_.color;
}

void VXMCharacterPaletteModel::commitTextColor(const std::string& hex) { VXMTextAttrSync(port_.engine).applyTextFill(hex); }

// ---- variable-font axes ---------------------------------------------------------------------------

std::vector<VXMCharacterPaletteModel::AxisEntry> VXMCharacterPaletteModel::axisEntries() const {
  std::vector<AxisEntry> entries;
  if (selected_family_.empty() || isFamilyMarker(selected_family_) || !port_.axes) return entries;
  const std::map<std::string, SVGFontAxis> axes = port_.axes(selected_family_);
  for (const std::string& tag : registeredAxisTags())
    if (auto it = axes.find(tag); it != axes.end()) entries.push_back({tag, it->second});
  // The others by plain string order (the map's).
  for (const auto& [tag, axis] : axes) {
    const std::vector<std::string>& registered = registeredAxisTags();
    if (std::find(registered.begin(), registered.end(), tag) == registered.end()) entries.push_back({tag, axis});
  }
  return entries;
}

double VXMCharacterPaletteModel::axisValue(const std::string& tag, double fallback) const {
  auto it = axis_values_.find(tag);
  return it == axis_values_.end() ? fallback : it->second;
}

bool VXMCharacterPaletteModel::axisAtDefault(const AxisEntry& entry) const {
  // Compared with a small tolerance, since values that have been through text or a slider may
  // differ in the last digits.
  return std::fabs(axisValue(entry.tag, entry.axis.value) - entry.axis.value) < 0.000001;
}

// Also true for a font that has no axes.
bool VXMCharacterPaletteModel::allAxesAtDefault() const {
  for (const AxisEntry& e : axisEntries())
    if (!axisAtDefault(e)) return false;
  return true;
}

// Shows a value during a slider drag through the engine's preview call. No attributes are
// requested here; that waits for commitAxes().
void VXMCharacterPaletteModel::previewAxis(const AxisEntry& entry, double value) {
  if (syncing()) return;
  axis_values_[entry.tag] = value;
  if (Engine b = bridge()) b->js_text_preview_apply_now(variationSettingsText());
  changed();
}

void VXMCharacterPaletteModel::axisEditingChanged(bool editing) {
  // While this is set, syncAxes() leaves the values alone, so a reply arriving in mid-drag does
  // not pull the slider back.
  axis_dragging_ = editing;
  if (!editing) commitAxes();
}

void VXMCharacterPaletteModel::commitAxes() {
  // Cleared before the request below, or syncAxes() would ignore the reply that confirms the new
  // values.
  axis_dragging_ = false;
  if (Engine b = bridge()) b->js_text_preview_end_now(variationSettingsText());
  requestAttributes();
  changed();
}

void VXMCharacterPaletteModel::resetAxis(const AxisEntry& entry) {
  axis_values_[entry.tag] = entry.axis.value;
  commitAxes();
}

// Puts the axes back first and commits once, so the text changes in a single step.
void VXMCharacterPaletteModel::resetAllAxes() {
  for (const AxisEntry& e : axisEntries()) axis_values_[e.tag] = e.axis.value;
  commitAxes();
}

std::string VXMCharacterPaletteModel::variationSettingsText() const {
  // Starts from the settings the family does not list, so that moving one slider does not drop
  // them from the text.
  std::map<std::string, double> values = axis_extras_;
  std::vector<std::string> order;
  for (const AxisEntry& e : axisEntries()) {
    order.push_back(e.tag);
    const double v = axisValue(e.tag, e.axis.value);
    // A value at its default is left out: with a default of 400, wght appears for 650 but not for
    // 400. With nothing moved and no extras, the settings are empty.
    if (std::fabs(v - e.axis.value) >= 0.000001) values[e.tag] = v;
  }
  return formatFontVariationSettings(values, order);
}

void VXMCharacterPaletteModel::syncAxes(const VXMTextAttrs& a) {
  if (axis_dragging_) return;
  // Mixed settings are read as none, which puts the sliders at their defaults.
  const std::map<std::string, double> read =
      a.variationsMixed ? std::map<std::string, double>() : parseFontVariationSettings(a.variations);
  const std::vector<AxisEntry> entries = axisEntries();
  axis_values_.clear();
  for (const AxisEntry& e : entries) {
    auto it = read.find(e.tag);
    axis_values_[e.tag] = it != read.end() ? it->second : e.axis.value;
  }
  // Settings without a slider are set aside here for variationSettingsText(). If the text has wght
  // 600 and XTRA 500 and the family lists just wght, XTRA is kept as an extra.
  axis_extras_.clear();
  for (const auto& [tag, value] : read)
    if (std::none_of(entries.begin(), entries.end(), [&](const AxisEntry& e) { return e.tag == tag; }))
      axis_extras_[tag] = value;
}

}  // namespace vxm::palettes
