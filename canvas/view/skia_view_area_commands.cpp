// Area text commands on the scene's selection: fit the frame to its text,
// fit a headline, the frame's type options, text wrap and threads. Each
// runs one short-lived editor with the canvas's measure and is one undo
// step; what the menus and palettes may offer is answered from the same
// choice of element.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "canvas/view/skia_view.h"
#include "models/vector/text_measure.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_thread.h"
#include "scene/text/text_wrap.h"

namespace {

// Picks an area text from the scene's selection, opens a TextEditor on it for the length of one
// call, and passes the change through runAreaCommand, which commits and redraws. An element counts
// as area text when it is a text element carrying data-vxm-area. The fitting commands want it
// selected alone, making a wrap wants exactly one among other objects, and threads start from the
// selection's first node. Node id 0 stands for no target throughout, and the queries open an
// editor or read the scene without committing anything.
bool area_commands_is_area(const svgscene::Scene& scene, uint64_t nid) {
  const svgscene::Node* n = scene.find(nid);
  return n && n->is_element() && svgscene::local_name(n->name) == "text" && n->has_attr("data-vxm-area");
}

// The format must take an unsigned long long first and, if it has a second conversion, a size_t.
// With a single conversion b is passed but ignored, as printf formatting allows. Text beyond 127
// characters is cut off.
void area_commands_log(const char* fmt, unsigned long long a, size_t b = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  tolvendi::ALog.log_info(buf);
}

}  // namespace

// The selection must hold this one node and nothing else; a second object of any kind gives 0.
uint64_t VXMSkiaView::soleFittableAreaText() const {
  if (!isSkiaMaster() || !scene_) return 0;
  const std::vector<uint64_t>& sel = scene_->selection();
  return sel.size() == 1 && area_commands_is_area(*scene_, sel[0]) ? sel[0] : 0;
}

// Other objects may be selected alongside, as long as exactly one is area text. A rectangle, an
// area text and a circle give the text; two area texts give 0.
uint64_t VXMSkiaView::soleWrappableAreaText() const {
  if (!isSkiaMaster() || !scene_) return 0;
  uint64_t found = 0;
  int count = 0;
  for (uint64_t n : scene_->selection())
    if (area_commands_is_area(*scene_, n)) {
      found = n;
      ++count;
    }
  return count == 1 ? found : 0;
}

// Id 0 is turned away here, so callers can pass on what the selection helpers return without
// testing it. Op's answer decides whether the document is marked and committed, so an op that
// changes something must return true. A node that is not editable area text ends the call without
// a redraw.
bool VXMSkiaView::runAreaCommand(uint64_t nid, const std::function<bool(svgscene::TextEditor&)>& op) {
  if (!nid || !scene_) return false;
  bool changed = false;
  {
    svgscene::TextEditor ed(scene_, nid);
    if (!ed.editable() || !ed.isArea()) return false;
    ed.setAreaMeasure(vxm_area_measure());
    changed = op(ed);
    // Pending edits are flushed while the editor still exists, whatever op answered. The block
    // then ends the editor's life before the document is dropped and the commit fired, so both
    // come after its last write.
    ed.flushPending();
  }
  if (changed) {
    dropDocument();
    if (isSkiaMaster()) fireMasterCommit();
  }
  renderNow();
  return changed;
}

// Uses a throwaway editor and the same selection rule and editor tests as fitAreaTextToContent, so
// the menu and the command agree on the element.
bool VXMSkiaView::canFitAreaTextToContent() const {
  const uint64_t nid = soleFittableAreaText();
  if (!nid) return false;
  svgscene::TextEditor ed(scene_, nid);
  return ed.editable() && ed.isArea() && ed.area_can_fit();
}

bool VXMSkiaView::canFitHeadline() const {
  const uint64_t nid = soleFittableAreaText();
  if (!nid) return false;
  svgscene::TextEditor ed(scene_, nid);
  return ed.editable() && ed.isArea() && ed.canFitHeadline();
}

