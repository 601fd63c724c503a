#include "palettes/styles/style_options_model.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "app/controller/font_families.h"
#include "app/fields/numeric_input.h"
#include "gfx/font_manager.h"

namespace vxm::palettes {
namespace {

// A number field of the character half: its key and its member.
struct StyleOptionsNumberField {
  const char* key;
  std::optional<double> VXMCharStyleParams::*field;
};
constexpr std::array<StyleOptionsNumberField, 10> kStyleOptionsCharNumbers{{
    {"size", &VXMCharStyleParams::size},
    {"tracking", &VXMCharStyleParams::tracking},
    {"hScale", &VXMCharStyleParams::hScale},
    {"vScale", &VXMCharStyleParams::vScale},
    {"baselineShift", &VXMCharStyleParams::baselineShift},
    {"skew", &VXMCharStyleParams::skew},
    {"fillTint", &VXMCharStyleParams::fillTint},
    {"strokeTint", &VXMCharStyleParams::strokeTint},
    {"strokeWeight", &VXMCharStyleParams::strokeWeight},
    {"miterLimit", &VXMCharStyleParams::miterLimit},
}};

struct StyleOptionsParaNumber {
  const char* key;
  std::optional<double> VXMParaStyleParams::*field;
};
constexpr std::array<StyleOptionsParaNumber, 7> kStyleOptionsParaNumbers{{
    {"autoLeading", &VXMParaStyleParams::autoLeading},
    {"leftIndent", &VXMParaStyleParams::leftIndent},
    {"rightIndent", &VXMParaStyleParams::rightIndent},
    {"firstLineIndent", &VXMParaStyleParams::firstLineIndent},
    {"lastLineIndent", &VXMParaStyleParams::lastLineIndent},
    {"spaceBefore", &VXMParaStyleParams::spaceBefore},
    {"spaceAfter", &VXMParaStyleParams::spaceAfter},
}};

bool styleOptionsIsAuto(const std::string& s) {
  if (s.size() != 4) return false;
  std::string lower = s;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower == "auto";
}

void styleOptionsFlag(std::vector<std::string>& items, const std::optional<bool>& flag, const std::string& label) {
  if (!flag) return;
  if (*flag) {
    items.push_back(label);
  } else {
    std::string lower = label;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    items.push_back("No " + lower);
  }
}

bool styleOptionsSet(const std::optional<std::string>& s) { return s && !s->empty(); }

std::string styleOptionsJoin(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " + " : "") + parts[i];
  return out;
}

std::string styleOptionsLeadingText(const std::optional<VXMCharStyleLeading>& leading) {
  if (!leading) return "";
  return leading->isAuto ? "Auto" : formatStyleNumber(leading->points);
}

void styleOptionsCommitLeading(const std::string& text, std::optional<VXMCharStyleLeading>& leading) {
  std::string t = trimStyleBlanks(text);
  if (t.empty()) {
    leading.reset();
    return;
  }
  if (styleOptionsIsAuto(t)) {
    leading = VXMCharStyleLeading::automatic();
    return;
  }
  std::optional<double> points;
  if (leading && !leading->isAuto) points = leading->points;
  const std::optional<double> before = points;
  commitStyleNumberText(t, points);
  if (points != before && points) leading = VXMCharStyleLeading::of(*points);
}

void styleOptionsLoadCharTexts(const VXMCharStyleParams& p, std::map<std::string, std::string>& text) {
  for (const auto& f : kStyleOptionsCharNumbers) text[f.key] = formatOptionalStyleNumber(p.*f.field);
  text["leading"] = styleOptionsLeadingText(p.leading);
}

template <class Rows>
std::string styleOptionsFirstNoneId(const Rows& styles) {
  for (const auto& r : styles)
    if (r.isNone) return r.id;
  return "";
}

// The "Based On" choices: "[None]" (the none row's id), each other style as
// `label` names it, and last the parent no style has the id of, marked missing.
template <class Rows, class Label>
std::vector<VXMStyleOption> styleOptionsBasedOn(const Rows& styles, const std::optional<std::string>& editingID,
                                                const std::string& basedOn, Label label) {
  std::vector<VXMStyleOption> out{{styleOptionsFirstNoneId(styles), "[None]"}};
  for (const auto& r : styles)
    if (!r.isNone && r.id != editingID) out.push_back({r.id, label(r)});
  if (!basedOn.empty() &&
      std::none_of(out.begin(), out.end(), [&](const VXMStyleOption& o) { return o.value == basedOn; }))
    out.push_back({basedOn, basedOn + " \u2014 missing"});
  return out;
}

// The label the choices give the parent; "[None]" when none has its id.
std::string styleOptionsParentLabel(const std::vector<VXMStyleOption>& options, const std::string& basedOn) {
  for (const auto& o : options)
    if (o.value == basedOn) return o.label;
  return "[None]";
}

constexpr std::array<VXMStyleSection, 4> kStyleOptionsCharSections{
    VXMStyleSection::general, VXMStyleSection::basic, VXMStyleSection::advanced, VXMStyleSection::colour};
constexpr std::array<VXMStyleSection, 5> kStyleOptionsParaSections{VXMStyleSection::general, VXMStyleSection::basic,
                                                                   VXMStyleSection::advanced, VXMStyleSection::indents,
                                                                   VXMStyleSection::colour};

}  // namespace

