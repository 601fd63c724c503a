// The panel record's JSON reader (json_doc.h) against nlohmann's parser:
// whatever the reader takes, nlohmann takes too and reads to the same values;
// and SVGSelectedPanel::fromJSONText (which reads through it) gives the same
// record as decoding nlohmann's DOM, on hand-made texts, on mutations of a
// description and on the descriptions of every element of the shared corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/drawing_test_util.h"
#include "engines/panel/json_doc.h"
#include "engines/panel/selected_panel.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/panel_json.h"

using nlohmann::json;

namespace {

// The node as nlohmann's DOM: members set in order, so a repeated key keeps
// its last value as nlohmann's parser keeps it.
json json_doc_test_dom(const VXMJsonNode& n) {
  // Each number kind goes back in its own C++ type, so nlohmann stores it under the matching
  // number type and the dump can tell a signed, an unsigned and a float value apart where their
  // texts differ.
  switch (n.kind) {
    case VXMJsonNode::Kind::Null: return nullptr;
    case VXMJsonNode::Kind::Boolean: return n.boolean;
    case VXMJsonNode::Kind::Integer: return n.integer;
    case VXMJsonNode::Kind::Unsigned: return n.unsigned_integer;
    case VXMJsonNode::Kind::Float: return n.real;
    case VXMJsonNode::Kind::String: return std::string(n.text);
    case VXMJsonNode::Kind::Array: {
      // Starting from an explicit array keeps an empty list as []; a default-constructed json
      // would dump as null.
      json a = json::array();
      // Elements hang off first and are chained by next up to a null pointer. The recursion goes
      // as deep as the text nests, which the reader bounds with kMaxDepth.
      for (const VXMJsonNode* e = n.first; e; e = e->next) a.push_back(json_doc_test_dom(*e));
      return a;
    }
    case VXMJsonNode::Kind::Object: {
      // As with arrays, an explicit object keeps {} from turning into null.
      json o = json::object();
      // Members carry their key on the value node itself. nlohmann's default object sorts its
      // keys, so the order of members in the text does not affect the dumps compared later.
      for (const VXMJsonNode* m = n.first; m; m = m->next) o[std::string(m->key)] = json_doc_test_dom(*m);
      return o;
    }
  }
  // Reached only by a kind outside the cases above; it gives every path a return value.
  return nullptr;
}

// The values kept exactly: nlohmann's dump writes each number in its kind
// (an unsigned 1 as "1", a float 1 as "1.0") and floats to the last bit.
// With reuse, the text is read into that document (which earlier reads left
// holding nodes) instead of a fresh one.
void expect_same_reading(const std::string& text, VXMJsonDoc* reuse = nullptr) {
  VXMJsonDoc own;
  VXMJsonDoc& doc = reuse ? *reuse : own;
  // A refusal passes here as long as no root is left behind. Whether the text should have been
  // taken is for the caller to check, as the case table does through json_doc_test_reads.
  if (!doc.read(text)) {
    EXPECT_EQ(doc.root(), nullptr);
    return;
  }
  // No callback and no exceptions: a text nlohmann refuses comes back as a discarded value, which
  // the next check can report with the text.
  const json reference = json::parse(text, nullptr, false);
  // A fatal assertion leaves only this helper, so the caller goes on with its next check.
  ASSERT_FALSE(reference.is_discarded()) << "the reader took text nlohmann refuses: " << text;
  EXPECT_EQ(json_doc_test_dom(*doc.root()).dump(), reference.dump()) << text;
}

// 17 significant digits tell any two different doubles apart, and the sign of a zero shows as
// "-0". The longest finite result is 24 characters, such as -2.2250738585072014e-308, so the
// buffer has room.
std::string json_doc_test_num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Absent prints as a bare dash and strings print in quotes, so no value, an empty string ('') and
// the string "-" ('-') give three different texts.
template <typename T>
std::string json_doc_test_opt(const std::optional<T>& v) {
  if (!v) return "-";
  // The branches must be resolved at compile time, since std::to_string takes no std::string.
  // Doubles avoid it too: its six decimals would print 1e-320 as 0.000000 and hide a difference.
  // The last branch is left with the integers.
  if constexpr (std::is_same_v<T, std::string>) return "'" + *v + "'";
  else if constexpr (std::is_same_v<T, bool>) return *v ? "true" : "false";
  else if constexpr (std::is_same_v<T, double>) return json_doc_test_num(*v);
  else return std::to_string(*v);
}

// An absent rectangle prints as a dash, while one that is present but all zero prints as [0 0 0
// 0].
std::string json_doc_test_rect(const std::optional<VXMPanelRect>& r) {
  if (!r) return "-";
  return "[" + json_doc_test_num(r->x) + " " + json_doc_test_num(r->y) + " " + json_doc_test_num(r->width) + " " +
         json_doc_test_num(r->height) + "]";
}

std::string json_doc_test_element(const SVGElement& e) {
  std::string s = "{tag=" + json_doc_test_opt(e.tag) + " text=" + json_doc_test_opt(e.text);
  // An element without an attributes object prints no attrs block, whereas one whose attributes
  // are all unset prints the block filled with dashes, so the two do not compare equal.
  if (const SVGAttributes* a = e.attributes.get()) {
    s += " attrs{id=" + json_doc_test_opt(a->id) + " stroke=" + json_doc_test_opt(a->stroke) +
         " fill=" + json_doc_test_opt(a->fill) + " fw=" + json_doc_test_opt(a->font_weight) +
         " sw=" + json_doc_test_opt(a->stroke_width) + " swx=" + json_doc_test_opt(a->stroke_width_exact) +
         " tf=" + json_doc_test_opt(a->transform) + " frame=" + json_doc_test_rect(a->frame_attr);
    // These eight print without names; their fixed order, with a dash for each unset one, tells
    // which is which.
    for (const std::optional<int64_t>* v : {&a->rx, &a->ry, &a->cx, &a->cy, &a->x1, &a->y1, &a->x2, &a->y2})
      s += " " + json_doc_test_opt(*v);
    s += " ff=" + json_doc_test_opt(a->font_family) + " fs=" + json_doc_test_opt(a->font_size) +
         " ta=" + json_doc_test_opt(a->text_anchor) + " style=" + json_doc_test_opt(a->style) + "}";
  }
  // Children are written before the closing brace, so a child and a following sibling give
  // different texts even when their own fields agree.
  for (const SVGElement& c : e.children) s += " " + json_doc_test_element(c);
  return s + "}";
}

std::string json_doc_test_preview(const std::optional<VXMPaintPreview>& p) {
  if (!p) return "-";
  std::string s = "{" + p->type + " " + p->id + " " + p->tile + " " + json_doc_test_num(p->tileSize) + " " + p->color +
                  " " + p->background;
  // The condition tests whether the optional holds a gradient, not anything inside it.
  if (const std::optional<VXMGradientPayload>& g = p->gradient) {
    s += " grad " + g->type + " units=" + json_doc_test_opt(g->units) + " angle=" + json_doc_test_opt(g->angle);
    for (const VXMSwatchGradientStop& stop : g->stops)
      s += " stop(" + json_doc_test_num(stop.offset) + "," + stop.color + "," + json_doc_test_opt(stop.opacity) + ")";
    if (g->coords)
      for (const auto& [k, v] : *g->coords) s += " " + k + "=" + json_doc_test_num(v);
  }
  return s + "}";
}

// Every field of the record, so two records compare by their texts.
std::string json_doc_test_record(const SVGSelectedPanel* p) {
  // A real record's text begins with "nodeName=", so it cannot be mistaken for a missing record,
  // even when all its fields are unset.
  if (!p) return "(none)";
  std::string s;
  // One field to a line, with its name, lets a failed comparison show which field differs.
  auto add = [&](const char* name, const std::string& v) { s += std::string(name) + "=" + v + "\n"; };
  add("nodeName", json_doc_test_opt(p->nodeName));
  add("blur", json_doc_test_opt(p->blur));
  add("currentLayerName", json_doc_test_opt(p->currentLayerName));
  // The dash stands for no map at all; a map that is present but empty prints as nothing.
  std::string styles = "-";
  if (p->strokeStyles) {
    styles.clear();
    for (const auto& [k, v] : *p->strokeStyles) styles += k + ":" + v + ";";
  }
  add("strokeStyles", styles);
  add("multiselected", std::to_string(p->multiselected));
  add("currentMode", json_doc_test_opt(p->currentMode));
  add("angle", json_doc_test_opt(p->angle));
  add("tagName", json_doc_test_opt(p->tagName));
  add("opacity", json_doc_test_opt(p->opacity));
  // Eight flags as a row of digits in the order listed: a record with only has_selection and
  // stroke_mixed set prints 00000101.
  add("flags", std::to_string(p->opacity_mixed) + std::to_string(p->stroke_width_mixed) +
                   std::to_string(p->stroke_miterlimit_mixed) + std::to_string(p->markerScaleMixed) +
                   std::to_string(p->pathEdit) + std::to_string(p->has_selection) + std::to_string(p->fill_mixed) +
                   std::to_string(p->stroke_mixed));
  add("strokeWidth", json_doc_test_opt(p->stroke_width_multi));
  add("blend", json_doc_test_opt(p->blend));
  add("knockout", json_doc_test_opt(p->knockout) + json_doc_test_opt(p->knockout_group));
  add("stroke", json_doc_test_opt(p->strokeStyle) + json_doc_test_opt(p->strokeLinecap) +
                    json_doc_test_opt(p->strokeLinejoin) + json_doc_test_opt(p->strokeMiterlimit) +
                    json_doc_test_opt(p->strokeAlign) + json_doc_test_opt(p->strokeAlignClosed) +
                    json_doc_test_opt(p->nonScalingStroke));
  add("markers", json_doc_test_opt(p->markerStart) + json_doc_test_opt(p->markerEnd) +
                     json_doc_test_opt(p->markerScale) + json_doc_test_opt(p->markerEligible));
  // The paint box is compared through the JSON it writes of itself, not field by field.
  add("paintbox", p->paintbox ? p->paintbox->toJSONString() : "-");
  add("fill_paint", json_doc_test_preview(p->fill_paint));
  add("stroke_paint", json_doc_test_preview(p->stroke_paint));
  add("svgElement", p->svgElement ? json_doc_test_element(*p->svgElement) : "-");
  std::string many;
  for (const SVGElement& e : p->svgMultiElements) many += json_doc_test_element(e) + ",";
  add("svgMultiElements", many);
  add("frames", json_doc_test_rect(p->svgMultiElementsFrame) + json_doc_test_rect(p->svgElementFrame));
  // The point's type is printed as the integer behind its enumerator, with a dash when there is a
  // point but no type.
  add("ep_point", p->ep_point ? json_doc_test_opt(p->ep_point->x) + "," + json_doc_test_opt(p->ep_point->y) + "," +
                                    (p->ep_point->type ? std::to_string(int(*p->ep_point->type)) : "-")
                              : "-");
  add("text", json_doc_test_opt(p->text_content) + json_doc_test_opt(p->text_tracking) +
                  json_doc_test_opt(p->text_leading) + json_doc_test_opt(p->text_word_spacing));
  add("path", json_doc_test_opt(p->path_x) + "," + json_doc_test_opt(p->path_y));
  return s;
}

// The record nlohmann's DOM gives (none where fromJSONText gives none).
std::string json_doc_test_reference(const std::string& text) {
  const json parsed = json::parse(text, nullptr, false);
  // Text that does not parse and text whose top level is not an object, such as [1], both stand
  // for no record.
  if (parsed.is_discarded() || !parsed.is_object()) return json_doc_test_record(nullptr);
  const SVGSelectedPanel p(parsed);
  return json_doc_test_record(&p);
}

// Texts the reader refuses belong here too: fromJSONText must then still answer as nlohmann's DOM
// does. The temporary shared pointer lives to the end of the statement, so the raw pointer taken
// from it stays valid while the record is printed.
void expect_same_record(const std::string& text) {
  EXPECT_EQ(json_doc_test_record(SVGSelectedPanel::fromJSONText(text).get()), json_doc_test_reference(text)) << text;
}

// A fresh document each time, so the answer depends on the text alone and not on earlier reads.
bool json_doc_test_reads(const std::string& text) {
  VXMJsonDoc doc;
  return doc.read(text);
}

// A description with one of everything the record reads.
const char* const kJsonDocTestDescription =
    R"j({"has_selection":true,"multiselected":2,"blur":1.5,"opacity":40,"opacity_mixed":false,)j"
    R"j("strokeWidth":2,"strokeWidth_mixed":false,"strokeStyle":"4 2","strokeLinecap":"round",)j"
    R"j("strokeLinejoin":"mixed","strokeMiterlimit":4,"strokeAlign":"center","strokeAlignClosed":true,)j"
    R"j("nonScalingStroke":false,"knockout":false,"knockoutGroup":false,"blend":"multiply","fill_mixed":false,)j"
    R"j("stroke_mixed":true,"nodename":"rect","currentLayerName":"Layer 1","currentMode":"select",)j"
    R"j("strokeStyles":{"a":"1","b":"2"},"markerStart":"arrow","markerEnd":"","markerScale":100,)j"
    R"j("markerScale_mixed":false,"markerEligible":true,"angle":-12.5,"tagName":"rect","pathEdit":false,)j"
    R"j("paintbox":"{\"fill\":{\"type\":\"solid\",\"paint\":{\"solidColor\":\"#123\"}}}",)j"
    R"j("fill_paint":{"type":"linear","id":"lg0","units":"objectBoundingBox","coords":{"x1":0,"y1":0,"x2":1,"y2":0},)j"
    R"j("angle":-0,"stops":[{"offset":0,"color":"#100000","opacity":1},{"offset":1,"color":"navy","opacity":0.6}]},)j"
    R"j("stroke_paint":{"type":"pattern","id":"p","tile":"grid","tileSize":8,"color":"#000","background":"none"},)j"
    R"j("svg_element":{"tag":"rect","attributes":{"id":"r\u00e9\"1","fill":"url(#lg0)","stroke-width":"1.5",)j"
    R"j("rx":"3","cx":2.5,"font-size":"12.5","boundingBox":{"x":1,"y":2,"width":3,"height":4}},)j"
    R"j("children":[{"tag":"tspan","text":"a\nb"}]},)j"
    R"j("svgMultiElements":[{"tag":"circle","attributes":{"x":1,"y":"2","width":3,"height":4,"style":"fill:red"}},)j"
    R"j({"tag":"path","attributes":{"id":"p\ud83d\ude00"}}],)j"
    R"j("svgMultiElementsFrame":{"x":0,"y":0,"width":10,"height":"20"},"svgElementFrame":{"x":-1e3,"y":2E-2,"width":1,"height":1},)j"
    R"j("ep_point":{"x":10.6,"y":"-3.5","type":6},"textContent":"hi","text_tracking":25,"text_leading":12.5,)j"
    R"j("text_word_spacing":"3","path_x":7,"path_y":-8})j";

}  // namespace

