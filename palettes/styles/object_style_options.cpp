/*
 * Carries an object style's parameters from a style row to the engine's object, and runs the
 * dialog's state in between. Three tables pair an engine key with a parameter member; reading a
 * row, writing the object and handling the number fields all loop over them. The model holds each
 * number twice, as a value in params and as typed text, and a commit moves the text into params
 * and then rewrites it. Code that needs the typed numbers from params must therefore commit first.
 */
#include "palettes/styles/object_style_options.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace vxm::palettes {
namespace {

// The parameters' fields by kind, each with its key.
struct ObjStyleFlagField {
  const char* key;
  std::optional<bool> VXMObjStyleParams::*field;
};
struct ObjStyleTextField {
  const char* key;
  std::optional<std::string> VXMObjStyleParams::*field;
};
struct ObjStyleNumberField {
  const char* key;
  std::optional<double> VXMObjStyleParams::*field;
};

const ObjStyleFlagField kObjStyleFlags[] = {
    {"enableFill", &VXMObjStyleParams::enableFill},
    {"enableStroke", &VXMObjStyleParams::enableStroke},
    {"enableStrokeAndCorner", &VXMObjStyleParams::enableStrokeAndCorner},
    {"nonprinting", &VXMObjStyleParams::nonprinting},
    {"overprintFill", &VXMObjStyleParams::overprintFill},
    {"overprintStroke", &VXMObjStyleParams::overprintStroke},
};
const ObjStyleTextField kObjStyleTexts[] = {
    {"fillRef", &VXMObjStyleParams::fillRef},
    {"strokeRef", &VXMObjStyleParams::strokeRef},
    {"strokeAlignment", &VXMObjStyleParams::strokeAlignment},
    {"endCap", &VXMObjStyleParams::endCap},
    {"endJoin", &VXMObjStyleParams::endJoin},
    {"cornerOption", &VXMObjStyleParams::cornerOption},
    {"tlCornerOption", &VXMObjStyleParams::tlCornerOption},
    {"trCornerOption", &VXMObjStyleParams::trCornerOption},
    {"blCornerOption", &VXMObjStyleParams::blCornerOption},
    {"brCornerOption", &VXMObjStyleParams::brCornerOption},
};
// In the order the number fields commit.
const ObjStyleNumberField kObjStyleNumbers[] = {
    {"fillTint", &VXMObjStyleParams::fillTint},
    {"strokeTint", &VXMObjStyleParams::strokeTint},
    {"strokeWeight", &VXMObjStyleParams::strokeWeight},
    {"miterLimit", &VXMObjStyleParams::miterLimit},
    {"cornerRadius", &VXMObjStyleParams::cornerRadius},
    {"tlCornerRadius", &VXMObjStyleParams::tlCornerRadius},
    {"trCornerRadius", &VXMObjStyleParams::trCornerRadius},
    {"blCornerRadius", &VXMObjStyleParams::blCornerRadius},
    {"brCornerRadius", &VXMObjStyleParams::brCornerRadius},
};

// Lowers the whole part, so "Overprint fill" becomes "No overprint fill". The unsigned char
// parameter matters, as std::tolower is undefined for most negative values.
std::string objStyleNoForm(const std::string& part) {
  std::string lower = part;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return "No " + lower;
}

// Words a three-state flag: for "Fill", true adds "Fill", false adds "No fill", and an absent flag
// adds nothing.
void objStyleFlagPart(std::vector<std::string>& parts, const std::optional<bool>& flag, const std::string& part) {
  if (flag) parts.push_back(*flag ? part : objStyleNoForm(part));
}

// Shared by the constructor and basedOnChoices, so the default parent and the first picker entry
// carry the same id. Empty when there is no none row.
std::string objStyleFirstNoneId(const std::vector<VXMObjectStyleRow>& styles) {
  for (const auto& r : styles)
    if (r.isNone) return r.id;
  return "";
}

}  // namespace

nlohmann::json VXMObjStyleParams::engineDictionary() const {
  nlohmann::json out = nlohmann::json::object();
  out["name"] = name;
  out["basedOn"] = basedOn;
  // The condition tests whether the optional holds a value, not the value itself, so an explicit
  // false or a 0 is written while an absent attribute leaves its key out.
  for (const auto& f : kObjStyleFlags)
    if (const auto& v = this->*f.field) out[f.key] = *v;
  for (const auto& f : kObjStyleNumbers)
    if (const auto& v = this->*f.field) out[f.key] = *v;
  for (const auto& f : kObjStyleTexts) putNonEmptyText(this->*f.field, f.key, out);
  return out;
}

