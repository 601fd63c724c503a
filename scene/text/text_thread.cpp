/*
 * Flows one story through a chain of area text boxes and edits such chains. A chain exists only as
 * attributes: a box names its successor by id, and predecessors are found by searching the
 * document. The commands change links and stored text first and call layoutThread afterwards,
 * because it reads both back from the scene and then rewrites the line nodes of every box it
 * collects. Commands on the edited element write through session_, which stays open when they
 * succeed.
 */
#include "scene/text/text_thread.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/render/style.h"
#include "scene/text/area_attrs.h"
#include "scene/text/area_nodes.h"
#include "scene/text/caret_stops.h"
#include "scene/text/styled_span.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_wrap.h"

namespace svgscene {
namespace {

// Calls fn on every element in depth-first pre-order until it answers true.
template <class Fn>
const Node* find_element(const Node& root, Fn fn) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && fn(*n)) return n;
    // Children go on the stack last to first, so the first child is popped next and matches come
    // in document order.
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return nullptr;
}

// A missing, zero, negative or non-finite font-size counts as 16.
double base_size_of(const Node& el) {
  double v = el.attr_num("font-size", 16);
  return std::isfinite(v) && v > 0 ? v : 16;
}

}  // namespace

uint64_t resolve_id_ref(const Scene& scene, std::string_view ref) {
  if (!ref.empty() && ref[0] == '#') ref.remove_prefix(1);
  if (ref.empty()) return 0;
  const Node* n = find_element(scene.root(), [&](const Node& e) { return e.attr("id") == ref; });
  return n ? n->nid : 0;
}

bool is_area_text(const Scene& scene, uint64_t nid) {
  const Node* n = nid ? scene.find(nid) : nullptr;
  return n && n->is_element() && local_name(n->name) == "text" && n->has_attr("data-vxm-area");
}

// The answer is 0 both for a box without a link and for a link whose id matches no element.
// Callers that must tell these apart read the attribute as well.
uint64_t thread_next_of(const Scene& scene, uint64_t nid) {
  const Node* n = nid ? scene.find(nid) : nullptr;
  if (!n) return 0;
  const std::string& next = n->attr("data-vxm-thread-next");
  return next.empty() ? 0 : resolve_id_ref(scene, next);
}

// No back link is stored, so this scans the document for an element whose link resolves to nid. If
// several point at it, the first in document order wins; a box linked to itself is not its own
// predecessor.
uint64_t thread_prev_of(const Scene& scene, uint64_t nid) {
  if (!nid) return 0;
  const Node* p = find_element(scene.root(), [&](const Node& e) {
    if (e.nid == nid) return false;
    const std::string& next = e.attr("data-vxm-thread-next");
    return !next.empty() && resolve_id_ref(scene, next) == nid;
  });
  return p ? p->nid : 0;
}

uint64_t thread_head_of(const Scene& scene, uint64_t nid) {
  std::vector<uint64_t> seen;
  uint64_t at = nid;
  while (true) {
    // Ends the walk when the links form a ring. With A to B to C to A and a start at B, it visits
    // B, A, C, meets B again and returns B.
    if (std::find(seen.begin(), seen.end(), at) != seen.end()) return at;
    seen.push_back(at);
    uint64_t prev = thread_prev_of(scene, at);
    if (!prev) return at;
    at = prev;
  }
}

bool is_threaded(const Scene& scene, uint64_t nid) {
  const Node* n = nid ? scene.find(nid) : nullptr;
  if (!n) return false;
  if (thread_next_of(scene, nid) || thread_prev_of(scene, nid)) return true;
  // A link to an id that no longer exists still counts as threaded, so it can be released or
  // removed.
  return !n->attr("data-vxm-thread-next").empty();
}

std::string id_of(const Scene& scene, uint64_t nid) {
  const Node* n = nid ? scene.find(nid) : nullptr;
  return n ? n->attr("id") : std::string();
}

// Zero ids are dropped before counting. For example {0, 7} with box 7 threaded is a selection of
// one and gives 0x10100, while two unthreaded boxes give 0x1.
uint32_t thread_caps(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> ids;
  for (uint64_t n : nids)
    if (n) ids.push_back(n);
  uint32_t caps = 0;
  if (ids.size() >= 2) {
    bool ok = true;
    for (uint64_t n : ids) ok = ok && is_area_text(scene, n) && !is_threaded(scene, n);
    if (ok) caps |= 0x1;
  }
  if (ids.size() == 1 && is_area_text(scene, ids[0]) && is_threaded(scene, ids[0])) caps |= 0x100 | 0x10000;
  return caps;
}

bool can_take_text_wrap(const Scene& scene, uint64_t nid) {
  if (!is_area_text(scene, nid)) return false;
  const Node* n = scene.find(nid);
  return !n->has_attr("data-vxm-charstyles") && n->attr("data-vxm-para-engine") != "skia";
}