TEST(PanelJsonDoc, ReadsWhatNlohmannReadsToTheSameValues) {
  struct Case {
    const char* text;
    bool reads;  // false: left to nlohmann (refused, or beyond the reader)
  };
  // A false row need not be bad JSON. nlohmann reads 18446744073709551616 (2^64) and
  // -9223372036854775809 as floats and skips a leading byte order mark, while the reader refuses
  // all three. The numbers just inside those limits appear in a true row.
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n{ \"a\" : [ 1 , -2 , 3.5 , true , false , null ] } \n", true},
      {R"({"a":1,"a":"two","b":{"c":[{}]}})", true},
      {R"({"k":"\" \\ \/ \b \f \n \r \t \u0000 \u00e9 \u20AC \ud83d\ude00"})", true},
      {"{\"k\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"}", true},
      {R"([0, -0, 18446744073709551615, -9223372036854775808, 9223372036854775808, 1e308, -2.5E-3, 0.1])", true},
      {R"("top-level text")", true},
      {"17", true},
      {"", false},
      {"   ", false},
      {"{", false},
      {R"({"a":1,})", false},
      {R"([1,])", false},
      {R"({"a" 1})", false},
      {R"({a:1})", false},
      {"{}x", false},
      {"{} {}", false},
      {"tru", false},
      {"nulls", false},
      {R"([01])", false},
      {R"([1.])", false},
      {R"([.5])", false},
      {R"([1e])", false},
      {R"([+1])", false},
      {R"([-])", false},
      {R"([NaN])", false},
      {R"(["\x"])", false},
      {R"(["\u12"])", false},
      {R"(["\ud83d"])", false},
      {R"(["\ud83d\u0041"])", false},
      {R"(["\ude00"])", false},
      {"[\"tab\there\"]", false},
      {"[\"\xC0\xAF\"]", false},
      {"[\"\xED\xA0\x80\"]", false},
      {"[\"\xF4\x90\x80\x80\"]", false},
      {"[\"\xE2\x82\"]", false},
      {"[\"\xFF\"]", false},
      {"\xEF\xBB\xBF{}", false},
      {R"([18446744073709551616])", false},
      {R"([-9223372036854775809])", false},
      {R"([1e999])", false},
      {"/* note */ {}", false},
  };
  // Kept across all rows, so each read starts from whatever the row before left, refused texts
  // included.
  VXMJsonDoc reused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_doc_test_reads(c.text), c.reads);
    expect_same_reading(c.text);
    expect_same_reading(c.text, &reused);
    expect_same_record(c.text);
  }
  // A document reused after a large read (several blocks of nodes) and after
  // a refused one reads the next text alike.
  std::string big = "[";
  // Each entry is an object holding one integer, so the whole text makes 6001 values: 3000
  // objects, 3000 integers and the outer array.
  for (int i = 0; i < 3000; ++i) big += std::string(i ? "," : "") + R"({"k":)" + std::to_string(i) + "}";
  big += "]";
  // The large text is read again before each of these, so the read that directly follows the
  // refused "{bad" is the large one.
  for (const char* next : {R"({"a":[1,{"b":null}],"c":"d"})", "{bad", R"([[],{},"x"])"}) {
    SCOPED_TRACE(next);
    expect_same_reading(big, &reused);
    expect_same_reading(next, &reused);
  }
  // Exactly kMaxDepth open brackets, the deepest nesting still taken; one more pair around it is
  // refused.
  std::string deep(VXMJsonDoc::kMaxDepth, '[');
  deep += std::string(VXMJsonDoc::kMaxDepth, ']');
  EXPECT_TRUE(json_doc_test_reads(deep));
  EXPECT_FALSE(json_doc_test_reads("[" + deep + "]")) << "nesting beyond the limit is left to nlohmann";
  // Inside the object and its list the nesting is two levels over the limit, so this record has to
  // come by way of nlohmann.
  expect_same_record("{\"svgMultiElements\":[" + deep + "]}");
}