// ---- parameters -------------------------------------------------------------------------------

nlohmann::json VXMCharStyleParams::jsonObject() const {
  nlohmann::json o = nlohmann::json::object();
  o["name"] = name;
  o["basedOn"] = basedOn;
  auto num = [&](const char* key, const std::optional<double>& v) {
    if (v) o[key] = *v;
  };
  auto flag = [&](const char* key, const std::optional<bool>& v) {
    if (v) o[key] = *v;
  };
  putNonEmptyText(font, "font", o);
  putNonEmptyText(fontStyle, "fontStyle", o);
  num("size", size);
  if (leading) {
    if (leading->isAuto)
      o["leading"] = "Auto";
    else
      o["leading"] = leading->points;
  }
  putNonEmptyText(kerning, "kerning", o);
  num("tracking", tracking);
  putNonEmptyText(caseValue, "case", o);
  putNonEmptyText(position, "position", o);
  flag("underline", underline);
  flag("strikeThrough", strikeThrough);
  flag("ligatures", ligatures);
  flag("noBreak", noBreak);
  num("hScale", hScale);
  num("vScale", vScale);
  num("baselineShift", baselineShift);
  num("skew", skew);
  putNonEmptyText(language, "language", o);
  putNonEmptyText(fillRef, "fillRef", o);
  num("fillTint", fillTint);
  putNonEmptyText(strokeRef, "strokeRef", o);
  num("strokeTint", strokeTint);
  num("strokeWeight", strokeWeight);
  flag("overprintFill", overprintFill);
  flag("overprintStroke", overprintStroke);
  num("miterLimit", miterLimit);
  putNonEmptyText(strokeAlignment, "strokeAlignment", o);
  return o;
}

void VXMCharStyleParams::readOwnAttributes(const VXMStyleAttributes& own) {
  font = attributeText("font", own);
  fontStyle = attributeText("fontStyle", own);
  kerning = attributeText("kerning", own);
  caseValue = attributeText("case", own);
  position = attributeText("position", own);
  language = attributeText("language", own);
  fillRef = attributeText("fillRef", own);
  strokeRef = attributeText("strokeRef", own);
  strokeAlignment = attributeText("strokeAlignment", own);
  for (const auto& f : kStyleOptionsCharNumbers) this->*f.field = attributeNumber(f.key, own);
  underline = attributeFlag("underline", own);
  strikeThrough = attributeFlag("strikeThrough", own);
  ligatures = attributeFlag("ligatures", own);
  noBreak = attributeFlag("noBreak", own);
  overprintFill = attributeFlag("overprintFill", own);
  overprintStroke = attributeFlag("overprintStroke", own);
  leading.reset();
  if (std::optional<std::string> t = attributeText("leading", own)) {
    if (styleOptionsIsAuto(*t)) {
      leading = VXMCharStyleLeading::automatic();
    } else if (std::optional<double> v = parseDoubleCLocale(*t)) {
      leading = VXMCharStyleLeading::of(*v);
    }
  }
}

VXMCharStyleParams VXMCharStyleParams::fromAttributes(const VXMStyleAttributes& own) {
  VXMCharStyleParams p;
  p.readOwnAttributes(own);
  return p;
}