bool VXMSkiaView::fitAreaTextToContent() {
  const uint64_t nid = soleFittableAreaText();
  const bool done = runAreaCommand(nid, [](svgscene::TextEditor& ed) { return ed.fitAreaToContent(); });
  if (done) area_commands_log("[ZiveDudid] fit area-text frame to content nid=%llu", nid);
  return done;
}

bool VXMSkiaView::fitHeadline() {
  const uint64_t nid = soleFittableAreaText();
  const bool done = runAreaCommand(nid, [](svgscene::TextEditor& ed) { return ed.fitHeadline(); });
  if (done) area_commands_log("[ZiveDudid] fit headline nid=%llu", nid);
  return done;
}

// No value means there is no single editable area text. The plain "inset" repeats the top inset:
// with 4 at the top and 8 at the right it reads 4, so the four sides must be read for the full
// picture.
std::optional<VXMSkiaView::AreaTypeOptions> VXMSkiaView::areaTypeOptions() const {
  const uint64_t nid = soleFittableAreaText();
  if (!nid) return std::nullopt;
  svgscene::TextEditor ed(scene_, nid);
  if (!ed.editable() || !ed.isArea()) return std::nullopt;
  const svgscene::AreaTypeOptions o = ed.areaTypeOptions();
  return AreaTypeOptions{{"width", o.width},
                         {"height", o.height},
                         {"inset", o.insetTop},
                         {"insetTop", o.insetTop},
                         {"insetRight", o.insetRight},
                         {"insetBottom", o.insetBottom},
                         {"insetLeft", o.insetLeft},
                         {"vAlign", o.vAlign},
                         {"firstBaseline", o.firstBaseline},
                         {"firstBaselineMin", o.firstBaselineMin}};
}

bool VXMSkiaView::setAreaTypeOptions(const AreaTypeOptions& options) {
  const uint64_t nid = soleFittableAreaText();
  // A number that is not finite counts as absent, like one that is missing or
  // not a number at all; so does a text where a number belongs and the reverse.
  svgscene::AreaTypeOptionsUpdate u;
  // An option that is not taken leaves its field empty in the update, which keeps it distinct from
  // a given zero. Width 200 together with a height given as text sets the width alone.
  auto take = [&](const char* key, std::optional<double>& into) {
    auto it = options.find(key);
    if (it == options.end()) return;
    if (const double* v = std::get_if<double>(&it->second); v && std::isfinite(*v)) into = *v;
  };
  auto takeText = [&](const char* key, std::optional<std::string>& into) {
    auto it = options.find(key);
    if (it == options.end()) return;
    if (const std::string* v = std::get_if<std::string>(&it->second)) into = *v;
  };
  take("width", u.width);
  take("height", u.height);
  // The plain inset and the single sides are separate fields; when both are given, both reach the
  // editor.
  take("inset", u.inset);
  take("insetTop", u.insetTop);
  take("insetRight", u.insetRight);
  take("insetBottom", u.insetBottom);
  take("insetLeft", u.insetLeft);
  take("firstBaselineMin", u.firstBaselineMin);
  takeText("vAlign", u.vAlign);
  takeText("firstBaseline", u.firstBaseline);
  const bool done = runAreaCommand(nid, [&](svgscene::TextEditor& ed) { return ed.setAreaTypeOptions(u); });
  if (done) area_commands_log("[ZiveDudid] set area type options nid=%llu", nid);
  return done;
}

// Answers 1 or 0 for each action. Making needs one area text, at least one more selected object
// and the scene's consent. Releasing looks for the wrapping text through the selection and needs a
// list of wrap targets that is not empty.
std::map<std::string, double> VXMSkiaView::textWrapCaps() const {
  std::map<std::string, double> caps{{"make", 0}, {"release", 0}};
  if (!isSkiaMaster() || !scene_) return caps;
  const std::vector<uint64_t>& sel = scene_->selection();
  const uint64_t text = soleWrappableAreaText();
  if (text && sel.size() >= 2 && svgscene::can_take_text_wrap(*scene_, text)) caps["make"] = 1;
  if (const uint64_t w = svgscene::wrap_text_for_selection(*scene_, sel))
    if (!scene_->find(w)->attr("data-vxm-wrap-targets").empty()) caps["release"] = 1;
  return caps;
}

