// The text tools on the canvas: point text by a click, area text by a drag
// (or a click's 200 by 100 box), type on a path by a click on a path, and
// the presses, drags and releases of an open text session (caret, word,
// paragraph and drag selections; a press elsewhere ends the session).
#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <cstdio>

#include "canvas/core/text_fonts.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"
#include "models/vector/skia_model.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/structure/hit_index.h"

namespace {

// Turns presses, drags and releases into new text, an opened session or a moved selection. Each of
// the three handlers is a chain that returns true at the first taker, so the order of its tests
// decides who wins. A press with a text tool only arms it and fills textTools_; the release reads
// that state and picks the creator. The creators for point, area and path text ask the
// VXMSkiaModel for the element, then open a session on the scene's selection with all its text
// selected. The remaining methods look up table cells and serve the Option-double-click.
bool text_tools_is_named(const svgscene::Node* n, std::string_view local) {
  return n && n->is_element() && svgscene::local_name(n->name) == local;
}

}  // namespace

void VXMSkiaView::textToolCreatePointAt(gfx::Point world) {
  auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get());
  if (!isSkiaMaster() || !model || !scene_) return;
  const VXMOptString made = model->masterCreateTextAtX(world.x, world.y, std::nullopt);
  // An empty selection must stop here, because textToolEnterCreated reads the selection's last
  // entry without a test.
  if (!made || made->empty() || scene_->selection().empty()) return;
  textToolEnterCreated(world);
  fireMasterCommit();
  renderNow();
}

void VXMSkiaView::textToolCreateAreaFrom(gfx::Point a, gfx::Point b, bool paragraphEngine) {
  auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get());
  if (!isSkiaMaster() || !model || !scene_) return;
  // The drag may run in any direction: from (300,200) to (100,50) gives x 100, y 50, width 200 and
  // height 150.
  const double x = std::min(a.x, b.x), y = std::min(a.y, b.y), w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
  const VXMOptString made = model->masterCreateAreaTextAtX(x, y, w, h, paragraphEngine, std::nullopt);
  if (!made || made->empty()) return;
  // With nothing selected only the session is skipped; the box exists by now, so the commit and
  // redraw still follow.
  if (!scene_->selection().empty()) textToolEnterCreated(a);
  fireMasterCommit();
  renderNow();
}

void VXMSkiaView::textToolEnterCreated(gfx::Point world) {
  const uint64_t nid = scene_->selection().back();
  enterTextEditNode(nid, world, false);
  // If no session opened, the new text stays in the document and is simply not being edited.
  if (!textEdit || !textSessionEditor()) return;
  textSessionEditor()->selectAll();
  te_->openedOnCreated(nid, scene_->history().cursor());
  te_->showCaret();
}