TEST(PanelJsonDoc, RecordsEqualThoseOfTheNlohmannDom) {
  // The record's readers on values of every kind, and repeated keys.
  const char* const texts[] = {
      kJsonDocTestDescription,
      R"({"multiselected":18446744073709551615,"path_x":9223372036854775807,"path_y":-9223372036854775808})",
      R"({"multiselected":3.0,"path_x":1e3,"path_y":2.5,"opacity":"50","blur":true,"angle":null})",
      R"({"tagName":"a","tagName":7,"svg_element":{"attributes":{"fill":"x"}},"svg_element":[]})",
      R"({"strokeStyles":{"a":1,"a":"1","b":"2"}})",
      R"({"strokeStyles":{"a":"1","a":1}})",
      R"({"fill_paint":{"type":"radial","coords":{"cx":1,"cx":"x","r":"0.5","fx":1e308},"stops":[{},{"offset":"nan"}]}})",
      R"({"fill_paint":{"type":"sweep","stops":[{"offset":1},2]},"stroke_paint":{"type":"pattern","tileSize":"inf"}})",
      R"({"svgMultiElements":[{"tag":"g","children":[{"tag":"rect"},{"tag":"g","children":[{"attributes":{"rx":"2.5e12"}}]}]}]})",
      R"({"svgMultiElements":[{"tag":"rect"},"text"]})",
      R"({"svg_element":{"attributes":{"boundingBox":{"x":1},"boundingBox":5,"x":1,"y":2,"width":3,"height":4}}})",
      R"({"svg_element":{"attributes":{"stroke-width":" 2","font-size":"1e999","cx":"-0x10","cy":"infinity"}}})",
      R"({"ep_point":{"type":4.4},"paintbox":"not json"})",
      R"({"text_tracking":-0,"text_leading":1e-320,"has_selection":1})",
      "[1]",
      "{bad",
  };
  for (const char* text : texts) expect_same_record(text);
  // Shows that the reader itself takes the description, so the values checked below do not come
  // from the fallback.
  EXPECT_TRUE(json_doc_test_reads(kJsonDocTestDescription));
  const std::shared_ptr<const SVGSelectedPanel> p = SVGSelectedPanel::fromJSONText(kJsonDocTestDescription);
  // Fatal, as is the size check after it, because the lines below dereference the record and index
  // its second element.
  ASSERT_TRUE(p);
  ASSERT_EQ(p->svgMultiElements.size(), 2u);
  EXPECT_EQ(p->svgMultiElements[1].attributes->id, "p\xF0\x9F\x98\x80");
  EXPECT_EQ(p->svgElement->attributes->id, "r\xC3\xA9\"1");
  EXPECT_EQ(SVGSelectedPanel::fromJSONText(R"({"multiselected":18446744073709551615})")->multiselected, 0)
      << "a count beyond 64 signed bits is no count";
}

