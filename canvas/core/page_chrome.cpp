/*
 * Holds a document's pages and spreads and keeps the camera's page rect on the current spread.
 * setPageChrome replaces the lists, rebuilds the band indexes, and compares a geometry signature
 * with the last one to tell whether the view should be fitted again. As the camera moves,
 * updateTargetSpreadForCamera switches the current spread without moving the picture. The
 * visible-page and ruler queries read the indexes made by rebuildPageBands, so these must be
 * rebuilt whenever pages or spread rects change.
 */
#include "canvas/core/page_chrome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

namespace {

bool positive(double v) { return v > 0 && std::isfinite(v); }
bool isFin(double v) { return std::isfinite(v); }

// A number of the geometry signature to three decimals, as its count of
// thousandths (values too large for that, and those that are not finite,
// by their bits). Formatting every number as text cost more than the rest
// of a resync of a long document.
void appendNumber(std::string& s, double v) {
  // Rounding makes 1.2344 and 1.2336 both 1234, so noise below that does not count as a change.
  // The 9e15 limit lies under 2^53, where a double still holds every whole number exactly;
  // infinities and NaN fail the test and go in by their bits.
  const double thousandths = std::round(v * 1000);
  int64_t q = 0;
  if (std::fabs(thousandths) < 9e15) {
    q = static_cast<int64_t>(thousandths);
  } else {
    std::memcpy(&q, &v, sizeof q);
  }
  s.append(reinterpret_cast<const char*>(&q), sizeof q);
}

bool hasSize(const VXMSpreadRect& r) { return positive(r.w) && positive(r.h); }

}  // namespace