namespace {

// Three parallel lists in chain order: index i is the same box in each, and index 0 is where the
// collection started.
struct Chain {
  std::vector<uint64_t> ids;
  std::vector<AreaFrame> frames;
  std::vector<AreaAttrs> attrs;
};

Chain collect_chain(const Scene& scene, uint64_t start) {
  Chain c;
  uint64_t nid = start;
  // Stops at a broken link, at an element that is not an area box, or at a box already collected,
  // so a ring yields each box once.
  while (nid && std::find(c.ids.begin(), c.ids.end(), nid) == c.ids.end()) {
    const Node* n = scene.find(nid);
    if (!n || !n->has_attr("data-vxm-area")) break;
    c.ids.push_back(nid);
    c.frames.push_back(area_frame_of(n));
    c.attrs.push_back(resolve_area_attrs(n));
    // Wrap rectangles are worked out per box because they are in that box's own coordinates.
    c.attrs.back().exclusions = wrap_exclusions(scene, nid);
    const std::string& next = n->attr("data-vxm-thread-next");
    if (next.empty()) break;
    nid = resolve_id_ref(scene, next);
  }
  return c;
}

}  // namespace

// Lays out the story stored on start over start and the boxes after it, replacing all their
// children. Pass the head to lay out a whole chain; from a later box, the text stored there is
// taken as the story.
void TextEditor::layoutThread(uint64_t start, Transaction& tx) {
  areaMemoTrusted_ = false;
  if (!areaMeasure_ || !scene_) return;
  const Scene& scene = *scene_;
  Chain chain = collect_chain(scene, start);
  if (chain.ids.empty()) return;
  const Node* head = scene.find(start);
  std::string story = decode_xml_entities(head->attr("data-vxm-text"));
  AreaMeasureFn measure = [this](std::string_view s, const AreaFont& f) { return measured(s, f); };
  AreaChainLayout layout = layout_area_chain(story, chain.frames, chain.attrs, measure, nullptr);
  std::vector<CharStyleSpan> spans = parse_char_style_spans(head->attr("data-vxm-charstyles"));
  double base = base_size_of(*head);
  // Built on the same decoded story that was laid out, so byte offsets of the lines can be turned
  // into caret indexes for perChar.
  CaretStops stops;
  stops.rebuild(story);
  // Each character's style, the first span covering it (looked up once, not
  // per character of every line).
  const std::vector<CharStyle> perChar = char_styles_from_spans(spans, stops);
  for (size_t i = 0; i < chain.ids.size(); ++i) {
    uint64_t id = chain.ids[i];
    const Node* n = scene.find(id);
    if (!n) continue;
    std::vector<uint64_t> kids;
    std::vector<std::string> lineIds;  // line j written keeps the id of line j
    for (const Node& c : n->children) {
      kids.push_back(c.nid);
      lineIds.push_back(c.is_element() ? c.attr("id") : std::string());
    }
    // The old ids must be read while the children are still in place; the next loop removes them.
    AreaLineIds kept;
    kept.read(*n, 0, n->children.size());
    for (uint64_t k : kids) tx.remove_node(k);
    const AreaFrameLayout* fl = i < layout.frames.size() ? &layout.frames[i] : nullptr;
    // The stored text can run past what the box shows; removeThreading cuts it at reflow.consumed.
    // A box beyond the laid-out frames gets empty text and no lines.
    tx.set_attr(id, "data-vxm-text", fl ? escape_xml_text(fl->text) : std::string());
    // Only the first box keeps and draws character styles. The attribute is taken off the later
    // boxes, and off the first one when no span parses from it.
    bool styled = i == 0 && !spans.empty();
    n = scene.find(id);
    if (!styled && n && n->has_attr("data-vxm-charstyles")) tx.set_attr(id, "data-vxm-charstyles", std::nullopt);
    if (!fl) continue;
    for (size_t j = 0; j < fl->reflow.lines.size(); ++j) {
      const AreaTspan& line = fl->reflow.lines[j];
      auto line_id = [&] { return j < lineIds.size() ? lineIds[j] : kept.added(scene); };
      if (!styled) {
        Node ln = area_line_node(line, escape_xml_text(line.text));
        kept.give(ln, line_id());
        tx.insert_node(id, j, std::move(ln));
        continue;
      }
      Node ln = area_line_node(line, "");
      std::string run, runSig;
      const CharStyle* runStyle = nullptr;
      // Static because runStyle keeps pointing at it between loop steps.
      static const CharStyle kNone;
      // Writes the collected run as a bare text node when its signature is empty, otherwise as a
      // styled tspan. An empty run writes nothing, which covers the call before the first
      // character.
      auto flush = [&] {
        if (run.empty()) return;
        std::string escaped = escape_xml_text(run);
        if (runSig.empty()) {
          Node t;
          t.kind = NodeKind::Text;
          t.raw = std::move(escaped);
          ln.children.push_back(std::move(t));
        } else {
          ln.children.push_back(make_styled_tspan(*runStyle, escaped, SpanOrder::B, base));
        }
        run.clear();
      };
      // Neighbouring characters with equal signatures share a run: "abCD" with only "CD" styled
      // becomes a text node "ab" and one tspan "CD". Stepping by utf8_step keeps multi-byte
      // characters whole.
      for (size_t k = 0; k < line.text.size();) {
        size_t step = utf8_step(line.text, k);
        const uint64_t caret = stops.caretOfByteOffset(line.start + k);
        const CharStyle* style = caret < perChar.size() ? &perChar[caret] : &kNone;
        std::string sig = char_style_signature(*style);
        if (!runStyle || sig != runSig) {
          flush();
          runSig = std::move(sig);
          runStyle = style;
        }
        run.append(line.text, k, step);
        k += step;
      }
      // The last run has no style change after it to trigger a flush.
      flush();
      kept.give(ln, line_id());
      tx.insert_node(id, j, std::move(ln));
    }
  }
  childId_ = childIndex_ = 0;
}