TEST(PanelJsonDoc, MutatedDescriptionsReadAlikeOrFallBack) {
  // Bytes replaced, dropped and doubled at random: whatever the reader still
  // takes must read as nlohmann reads it, and every text gives one record.
  std::mt19937 rng(20261219);
  const std::string base = kJsonDocTestDescription;
  // Characters that matter to a JSON reader: structure, escapes, digits and number signs, first
  // letters of the literals, and bytes of multi-byte UTF-8, which break the encoding when they
  // land alone.
  const char alphabet[] = "{}[]\",:\\u0123456789.eE+-tfnl \xC3\xA9\xF0";
  int read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = base;
    // One to three edits. Plain remainders of a fixed-seed mt19937 give the same texts with every
    // standard library, which the standard distributions do not promise, so a failing round can be
    // repeated.
    const int edits = 1 + int(rng() % 3);
    // The check for empty text keeps the remainder below from dividing by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        // The size less one leaves out the literal's terminating NUL.
        case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        // Removes one to three bytes; erase stops at the end of the text when fewer are left.
        case 1: text.erase(at, 1 + rng() % 3); break;
        default: text.insert(at, 1, text[at]); break;
      }
    }
    read += json_doc_test_reads(text);
    expect_same_reading(text);
    expect_same_record(text);
    // Stops at the first failing text instead of printing the whole description for every later
    // round.
    if (HasFailure()) break;
  }
  // expect_same_reading compares no values for a refused text, so without this floor the rounds
  // could pass while testing next to nothing.
  EXPECT_GT(read, 100) << "the mutations should leave many texts the reader takes";
}

