// New text in a drawing: point text at a position and text along a shape.
// Each is one step that selects the new text and answers its nid text.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "models/vector/text_measure.h"
#include "models/vector/text_targets.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/structure/layers.h"
#include "scene/structure/structure_util.h"
#include "scene/text/area_attrs.h"
#include "scene/text/area_layout.h"
#include "scene/text/area_nodes.h"
#include "scene/text/char_styles.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_pencil.h"

using svgscene::Node;

// The static local is built once, on first use, and lives until the program ends, so callers may
// hold the reference. New texts take both their content and their stored placeholder from here,
// which keeps the two identical.
const std::string& vxm_placeholder_text() {
  static const std::string text = "The quick brown fox jumps over the lazy dog";
  return text;
}

VXMOptString VXMSkiaModel::masterCreateTextAtX(double x, double y, const VXMOptString& currentLayer) {
  // Coordinates that are not finite are refused at the start, because they would be written into
  // the markup as "nan" or "inf".
  if (!std::isfinite(x) || !std::isfinite(y) || !_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const uint64_t layer = vxm_resolve_layer(*_master, currentLayer.value_or(""), _currentLayer);
    if (layer == 0) return std::nullopt;
    VXMAttrPairs attrs{{"x", svgscene::fmt_g(x)}, {"y", svgscene::fmt_g(y)}, {"id", _nids->ids().next()},
                       {"fill", _curTextFill}};
    // The stroke is left out when there is no paint. The width of 0 is written either way, so even
    // a stroke colour that is stored does not show at first.
    if (!vxm_is_no_paint(_curTextStroke)) attrs.emplace_back("stroke", _curTextStroke);
    attrs.emplace_back("stroke-width", "0");
    attrs.emplace_back("font-size", svgscene::fmt_g(_curTextFontSize.value_or(24)));
    attrs.emplace_back("font-family", _curTextFontFamily.empty() ? std::string("Helvetica") : _curTextFontFamily);
    attrs.emplace_back("text-anchor", "start");
    // Without preserve, SVG collapses runs of spaces and drops those at the ends, so typed spaces
    // would vanish.
    attrs.emplace_back("xml:space", "preserve");
    attrs.emplace_back("opacity", "1");
    Node text = svgscene::make_element("text", attrs);
    // The text node takes markup text, so characters such as "&" and "<" must be escaped before
    // they go in.
    text.children.push_back(svgscene::make_text_node(svgscene::escape_text(vxm_placeholder_text())));
    return insertShape(layer, "Create text", std::move(text));
  });
}

VXMOptString VXMSkiaModel::masterCreateTextOnPathForNid(const VXMOptString& nid, const VXMOptString& currentLayer) {
  if (!_master || !nid || nid->empty()) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    svgscene::Scene& scene = *_master;
    const uint64_t shape = _nids->resolve_one(*nid);
    const Node* el = shape ? scene.find(shape) : nullptr;
    // The shape must yield a path of its own, since the text runs along it; a group or an empty
    // shape is refused before an id is drawn.
    if (!el || !el->is_element() || svgscene::node_path(*el).empty()) return std::nullopt;
    const uint64_t layer = vxm_resolve_layer(scene, currentLayer.value_or(""), _currentLayer);
    if (layer == 0) return std::nullopt;
    svgscene::IdAllocator& ids = _nids->ids();
    std::string shapeId = el->attr("id");
    const bool newShapeId = shapeId.empty();
    // A textPath finds its shape by id. An existing id is reused, so other references to it keep
    // working, and a new one is drawn only when the shape has none.
    if (newShapeId) shapeId = ids.next();
    Node text = svgscene::make_element("text", {{"id", ids.next()},
                                                {"fill", "#000000"},
                                                {"stroke-width", "0"},
                                                {"font-size", "24"},
                                                {"font-family", "Helvetica"},
                                                {"xml:space", "preserve"},
                                                {"opacity", "1"},
                                                {"data-vxm-placeholder", vxm_placeholder_text()}});
    Node path = svgscene::make_element("textPath", {{"xlink:href", "#" + shapeId}});
    path.children.push_back(svgscene::make_text_node(svgscene::escape_text(vxm_placeholder_text())));
    text.children.push_back(std::move(path));
    dropPreview();
    svgscene::Transaction tx = scene.begin("Type on path");
    // The shape's new id is set in the same transaction as the text insert, so undo removes both
    // and no text is left pointing at a missing id.
    if (newShapeId) tx.set_attr(shape, "id", shapeId);
    // The shape stays in the drawing as the geometry for the text but is no longer painted; undo
    // brings its fill and stroke back.
    tx.set_attr(shape, "fill", std::string("none"));
    tx.set_attr(shape, "stroke", std::string("none"));
    const Node* group = std::as_const(scene).find(layer);
    const uint64_t created = tx.insert_node(layer, group ? group->children.size() : 0, std::move(text));
    // By now the shape may have a new id and has lost its paint, so a failed insert has to roll
    // everything back rather than just return.
    if (created == 0) {
      scene.rollback(tx);
      return std::nullopt;
    }
    tx.set_selection_after({created});
    scene.commit(tx);
    const std::string out = textFor(created);
    if (out.empty()) return std::nullopt;
    return out;
  });
}

