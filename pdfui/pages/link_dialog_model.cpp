/*
 * Holds the link tool's decisions apart from any widget. A page hit turns a world rectangle into
 * page coordinates, vxmInnermostLink picks the stored link at a point, and vxmLinkParamsFromJSON
 * turns it into parameters. VXMPdfLinkModel then keeps those while they are edited and says
 * whether they may be confirmed, and linkSpecDictionary writes them out as JSON. Unreadable or
 * incomplete input gives an empty result or leaves defaults standing.
 */
#include "pdfui/pages/link_dialog_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/values/colour/colour_values.h"

namespace {

// Leading and trailing spaces and tabs (not line breaks) off.
std::string link_model_trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text of blanks alone ends here; substr would throw with npos as its start.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The pointer leads into object itself, so it holds only while object lives and is not changed.
// Null means the key is absent.
const nlohmann::json* link_model_key(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// out is left alone when the key is missing or not a string, so callers put the default in it
// beforehand.
void link_model_string(const nlohmann::json& link, const char* key, std::string& out) {
  if (const nlohmann::json* v = link_model_key(link, key); v && v->is_string()) out = v->get<std::string>();
}

std::optional<double> link_model_number(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = link_model_key(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

}  // namespace

// The clamp runs in the body because it needs info_, which is initialised after params.
VXMPdfLinkModel::VXMPdfLinkModel(const VXMPdfLinkInfo& info, const VXMPdfLinkParams& p) : params(p), info_(info) {
  setPage1(params.page1);
}

void VXMPdfLinkModel::setPage1(int64_t page) {
  // With 12 pages, 40 becomes 12 and -3 becomes 1. With a page count of 0 the upper bound is still
  // 1, so the result never falls below 1.
  params.page1 = page < 1 ? 1 : std::min<int64_t>(page, std::max<int64_t>(1, info_.pageCount));
}

std::string VXMPdfLinkModel::explanation() const {
  if (params.action == "goto")
    return "Type the page and the magnification the reader should land on. The link is stored as a destination "
           "inside this document.";
  if (params.action == "web")
    return "Type the address the reader should open. It is stored as a URI action, exactly as any other PDF reader "
           "writes one.";
  if (params.action == "none") return "The rectangle highlights when clicked and navigates nowhere.";
  // Reached by "unchanged", the action a foreign link is read back with; the three actions above
  // have their own text even on such a link.
  if (info_.foreignAction)
    return "This link carries an action this app does not author: " + *info_.foreignAction + " " +
           "Confirming keeps it exactly as the file states it.";
  return {};
}

bool VXMPdfLinkModel::canConfirm() const {
  // Trimmed for the test only: an address of blanks cannot be confirmed, but params.uri keeps its
  // blanks.
  if (params.action == "web") return !link_model_trim(params.uri).empty();
  // The clamp alone is not enough: with a page count of 0, page1 is 1 and confirming stays off.
  if (params.action == "goto") return params.page1 >= 1 && params.page1 <= info_.pageCount;
  return true;
}

nlohmann::json linkSpecDictionary(const VXMPdfLinkParams& p) {
  const VXMColorValue rgb = rgbFromHex(p.colorHex);
  nlohmann::json spec = {{"border", p.visible ? "visible" : "invisible"},
                         {"highlight", p.highlight},
                         {"width", p.width},
                         {"style", p.style},
                         {"color", {rgb.r, rgb.g, rgb.b}},
                         {"action", p.action}};
  if (p.action == "goto") {
    spec["page1"] = p.page1;
    spec["magnification"] = p.magnification;
    // The stored position and zoom go out only with "fitView". Under another magnification they
    // stay in the parameters but are left out of the spec, as is a zoom of 0 or less.
    if (p.magnification == "fitView") {
      if (p.destX) spec["x"] = *p.destX;
      if (p.destY) spec["y"] = *p.destY;
      if (p.destZoom && *p.destZoom > 0) spec["zoom"] = *p.destZoom;
    }
  }
  if (p.action == "web") spec["uri"] = p.uri;
  return spec;
}

std::optional<nlohmann::json> vxmInnermostLink(const std::string& linksJSON, double x, double y) {
  // With exceptions off, bad text parses to a discarded value, which is not an array and so ends
  // at the next line.
  const nlohmann::json links = nlohmann::json::parse(linksJSON, nullptr, false);
  if (!links.is_array()) return std::nullopt;
  std::optional<nlohmann::json> best;
  double bestArea = std::numeric_limits<double>::max();
  for (const nlohmann::json& link : links) {
    if (!link.is_object()) continue;
    const nlohmann::json* rect = link_model_key(link, "rect");
    if (!rect || !rect->is_object()) continue;
    const std::optional<double> rx = link_model_number(*rect, "x"), ry = link_model_number(*rect, "y"),
                                rw = link_model_number(*rect, "w"), rh = link_model_number(*rect, "h");
    if (!rx || !ry || !rw || !rh || !(*rw > 0) || !(*rh > 0)) continue;
    if (x < *rx || x > *rx + *rw || y < *ry || y > *ry + *rh) continue;
    const double area = *rw * *rh;
    // For a point inside both a 100 by 20 link (2000) and a 40 by 10 link (400), the second wins.
    // The strict comparison keeps the earlier of two equal areas.
    if (area < bestArea) {
      bestArea = area;
      best = link;
    }
  }
  return best;
}

VXMPdfLinkReading vxmLinkParamsFromJSON(const nlohmann::json& link, int64_t pageIndex) {
  VXMPdfLinkReading out;
  VXMPdfLinkParams& p = out.params;
  std::string border = "visible";
  link_model_string(link, "border", border);
  // Starting from "visible" makes a link without the key visible; a string other than that one
  // makes it invisible.
  p.visible = border == "visible";
  link_model_string(link, "highlight", p.highlight);
  link_model_string(link, "width", p.width);
  link_model_string(link, "style", p.style);
  link_model_string(link, "magnification", p.magnification);
  link_model_string(link, "uri", p.uri);
  if (const nlohmann::json* colour = link_model_key(link, "color");
      colour && colour->is_array() && colour->size() >= 3 && (*colour)[0].is_number() && (*colour)[1].is_number() &&
      (*colour)[2].is_number()) {
    // Components are held to 0 to 1, so 1.5 counts as 1. Entries after the third are ignored.
    auto c = [&](size_t i) { return std::clamp((*colour)[i].get<double>(), 0.0, 1.0); };
    p.colorHex = hexStringFromRGB(c(0), c(1), c(2));
  }
  if (const nlohmann::json* page = link_model_key(link, "page1"); page && page->is_number())
    p.page1 = page->get<int64_t>();
  else
    p.page1 = pageIndex + 1;
  p.destX = link_model_number(link, "x");
  p.destY = link_model_number(link, "y");
  p.destZoom = link_model_number(link, "zoom");
  // The struct's own default is "goto", so this reset keeps a link without a stored action from
  // turning into a jump.
  p.action = "none";
  link_model_string(link, "action", p.action);
  if (p.action == "other") {
    p.action = "unchanged";
    std::string summary;
    link_model_string(link, "summary", summary);
    // Set even when the summary is missing and stays empty, because its presence is what makes the
    // dialog offer to keep the action.
    out.foreignAction = summary;
  }
  return out;
}

std::optional<VXMPdfPageHit> vxmPageUnderCentre(const std::vector<std::map<std::string, double>>& chrome,
                                                const gfx::Rect& world) {
  const double cx = world.x() + world.width() / 2, cy = world.y() + world.height() / 2;
  for (size_t i = 0; i < chrome.size(); ++i) {
    const auto& e = chrome[i];
    auto at = [&](const char* k) -> std::optional<double> {
      const auto it = e.find(k);
      return it == e.end() ? std::nullopt : std::optional<double>(it->second);
    };
    const std::optional<double> x = at("x"), y = at("y"), w = at("w"), h = at("h");
    // Written as !(w > 0) so that NaN is skipped too. A skipped entry still counts in i, which
    // keeps page equal to the position in chrome.
    if (!x || !y || !w || !h || !(*w > 0) || !(*h > 0)) continue;
    if (cx < *x || cx > *x + *w || cy < *y || cy > *y + *h) continue;
    // Only the centre must lie on the page, so the origin can be negative: a 40 by 20 rectangle at
    // (90, 40) has its centre at (110, 50), and on a page at (100, 0) it gives x = -10, y = 40.
    // Where pages overlap, the first listed wins.
    return VXMPdfPageHit{int64_t(i), world.x() - *x, world.y() - *y};
  }
  return std::nullopt;
}