void VXMSkiaView::typeOnPathClickAtWorld(gfx::Point world) {
  auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get());
  if (!isSkiaMaster() || !model || !scene_) return;
  // The text already on a path: under the point, or flowing along the path
  // under the point.
  uint64_t target = 0;
  const uint64_t hitText = textHitAtWorld(world);
  // Plain text lying over a path doesn't count, so the search for a path under the point goes on.
  if (hitText && vxm_first_text_path(*scene_->find(hitText))) target = hitText;
  uint64_t path = 0;
  if (hit_) {
    svgscene::HitQuery q;
    q.use_target = false;
    q.zoom = cameraMatrix().a;
    q.tolerance = 4.0;
    q.strokes = true;
    q.area = false;
    const svgscene::HitResult r = hit_->hit_test({world.x, world.y}, q);
    if (r.kind != svgscene::kHitNone && text_tools_is_named(scene_->find(r.nid), "path")) path = r.nid;
  }
  // The click met the path and not its text, so the tree is searched for a text whose first text
  // path refers to it: href "#p1" matches id "p1". The first match in document order wins, and a
  // path without an id can't be referred to.
  if (!target && path) {
    const std::string id = scene_->find(path)->attr("id");
    if (!id.empty()) {
      std::vector<const svgscene::Node*> stack{&scene_->root()};
      while (!stack.empty() && !target) {
        const svgscene::Node* n = stack.back();
        stack.pop_back();
        if (text_tools_is_named(n, "text")) {
          if (const svgscene::Node* tp = vxm_first_text_path(*n)) {
            std::string href = tp->attr("href");
            if (href.empty()) href = tp->attr("xlink:href");
            if (!href.empty() && href[0] == '#') href.erase(0, 1);
            if (href == id) target = n->nid;
          }
        }
        // Children are pushed last first, so the stack hands them back in document order.
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
      }
    }
  }
  if (target) {
    // The text found need not lie inside the entered group, so isolation is dropped before the
    // session opens.
    isolationGroup = 0;
    enterTextEditNode(target, world, true);
    // When editing could not start, the text is at least selected as an object.
    if (!textEdit) {
      selection_ = {target};
      scene_->set_selection(selection_);
      emitSelectionChanged();
    }
    renderNow();
    return;
  }
  if (path) {
    const std::string pathNid = scene_->find(path)->attr("data-vxm-nid");
    if (pathNid.empty()) {
      tolvendi::ALog.log_info("[ZiveDudid][textpath] host path not seeded (no data-vxm-nid) — cannot bind");
      return;
    }
    const VXMOptString made = model->masterCreateTextOnPathForNid(pathNid, std::nullopt);
    if (made && !made->empty()) {
      if (!scene_->selection().empty()) selection_ = scene_->selection();
      dropDocument();
      emitSelectionChanged();
      fireMasterCommit();
      if (!selection_.empty()) {
        enterTextEditNode(selection_.front(), world, false);
        if (textEdit && textSessionEditor()) {
          textSessionEditor()->selectAll();
          te_->showCaret();
          te_->forgetReportedSelection();
          te_->openedOnCreated(te_->node, scene_->history().cursor());
        }
      }
    }
  }
  renderNow();
}

bool VXMSkiaView::textPressAtWorld(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (threadPortPressAtWorld(v, w)) return true;
  // Option-double-click: the type options of area text, else the original of a linked image.
  if (pointer_.clickCount_ == 2 && (mods & Qt::AltModifier) && !(mods & (Qt::ShiftModifier | Qt::ControlModifier)) &&
      (areaTypeOptionsForDoubleClickAtWorld(w) || editOriginalForDoubleClickAtWorld(w)))
    return true;
  // Double clicks enter the text under the pointer.
  if (pointer_.clickCount_ == 2 && !textEdit && !pathEdit && beginTextEditForDoubleClickAtWorld(w)) return true;
  if (textEdit && textSessionEditor()) {
    svgscene::TextEditor* ed = textSessionEditor();
    // Command-click leaves editing and takes the text as an object.
    if ((mods & Qt::ControlModifier) && !(mods & (Qt::AltModifier | Qt::ShiftModifier))) {
      // The nid is copied before exitTextEdit, since te_ describes the session that is about to
      // end. The node is then looked up again, in case it is no longer in the scene.
      const uint64_t n = te_->node;
      exitTextEdit();
      if (scene_->find(n)) {
        selection_ = {n};
        scene_->set_selection(selection_);
        emitSelectionChanged();
      }
      renderNow();
      return true;
    }
    if (worldOnEditedText(w)) {
      const gfx::Point local = teLocalFromWorld(w);
      const uint64_t g = teHitToCaretAtLocal(local);
      if (pointer_.clickCount_ >= 3) {
        selectParagraphAtGrapheme(g);
        // With the drag left on, the next mouse move would replace the paragraph selection with a
        // range from dragAnchor.
        te_->endSelectionDrag();
      } else if (pointer_.clickCount_ == 2) {
        selectWordAtGrapheme(g, local);
        te_->endSelectionDrag();
      } else {
        if (mods & Qt::ShiftModifier) {
          // Shift keeps the old anchor: with anchor 3 and focus 8, a press at 12 selects 3 to 12,
          // and a drag from there still pivots on 3.
          te_->startSelectionDrag(ed->caret().anchor);
          ed->setSelection(te_->dragAnchor, g);
        } else {
          ed->setCaret(g);
          te_->startSelectionDrag(g);
        }
        te_->showCaret();
        afterTextCaretMove();
      }
      return true;
    }
    exitTextEdit();  // a press elsewhere ends the session and goes on
  }
  if (activeTool == "textpath") {
    typeOnPathClickAtWorld(w);
    return true;
  }
  if (activeTool == "text" || activeTool == "textparagraph" || activeTool == "textparagraphskia") {
    // Existing text under the pointer is edited; new text is made only on a free spot.
    if (const uint64_t hit = textHitAtWorld(w)) {
      enterTextEditNode(hit, w, true);
      return true;
    }
    // A page-layout document asks for frames; a drawing makes its own text.
    const bool idml = proxyMasterModel_ && scene_;
    // The press is used up even though nothing can be created here.
    if (!idml && (!isSkiaMaster() || !dynamic_cast<VXMSkiaModel*>(masterModel_.get()) || !scene_)) return true;
    // Nothing is created yet, because only the release can tell a click from a drag.
    textToolArmed = true;
    textTools_.moved = false;
    textTools_.idml = idml;
    // This holds what a click makes. The "text" tool leaves it false, yet a drag with that tool
    // still draws a box, as the release tests moved too.
    textTools_.area = idml || activeTool != "text";
    textTools_.areaSkia = !idml && activeTool == "textparagraphskia";
    textTools_.start = textTools_.cur = w;
    downView = v;
    return true;
  }
  // A single click on a bracket of the selected text on a path starts its drag.
  if (pointer_.clickCount_ == 1 && !(mods & (Qt::ShiftModifier | Qt::AltModifier)) && beginTextPathHandleAt(v, w)) {
    renderNow();
    return true;
  }
  return false;
}

