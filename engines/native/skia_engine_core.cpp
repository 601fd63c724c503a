// The engine's core: creation, boot, recovery of a lost drawing, the
// after-commit steps and the sync step, the selection panels, and the
// answers about tools and style resources.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/writer.h"
#include "platform/tolvendi/logger.h"

// Eight bytes at a time: a continuation byte (10xxxxxx) has its top bit set
// and the bit below it clear. A drawing's boot counts its whole text for the
// log, a byte at a time nine instructions a byte.
size_t vxm_character_count(std::string_view text) {
  // The top bit of each of the eight byte lanes, the one place in a lane where the test below
  // leaves its answer.
  constexpr uint64_t kTops = 0x8080808080808080ull;
  const char* p = text.data();
  size_t left = text.size(), continuations = 0;
  while (left >= 8) {
    // Per byte lane a count of continuation bytes; a lane holds at most 255.
    uint64_t lanes = 0;
    const size_t words = std::min<size_t>(left / 8, 255);
    for (size_t i = 0; i < words; ++i, p += 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // The shift brings each byte's bit 6 up under its bit 7; the bit that crosses into the next
      // byte lands at its bottom and the mask drops it. 0xA9 (10101001) gives 1, and 0xC3
      // (11000011) gives 0 because its bit 6 is set.
      lanes += (w & ~(w << 1) & kTops) >> 7;
    }
    left -= words * 8;
    // The lanes summed in pairs (16-bit lanes of at most 510), then all four.
    const uint64_t pairs = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
    // The multiplication adds all four 16-bit lanes into the topmost one, and the shift brings
    // that down. The sum is at most 4 * 510 = 2040, so it cannot overflow its 16 bits.
    continuations += size_t((pairs * 0x0001000100010001ull) >> 48);
  }
  for (; left > 0; --left, ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++continuations;
  // Each byte that is not a continuation counts as one character: the bytes C3 A9 give 2 - 1 = 1.
  // The text is not checked for valid UTF-8, so a stray continuation byte simply adds nothing.
  return text.size() - continuations;
}

std::string vxm_js_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Whole values go through an integer so that 3.0 becomes "3" and -0.0 becomes "0". The bound
  // keeps the cast inside the int64_t range, outside which it would be undefined.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<int64_t>(value));
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, in
  // any locale; that is at most 24 characters, so the buffer always suffices.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// The whole text must be one finite number. "12px" fails because parsing stops before the end, "
// 5" because from_chars skips no spaces, "1e999" because it is out of range, and "inf" or "nan" at
// the finite test. Empty text gives nullopt too.
std::optional<double> vxm_decimal_text(std::string_view text) {
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') {
    ++first;
    // from_chars takes no leading plus, so it is skipped by hand above; without this test "+-5"
    // would then be read as -5.
    if (first != last && *first == '-') return std::nullopt;
  }
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == end || !std::isfinite(value)) return std::nullopt;
  return value;
}

void vxm_each_element_named(const svgscene::Node& root, std::string_view name,
                            const std::function<bool(const svgscene::Node&)>& visit) {
  // An explicit stack keeps deeply nested drawings off the call stack. It holds plain pointers
  // into the tree, so the tree must not change until the walk ends.
  std::vector<const svgscene::Node*> stack{&root};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    // The root itself can match. A false from visit skips only what lies below that element; the
    // walk goes on with the rest of the tree.
    if (n->is_element() && n->name == name && !visit(*n)) continue;
    // Children are pushed last to first so that the first is popped first, which gives document
    // order. Nodes that are neither elements nor parents cannot lead to a match and are left out,
    // while a non-element with children is still walked through.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element() || !it->children.empty()) stack.push_back(&*it);
  }
}

std::map<std::string, std::string> vxm_scanned_attributes(const svgscene::Node& element) {
  std::map<std::string, std::string> out;
  // Attributes without a value or without quotes are left out. When a name is repeated the last
  // quoted value wins, and the result is ordered by name, not as written in the element.
  for (const svgscene::Attr& a : element.attrs)
    if (a.hasValue && a.quote != 0) out[a.name] = a.value;
  return out;
}