// The edited element must come first, as it becomes the head. All boxes are checked before the
// session begins, so a refusal changes nothing.
bool TextEditor::createThread(const std::vector<uint64_t>& boxes) {
  if (!area_ || !areaMeasure_ || !scene_ || boxes.size() < 2 || boxes[0] != elementId_) return false;
  const Scene& scene = *scene_;
  for (uint64_t b : boxes)
    if (!is_area_text(scene, b) || is_threaded(scene, b)) return false;
  std::string story;
  bool any = false;
  for (uint64_t b : boxes) {
    std::string t = decode_xml_entities(scene.find(b)->attr("data-vxm-text"));
    if (t.empty()) continue;
    // Joins only non-empty texts: "ab", "" and "cd" give "ab\ncd", with no blank line for the
    // empty box.
    if (any) story += '\n';
    story += t;
    any = true;
  }
  if (session_) flushPending();
  beginSession("Create Threaded Text");
  IdAllocator ids(scene);
  // Links refer to ids, so a box without one gets a new id here; names[i] belongs to boxes[i].
  std::vector<std::string> names;
  for (uint64_t b : boxes) {
    std::string id = id_of(scene, b);
    if (id.empty()) {
      id = ids.next();
      session_->set_attr(b, "id", id);
    }
    names.push_back(id);
  }
  for (size_t i = 0; i + 1 < boxes.size(); ++i) session_->set_attr(boxes[i], "data-vxm-thread-next", names[i + 1]);
  session_->set_attr(boxes[0], "data-vxm-text", escape_xml_text(story));
  layoutThread(boxes[0], *session_);
  return true;
}

// Takes the edited box out of its chain and closes the gap. In A, B, C, releasing B links A to C;
// releasing A hands the story to B, which becomes the head. The released box ends up empty, except
// when its only tie was a link to a missing id: then it keeps its text.
bool TextEditor::releaseThread() {
  if (!area_ || !areaMeasure_ || !scene_) return false;
  const Scene& scene = *scene_;
  uint64_t b = elementId_;
  if (!is_area_text(scene, b)) return false;
  uint64_t p = thread_prev_of(scene, b), n = thread_next_of(scene, b);
  bool dangling = !scene.find(b)->attr("data-vxm-thread-next").empty();
  if (!p && !n && !dangling) return false;
  // Still in escaped form, so it can be stored on the next box unchanged.
  std::string kept = scene.find(b)->attr("data-vxm-text");
  if (session_) flushPending();
  beginSession("Release Threaded Text");
  if (p) {
    if (n) {
      session_->set_attr(p, "data-vxm-thread-next", id_of(scene, n));
    } else {
      session_->set_attr(p, "data-vxm-thread-next", std::nullopt);
    }
  } else if (n) {
    session_->set_attr(n, "data-vxm-text", kept);
  }
  session_->set_attr(b, "data-vxm-thread-next", std::nullopt);
  if (p || n) session_->set_attr(b, "data-vxm-text", std::string());
  if (p) {
    // The head is looked up after relinking, so the layout follows the new chain.
    layoutThread(thread_head_of(scene, p), *session_);
  } else if (n) {
    layoutThread(n, *session_);
  }
  layoutThread(b, *session_);
  reloadAfterThreadEdit();
  return true;
}