VXMPageModel::SetResult VXMPageModel::setPageChrome(const std::vector<VXMPageChromeInput>& input, bool sceneBound,
                                                    const gfx::Rect& pageRectFromScene, VXMCamera& camera) {
  // The current spread's size and page identifiers are taken before the lists are cleared; they
  // are what lets the same spread be found again afterwards.
  const int32_t oldSpread = curSpread;
  const bool oldValid = oldSpread >= 0 && size_t(oldSpread) < spreadRects.size();
  const double oldW = oldValid ? spreadRects[oldSpread].w : 0, oldH = oldValid ? spreadRects[oldSpread].h : 0;
  std::set<std::string> oldSelves;
  if (oldValid)
    for (const auto& p : pages)
      if (p.spreadIndex == oldSpread && !p.pageSelf.empty()) oldSelves.insert(p.pageSelf);

  pages.clear();
  spreadRects.clear();
  curSpread = 0;
  for (const auto& in : input) {
    if (!in.x || !in.y || !in.w || !in.h) continue;
    VXMPageChrome p;
    p.x = *in.x, p.y = *in.y, p.w = *in.w, p.h = *in.h;
    if (!isFin(p.x) || !isFin(p.y) || !positive(p.w) || !positive(p.h)) continue;
    // A missing or negative index becomes spread 0. The upper limit is checked before the resize
    // below, so one huge index cannot make spreadRects grow without bound.
    const int64_t spread = std::max<int64_t>(in.spreadIndex.value_or(0), 0);
    if (spread > kMaxSpreadIndex) continue;
    p.spreadIndex = int32_t(spread);
    if (in.marginW && in.marginH) {
      p.marginX = in.marginX.value_or(0), p.marginY = in.marginY.value_or(0);
      p.marginW = *in.marginW, p.marginH = *in.marginH;
      // One margin value that is not finite drops the whole margin, but the page stays.
      if (!isFin(p.marginX) || !isFin(p.marginY) || !isFin(p.marginW) || !isFin(p.marginH))
        p.marginX = p.marginY = p.marginW = p.marginH = 0;
      p.hasMargin = p.marginW > 0 && p.marginH > 0;
    }
    for (double c : in.columnsX)
      if (isFin(c)) p.columnsX.push_back(c);
    p.pageSelf = in.pageSelf.value_or("");
    p.pageName = in.pageName.value_or("");
    if (spreadRects.size() <= size_t(spread)) spreadRects.resize(size_t(spread) + 1);
    VXMSpreadRect& sr = spreadRects[size_t(spread)];
    // The first page with a usable spread rect sets it for the whole spread; later pages cannot
    // change it.
    if (!(sr.w > 0) && in.spreadW && in.spreadH && positive(*in.spreadW) && positive(*in.spreadH) &&
        isFin(in.spreadX.value_or(0)) && isFin(in.spreadY.value_or(0)))
      sr = {in.spreadX.value_or(0), in.spreadY.value_or(0), *in.spreadW, *in.spreadH};
    pages.push_back(std::move(p));
  }
  // Spreads given no rect get the box around their pages: pages spanning x 0 to 100 and 110 to 210
  // make one 210 wide. An index no page uses keeps width 0, which hasSize rejects later.
  for (size_t s = 0; s < spreadRects.size(); ++s) {
    if (spreadRects[s].w > 0) continue;
    gfx::Rect box;
    bool any = false;
    for (const auto& p : pages) {
      if (size_t(p.spreadIndex) != s) continue;
      const gfx::Rect r = gfx::Rect::XYWH(p.x, p.y, p.w, p.h);
      box = any ? gfx::Rect::LTRB(std::min(box.left, r.left), std::min(box.top, r.top),
                                  std::max(box.right, r.right), std::max(box.bottom, r.bottom))
                : r;
      any = true;
    }
    if (any) spreadRects[s] = {box.left, box.top, box.width(), box.height()};
  }
  // Must follow the loop above, since the rows and ruler runs are built from the completed spread
  // rects.
  rebuildPageBands();

  SetResult result;
  if (sceneBound) {
    // The scene's rect is the fallback: it stays in the camera when spread 0, current at this
    // point, has no usable size.
    camera.wx = pageRectFromScene.left, camera.wy = pageRectFromScene.top;
    camera.ww = pageRectFromScene.width(), camera.wh = pageRectFromScene.height();
    result.spreadApplied = applyCurrentSpreadPageRect(camera);
  }

  // Page names are not part of the signature, so a rename alone leaves the camera as it is.
  std::string sig;
  sig.reserve(pages.size() * (8 * sizeof(int64_t) + 16));
  for (const auto& p : pages) {
    for (double v : {p.x, p.y, p.w, p.h, p.marginX, p.marginY, p.marginW, p.marginH}) appendNumber(sig, v);
    for (double c : p.columnsX) appendNumber(sig, c);
    sig += p.pageSelf + ";|";
  }
  sig += "#";
  for (const auto& s : spreadRects) {
    for (double v : {s.x, s.y, s.w, s.h}) appendNumber(sig, v);
    sig += "|";
  }
  result.geometryChanged = lastChromeGeomChanged = sig != pageChromeSig;
  pageChromeSig = std::move(sig);

  if (result.geometryChanged) {
    result.camera = CameraAction::FitPage;
    if (sceneBound && !oldSelves.empty() && oldW > 0 && oldH > 0) {
      for (const auto& p : pages) {
        if (p.pageSelf.empty() || !oldSelves.count(p.pageSelf)) continue;
        const auto& s = spreadRects[size_t(p.spreadIndex)];
        // The camera is kept only if the spread now holding a former page has its old size within
        // 0.5 units: 800 to 800.4 keeps it, 800 to 801 fits the page. The first page recognised
        // decides.
        if (std::fabs(s.w - oldW) <= 0.5 && std::fabs(s.h - oldH) <= 0.5) {
          curSpread = p.spreadIndex;
          result.spreadApplied = applyCurrentSpreadPageRect(camera);
          result.camera = CameraAction::KeepCamera;
        }
        break;
      }
    }
  } else if (oldSpread > 0 && size_t(oldSpread) < spreadRects.size()) {
    // curSpread was reset to 0 above, so unchanged geometry has to put the former spread back.
    curSpread = oldSpread;
    result.spreadApplied = applyCurrentSpreadPageRect(camera);
  }
  return result;
}

bool VXMPageModel::applyCurrentSpreadPageRect(VXMCamera& camera) {
  if (spreadRects.empty()) return false;
  // An index out of range falls back to spread 0; when false is returned the camera is untouched.
  if (curSpread < 0 || size_t(curSpread) >= spreadRects.size()) curSpread = 0;
  const VXMSpreadRect& s = spreadRects[size_t(curSpread)];
  if (!hasSize(s)) return false;
  camera.wx = s.x, camera.wy = s.y, camera.ww = s.w, camera.wh = s.h;
  return true;
}