namespace {

// The frame's inset: half of min(w, h) - 1, at most 4 and at least 0.
double frame_inset(double w, double h) {
  // The 1 is the width of the frame's stroke. For 100 by 50 half is 24.5, so the inset is 4; for 6
  // by 20 it is 2.5; for 1 by 1 it is 0.
  const double half = (std::min(w, h) - 1) / 2;
  return half >= 4 ? 4 : svgscene::round_hundredth(std::max(half, 0.0));
}

Node area_frame_rect(const std::string& id, const std::string& textId, double x, double y, double w, double h) {
  using svgscene::fmt_g;
  using svgscene::round_hundredth;
  // The rectangle sits half a unit inside the box so that the outer edge of its stroke of 1 meets
  // the box. With x = 10 and w = 100 it starts at 10.5 and is 99 wide, and the stroke covers 10 to
  // 110. Sides never go below 1. The last attribute links back to the text, which in turn names
  // the frame.
  return svgscene::make_empty_element("rect", {{"id", id},
                                               {"x", fmt_g(round_hundredth(x + 0.5))},
                                               {"y", fmt_g(round_hundredth(y + 0.5))},
                                               {"width", fmt_g(round_hundredth(std::max(w - 1, 1.0)))},
                                               {"height", fmt_g(round_hundredth(std::max(h - 1, 1.0)))},
                                               {"fill", "none"},
                                               {"fill-opacity", "1"},
                                               {"stroke", "#000000"},
                                               {"stroke-width", "1"},
                                               {"stroke-opacity", "1"},
                                               {"stroke-dasharray", "none"},
                                               {"opacity", "1"},
                                               {"data-vxm-area-text", "#" + textId}});
}

std::string area_size(double w, double h) {
  // The stored form is width, comma, height, each rounded to hundredths: 120.456 by 40 becomes
  // "120.46,40".
  return svgscene::fmt_g(svgscene::round_hundredth(w)) + "," + svgscene::fmt_g(svgscene::round_hundredth(h));
}

// Inserts the frame and its text at the end of the parent: the text's nid, 0
// when an insert failed.
uint64_t insert_pair(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t parent, Node frame, Node text) {
  const Node* p = std::as_const(scene).find(parent);
  // The count is read once, before the first insert, so n is the frame's place and n + 1 puts the
  // text directly above it. An unknown parent counts as having no children.
  const size_t n = p ? p->children.size() : 0;
  if (tx.insert_node(parent, n, std::move(frame)) == 0) return 0;
  // If this second insert fails, the frame is already in the transaction, so a caller that gets 0
  // must roll back.
  return tx.insert_node(parent, n + 1, std::move(text));
}

}  // namespace

