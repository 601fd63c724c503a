// Placing a PNG or JPEG picture, or the first page of another PDF, on a page:
// an image element with the bytes as a base64 "data:" URL goes into the
// page's group of the projected scene in one transaction, and the
// write-back writes it into the page's content as one history step (or
// refuses it and puts the scene back).
#include <exception>
#include <string>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/content/pdfc.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/base64.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"

namespace {

// The first element below `node`, depth first in document order, that is
// the page group named `name`.
uint64_t place_page_group(const svgscene::Node& node, const std::string& name) {
  for (const svgscene::Node& child : node.children) {
    if (child.kind != svgscene::NodeKind::Element) continue;
    if (child.attr("class") == "vxm-pdf-page" && child.attr("data-pdf-page") == name) return child.nid;
    if (const uint64_t found = place_page_group(child, name)) return found;
  }
  return 0;
}

void place_clear_ids(svgscene::Node& node) {
  node.nid = 0;
  for (svgscene::Node& child : node.children) place_clear_ids(child);
}

}  // namespace

bool VXMPdfModel::placeImageData(const std::string& data, int64_t pageIndex, const pdfp::LayoutRect& rect) {
  const bool jpeg = data.size() >= 2 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xD8;
  return vxm_placeNodeWithMime(jpeg ? "image/jpeg" : "image/png", data, pageIndex, rect, "Place Image");
}

bool VXMPdfModel::placeVectorPDFData(const std::string& data, int64_t pageIndex, const pdfp::LayoutRect& rect) {
  return vxm_placeNodeWithMime("application/pdf", data, pageIndex, rect, "Place Graphic");
}

bool VXMPdfModel::vxm_placeNodeWithMime(const std::string& mime, const std::string& bytes, int64_t pageIndex,
                                        const pdfp::LayoutRect& rect, const std::string& label) {
  if (!_doc || !_hold || !_scene || !_wb) return false;
  if (bytes.empty() || pageIndex < 0 || !(rect.width > 0) || !(rect.height > 0)) return false;
  if (pageIndex >= pageCount()) return false;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
  }
  if (pageId < 0) return false;
  try {
    const uint64_t group = place_page_group(_scene->root(), "p" + std::to_string(pageId));
    if (group == 0) return false;
    const std::string text = "<image x=\"" + pdfc::format_number(rect.x) + "\" y=\"" + pdfc::format_number(rect.y) +
                             "\" width=\"" + pdfc::format_number(rect.width) + "\" height=\"" +
                             pdfc::format_number(rect.height) + "\" xlink:href=\"data:" + mime + ";base64," +
                             svgscene::base64_encode(bytes) + "\"/>";
    svgscene::Document read = svgscene::parse_svg(text);
    const svgscene::Node* element = nullptr;
    for (const svgscene::Node& n : read.root.children)
      if (n.kind == svgscene::NodeKind::Element) {
        element = &n;
        break;
      }
    if (!element) return false;
    svgscene::Node copy = *element;
    place_clear_ids(copy);
    const int32_t committed = _wb->stats().committed;
    svgscene::Transaction tx = _scene->begin(label);
    const svgscene::Node* parent = _scene->find(group);
    tx.insert_node(group, parent ? parent->children.size() : 0, std::move(copy));
    _scene->commit(tx);
    return _wb->stats().committed == committed + 1;
  } catch (const std::exception& e) {
    tolvendi::ALog.log_error(std::string("[pdf] placing refused: ") + e.what());
    return false;
  }
}