TEST(PanelJsonDoc, CorpusDescriptionsGiveTheSameRecords) {
  // Every element of every corpus drawing alone, and all of a drawing's
  // objects together (skipped without the corpus).
  int descriptions = 0, fallbacks = 0;
  const int files = enginetest::for_each_corpus_drawing([&](const std::filesystem::path& path, const std::string& text) {
    VXMSkiaModel model;
    model.loadMasterSVG(text);
    // A drawing that gives no master is passed over, since masterScene is dereferenced just below.
    if (!model.hasMaster()) return;
    SCOPED_TRACE(path.string());
    const svgscene::Scene& scene = *model.masterScene();
    auto check = [&](const std::string& description) {
      ++descriptions;
      // Fallbacks are only counted here and judged after the whole corpus, so the records are
      // compared for these descriptions too.
      fallbacks += !json_doc_test_reads(description);
      expect_same_record(description);
    };
    svgscene::walk_preorder(scene.root(), [&](const svgscene::Node& n) {
      // Nodes that are not elements get no description, but the walk goes on through them.
      if (n.is_element()) check(svgscene::selected_panel_json(scene, {n.nid}, false));
      return svgscene::Walk::Continue;
    });
    // A missing description becomes the empty text, which the reader refuses, so it counts as a
    // fallback and fails the last check.
    check(model.selectedPanelJSONForNids(model.masterSelectAllNids(std::nullopt), false).value_or(""));
  });
  // A negative count means there was no corpus to read; the skip returns before the expectations
  // below, which would fail on it.
  if (files < 0) GTEST_SKIP() << "no corpus";
  // Each loaded drawing adds one description for its joint selection and one for each element, so
  // a total no higher than the number of files means the walk found too little.
  EXPECT_GT(descriptions, files);
  EXPECT_EQ(fallbacks, 0) << "every description the writer makes is read without nlohmann";
}