VXMOptString VXMSkiaModel::masterCreateAreaTextAtX(double x, double y, double w, double h, bool paragraphEngine,
                                                   const VXMOptString& currentLayer) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !_master)
    return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    svgscene::Scene& scene = *_master;
    const uint64_t layer = vxm_resolve_layer(scene, currentLayer.value_or(""), _currentLayer);
    if (layer == 0) return std::nullopt;
    svgscene::IdAllocator& ids = _nids->ids();
    // Both ids are needed up front because the frame and the text each name the other in an
    // attribute.
    const std::string frameId = ids.next(), textId = ids.next();
    // Zero and negative sizes become 1. The parameters themselves are changed, so the inset, the
    // stored area, the layout and the frame all work with the same clamped size.
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    const double inset = frame_inset(w, h);
    const double size = _curTextFontSize.value_or(24);
    const std::string family = _curTextFontFamily.empty() ? std::string("Helvetica") : _curTextFontFamily;
    VXMAttrPairs attrs{{"x", svgscene::fmt_g(x)},
                       {"y", svgscene::fmt_g(y)},
                       {"id", textId},
                       {"fill", _curTextFill.empty() ? std::string("#000000") : _curTextFill},
                       {"stroke", _curTextStroke.empty() ? std::string("#000") : _curTextStroke},
                       {"stroke-width", "0"},
                       {"font-size", svgscene::fmt_g(size)},
                       {"font-family", family},
                       {"text-anchor", "start"},
                       {"xml:space", "preserve"},
                       {"opacity", "1"},
                       {"data-vxm-area-shape", "#" + frameId},
                       {"data-vxm-inset", svgscene::fmt_g(inset)},
                       {"data-vxm-area", area_size(w, h)},
                       {"data-vxm-text", vxm_placeholder_text()},
                       {"data-vxm-align", "l"}};
    // The attribute is written only when that engine is asked for. The same flag goes into the
    // layout style below, so the first layout matches what the text says about itself.
    if (paragraphEngine) attrs.emplace_back("data-vxm-para-engine", "skia");
    Node text = svgscene::make_element("text", attrs);

    svgscene::AreaAttrs style;
    style.font.family = family;
    style.font.size = size;
    // Line spacing is 1.2 times the font size: 24 gives 28.8.
    style.leading = svgscene::round_hundredth(size * 1.2);
    // The insets are parsed from the same formatted text that was stored in the attribute, so this
    // layout uses exactly the value a later reader of the attribute gets.
    style.insets = svgscene::parse_area_insets(svgscene::fmt_g(inset), w, h);
    style.paragraphEngine = paragraphEngine;
    const VXMAreaMeasure measure = vxm_area_measure();
    // The lines are laid out before the text is inserted. The lambda only turns the layout's
    // string view into the std::string that the measure function takes.
    const svgscene::AreaReflow laid =
        svgscene::layout_area(vxm_placeholder_text(), svgscene::AreaFrame{x, y, w, h}, style,
                              [&](std::string_view s, const svgscene::AreaFont& f) { return measure(std::string(s), f); },
                              nullptr);
    // The lines go into the node while it is still outside the scene, so one insert carries the
    // finished text.
    for (const svgscene::AreaTspan& line : laid.lines)
      text.children.push_back(svgscene::area_line_node(line, svgscene::escape_xml_text(line.text)));

    dropPreview();
    svgscene::Transaction tx = scene.begin("Create Area Text");
    const uint64_t created =
        insert_pair(tx, scene, layer, area_frame_rect(frameId, textId, x, y, w, h), std::move(text));
    // A frame may have gone in without its text; the rollback makes sure no lone frame stays
    // behind.
    if (created == 0) {
      scene.rollback(tx);
      return std::nullopt;
    }
    // Only the text is selected; the frame is reached through the link between the two.
    tx.set_selection_after({created});
    scene.commit(tx);
    const std::string out = textFor(created);
    if (out.empty()) return std::nullopt;
    return out;
  });
}