VXMObjStyleParams VXMObjStyleParams::fromRow(const VXMObjectStyleRow* row) {
  VXMObjStyleParams p;
  if (!row) return p;
  p.name = row->name;
  p.basedOn = row->basedOn;
  // Looks up the same keys that engineDictionary writes, in the row's own attributes. An attribute
  // with no table entry is not carried into the dialog or back out of it.
  for (const auto& f : kObjStyleFlags) p.*f.field = attributeFlag(f.key, row->own);
  for (const auto& f : kObjStyleTexts) p.*f.field = attributeText(f.key, row->own);
  for (const auto& f : kObjStyleNumbers) p.*f.field = attributeNumber(f.key, row->own);
  return p;
}

// Fills gaps: with "Object Style 1" and "Object Style 3" taken, the answer is "Object Style 2".
// The loop ends because a row can rule out at most one number.
std::string defaultObjectStyleName(const std::vector<VXMObjectStyleRow>& rows) {
  for (long long n = 1;; ++n) {
    const std::string name = "Object Style " + std::to_string(n);
    if (std::none_of(rows.begin(), rows.end(), [&](const VXMObjectStyleRow& r) { return r.name == name; }))
      return name;
  }
}

std::string objStyleSectionTitle(VXMObjStyleSection section) {
  switch (section) {
    case VXMObjStyleSection::general: return "General";
    case VXMObjStyleSection::fill: return "Fill";
    case VXMObjStyleSection::stroke: return "Stroke";
    case VXMObjStyleSection::corners: return "Stroke & Corner Options";
  }
  return "General";
}

// Matches the exact title text, so rewording a title in objStyleSectionTitle changes what is
// accepted here. A new section must also join this list, or its title gives none.
std::optional<VXMObjStyleSection> objStyleSectionFromTitle(const std::string& title) {
  for (auto s : {VXMObjStyleSection::general, VXMObjStyleSection::fill, VXMObjStyleSection::stroke,
                 VXMObjStyleSection::corners})
    if (objStyleSectionTitle(s) == title) return s;
  return std::nullopt;
}

// The pointer leads into the caller's params, so a write through it changes the style directly,
// and it must not outlive them. General gives null, which a caller has to check for.
std::optional<bool>* objStyleSectionSwitch(VXMObjStyleSection section, VXMObjStyleParams& params) {
  switch (section) {
    case VXMObjStyleSection::general: return nullptr;
    case VXMObjStyleSection::fill: return &params.enableFill;
    case VXMObjStyleSection::stroke: return &params.enableStroke;
    case VXMObjStyleSection::corners: return &params.enableStrokeAndCorner;
  }
  return nullptr;
}

std::string objStyleCategoryHelp(VXMObjStyleSection section, std::optional<bool> value) {
  const std::string title = objStyleSectionTitle(section);
  if (!value)
    return title + ": the style says nothing about this category (@Enable\u2026 is not declared). Click to turn it on.";
  if (*value) return title + ": this style speaks for this category. Click to turn it explicitly off.";
  return title + ": this style explicitly does NOT speak for this category. Click to unset it.";
}

VXMObjStyleOptionsModel::VXMObjStyleOptionsModel(VXMObjStyleParams p, std::vector<VXMObjectStyleRow> rows,
                                                 std::vector<VXMCharStyleSwatch> sw, bool fresh, bool canApply,
                                                 std::optional<std::string> editing)
    : params(std::move(p)),
      styles(std::move(rows)),
      swatches(std::move(sw)),
      isNew(fresh),
      canApplyToSelection(canApply),
      editingID(std::move(editing)) {
  if (params.basedOn.empty()) params.basedOn = objStyleFirstNoneId(styles);
  refreshTexts();
}

const std::vector<std::string>& VXMObjStyleOptionsModel::numericKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& f : kObjStyleNumbers) k.push_back(f.key);
    return k;
  }();
  return keys;
}

std::optional<double>* VXMObjStyleOptionsModel::numberField(const std::string& key) {
  for (const auto& f : kObjStyleNumbers)
    if (key == f.key) return &(params.*f.field);
  return nullptr;
}

void VXMObjStyleOptionsModel::refreshTexts() {
  for (const auto& f : kObjStyleNumbers) text[f.key] = formatOptionalStyleNumber(params.*f.field);
}

// A key with no text counts as empty and so clears its number. The refresh at the end makes the
// fields show what was kept: with strokeWeight at 2 and "abc" typed, the number stays 2 and the
// text returns to "2".
void VXMObjStyleOptionsModel::commitNumericFields() {
  for (const auto& f : kObjStyleNumbers) {
    auto it = text.find(f.key);
    commitStyleNumberText(it == text.end() ? std::string() : it->second, params.*f.field);
  }
  refreshTexts();
}