// Everything selected besides the text becomes an object to wrap around; with the text alone there
// is nothing to wrap and the answer is false.
bool VXMSkiaView::textWrapMake() {
  const uint64_t nid = soleWrappableAreaText();
  if (!nid) return false;
  std::vector<uint64_t> objects;
  for (uint64_t n : scene_->selection())
    if (n != nid) objects.push_back(n);
  if (objects.empty()) return false;
  const bool done = runAreaCommand(nid, [&](svgscene::TextEditor& ed) { return ed.makeTextWrap(objects); });
  if (done) area_commands_log("[ZiveDudid] text wrap make nid=%llu (%zu objects)", nid, objects.size());
  return done;
}

bool VXMSkiaView::textWrapRelease() {
  if (!isSkiaMaster() || !scene_) return false;
  const std::vector<uint64_t> sel = scene_->selection();
  const uint64_t nid = svgscene::wrap_text_for_selection(*scene_, sel);
  if (!nid) return false;
  std::vector<uint64_t> objects;
  // When the wrapping text is itself selected the list stays empty; otherwise it names the
  // selected objects. For a text wrapping A and B, selecting A passes {A}, while selecting the
  // text and A passes an empty list.
  if (std::find(sel.begin(), sel.end(), nid) == sel.end()) objects = sel;
  const bool done = runAreaCommand(nid, [&](svgscene::TextEditor& ed) { return ed.releaseTextWrap(objects); });
  if (done) area_commands_log("[ZiveDudid] text wrap release nid=%llu", nid);
  return done;
}

std::map<std::string, double> VXMSkiaView::textThreadCaps() const {
  std::map<std::string, double> caps{{"create", 0}, {"release", 0}, {"remove", 0}};
  if (!isSkiaMaster() || !scene_) return caps;
  const uint32_t bits = svgscene::thread_caps(*scene_, scene_->selection());
  // Each action has its own bit: 0x10001 allows create and remove but not release.
  caps["create"] = (bits & 0x1) ? 1 : 0;
  caps["release"] = (bits & 0x100) ? 1 : 0;
  caps["remove"] = (bits & 0x10000) ? 1 : 0;
  return caps;
}

void VXMSkiaView::textThreadCreate() {
  if (!isSkiaMaster() || !scene_ || scene_->selection().size() < 2) return;
  // The list is a copy, so op and the log line below work from the boxes as they were selected,
  // even if the scene's selection changes meanwhile. Its order is the selection's, and the first
  // box is the one the editor opens on; if that is not editable area text, runAreaCommand refuses.
  const std::vector<uint64_t> boxes = scene_->selection();
  if (runAreaCommand(boxes.front(), [&](svgscene::TextEditor& ed) { return ed.createThread(boxes); }))
    area_commands_log("[ZiveDudid] thread create (%llu boxes)", boxes.size());
}

// Works from any one selected node; runAreaCommand does the test for area text, and a refusal is
// neither logged nor reported.
void VXMSkiaView::textThreadRelease() {
  if (!isSkiaMaster() || !scene_ || scene_->selection().size() != 1) return;
  if (runAreaCommand(scene_->selection().front(), [](svgscene::TextEditor& ed) { return ed.releaseThread(); }))
    tolvendi::ALog.log_info("[ZiveDudid] thread release");
}

// Differs from textThreadRelease only in the editor call, removeThreading, which has its own bit
// in textThreadCaps.
void VXMSkiaView::textThreadRemove() {
  if (!isSkiaMaster() || !scene_ || scene_->selection().size() != 1) return;
  if (runAreaCommand(scene_->selection().front(), [](svgscene::TextEditor& ed) { return ed.removeThreading(); }))
    tolvendi::ALog.log_info("[ZiveDudid] thread remove");
}