VXMOptString VXMSkiaModel::masterThreadNewAreaBoxFromNid(const VXMOptString& nid, double x, double y, double w,
                                                         double h) {
  if (!_master || !nid || nid->empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) ||
      !std::isfinite(h))
    return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    svgscene::Scene& scene = *_master;
    const uint64_t source = _nids->resolve_one(*nid);
    const Node* src = source ? scene.find(source) : nullptr;
    if (!vxm_is_area_text(src)) return std::nullopt;
    // These attributes belong to one box: its identity, place, size, content and links. Everything
    // else, such as font and fill, is copied so the new box looks like its source. Seven of the
    // names are written afresh below, and copying them too would give the element the same
    // attribute twice; the others, transform among them, are simply left off.
    static constexpr std::string_view kNotTaken[] = {
        "id",           "data-vxm-nid",        "x",           "y",
        "transform",    "data-vxm-area",       "data-vxm-text", "data-vxm-charstyles",
        "data-vxm-thread-next", "data-vxm-area-shape", "data-vxm-inset", "data-vxm-wrap-targets",
        "data-vxm-wrap-text",   "data-vxm-placeholder"};
    svgscene::IdAllocator& ids = _nids->ids();
    const std::string frameId = ids.next(), textId = ids.next();
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    VXMAttrPairs attrs;
    // The source node is last read here. The attributes are copied before the preview is dropped
    // and nodes are inserted, so no pointer into the tree is needed afterwards.
    for (const svgscene::Attr& a : src->attrs)
      if (std::find(std::begin(kNotTaken), std::end(kNotTaken), a.name) == std::end(kNotTaken))
        attrs.emplace_back(a.name, a.value);
    attrs.emplace_back("x", svgscene::fmt_g(x));
    attrs.emplace_back("y", svgscene::fmt_g(y));
    attrs.emplace_back("id", textId);
    attrs.emplace_back("data-vxm-area-shape", "#" + frameId);
    attrs.emplace_back("data-vxm-inset", svgscene::fmt_g(frame_inset(w, h)));
    attrs.emplace_back("data-vxm-area", area_size(w, h));
    // The new box starts with no text of its own; only the link made below ties it to the source's
    // thread.
    attrs.emplace_back("data-vxm-text", "");
    uint64_t parent = 0;
    size_t index = 0;
    // The new box joins the source's own parent, so both share that parent's transform. A source
    // directly under the root, or one whose parent is not found, sends it to the current layer
    // instead. The index is only there because the lookup fills it in; the pair is appended.
    if (!svgscene::structure::parent_and_index(scene, source, parent, index) || parent == scene.root().nid)
      parent = vxm_resolve_layer(scene, "", _currentLayer);
    if (parent == 0) return std::nullopt;
    dropPreview();
    svgscene::Transaction tx = scene.begin("Link New Threaded Text");
    const uint64_t created = insert_pair(tx, scene, parent, area_frame_rect(frameId, textId, x, y, w, h),
                                         svgscene::make_element("text", attrs));
    bool linked = false;
    if (created) {
      svgscene::TextEditor ed(&scene, source);
      if (ed.isArea()) {
        ed.setAreaMeasure(vxm_area_measure());
        // The link is made inside this transaction, so creating the box and threading it are
        // undone together. The editor works on the source, and it gets its measure function first,
        // because linking can reflow text.
        linked = ed.linkThreadTo(created, tx);
      }
    }
    // This catches a failed insert, a source the editor does not treat as area text and a refused
    // link alike, and takes back the frame and the text in each case.
    if (!linked) {
      scene.rollback(tx);
      return std::nullopt;
    }
    tx.set_selection_after({created});
    scene.commit(tx);
    const std::string out = textFor(created);
    if (out.empty()) return std::nullopt;
    return out;
  });
}