bool VXMPageModel::updateTargetSpreadForCamera(VXMCamera& camera) {
  if (spreadRects.size() < 2 || !(camera.backingScale > 0) || !(camera.drawableW > 0) || !(camera.drawableH > 0))
    return false;
  // Taken before the page rect changes, because zoom and pan are relative to that rect.
  const gfx::Point centre = camera.worldFromView(camera.viewCentrePoint());
  int best = -1;
  double bestDist = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < spreadRects.size(); ++i) {
    const VXMSpreadRect& s = spreadRects[i];
    if (!hasSize(s)) continue;
    // Distance from the view's centre to the nearest point of the spread, 0 when inside. On a tie
    // the lower index wins, as only a smaller distance replaces the best.
    const double dx = std::max({s.x - centre.x, 0.0, centre.x - (s.x + s.w)});
    const double dy = std::max({s.y - centre.y, 0.0, centre.y - (s.y + s.h)});
    const double d = std::hypot(dx, dy);
    if (d == 0) {
      best = int(i);
      break;
    }
    if (d < bestDist) bestDist = d, best = int(i);
  }
  if (best < 0 || best == curSpread) return false;
  const double oldW = camera.ww > 0 ? camera.ww : 1, oldH = camera.wh > 0 ? camera.wh : 1, oldZoom = camera.zoom;
  curSpread = best;
  if (!applyCurrentSpreadPageRect(camera)) return true;
  const double oldFit = std::min(camera.drawableH / oldH, camera.drawableW / oldW);
  const double newFit = std::min(camera.drawableH / camera.wh, camera.drawableW / camera.ww);
  if (oldFit > 0 && newFit > 0) {
    // Zoom is a factor on the fit scale, so it is converted to keep the scale on screen: zoom 1.5
    // on a fit of 2 is scale 3, and on a spread whose fit is 1 it becomes zoom 3.
    const double z = oldZoom * oldFit / newFit;
    if (z > 0 && std::isfinite(z)) camera.zoom = z;
  }
  const double s = oldZoom * oldFit;
  if (s > 0) {
    const gfx::Point c = camera.pageCentre();
    // Puts the old centre back in the middle: at scale 3 and backing scale 2, a page centre 100
    // units right of it needs a pan of 150.
    camera.pan = {s * (c.x - centre.x) / camera.backingScale, s * (c.y - centre.y) / camera.backingScale};
  }
  return true;
}

void VXMPageModel::rebuildPageBands() {
  // pages.size() marks a spread that has no page.
  spreadFirstPages.assign(spreadRects.size(), pages.size());
  std::vector<double> tops(spreadRects.size(), std::numeric_limits<double>::infinity());
  std::vector<VXMPageBandIndex::Band> bands;
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto& p = pages[i];
    const size_t s = size_t(p.spreadIndex);
    if (spreadFirstPages[s] == pages.size()) spreadFirstPages[s] = i;
    // The band covers margins reaching outside the page, so the page is still found when only they
    // are in view.
    if (p.hasMargin)
      bands.push_back({std::min(p.marginY, p.y), std::max(p.y + p.h, p.marginY + p.marginH), i});
    else
      bands.push_back({p.y, p.y + p.h, i});
    tops[s] = std::min(tops[s], p.y);
  }
  pageBandIndex = VXMPageBandIndex(std::move(bands));
  // The cached answer holds indexes into the old lists and would be served again for an unmoved
  // camera.
  visibleValid_ = false;

  spreadRows.clear();
  rulerRuns.clear();
  for (size_t s = 0; s < spreadRects.size(); ++s) {
    const auto& r = spreadRects[s];
    if (!hasSize(r)) continue;
    spreadRows.push_back(r);
    rulerRuns.push_back({r.y, r.y + r.h, std::isfinite(tops[s]) ? tops[s] : r.y});
  }
  std::stable_sort(spreadRows.begin(), spreadRows.end(), [](auto& a, auto& b) { return a.y < b.y; });
  std::vector<VXMSpreadRect> rows;
  for (const auto& r : spreadRows) {
    // Spreads side by side, with exactly the same top, form one row as tall as the tallest.
    if (!rows.empty() && rows.back().y == r.y)
      rows.back().h = std::max(rows.back().h, r.h);
    else
      rows.push_back(r);
  }
  spreadRows = std::move(rows);
  std::vector<VXMPageBandIndex::Band> gaps;
  for (size_t i = 0; i + 1 < spreadRows.size(); ++i) {
    const double upperBottom = spreadRows[i].y + spreadRows[i].h, lowerTop = spreadRows[i + 1].y;
    // Rows may overlap, so the ends are put in order: rows 0 to 100 and 120 to 220 give 100 to
    // 120, while a lower row starting at 90 gives 90 to 100.
    gaps.push_back({std::min(lowerTop, upperBottom), std::max(lowerTop, upperBottom), i});
  }
  separatorBandIndex = VXMPageBandIndex(std::move(gaps));

  std::stable_sort(rulerRuns.begin(), rulerRuns.end(), [](auto& a, auto& b) { return a.from < b.from; });
  std::vector<VXMSpreadRun> runs;
  for (const auto& r : rulerRuns) {
    // Neighbouring runs with the same extent become one, with the smaller zero: page tops 10 and 5
    // give 5.
    if (!runs.empty() && runs.back().from == r.from && runs.back().to == r.to)
      runs.back().zero = std::min(runs.back().zero, r.zero);
    else
      runs.push_back(r);
  }
  rulerRuns = std::move(runs);
  std::vector<VXMPageBandIndex::Band> runBands;
  for (size_t i = 0; i < rulerRuns.size(); ++i) runBands.push_back({rulerRuns[i].from, rulerRuns[i].to, i});
  rulerBandIndex = VXMPageBandIndex(std::move(runBands));
}