// Splits the story so that each box keeps the part it was showing. The last box's stored text is
// left alone, so whatever overflowed stays with it.
bool TextEditor::removeThreading() {
  if (!area_ || !areaMeasure_ || !scene_) return false;
  const Scene& scene = *scene_;
  if (!is_area_text(scene, elementId_)) return false;
  uint64_t h = thread_head_of(scene, elementId_);
  Chain chain = collect_chain(scene, h);
  if (chain.ids.empty()) return false;
  bool dangling = chain.ids.size() == 1 && !scene.find(chain.ids[0])->attr("data-vxm-thread-next").empty();
  if (chain.ids.size() < 2 && !dangling) return false;
  std::string story = decode_xml_entities(scene.find(h)->attr("data-vxm-text"));
  AreaMeasureFn measure = [this](std::string_view s, const AreaFont& f) { return measured(s, f); };
  // Must be computed while the chain is intact, since where a box's text ends depends on the boxes
  // before it.
  AreaChainLayout layout = layout_area_chain(story, chain.frames, chain.attrs, measure, nullptr);
  if (session_) flushPending();
  beginSession("Remove Threading");
  for (size_t i = 0; i + 1 < chain.ids.size(); ++i) {
    std::string text;
    if (i < layout.frames.size()) {
      const AreaFrameLayout& fl = layout.frames[i];
      // If the first box consumed 8 bytes of "one two three", it keeps "one two ". The min holds
      // the cut within the text.
      text = std::string(fl.text.substr(0, std::min<size_t>(fl.reflow.consumed, fl.text.size())));
    }
    session_->set_attr(chain.ids[i], "data-vxm-text", escape_xml_text(text));
  }
  // Links go before the layouts: with a link still in place, layoutThread would flow on into the
  // next box and overwrite the text just stored there.
  for (uint64_t id : chain.ids) session_->set_attr(id, "data-vxm-thread-next", std::nullopt);
  for (uint64_t id : chain.ids) layoutThread(id, *session_);
  reloadAfterThreadEdit();
  return true;
}

bool TextEditor::linkThreadTo(uint64_t target, Transaction& tx) {
  if (!area_ || !areaMeasure_ || !scene_) return false;
  const Scene& scene = *scene_;
  uint64_t s = elementId_;
  if (target == 0 || target == s || !is_area_text(scene, s) || !is_area_text(scene, target)) return false;
  std::vector<uint64_t> seen;
  // Refuses if the target's chain already leads to s, as the new link would close a ring; seen
  // ends the walk if that chain is itself a ring.
  for (uint64_t at = target; at && std::find(seen.begin(), seen.end(), at) == seen.end();
       at = thread_next_of(scene, at)) {
    if (at == s) return false;
    seen.push_back(at);
  }
  uint64_t prev = thread_prev_of(scene, target);
  // A target fed by another box cannot be taken over, and an existing link from s to it leaves
  // nothing to do.
  if ((prev && prev != s) || thread_next_of(scene, s) == target) return false;
  uint64_t h = thread_head_of(scene, s);
  std::string tid = id_of(scene, target);
  if (tid.empty()) {
    tid = IdAllocator(scene).next();
    tx.set_attr(target, "id", tid);
  }
  std::string ttext = decode_xml_entities(scene.find(target)->attr("data-vxm-text"));
  // The target's text joins the end of the head's story, after a newline if that story is not
  // empty: "ab" and "cd" give "ab\ncd". The layout then replaces the target's own copy.
  if (!ttext.empty() && target != h) {
    std::string hstory = decode_xml_entities(scene.find(h)->attr("data-vxm-text"));
    tx.set_attr(h, "data-vxm-text", escape_xml_text(hstory.empty() ? ttext : hstory + "\n" + ttext));
  }
  tx.set_attr(s, "data-vxm-thread-next", tid);
  layoutThread(h, tx);
  return true;
}

bool TextEditor::linkThread(uint64_t target) {
  // An open session is refused, so the reset on failure below cannot discard earlier edits.
  if (!area_ || !areaMeasure_ || !scene_ || session_) return false;
  beginSession("Link Threaded Text");
  if (!linkThreadTo(target, *session_)) {
    session_.reset();  // a transaction dropped uncommitted is rolled back
    return false;
  }
  reloadAfterThreadEdit();
  return true;
}

void TextEditor::reloadAfterThreadEdit() {
  // The editor's own story may have changed under it; keep the transaction.
  std::optional<Transaction> keep = std::move(session_);
  // A moved-from optional still holds a value, so it needs a reset to be empty during the reload.
  session_.reset();
  Caret c = caret_;
  reloadFromModel();
  // The story may be shorter now, so both ends of the saved caret are clamped to it.
  caret_ = {clampCaret(c.anchor), clampCaret(c.focus)};
  session_ = std::move(keep);
}

}  // namespace svgscene