VXMCharStyleParams VXMCharStyleParams::fromRow(const VXMCharacterStyleRow* row) {
  VXMCharStyleParams p;
  if (!row) return p;
  p.readOwnAttributes(row->own);
  p.name = row->name;
  p.basedOn = row->basedOn;
  return p;
}

nlohmann::json VXMParaStyleParams::jsonObject() const {
  nlohmann::json o = chars.jsonObject();
  o["name"] = name;
  o["basedOn"] = basedOn;
  putNonEmptyText(justification, "justification", o);
  for (const auto& f : kStyleOptionsParaNumbers)
    if (this->*f.field) o[f.key] = *(this->*f.field);
  if (hyphenation) o["hyphenation"] = *hyphenation;
  return o;
}

VXMParaStyleParams VXMParaStyleParams::fromRow(const VXMParagraphStyleRow* row) {
  VXMParaStyleParams p;
  if (!row) return p;
  p.name = row->name;
  p.basedOn = row->basedOn;
  p.chars = VXMCharStyleParams::fromAttributes(row->own);
  p.justification = attributeText("justification", row->own);
  for (const auto& f : kStyleOptionsParaNumbers) p.*f.field = attributeNumber(f.key, row->own);
  p.hyphenation = attributeFlag("hyphenation", row->own);
  return p;
}

std::string styleSectionTitle(VXMStyleSection section) {
  switch (section) {
    case VXMStyleSection::general: return "General";
    case VXMStyleSection::basic: return "Basic Character Formats";
    case VXMStyleSection::advanced: return "Advanced Character Formats";
    case VXMStyleSection::indents: return "Indents and Spacing";
    case VXMStyleSection::colour: return "Character Colour";
  }
  return "";
}

std::optional<VXMStyleSection> styleSectionFromTitle(const std::string& title) {
  for (VXMStyleSection s : kStyleOptionsParaSections)
    if (styleSectionTitle(s) == title) return s;
  return std::nullopt;
}

VXMStyleFontSource VXMStyleFontSource::installed() {
  VXMStyleFontSource s;
  s.families = [] { return vxmSortedFontFamilies(); };
  s.familyStyles = [](const std::string& family) {
    std::vector<std::string> names;
    for (const gfx::FontFaceInfo& f : gfx::FontManager::Default().familyMembers(family))
      if (!f.style.empty() && std::find(names.begin(), names.end(), f.style) == names.end()) names.push_back(f.style);
    return names;
  };
  return s;
}

// ---- the shared model ---------------------------------------------------------------------------

void VXMStyleOptionsModel::loadTexts() {
  styleOptionsLoadCharTexts(chars(), text);
  notify();
}

void VXMStyleOptionsModel::commitTexts() {
  VXMCharStyleParams& p = chars();
  for (const auto& f : kStyleOptionsCharNumbers) commitStyleNumberText(fieldText(f.key), p.*f.field);
  styleOptionsCommitLeading(fieldText("leading"), p.leading);
  loadTexts();
}

bool VXMStyleOptionsModel::hasName() const {
  std::string n = const_cast<VXMStyleOptionsModel*>(this)->styleName();
  n.erase(0, n.find_first_not_of(" \t\r\n\v\f"));
  return !n.empty();
}

void VXMStyleOptionsModel::selectSection(VXMStyleSection s) {
  commitTexts();
  section = s;
  notify();
}

std::string VXMStyleOptionsModel::fieldText(const std::string& key) const {
  auto it = text.find(key);
  return it == text.end() ? std::string() : it->second;
}

void VXMStyleOptionsModel::setFieldText(const std::string& key, const std::string& value) { text[key] = value; }

std::vector<VXMStyleOption> VXMStyleOptionsModel::kerningOptions() const {
  std::vector<VXMStyleOption> out{{"", "(Not set)"}};
  for (const auto& o : styleKerningPresets()) out.push_back(o);
  const auto& k = chars().kerning;
  if (styleOptionsSet(k) && *k != "$ID/Metrics" && *k != "$ID/Optical") out.push_back({*k, *k});
  return out;
}