std::string vxm_inner_markup(const svgscene::Node& element) {
  std::string out;
  for (const svgscene::Node& child : element.children) svgscene::write_node(child, out);
  return out;
}

// ---- creation ------------------------------------------------------------------------

VXMSkiaEngine::VXMSkiaEngine(std::shared_ptr<VXMEditorJS> web) : webview(std::move(web)) {
  auto model = std::make_unique<VXMSkiaModel>();
  // A plain second pointer to the model that model_ owns. It stays valid after the move, which
  // hands over ownership but leaves the object where it is.
  skia_model_ = model.get();
  model_ = std::move(model);
}

VXMSkiaEngine::VXMSkiaEngine(std::unique_ptr<VXMSkiaModelCommands> model, std::shared_ptr<VXMEditorJS> web)
    : webview(std::move(web)), model_(std::move(model)) {
  if (!model_) {
    auto own = std::make_unique<VXMSkiaModel>();
    skia_model_ = own.get();
    model_ = std::move(own);
  } else {
    // Null when the caller's model is of another class. Code that uses skia_model_ must therefore
    // test it first, while model_ is set after either constructor.
    skia_model_ = dynamic_cast<VXMSkiaModel*>(model_.get());
  }
}

VXMSkiaEngine::~VXMSkiaEngine() = default;

// ---- the road's helpers -------------------------------------------------------------------

void VXMSkiaEngine::road(VXMDone done, std::function<void(VXMDone)> body) {
  // Two closures need the one completion, so they share it: the first moves it into the body, and
  // the second completes it without running the body.
  auto shared = std::make_shared<VXMDone>(std::move(done));
  onMainActor([shared, body = std::move(body)]() { body(std::move(*shared)); },
              [shared]() { vxm_complete(*shared); });
}

// Asking may have effects: when the master is missing this loads it from the last known text and
// calls onMasterReloaded, so a selection should be read after this call, not before.
bool VXMSkiaEngine::ensureMaster() { return model_->hasMaster() || recoverMasterIfMissing(); }

VXMStrings VXMSkiaEngine::selectionNids() { return model_->masterSelectionNids(); }

// The web view's delegate takes precedence over the engine's own. Both are weak references, so the
// result can be null and has to be tested by the caller.
std::shared_ptr<VXMDocManagerProtocol> VXMSkiaEngine::controller() const {
  if (webview) {
    if (auto own = webview->gui_delegatex.lock()) return own;
  }
  return gui_delegatex_store.lock();
}