bool VXMSkiaView::textDragAtWorld(VXMViewPoint v, gfx::Point w) {
  if (threadPortDragAtWorld(v, w)) return true;
  if (tpBrk.active) {
    textPathHandleMoveTo(w, currentModifierFlags() & Qt::ControlModifier);
    return true;
  }
  if (textToolArmed) {
    // The 3-unit threshold is in view coordinates, so it feels the same at any zoom. Once set,
    // moved stays set, even if the pointer returns to its start.
    if (std::fabs(v.x - downView.x) >= 3 || std::fabs(v.y - downView.y) >= 3) textTools_.moved = true;
    textTools_.cur = w;
    setNeedsRender();
    return true;
  }
  if (textEdit && te_ && te_->selDrag && textSessionEditor()) {
    const uint64_t g = teHitToCaretAtLocal(teLocalFromWorld(w));
    // Only the focus follows the pointer. Dragging back past the anchor leaves the focus smaller
    // than the anchor, so range users must sort the two.
    textSessionEditor()->setSelection(te_->dragAnchor, g);
    te_->showCaret();
    afterTextCaretMove();
    return true;
  }
  return false;
}

bool VXMSkiaView::textReleaseAtWorld() {
  if (threadPortReleaseAtWorld()) return true;
  if (tpBrk.active) {
    commitTextPathHandle();
    return true;
  }
  if (textToolArmed) {
    // The tool is disarmed and its flags are copied and cleared before anything is created, so
    // code run by the creation finds no armed tool.
    textToolArmed = false;
    const bool moved = textTools_.moved, area = textTools_.area, skia = textTools_.areaSkia, idml = textTools_.idml;
    textTools_.moved = textTools_.area = textTools_.areaSkia = textTools_.idml = false;
    gfx::Point end = textTools_.cur;
    // A click at (50,40) ends at (250,140).
    if (!moved && area) end = {textTools_.start.x + 200, textTools_.start.y + 100};
    if (idml) {
      // A click inside an existing frame enters it. A drag skips that test and draws a new frame
      // even when it starts inside one.
      if (moved || !enterIdmlTextFrameIfClickInside(textTools_.start))
        textToolCreateIdmlFrameFrom(textTools_.start, end);
    } else if (area || moved) {
      textToolCreateAreaFrom(textTools_.start, end, skia);
    } else {
      textToolCreatePointAt(textTools_.start);
    }
    return true;
  }
  if (textEdit && te_) {
    // An open session takes the release even when no selection drag was running.
    te_->endSelectionDrag();
    setNeedsRender();
    return true;
  }
  return false;
}