bool VXMSkiaModel::masterThreadLinkFromNid(const VXMOptString& from, const VXMOptString& to) {
  if (!_master || !from || from->empty() || !to || to->empty()) return false;
  return vxm_guarded(false, [&] {
    const uint64_t a = _nids->resolve_one(*from), b = _nids->resolve_one(*to);
    // The comparison is made on the resolved nids, so a box cannot be linked to itself even if it
    // was named by two different texts.
    if (!a || !b || a == b || !std::as_const(*_master).find(a) || !std::as_const(*_master).find(b)) return false;
    dropPreview();
    svgscene::TextEditor ed(_master.get(), a);
    if (!ed.isArea()) return false;
    ed.setAreaMeasure(vxm_area_measure());
    // This form takes no transaction, unlike linkThreadTo, so the editor does the recording
    // itself. Pending work is flushed before the editor goes out of scope, whether or not the link
    // was made.
    const bool ok = ed.linkThread(b);
    ed.flushPending();
    return ok;
  });
}

VXMOptString VXMSkiaModel::masterTextPencilStroke(const VXMOptString& stroke, const VXMOptString& text,
                                                  const VXMStrings& runTexts, const std::vector<double>& runScales,
                                                  const VXMStrings& runFills, const VXMOptString& fontFamily,
                                                  double fontSize, double letterSpacing, const VXMOptString& fill,
                                                  const VXMOptString& currentLayer) {
  if (!_master || !stroke || stroke->empty() || !text || text->empty() || !std::isfinite(fontSize) ||
      !std::isfinite(letterSpacing))
    return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    svgscene::Scene& scene = *_master;
    const uint64_t layer = vxm_resolve_layer(scene, currentLayer.value_or(""), _currentLayer);
    if (layer == 0) return std::nullopt;
    const size_t index = scene.find(layer) ? scene.find(layer)->children.size() : 0;
    svgscene::TextPencilStyle style;
    // The fill is chosen in order: the trimmed argument, the current text fill, then black. A
    // result of "none" from either source also turns to black, so the new text has a visible fill.
    style.fill = vxm_trimmed_text(fill).value_or(_curTextFill.empty() ? std::string("#000000") : _curTextFill);
    if (style.fill == "none") style.fill = "#000000";
    style.stroke = _curTextStroke;
    style.family = fontFamily && !fontFamily->empty() ? *fontFamily : std::string("Helvetica");
    // Zero and negative sizes fall back to 24; sizes that are not finite were refused at the
    // start.
    style.size = fontSize > 0 ? fontSize : 24;
    style.letterSpacing = letterSpacing;
    std::vector<svgscene::vxm_text_run> runs;
    std::string joined;
    // The run lists are parallel, and the shorter of texts and scales sets the length. Fills may
    // be shorter still: with 3 texts, 3 scales and 1 fill, the last two runs get an empty fill.
    for (size_t i = 0; i < std::min(runTexts.size(), runScales.size()); ++i) {
      // An empty run is skipped without shifting the others, as scale and fill are read with the
      // same i as the text.
      if (runTexts[i].empty()) continue;
      svgscene::vxm_text_run run;
      run.text = runTexts[i];
      // A scale that is zero, negative or not finite becomes 1, the plain size.
      run.scale = std::isfinite(runScales[i]) && runScales[i] > 0 ? runScales[i] : 1;
      if (i < runFills.size()) run.fill = vxm_trimmed_text(runFills[i]).value_or("");
      joined += run.text;
      runs.push_back(std::move(run));
    }
    // The runs must spell out exactly the given text. For "Hello", the runs "He" and "llo" are
    // kept, but "He" and "lo" are replaced by one run "Hello" at scale 1 without a fill, so the
    // text wins over the styling.
    if (runs.empty() || joined != *text) runs = {svgscene::vxm_text_run{*text, 1, ""}};
    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    // Ids are handed over as a callback on the drawing's allocator, so the operation can draw as
    // many as it needs without the number being known here.
    const svgscene::TextPencilResult r = svgscene::text_pencil_commit(
        scene, layer, index, *stroke, runs, style, [&ids] { return ids.next(); }, true);
    if (!r.ok || !r.textNid) return std::nullopt;
    const std::string out = textFor(r.textNid);
    if (out.empty()) return std::nullopt;
    return out;
  });
}