std::vector<VXMStyleOption> VXMStyleOptionsModel::languageOptions() const {
  std::vector<VXMStyleOption> out{{"", "(Not set)"}};
  for (const auto& l : languages) out.push_back({l.value, withoutIDPrefix(l.value)});
  const auto& lang = chars().language;
  if (styleOptionsSet(lang) &&
      std::none_of(out.begin(), out.end(), [&](const VXMStyleOption& o) { return o.value == *lang; }))
    out.push_back({*lang, withoutIDPrefix(*lang) + " \u2014 not in this document"});
  return out;
}

std::vector<VXMStyleOption> VXMStyleOptionsModel::strokeSwatchOptions() const {
  return styleSwatchChoices(chars().strokeRef, swatches);
}

std::vector<std::string> VXMStyleOptionsModel::fontFamilyNames() const {
  std::vector<std::string> names = fonts.families ? fonts.families() : std::vector<std::string>{};
  sortFontFamilyNames(names);
  const auto& f = chars().font;
  if (styleOptionsSet(f) && std::find(names.begin(), names.end(), *f) == names.end()) names.insert(names.begin(), *f);
  return names;
}

std::vector<std::string> VXMStyleOptionsModel::fontStyleNames() const {
  std::vector<std::string> names;
  const auto& f = chars().font;
  if (styleOptionsSet(f) && fonts.familyStyles) {
    for (std::string& s : fonts.familyStyles(*f))
      if (std::find(names.begin(), names.end(), s) == names.end()) names.push_back(std::move(s));
  }
  if (names.empty()) names = {"Regular", "Bold", "Italic", "Bold Italic"};
  const auto& st = chars().fontStyle;
  if (styleOptionsSet(st) && std::find(names.begin(), names.end(), *st) == names.end())
    names.insert(names.begin(), *st);
  return names;
}

void VXMStyleOptionsModel::stageNewFillColour(const std::string& hex, const std::optional<std::vector<double>>& cmyk) {
  const std::string name = swatchColourName(hex, cmyk);
  pendingFillMint = VXMPendingSwatchMint{name, hex, cmyk};
  std::erase_if(swatches, [](const VXMCharStyleSwatch& s) { return s.id == kStyleNewColourRef; });
  swatches.push_back({std::string(kStyleNewColourRef), "New Colour \u2014 " + name, hex});
  chars().fillRef = std::string(kStyleNewColourRef);
  notify();
}

std::optional<VXMPendingSwatchMint> VXMStyleOptionsModel::resultFillMint() const {
  if (chars().fillRef == std::optional<std::string>(std::string(kStyleNewColourRef))) return pendingFillMint;
  return std::nullopt;
}

void VXMStyleOptionsModel::appendCharacterSummary(std::vector<std::string>& items,
                                                  const std::optional<std::string>& afterLeading) const {
  const VXMCharStyleParams& p = chars();
  auto n = [](double v) { return formatStyleNumber(v); };
  if (styleOptionsSet(p.font)) items.push_back(*p.font);
  if (styleOptionsSet(p.fontStyle)) items.push_back(*p.fontStyle);
  if (p.size) items.push_back(n(*p.size) + " pt");
  if (p.leading) items.push_back(p.leading->isAuto ? "Auto leading" : n(p.leading->points) + " pt leading");
  if (afterLeading) items.push_back(*afterLeading);
  if (styleOptionsSet(p.kerning)) items.push_back(styleValueLabel(styleKerningPresets(), *p.kerning) + " kerning");
  if (p.tracking) items.push_back("Tracking " + n(*p.tracking));
  if (styleOptionsSet(p.caseValue)) items.push_back(styleValueLabel(styleCaseOptions(), *p.caseValue));
  if (styleOptionsSet(p.position)) items.push_back(styleValueLabel(stylePositionOptions(), *p.position));
  styleOptionsFlag(items, p.underline, "Underline");
  styleOptionsFlag(items, p.strikeThrough, "Strikethrough");
  styleOptionsFlag(items, p.ligatures, "Ligatures");
  styleOptionsFlag(items, p.noBreak, "No break");
  if (p.hScale) items.push_back("H scale " + n(*p.hScale) + "%");
  if (p.vScale) items.push_back("V scale " + n(*p.vScale) + "%");
  if (p.baselineShift) items.push_back("Baseline shift " + n(*p.baselineShift) + " pt");
  if (p.skew) items.push_back("Skew " + n(*p.skew) + "\u00B0");
  if (styleOptionsSet(p.language)) items.push_back(withoutIDPrefix(*p.language));
  if (auto fill = swatchDisplayName(p.fillRef, swatches)) items.push_back(*fill);
  if (p.fillTint) items.push_back("Tint " + n(*p.fillTint) + "%");
  if (auto stroke = swatchDisplayName(p.strokeRef, swatches)) items.push_back("Stroke " + *stroke);
  if (p.strokeTint) items.push_back("Stroke tint " + n(*p.strokeTint) + "%");
  if (p.strokeWeight) items.push_back("Stroke " + n(*p.strokeWeight) + " pt");
  styleOptionsFlag(items, p.overprintFill, "Overprint fill");
  styleOptionsFlag(items, p.overprintStroke, "Overprint stroke");
  if (p.miterLimit) items.push_back("Mitre limit " + n(*p.miterLimit));
  if (styleOptionsSet(p.strokeAlignment))
    items.push_back(styleValueLabel(styleStrokeAlignmentOptions(), *p.strokeAlignment));
}

