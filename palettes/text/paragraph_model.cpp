/*
 * Holds the last known text attributes for the alignment buttons and exchanges them with the
 * engine through VXMTextAttrSync. Reads and writes both end in store(), which replaces attrs_ and
 * calls the port's changed, where the owner redraws. What may be edited is asked of the port and
 * the engine on each call and not cached.
 */
#include "palettes/text/paragraph_model.h"

#include <nlohmann/json.hpp>

#include "engines/core/editor_engine.h"

namespace vxm::palettes {

const std::vector<VXMParagraphPaletteModel::Align>& VXMParagraphPaletteModel::aligns() {
  // The table's order is the order of the buttons, and each code is both the value sent as "align"
  // and the one isCurrent() compares.
  static const std::vector<Align> table = {
      {"l", "text.alignleft", "Align left"},
      {"c", "text.aligncenter", "Align center"},
      {"r", "text.alignright", "Align right"},
      {"jl", "text.justify.left",
       "Justify with last line left \u2014 the last line is flush left; the lines above it are not stretched between "
       "the margins yet"},
      {"jc", "text.justify",
       "Justify with last line centered \u2014 the last line is centered; the lines above it are not stretched "
       "between the margins yet"},
      {"jr", "text.justify.right",
       "Justify with last line right \u2014 the last line is flush right; the lines above it are not stretched "
       "between the margins yet"},
      {"ja", "text.justify", "Justify all lines \u2014 the lines are not stretched between the margins yet"},
  };
  return table;
}

VXMParagraphPaletteModel::VXMParagraphPaletteModel(Port port)
    : port_(std::move(port)), self_(std::make_shared<VXMParagraphPaletteModel*>(this)) {}

std::string VXMParagraphPaletteModel::rowTooltip() const {
  Engine e = (port_.hasDocument && port_.hasDocument()) ? engine() : nullptr;
  // The plain label also covers having no document or no engine; a reason is fetched only from an
  // engine that limits its text attributes.
  if (!e || e->text_attrs_all_available()) return "Paragraph alignment";
  return e->text_attr_unavailable_reason("align");
}

bool VXMParagraphPaletteModel::enabled() const {
  const bool document = port_.hasDocument && port_.hasDocument();
  // This refusal comes first, so attributes left from an earlier read or a running text edit
  // cannot enable the row on such an engine.
  if (document)
    if (Engine e = engine(); e && !e->text_attrs_all_available()) return false;
  if (attrs_.isText) return true;
  if (port_.textEditing && port_.textEditing()) return true;
  return document && port_.hasTextTarget && port_.hasTextTarget();
}

void VXMParagraphPaletteModel::store(const VXMTextAttrs& attrs) {
  attrs_ = attrs;
  if (port_.changed) port_.changed();
}

void VXMParagraphPaletteModel::refreshAttrs() {
  std::weak_ptr<VXMParagraphPaletteModel*> weak = self_;
  VXMTextAttrSync(port_.engine).requestAttributes([weak](const VXMTextAttrs& attrs) {
    if (auto self = weak.lock()) (*self)->store(attrs);
  });
}

void VXMParagraphPaletteModel::setAlign(const std::string& code) {
  // With a mixed selection and a click on "c", isCurrent("c") turns true before the engine
  // answers, because alignMixed is cleared too. The attributes that come back then replace this
  // guess through store().
  attrs_.align = code;
  attrs_.alignMixed = false;
  if (port_.changed) port_.changed();
  // The answer may arrive after the model is gone, so the callback holds it weakly and then drops
  // the attributes.
  std::weak_ptr<VXMParagraphPaletteModel*> weak = self_;
  VXMTextAttrSync(port_.engine).applyParagraph(nlohmann::json{{"align", code}}, [weak](const VXMTextAttrs& attrs) {
    if (auto self = weak.lock()) (*self)->store(attrs);
  });
}

}  // namespace vxm::palettes