void VXMObjStyleOptionsModel::selectSection(VXMObjStyleSection s) {
  commitNumericFields();
  section = s;
}

// Needs at least one character that is not a space, tab or line break; an empty name fails too, as
// the search finds nothing. Only a copy is trimmed, so params.name stays as typed.
bool VXMObjStyleOptionsModel::nameIsValid() const {
  std::string n = trimStyleBlanks(params.name);
  return n.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
}

std::vector<VXMStyleOption> VXMObjStyleOptionsModel::basedOnChoices() const {
  std::vector<VXMStyleOption> out{{objStyleFirstNoneId(styles), "[None]"}};
  for (const auto& r : styles) {
    // The none row is already the first entry, and the style being edited is left out so that it
    // cannot be picked as its own parent.
    if (r.isNone || (editingID && r.id == *editingID)) continue;
    std::string label = r.isBasicGraphics ? "[Basic Graphics Frame]"
                        : r.isBasicText   ? "[Basic Text Frame]"
                        : r.isBasicGrid   ? "[Basic Grid]"
                                          : r.name;
    out.push_back({r.id, std::move(label)});
  }
  // A parent that no entry offers is added as an extra one, so the picker can show it and the
  // stored id is not lost. An empty parent gets no such entry.
  if (!params.basedOn.empty() &&
      std::none_of(out.begin(), out.end(), [&](const VXMStyleOption& o) { return o.value == params.basedOn; }))
    out.push_back({params.basedOn, params.basedOn + " \u2014 missing"});
  return out;
}

std::vector<VXMStyleOption> VXMObjStyleOptionsModel::swatchChoices(const std::optional<std::string>& current) const {
  return styleSwatchChoices(current, swatches);
}

std::string VXMObjStyleOptionsModel::settingsSummary() const {
  std::vector<std::string> parts;
  std::string parent = "[None]";
  for (const auto& o : basedOnChoices())
    if (o.value == params.basedOn) {
      parent = o.label;
      break;
    }
  parts.push_back(parent);
  const VXMObjStyleParams& p = params;
  auto number = [&](const std::optional<double>& v, const std::string& before, const std::string& after) {
    if (v) parts.push_back(before + formatStyleNumber(*v) + after);
  };
  auto swatch = [&](const std::optional<std::string>& ref, const std::string& before) {
    if (auto name = swatchDisplayName(ref, swatches)) parts.push_back(before + *name);
  };
  auto label = [&](std::span<const VXMStyleOption> table, const std::optional<std::string>& v,
                   const std::string& before) {
    if (v) parts.push_back(before + styleValueLabel(table, *v));
  };
  // The parts are listed by hand, so a new attribute in the tables shows up in the summary only
  // once it gets its own line here.
  objStyleFlagPart(parts, p.enableFill, "Fill");
  objStyleFlagPart(parts, p.enableStroke, "Stroke");
  objStyleFlagPart(parts, p.enableStrokeAndCorner, "Stroke and corner options");
  swatch(p.fillRef, "Fill ");
  number(p.fillTint, "Tint ", "%");
  objStyleFlagPart(parts, p.overprintFill, "Overprint fill");
  swatch(p.strokeRef, "Stroke ");
  number(p.strokeWeight, "Stroke ", " pt");
  number(p.strokeTint, "Stroke tint ", "%");
  objStyleFlagPart(parts, p.overprintStroke, "Overprint stroke");
  label(styleObjectStrokeAlignmentOptions(), p.strokeAlignment, "");
  number(p.miterLimit, "Mitre limit ", "");
  label(styleEndCapOptions(), p.endCap, "");
  label(styleEndJoinOptions(), p.endJoin, "");
  label(styleCornerOptions(), p.cornerOption, "");
  number(p.cornerRadius, "Corner radius ", " pt");
  label(styleCornerOptions(), p.tlCornerOption, "Top left ");
  number(p.tlCornerRadius, "Top left radius ", " pt");
  label(styleCornerOptions(), p.trCornerOption, "Top right ");
  number(p.trCornerRadius, "Top right radius ", " pt");
  label(styleCornerOptions(), p.blCornerOption, "Bottom left ");
  number(p.blCornerRadius, "Bottom left radius ", " pt");
  label(styleCornerOptions(), p.brCornerOption, "Bottom right ");
  number(p.brCornerRadius, "Bottom right radius ", " pt");
  objStyleFlagPart(parts, p.nonprinting, "Nonprinting");
  std::string out;
  // The parent is always the first part, so the summary is never empty: a style based on none with
  // fill on and stroke off reads "[None] + Fill + No stroke".
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " + " : "") + parts[i];
  return out;
}

}  // namespace vxm::palettes