void VXMSkiaEngine::webEval(const std::string& script, VXMDone done) {
  // With no web view there is nothing to run, and that counts as success. Otherwise the script's
  // value is dropped and only an error is passed on.
  if (!webview) return vxm_complete(done);
  webview->run_editor_jsx(script, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

void VXMSkiaEngine::webOwn(VXMDone done, const std::function<void(VXMEditorJS&, VXMDone)>& call) {
  if (!webview) return vxm_complete(done);
  call(*webview, std::move(done));
}

// ---- boot and recovery ------------------------------------------------------------------------

bool VXMSkiaEngine::bootMaster(const std::string& text, std::string* reason, VXMDrawingReadAhead* ahead) {
  const std::string count = std::to_string(vxm_character_count(text));
  // Only the VXMSkiaModel overload of the load takes the read-ahead; with another model it is
  // cancelled and the text is loaded the plain way.
  if (ahead && !skia_model_) ahead->cancel();
  const bool loaded = ahead && skia_model_ ? skia_model_->loadMasterSVG(text, reason, ahead)
                                           : model_->loadMasterSVG(text, reason);
  if (loaded) {
    vxmDebugLog("doc", "master loaded (" + count + " chars)");
  } else {
    reportErrorRemotely("native document parse failed (loadMaster returned NO, " + count + " bytes)", std::nullopt,
                        std::string("VXMSkiaEngine.bootMaster"), std::nullopt, "native-parse");
  }
  model_->masterSeedUnmarkedNids();
  return loaded;
}

// True means a master is present on return, whether it was there already or has just been rebuilt.
// A missing callback, a missing or empty text and a refused text all give false.
bool VXMSkiaEngine::recoverMasterIfMissing() {
  if (model_->hasMaster()) return true;
  if (!lastKnownDocumentSVG) return false;
  std::optional<std::string> text = lastKnownDocumentSVG();
  if (!text || text->empty()) return false;
  // A text the model refused is retried only once it changes: parsing a large
  // unreadable text again on every command would stall each one.
  const std::pair<size_t, size_t> key{text->size(), std::hash<std::string>()(*text)};
  if (refusedRecoveryText_ == key) return false;
  const std::string count = std::to_string(vxm_character_count(*text));
  if (!model_->loadMasterSVG(*text)) {
    refusedRecoveryText_ = key;
    reportErrorRemotely("native master recovery failed (loadMaster returned NO, " + count + " bytes)", std::nullopt,
                        std::string("VXMSkiaEngine.recoverMasterIfMissing"), std::nullopt, "native-save");
    return false;
  }
  // A successful load forgets the refusal, so the earlier text may be tried again should the
  // master go missing later.
  refusedRecoveryText_.reset();
  model_->masterSeedUnmarkedNids();
  tolvendi::ALog.generic_log(
      "VXMSkiaEngine: master was missing — rebuilt from the last known document bytes (" + count + " chars)",
      tolvendi::tlog_level::warning);
  if (onMasterReloaded) onMasterReloaded();
  return true;
}

void VXMSkiaEngine::js_set_svg_string_a(const std::string& svg, bool, VXMDone done) {
  road(std::move(done), [this, svg](VXMDone done) {
    // An empty text is ignored and completes normally. A refused text below also completes without
    // an error, so the completion does not tell the caller whether the drawing was replaced.
    if (svg.empty()) return vxm_complete(done);
    const std::string count = std::to_string(vxm_character_count(svg));
    if (!model_->loadMasterSVG(svg)) {
      // The drawing and its history stay as they were.
      reportErrorRemotely("native document parse failed (loadMaster returned NO, " + count + " bytes)", std::nullopt,
                          std::string("VXMSkiaEngine.bootMaster"), std::nullopt, "native-parse");
      return vxm_complete(done);
    }
    vxmDebugLog("doc", "master loaded (" + count + " chars)");
    model_->masterSeedUnmarkedNids();
    if (onMasterReloaded) onMasterReloaded();
    resyncFromMaster("commit", std::move(done));
  });
}

// ---- after-commit steps and the sync step -------------------------------------------------------

void VXMSkiaEngine::finishNativeEdit(VXMDone done) {
  // There is no text when there is no web view or the model cannot serialise. The edit already
  // stands in the model then, so only the sync step remains.
  std::optional<std::string> text = webview ? model_->serializeMaster() : std::nullopt;
  if (!text) {
    syncAfterEdit("commit");
    return vxm_complete(done);
  }
  // The answer may arrive after the engine is gone, so life is asked before any member is touched,
  // while done is completed in either case. A failed load skips the sync step.
  webview->loadSVGQuietly(*text, true, [this, life = life(), done = std::move(done)](VXMResult<void> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    if (!life.gone()) syncAfterEdit("commit");
    vxm_complete(done);
  });
}

void VXMSkiaEngine::finishNativeEdit(const VXMStrings& nids, VXMDone done) {
  std::optional<std::string> text = webview ? model_->serializeMaster() : std::nullopt;
  if (!text) {
    syncAfterEdit("commit");
    return vxm_complete(done);
  }
  webview->loadSVGQuietly(*text, true, [this, life = life(), nids, done = std::move(done)](VXMResult<void> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    if (life.gone()) return vxm_complete(done);
    // The selection waits for the load to finish, since the nids have to be found in the new text.
    // The engine may go away during this second wait as well, hence the second test of life before
    // the sync step.
    webview->selectNids(nids, [this, life, done](VXMResult<void> r2) {
      if (!r2.ok()) return vxm_fail(done, r2.error());
      if (!life.gone()) syncAfterEdit("commit");
      vxm_complete(done);
    });
  });
}

void VXMSkiaEngine::resyncFromMaster(const std::string& reason, VXMDone done) {
  if (!model_->hasMaster()) return vxm_complete(done);
  std::optional<std::string> text = webview ? model_->serializeMaster() : std::nullopt;
  if (!text) {
    syncAfterEdit(reason);
    return vxm_complete(done);
  }
  webview->loadSVGQuietly(*text, true, [this, life = life(), reason, done = std::move(done)](VXMResult<void> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    if (life.gone()) return vxm_complete(done);
    // Read only once the load has answered, so a selection that changed in the meantime is the one
    // sent to the web view.
    const VXMStrings selection = model_->masterSelectionNids();
    if (selection.empty()) {
      syncAfterEdit(reason);
      return vxm_complete(done);
    }
    webview->selectNids(selection, [this, life, reason, done](VXMResult<void> r2) {
      if (!r2.ok()) return vxm_fail(done, r2.error());
      if (!life.gone()) syncAfterEdit(reason);
      vxm_complete(done);
    });
  });
}

// Brings the controller up to date after an edit: undo position, palettes, edited mark, then the
// selection panel. When the memo was recorded at this same revision, its panel is sent again
// instead of being described anew.
void VXMSkiaEngine::syncAfterEdit(const std::string& reason) {
  const uint64_t revision = model_->masterRevision();
  const bool from_memo = syncMemoHolds(revision);
  std::shared_ptr<const VXMStrings> selection =
      from_memo ? std::move(sync_memo_.selection) : model_->masterSelectionNidsShared();
  // The memo's list may just have been moved out, so the memo is void from here on. Revision 0
  // matches nothing, which also keeps a republishSelection made from within the controller's calls
  // from using it half empty.
  sync_memo_.revision = 0;
  const int64_t cursor = model_->undoCursor();
  std::string label = model_->undoLabel();
  if (label.empty()) label = "(unlabelled)";
  vxmDebugLog(reason, label + " step=" + std::to_string(cursor) + " sel=" + std::to_string(selection->size()));
  std::shared_ptr<VXMDocManagerProtocol> c = controller();
  if (c) {
    c->setUndoStackPointer(cursor);
    c->refreshDependentPalettes();
    // The edited mark follows the history: back at the state opened or
    // saved, the document is unedited again.
    if (c->editor_ready()) {
      if (model_->isDirty()) {
        c->markDocumentEdited();
      } else {
        c->markDocumentUnedited();
      }
    }
  }
  // The controller's calls above may have changed the drawing; the memo
  // holds only while nothing moved the revision since the step began.
  if (from_memo && c && model_->masterRevision() == revision) {
    sync_memo_.selection = std::move(selection);
    sync_memo_.revision = revision;
    sendSyncMemo(*c);
    return;
  }
  publishSelectionRecording(c, std::move(selection), revision);
}

// Sends the panel and paint again without touching the undo position, the palettes or the edited
// mark.
void VXMSkiaEngine::republishSelection() {
  const uint64_t revision = model_->masterRevision();
  std::shared_ptr<VXMDocManagerProtocol> c = controller();
  if (c && syncMemoHolds(revision)) return sendSyncMemo(*c);
  publishSelectionRecording(c, model_->masterSelectionNidsShared(), revision);
}

bool VXMSkiaEngine::syncMemoHolds(uint64_t revision) const {
  // The paint family belongs to the test because it decides which elements the paint summary
  // describes: switching it makes the memo stale even though the drawing's revision is unchanged.
  return revision != 0 && revision == sync_memo_.revision && sync_memo_.family == gpu_paint_family;
}

void VXMSkiaEngine::sendSyncMemo(VXMDocManagerProtocol& c) {
  ++sync_steps_from_memo_;
  c.applySelectedPanel(sync_memo_.panel);
  if (sync_memo_.paint_sent) c.applyPaintSummary(sync_memo_.fill, sync_memo_.stroke);
}

void VXMSkiaEngine::publishSelectionRecording(const std::shared_ptr<VXMDocManagerProtocol>& c,
                                              std::shared_ptr<const VXMStrings> selection, uint64_t revision) {
  SyncMemo memo;
  // The stored memo is emptied first and a local one is filled, so calls the controller makes back
  // into the engine while publishing never meet a partly written memo.
  sync_memo_ = SyncMemo();
  publishSelectionTo(c, *selection, &memo, &selection);
  // Stored only if the drawing is still at the revision described. If publishing began at 12 and
  // the controller's reaction moved it to 13, the panel is already out of date and nothing is
  // kept.
  if (revision == 0 || !c || model_->masterRevision() != revision) return;
  memo.revision = revision;
  memo.family = gpu_paint_family;
  memo.selection = std::move(selection);
  sync_memo_ = std::move(memo);
}

std::shared_ptr<const SVGSelectedPanel> VXMSkiaEngine::panelFor(const VXMStrings& nids, size_t slot) {
  // The records of a panel let go of are free for the description to write
  // again once their slots are released.
  SVGElementList::awaitReleases();
  std::optional<svgscene::PanelDescriptionParts> parts = model_->selectedPanelPartsForNids(nids, false);
  // Slot 0 serves the selection's panel and slot 1 the panel of separate paint targets, so
  // describing one does not disturb what the other's decoder holds.
  VXMPanelDecoder& decoder = panel_decoders_[slot];
  if (!parts) {
    decoder.reset();
    return nullptr;
  }
  return decoder.decode(std::move(*parts));
}

void VXMSkiaEngine::publishSelection(const VXMStrings& nids) {
  // The list comes from the caller and need not be the model's selection, so no memo is recorded
  // and the next sync step describes the selection afresh.
  sync_memo_ = SyncMemo();
  publishSelectionTo(controller(), nids, nullptr);
}

void VXMSkiaEngine::publishSelectionTo(const std::shared_ptr<VXMDocManagerProtocol>& c, const VXMStrings& nids,
                                       SyncMemo* memo, const std::shared_ptr<const VXMStrings>* list) {
  std::shared_ptr<const SVGSelectedPanel> panel = panelFor(nids, 0);
  // A list the model hands out is never changed, so the one whose texts were
  // logged last is still those texts.
  const bool logged = list && *list && *list == lastLoggedList_;
  // Holding the shared pointer keeps the logged list alive, so a new list cannot take its address
  // and pass for it in the comparison above.
  lastLoggedList_ = list ? *list : nullptr;
  if (!logged && nids != lastLoggedSelectionNids) {
    lastLoggedSelectionNids = nids;
    std::string line;
    // The line reads "<rect> #logo" for one element with an id, "none" for an empty selection and
    // "3 elements" for three.
    if (nids.size() == 1) {
      std::string name = "?";
      if (panel && panel->tagName)
        name = *panel->tagName;
      else if (panel && panel->nodeName)
        name = *panel->nodeName;
      line = "<" + name + ">";
      if (panel && panel->svgElement && panel->svgElement->attributes && panel->svgElement->attributes->id &&
          !panel->svgElement->attributes->id->empty())
        line += " #" + *panel->svgElement->attributes->id;
    } else if (nids.empty()) {
      line = "none";
    } else {
      line = std::to_string(nids.size()) + " elements";
    }
    vxmDebugLog("select", line);
  }
  if (memo) memo->panel = panel;
  if (c) c->applySelectedPanel(panel);
  // An empty selection still reaches the controller as a panel, but no paint summary follows it.
  if (nids.empty() || !c) return;
  const std::optional<VXMStrings> targets = model_->masterPaintTargetNidsIfOther(nids, gpu_paint_family);
  // A second description is made only when the paint belongs to other elements than the selected
  // ones; otherwise the panel already built serves for both.
  std::shared_ptr<const SVGSelectedPanel> paint = targets ? panelFor(*targets, 1) : panel;
  if (!paint) return;
  std::optional<std::string> fill = paint->fill_mixed ? std::string("mixed") : paint->fillDisplay();
  std::optional<std::string> stroke = paint->stroke_mixed ? std::string("mixed") : paint->strokeDisplay();
  if (memo) {
    memo->paint_sent = true;
    memo->fill = fill;
    memo->stroke = stroke;
  }
  c->applyPaintSummary(fill, stroke);
}

// Without a master the history is not asked and both answers are true, so true alone does not
// prove there is a step to take.
bool VXMSkiaEngine::canUndo() const { return model_->hasMaster() ? model_->canUndo() : true; }
bool VXMSkiaEngine::canRedo() const { return model_->hasMaster() ? model_->canRedo() : true; }

// ---- tools and text controls ----------------------------------------------------------------------

bool VXMSkiaEngine::supportsTool(vxm_tool tool) const {
  const int i = vxm_tool_ordinal(tool);
  return (i >= 0 && i <= 32) || tool == vxm_tool::tool_link || tool == vxm_tool::tool_pdf_textbox;
}

bool VXMSkiaEngine::isToolAvailable(vxm_tool tool) const {
  const int i = vxm_tool_ordinal(tool);
  // A separate question from supportsTool: tool_rect_frame is unavailable whatever its ordinal,
  // and the limit follows the order of the enumeration, so moving tool_pdf_pencil or adding tools
  // before it changes the answer.
  return tool != vxm_tool::tool_rect_frame && i < vxm_tool_ordinal(vxm_tool::tool_pdf_pencil);
}

bool VXMSkiaEngine::text_attr_available(const std::string&) const { return true; }
std::string VXMSkiaEngine::text_attr_unavailable_reason(const std::string&) const { return std::string(); }

// ---- style resources and text wrap --------------------------------------------------------------

void VXMSkiaEngine::refuseStyle(std::string_view message, VXMCompletion<VXMJSON> done) {
  // The style and text wrap commands below all answer through here, so their callers get one form
  // of refusal. None of them reads its arguments or touches the model.
  answer(std::move(done), vxm_style_refusal(message));
}

void VXMSkiaEngine::js_char_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  refuseStyle("This document has no style resources, so a named character style cannot be created.",
              std::move(done));
}
void VXMSkiaEngine::js_char_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  refuseStyle("This document has no style resources, so a named character style cannot be edited.", std::move(done));
}
void VXMSkiaEngine::js_para_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  refuseStyle("This document has no style resources, so a named paragraph style cannot be created.",
              std::move(done));
}
void VXMSkiaEngine::js_para_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  refuseStyle("This document has no style resources, so a named paragraph style cannot be edited.", std::move(done));
}
void VXMSkiaEngine::js_object_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  refuseStyle("This document has no style resources, so an object style cannot be created.", std::move(done));
}
void VXMSkiaEngine::js_object_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  refuseStyle("This document has no style resources, so an object style cannot be edited.", std::move(done));
}
void VXMSkiaEngine::js_object_style_apply_a(const std::string&, VXMCompletion<VXMJSON> done) {
  refuseStyle("This document has no style resources, so an object style cannot be applied.", std::move(done));
}
void VXMSkiaEngine::js_text_wrap_apply_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  refuseStyle("A per-object text wrap is not available in this document. Use Type ▸ Wrap ▸ Make on this drawing.",
              std::move(done));
}