std::vector<std::size_t> VXMPageModel::visiblePageIndexes(const VXMCamera& camera) {
  const gfx::Rect v = camera.visibleWorldRect();
  const double s = camera.scale();
  // 32 view points above and below in world units: at backing scale 2 and 4 device pixels per
  // unit, 16 units.
  const double margin = s > 0 ? 32 * camera.backingScale / s : 0;
  const gfx::Rect widened = gfx::Rect::LTRB(v.left, v.top - margin, v.right, v.bottom + margin);
  if (visibleValid_ && widened == visibleCacheRect_) return visiblePages_;
  // Only the vertical range is asked for, so a page beside the view can be listed too. The
  // separators are refreshed with the pages because both share one cached rect.
  visiblePages_ = pageBandIndex.query(widened.top, widened.bottom);
  visibleSeparators_ = separatorBandIndex.query(widened.top, widened.bottom);
  visibleCacheRect_ = widened;
  visibleValid_ = true;
  return visiblePages_;
}

std::vector<VXMSpreadRun> VXMPageModel::rulerSpreadRuns(const gfx::Rect& visibleWorld) const {
  if (pages.empty() || rulerRuns.size() <= 1) return {};
  auto hits = rulerBandIndex.query(visibleWorld.top, visibleWorld.bottom);
  size_t first, last;
  if (hits.empty()) {
    // With no run in view, the first one starting at or below the view's top is taken, else the
    // last. For runs at 0, 120 and 240, each 100 long, a view from 105 to 115 picks the second,
    // and widening by one on each side returns all three.
    first = rulerRuns.size() - 1;
    for (size_t i = 0; i < rulerRuns.size(); ++i)
      if (rulerRuns[i].from >= visibleWorld.top) {
        first = i;
        break;
      }
    last = first;
  } else {
    first = hits.front(), last = hits.back();
  }
  if (first > 0) --first;
  if (last + 1 < rulerRuns.size()) ++last;
  return {rulerRuns.begin() + long(first), rulerRuns.begin() + long(last) + 1};
}

gfx::Rect VXMPageModel::contentBounds(const VXMCamera& camera) const {
  gfx::Rect u;
  bool any = false;
  for (const auto& s : spreadRects) {
    if (!hasSize(s)) continue;
    const gfx::Rect r = gfx::Rect::XYWH(s.x, s.y, s.w, s.h);
    u = any ? gfx::Rect::LTRB(std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                              std::max(u.bottom, r.bottom))
            : r;
    any = true;
  }
  // Without a usable spread the camera's page rect stands in, and an empty rect when that has no
  // size either.
  if (any) return u;
  if (camera.ww > 0 && camera.wh > 0) return gfx::Rect::XYWH(camera.wx, camera.wy, camera.ww, camera.wh);
  return {};
}
