// Commands on the selected anchors of the path edit session: round corners,
// smooth and average (over the edited path and its companions), segment type,
// clone, delete, open/close, reorient and join (the edited path only), moving
// and placing anchors by number, adding an anchor where the user points.
// Each is one labelled undo step, or none when nothing changed; numbers that
// are not finite change nothing.
#include <algorithm>
#include <cmath>

#include "canvas/core/path_edit.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/path_segments.h"
#include "scene/render/renderer.h"

namespace {

// Edits travel as path data: a command turns the session's raw segments into a d string, lets a
// geometry helper or its own anchor moves change it, and writes the result to the node. Where
// companions take part, one transaction covers the edited path and peCo, is rolled back if it
// holds no changes, and is followed by a reload of raw segments, draft and grips. Commands on the
// edited path alone hand over to commitMasterPathD or writeBackPathOpSegs. Selections are segment
// indices, which an edit can renumber, so several commands remap or clear them after writing.
bool anchorCommandsFinite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

// Runs op on each path that has selected anchors before any transaction opens. Op gets the path
// data and the selected segments, and returns the new d and the indices to select in it; an empty
// d leaves that path as it is. False means only that there is no scene or session; a run that
// changed nothing still answers true.
bool VXMSkiaView::anchorCommandMulti(const std::string& label, const AnchorOp& op) {
  if (!scene_ || !pathEdit) return false;
  std::vector<int> mainSelect;
  const std::string mainD = peSelected.empty() ? std::string() : op(vxm_raw_segments_to_d(peRaw), peSelected, &mainSelect);
  std::vector<std::pair<size_t, std::pair<std::string, std::vector<int>>>> answers;
  // Answers are keyed by index into peCo, so peCo must keep its size and order until the reload
  // loop after the commit has used them.
  for (size_t i = 0; i < peCo.size(); ++i) {
    if (peCo[i].selected.empty()) continue;
    std::vector<int> sel;
    std::string d = op(vxm_raw_segments_to_d(peCo[i].raw), peCo[i].selected, &sel);
    if (!d.empty()) answers.push_back({i, {std::move(d), std::move(sel)}});
  }
  if (mainD.empty() && answers.empty()) {
    renderNow();
    return true;
  }
  svgscene::Transaction tx = scene_->begin(label);
  // If the write is refused, mainWritten stays false and the session keeps its old raw segments
  // and selection, which still match the node.
  const bool mainWritten = !mainD.empty() && peSetEditedD(mainD, tx);
  for (const auto& [i, a] : answers) tx.set_attr(peCo[i].nid, "d", a.first);
  tx.set_selection_after(selection_);
  if (tx.changes().empty()) {
    scene_->rollback(tx);
    renderNow();
    return true;
  }
  scene_->commit(tx);
  // Keeps the wanted segments that own an anchor grip in the rebuilt list, once each. With anchor
  // grips on segments 2 and 3, a wish for {2, 2, 5} gives {2}.
  auto anchorsOnly = [](const std::vector<PEGrip>& grips, const std::vector<int>& want) {
    std::vector<int> out;
    for (int s : want)
      for (const PEGrip& g : grips)
        if (!g.ctrl && g.seg == s && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
  };
  if (mainWritten) {
    // The reload parses the text that was written, so indices, draft and grips describe the node's
    // new path. The grips must be rebuilt before anchorsOnly, which looks the wanted segments up
    // in them.
    peRaw = vxm_raw_segments_from_d(mainD);
    peDraft = peRaw;
    rebuildPEGripsFrom(peRaw);
    peSelected = anchorsOnly(peGrips, mainSelect);
    if (renderer_) renderer_->invalidate(pathEditNode);
  }
  for (const auto& [i, a] : answers) {
    PECompanion& c = peCo[i];
    c.raw = vxm_raw_segments_from_d(a.first);
    c.draft = c.raw;
    vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
    c.selected = anchorsOnly(c.grips, a.second);
    if (renderer_) renderer_->invalidate(c.nid);
  }
  documentEdited();
  fireMasterCommit();
  renderNow();
  return true;
}

bool VXMSkiaView::filletSelectedCornersRadius(double radius) {
  if (!masterModel_ || !pathEdit || !scene_ || !std::isfinite(radius)) return false;
  // A radius of zero or less is a handled request that does nothing but redraw, so it answers
  // true; an infinite or NaN radius was turned away above with false.
  if (!(radius > 0)) {
    renderNow();
    return true;
  }
  return anchorCommandMulti("Round corners", [radius](const std::string& d, const std::vector<int>& sel,
                                                      std::vector<int>* out) {
    return svgscene::fillet_anchors(d, sel, out, radius);
  });
}

// With no point selected this answers false, whereas averaging too few points answers true.
bool VXMSkiaView::smoothSelectedAnchors() {
  if (!masterModel_ || !pathEdit || !scene_ || peSelectedPointTotal() == 0) return false;
  return anchorCommandMulti("Smooth", [](const std::string& d, const std::vector<int>& sel, std::vector<int>* out) {
    return svgscene::smooth_anchors(d, sel, out);
  });
}

// Averages in world space, because each path has its own matrix: anchors go out through abs, the
// mean is taken there, and each target comes back through the owner's inv. Axis "x" levels x only,
// "y" levels y only, and any other text levels both. World points (0,0) and (10,4) have the mean
// (5,2), so "x" sends them to (5,0) and (5,4).
bool VXMSkiaView::pathEditAverageSelectedPoints(const std::string& axis) {
  if (!pathEditActive()) return false;
  struct Entry {
    int owner;  // -1 the edited path, else the companion's index
    int seg;
    svgscene::Point world;
  };
  std::vector<Entry> entries;
  auto collect = [&](int owner, const std::vector<RawSeg>& raw, const svgscene::Mat3& abs, const std::vector<int>& sel) {
    const std::vector<VXMSegGeom> g = vxm_raw_seg_geometry(raw);
    for (int s : sel)
      if (s >= 0 && s < int(g.size())) entries.push_back({owner, s, abs.apply(g[size_t(s)].end)});
  };
  collect(-1, peRaw, peAbs, peSelected);
  for (size_t i = 0; i < peCo.size(); ++i) collect(int(i), peCo[i].raw, peCo[i].abs, peCo[i].selected);
  // One point is its own mean, so fewer than two leave nothing to move.
  if (entries.size() < 2) {
    renderNow();
    return true;
  }
  double mx = 0, my = 0;
  for (const Entry& e : entries) mx += e.world.x, my += e.world.y;
  mx /= double(entries.size()), my /= double(entries.size());
  const bool onlyX = axis == "x", onlyY = axis == "y";
  // The moves go into copies; the session's own segments stay untouched until the commit, so the
  // rollback below has nothing to restore in them.
  std::vector<RawSeg> mainCopy = peRaw;
  std::vector<std::vector<RawSeg>> coCopies;
  for (const PECompanion& c : peCo) coCopies.push_back(c.raw);
  bool mainMoved = false;
  std::vector<bool> coMoved(peCo.size(), false);
  for (const Entry& e : entries) {
    const svgscene::Point target{onlyY ? e.world.x : mx, onlyX ? e.world.y : my};
    const svgscene::Mat3& inv = e.owner < 0 ? peInv : peCo[size_t(e.owner)].inv;
    // Both points go through the same inverse and are then subtracted, which cancels the matrix's
    // translation and leaves the shift in path coordinates. A point already on its target yields
    // exactly zero and does not mark its path as moved.
    const svgscene::Point a = inv.apply(e.world), b = inv.apply(target);
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) continue;
    if (e.owner < 0) {
      vxm_pe_move_anchor(mainCopy, e.seg, dx, dy);
      mainMoved = true;
    } else {
      vxm_pe_move_anchor(coCopies[size_t(e.owner)], e.seg, dx, dy);
      coMoved[size_t(e.owner)] = true;
    }
  }
  svgscene::Transaction tx = scene_->begin("Average path points");
  const std::string mainD = mainMoved ? svgscene::normalize_path_d(vxm_raw_segments_to_d(mainCopy)) : std::string();
  const bool mainWritten = mainMoved && peSetEditedD(mainD, tx);
  // Holds each moved companion's written text at its peCo index, for the reload after the commit.
  std::vector<std::string> coD(peCo.size());
  for (size_t i = 0; i < peCo.size(); ++i)
    if (coMoved[i]) tx.set_attr(peCo[i].nid, "d", coD[i] = svgscene::normalize_path_d(vxm_raw_segments_to_d(coCopies[i])));
  tx.set_selection_after(selection_);
  if (tx.changes().empty()) {
    scene_->rollback(tx);
    renderNow();
    return true;
  }
  scene_->commit(tx);
  if (mainWritten) {
    peRaw = vxm_raw_segments_from_d(mainD);
    peDraft = peRaw;
    rebuildPEGripsFrom(peRaw);
    if (renderer_) renderer_->invalidate(pathEditNode);
  }
  for (size_t i = 0; i < peCo.size(); ++i) {
    if (!coMoved[i]) continue;
    peCo[i].raw = vxm_raw_segments_from_d(coD[i]);
    peCo[i].draft = peCo[i].raw;
    vxm_pe_build_grips(peCo[i].raw, &peCo[i].grips, &peCo[i].lines);
    if (renderer_) renderer_->invalidate(peCo[i].nid);
  }
  documentEdited();
  fireMasterCommit();
  renderNow();
  return true;
}

// Acts on the edited path only. An empty selection or an empty answer from set_segment_kind writes
// nothing, yet the call still answers true; false means that no session is active.
bool VXMSkiaView::pathEditSetSegType(int type) {
  if (!pathEditActive()) return false;
  if (!peSelected.empty()) {
    const std::string d = svgscene::set_segment_kind(vxm_raw_segments_to_d(peRaw), peSelected, type);
    if (!d.empty()) commitMasterPathD(d, "Toggle Path Segment Type");
  }
  renderNow();
  return true;
}

bool VXMSkiaView::pathEditCloneSelectedNodes() {
  if (!pathEditActive()) return false;
  if (!peSelected.empty()) {
    // Cloning here means asking for midpoint anchors on the selected segments; no coincident copy
    // of a node is requested.
    const std::string d = svgscene::add_midpoint_anchors(vxm_raw_segments_to_d(peRaw), peSelected);
    if (!d.empty()) commitMasterPathD(d, "Clone path node(s)");
  }
  renderNow();
  return true;
}

bool VXMSkiaView::pathEditDeleteSelectedNodes() {
  if (!pathEditActive()) return false;
  if (peSelected.empty()) {
    renderNow();
    return true;
  }
  // The lowest selected anchor is remembered by its ordinal before the delete, since the segment
  // indices no longer fit afterwards.
  const int ordinal = peAnchorOrdinalOfSeg(*std::min_element(peSelected.begin(), peSelected.end()));
  writeBackPathOpSegs(peSelected, "delete", 1, 0);
  // The delete can end the session, so pathEdit is tested again before the selection is touched.
  if (pathEdit) {
    peSelected.clear();
    peSelectAnchorOrdinal(ordinal);
  }
  renderNow();
  return true;
}

// Takes one of two routes. Unless the canvas is master and a companion has selected anchors, the
// delete goes through writeBackPathOpSegs for the edited path alone; otherwise one transaction
// covers all the paths and the session is rebuilt from what remains.
void VXMSkiaView::deletePathEditNodesBreakingClosed(bool breakClosed) {
  if (peSelectedPointTotal() == 0) return;
  const bool companionsSelected =
      std::any_of(peCo.begin(), peCo.end(), [](const PECompanion& c) { return !c.selected.empty(); });
  if (!(isSkiaMaster() && companionsSelected)) {
    // An anchor is selected again only after a delete that breaks closed paths on the master
    // canvas; -1 stands for no anchor.
    const int ordinal = isSkiaMaster() && breakClosed && !peSelected.empty()
                            ? peAnchorOrdinalOfSeg(*std::min_element(peSelected.begin(), peSelected.end()))
                            : -1;
    writeBackPathOpSegs(peSelected, "delete", breakClosed ? 1 : 0, 0);
    if (pathEdit) {
      peSelected.clear();
      peSelectAnchorOrdinal(ordinal);
    }
    return;
  }
  // Several paths: one step removes the emptied paths and rewrites the others.
  const int ordinal =
      peSelected.empty() ? -1 : peAnchorOrdinalOfSeg(*std::min_element(peSelected.begin(), peSelected.end()));
  svgscene::Transaction tx = scene_->begin("Delete node");
  bool mainGone = false;
  if (!peSelected.empty()) {
    // The helper reports through mainGone that nothing of the path is left, and then the node
    // itself is removed. An empty d without that report means no write.
    const std::string d = svgscene::delete_anchors(vxm_raw_segments_to_d(peRaw), peSelected, &mainGone, breakClosed);
    if (mainGone)
      tx.remove_node(pathEditNode);
    else if (!d.empty())
      peSetEditedD(d, tx);
  }
  std::vector<uint64_t> removed;
  for (const PECompanion& c : peCo) {
    if (c.selected.empty()) continue;
    bool gone = false;
    const std::string d = svgscene::delete_anchors(vxm_raw_segments_to_d(c.raw), c.selected, &gone, breakClosed);
    if (gone) {
      tx.remove_node(c.nid);
      removed.push_back(c.nid);
    } else if (!d.empty()) {
      tx.set_attr(c.nid, "d", d);
    }
  }
  // The step ends with no object selected, so its selection cannot name a node it removed.
  tx.set_selection_after({});
  if (tx.changes().empty()) {
    scene_->rollback(tx);
    return;
  }
  scene_->commit(tx);
  documentEdited();
  fireMasterCommit();
  // The session goes on with what is left.
  std::vector<uint64_t> survivors;
  // Survivors are gathered as node ids, because peCo is cleared and filled again below. An id must
  // be absent from the removed list and still be found in the scene.
  for (const PECompanion& c : peCo)
    if (std::find(removed.begin(), removed.end(), c.nid) == removed.end() && scene_->find(c.nid))
      survivors.push_back(c.nid);
  uint64_t edited = pathEditNode;
  const bool sameEdited = !mainGone && scene_->find(edited);
  // When the edited path is gone, the first surviving companion takes its place: with path 7
  // removed and 9 and 12 left, 9 becomes the edited path and 12 stays a companion. With no
  // survivors the session ends.
  if (!sameEdited) {
    if (survivors.empty()) {
      exitPathEdit();
      return;
    }
    edited = survivors.front();
    survivors.erase(survivors.begin());
  }
  pathEditNode = edited;
  peRaw = vxm_raw_segments_from_d(scene_->find(edited)->attr("d"));
  peDraft = peRaw;
  // The matrices are read again because the edited node may now be a different one, with its own
  // transform.
  peSetMatrices(edited, &peAbs, &peInv);
  rebuildPEGripsFrom(peRaw);
  if (renderer_) renderer_->invalidate(edited);
  peCo.clear();
  for (uint64_t c : survivors) peAddCompanionNode(c);
  peSelected.clear();
  // The ordinal was counted on the former edited path, so it means nothing on a companion that
  // took over.
  if (sameEdited) peSelectAnchorOrdinal(ordinal);
  renderNow();
}

// Needs exactly one selected anchor; any other count only redraws.
bool VXMSkiaView::pathEditOpenCloseSubpath() {
  if (!pathEditActive()) return false;
  if (peSelected.size() == 1) {
    int select = -1;
    const std::string d = svgscene::toggle_subpath_closed(vxm_raw_segments_to_d(peRaw), peSelected.front(), &select);
    if (!d.empty()) {
      commitMasterPathD(d, "Toggle path open/close");
      peSelected.clear();
      // The returned index counts in the new path, so it is checked against peRaw only after
      // commitMasterPathD has run.
      if (select >= 0 && select < int(peRaw.size())) peSelected.push_back(select);
    }
  }
  renderNow();
  return true;
}

// Answers -1 when there is no session, nothing is selected, or a companion has selected anchors
// too; otherwise reorient_target decides from the edited path.
int64_t VXMSkiaView::pathEditReorientTargetSeg() const {
  if (!pathEdit || peSelected.empty()) return -1;
  for (const PECompanion& c : peCo)
    if (!c.selected.empty()) return -1;
  return svgscene::reorient_target(vxm_raw_segments_to_d(peRaw), peSelected);
}

bool VXMSkiaView::pathEditReorientSubpath() {
  if (!pathEditActive()) return false;
  const int64_t target = pathEditReorientTargetSeg();
  // A negative target changes nothing and still answers true, so a caller that must know
  // beforehand asks pathEditReorientTargetSeg.
  if (target >= 0) {
    int select = -1;
    const std::string d = svgscene::reorient_subpath(vxm_raw_segments_to_d(peRaw), int(target), &select);
    if (!d.empty()) {
      commitMasterPathD(d, "Reorient path");
      peSelected.clear();
      if (select >= 0 && select < int(peRaw.size())) peSelected.push_back(select);
    }
  }
  renderNow();
  return true;
}

// Unlike its neighbours this reports a refusal: false if the selection is not exactly two anchors
// or join_endpoints returns nothing. The selection is cleared after a join, since its indices
// belong to the path before it.
bool VXMSkiaView::pathEditJoinSelectedAnchors() {
  if (!pathEditActive() || peSelected.size() != 2) return false;
  const std::string d = svgscene::join_endpoints(vxm_raw_segments_to_d(peRaw), peSelected[0], peSelected[1]);
  renderNow();
  if (d.empty()) return false;
  commitMasterPathD(d, "Join Paths");
  peSelected.clear();
  renderNow();
  return true;
}

// The shift is in the path's own coordinates, with no matrix applied, and selected anchors of
// companions stay put. A shift of (0,0) makes no undo step.
bool VXMSkiaView::pathEditMoveSelectedPointsDx(double dx, double dy) {
  if (!pathEditActive() || !anchorCommandsFinite(dx, dy)) return false;
  if (!peSelected.empty() && (dx != 0 || dy != 0)) {
    std::vector<RawSeg> copy = peRaw;
    for (int s : peSelected) vxm_pe_move_anchor(copy, s, dx, dy);
    commitMasterPathD(svgscene::normalize_path_d(vxm_raw_segments_to_d(copy)), "Move path point(s)");
  }
  renderNow();
  return true;
}

// Places the first selected anchor at an absolute position in path coordinates; other selected
// anchors do not follow. The move is target minus current end point: from (10,4) to (12,4) it is
// (2,0).
bool VXMSkiaView::pathEditSetSelectedAnchorX(double x, double y) {
  if (!pathEditActive() || !anchorCommandsFinite(x, y)) return false;
  if (!peSelected.empty()) {
    const std::vector<VXMSegGeom> g = vxm_raw_seg_geometry(peRaw);
    const int s = peSelected.front();
    if (s >= 0 && s < int(g.size())) {
      const double dx = x - g[size_t(s)].end.x, dy = y - g[size_t(s)].end.y;
      if (dx != 0 || dy != 0) {
        std::vector<RawSeg> copy = peRaw;
        vxm_pe_move_anchor(copy, s, dx, dy);
        commitMasterPathD(svgscene::normalize_path_d(vxm_raw_segments_to_d(copy)), "Move path point(s)");
      }
    }
  }
  renderNow();
  return true;
}

// All three keys are present even without a selection. The position is that of the first selected
// anchor, in the coordinates pathEditSetSelectedAnchorX takes, so a value read here can be passed
// back there. If its index is out of range, x and y stay 0 while count still tells the selection's
// size.
std::map<std::string, double> VXMSkiaView::pathEditSelectedAnchorInfo() const {
  std::map<std::string, double> info{{"count", 0}, {"x", 0}, {"y", 0}};
  if (!pathEdit || peSelected.empty()) return info;
  info["count"] = double(peSelected.size());
  const std::vector<VXMSegGeom> g = vxm_raw_seg_geometry(peRaw);
  const int s = peSelected.front();
  if (s >= 0 && s < int(g.size())) info["x"] = g[size_t(s)].end.x, info["y"] = g[size_t(s)].end.y;
  return info;
}

// Chooses the segment by the midpoint between neighbouring anchors, not by distance to the curve.
// With anchors at 0, 10 and 30 along a line the midpoints are 5 and 20; a point at 14 is 9 and 6
// away, so the second segment gets the anchor.
void VXMSkiaView::addNodeAtWorld(gfx::Point world) {
  std::vector<const PEGrip*> anchors;
  for (const PEGrip& g : peGrips)
    if (!g.ctrl) anchors.push_back(&g);
  if (anchors.size() < 2) return;
  // The pointer and the midpoints are compared in device space, one from world through the camera,
  // the others from path coordinates through peDevice.
  const gfx::Point p = cameraMatrix().mapPoint(world);
  double best = INFINITY;
  int seg = -1;
  for (size_t i = 1; i < anchors.size(); ++i) {
    // Segment 0 begins the path, so no segment leads into it that could be split.
    if (anchors[i]->seg <= 0) continue;
    const svgscene::Point mid{(anchors[i - 1]->pos.x + anchors[i]->pos.x) / 2,
                              (anchors[i - 1]->pos.y + anchors[i]->pos.y) / 2};
    const gfx::Point d = peDevice(peAbs, mid);
    const double dist = std::hypot(d.x - p.x, d.y - p.y);
    // The strict comparison keeps the earlier segment on a tie.
    if (dist < best) best = dist, seg = anchors[i]->seg;
  }
  if (seg < 0) return;
  // The segment is selected only for the length of the write; no anchor stays selected afterwards.
  peSelected = {seg};
  writeBackPathOpSegs({seg}, "add", 0, 0);
  peSelected.clear();
}