// Neighbours are sought within one table, in the order of its direct text children. With cells A,
// B and C, forward from B gives C, while forward from C or back from A gives an empty string.
std::string VXMSkiaView::adjacentCellSelf(bool forward, const std::string& cell) const {
  if (!scene_ || cell.empty()) return "";
  std::vector<const svgscene::Node*> stack{&scene_->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && !n->attr("data-idml-table").empty()) {
      std::vector<std::string> cells;
      for (const svgscene::Node& c : n->children)
        if (text_tools_is_named(&c, "text") && !c.attr("data-idml-cell").empty()) cells.push_back(c.attr("data-idml-cell"));
      for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] != cell) continue;
        if (forward) return i + 1 < cells.size() ? cells[i + 1] : "";
        return i > 0 ? cells[i - 1] : "";
      }
    }
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return "";
}

uint64_t VXMSkiaView::cellTextNodeForSelf(const std::string& self) const {
  // An empty self must be refused, or it would match the first text that has no cell attribute.
  if (!scene_ || self.empty()) return 0;
  std::vector<const svgscene::Node*> stack{&scene_->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (text_tools_is_named(n, "text") && n->attr("data-idml-cell") == self) return n->nid;
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return 0;
}

// Returning false passes the double click on to editOriginalForDoubleClickAtWorld, so the tests
// all come before the selection is touched.
bool VXMSkiaView::areaTypeOptionsForDoubleClickAtWorld(gfx::Point w) {
  if (!scene_ || textEdit || pathEdit) return false;
  const uint64_t hit = textHitAtWorld(w);
  const svgscene::Node* n = hit ? scene_->find(hit) : nullptr;
  if (!n || n->name != "text" || !n->has_attr("data-vxm-area")) return false;
  if (isolationGroup) {
    // Only inside the group entered.
    const svgscene::Node* g = scene_->find(isolationGroup);
    bool inside = false;
    // Only membership matters, so the children are pushed in plain order. The group itself doesn't
    // count as inside, and if it is gone the stack stays empty and the hit is refused.
    std::vector<const svgscene::Node*> stack;
    if (g) stack.push_back(g);
    while (!stack.empty() && !inside) {
      const svgscene::Node* c = stack.back();
      stack.pop_back();
      if (c != g && c->nid == hit) inside = true;
      for (const svgscene::Node& k : c->children) stack.push_back(&k);
    }
    if (!inside) return false;
  }
  // onEditorAction gets just a name and no node, so the hit text has to be the sole selection
  // first. If it already is, no selection change is sent.
  if (selection_.size() != 1 || selection_.front() != hit) {
    selection_ = {hit};
    scene_->set_selection(selection_);
    emitSelectionChanged();
    renderNow();
  }
  char line[96];
  std::snprintf(line, sizeof line, "[ZiveDudid] \u2325dblclick \u2192 area type options nid=%llu",
                static_cast<unsigned long long>(hit));
  tolvendi::ALog.log_info(line);
  if (onEditorAction) onEditorAction("areatypeoptions");
  return true;
}

bool VXMSkiaView::editOriginalForDoubleClickAtWorld(gfx::Point w) {
  if (!scene_ || !hit_) return false;
  svgscene::HitQuery q;
  q.use_target = false;  // the element itself, not its group
  q.zoom = cameraMatrix().a;
  q.tolerance = 3.0;
  const svgscene::HitResult r = hit_->hit_test({w.x, w.y}, q);
  const svgscene::Node* n = r.kind != svgscene::kHitNone ? scene_->find(r.nid) : nullptr;
  if (!n || n->name != "image") return false;
  std::string link;  // by its qualified name: attr() matches local names
  for (const svgscene::Attr& a : n->attrs)
    if (a.name == "se:link-href") {
      link = a.value;
      break;
    }
  // An embedded image still uses up the double click, so the press goes no further and can't open
  // or create text.
  if (link.empty()) {
    tolvendi::ALog.log_info("[ZiveDudid] edit-original: image is EMBEDDED (no se:link-href) \u2014 nothing to open");
    QApplication::beep();
    return true;
  }
  tolvendi::ALog.log_info("[ZiveDudid] edit-original: " + link);
  // The link travels behind the colon: "photo.png" is sent as "editoriginal:photo.png".
  if (onEditorAction) onEditorAction("editoriginal:" + link);
  return true;
}