// ---- character model ---------------------------------------------------------------------------

std::span<const VXMStyleSection> VXMCharStyleOptionsModel::sections() const { return kStyleOptionsCharSections; }

std::vector<VXMStyleOption> VXMCharStyleOptionsModel::basedOnOptions() const {
  return styleOptionsBasedOn(styles, editingID, params.basedOn, [](const VXMCharacterStyleRow& r) { return r.name; });
}

std::string VXMCharStyleOptionsModel::settingsSummary() const {
  std::vector<std::string> items{styleOptionsParentLabel(basedOnOptions(), params.basedOn)};
  appendCharacterSummary(items, std::nullopt);
  return styleOptionsJoin(items);
}

// ---- paragraph model ---------------------------------------------------------------------------

std::span<const VXMStyleSection> VXMParaStyleOptionsModel::sections() const { return kStyleOptionsParaSections; }

std::vector<VXMStyleOption> VXMParaStyleOptionsModel::basedOnOptions() const {
  return styleOptionsBasedOn(styles, editingID, params.basedOn, [](const VXMParagraphStyleRow& r) {
    return r.isBasic ? std::string("[Basic Paragraph]") : r.name;
  });
}

std::string VXMParaStyleOptionsModel::settingsSummary() const {
  std::vector<std::string> items{styleOptionsParentLabel(basedOnOptions(), params.basedOn)};
  std::optional<std::string> autoLeading;
  if (params.autoLeading) autoLeading = "Auto leading " + formatStyleNumber(*params.autoLeading) + "%";
  appendCharacterSummary(items, autoLeading);
  if (styleOptionsSet(params.justification))
    items.push_back(styleValueLabel(styleJustificationOptions(), *params.justification));
  const std::pair<const char*, const std::optional<double>*> spaced[] = {
      {"Left indent", &params.leftIndent},      {"Right indent", &params.rightIndent},
      {"First line indent", &params.firstLineIndent}, {"Last line indent", &params.lastLineIndent},
      {"Space before", &params.spaceBefore},    {"Space after", &params.spaceAfter}};
  for (const auto& [label, value] : spaced)
    if (*value) items.push_back(std::string(label) + " " + formatStyleNumber(**value) + " pt");
  styleOptionsFlag(items, params.hyphenation, "Hyphenate");
  return styleOptionsJoin(items);
}

void VXMParaStyleOptionsModel::loadTexts() {
  styleOptionsLoadCharTexts(params.chars, text);
  for (const auto& f : kStyleOptionsParaNumbers) text[f.key] = formatOptionalStyleNumber(params.*f.field);
  notify();
}

void VXMParaStyleOptionsModel::commitNumericField(const std::string& key) {
  for (const auto& f : kStyleOptionsCharNumbers)
    if (key == f.key) return commitStyleNumberText(fieldText(key), params.chars.*f.field);
  for (const auto& f : kStyleOptionsParaNumbers)
    if (key == f.key) return commitStyleNumberText(fieldText(key), params.*f.field);
}

void VXMParaStyleOptionsModel::commitTexts() {
  for (const auto& f : kStyleOptionsCharNumbers) commitNumericField(f.key);
  for (const auto& f : kStyleOptionsParaNumbers) commitNumericField(f.key);
  styleOptionsCommitLeading(fieldText("leading"), params.chars.leading);
  loadTexts();
}

}  // namespace vxm::palettes
