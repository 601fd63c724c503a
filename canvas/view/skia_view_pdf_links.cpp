// PDF links with the selection tools and the zoom tool: the pointer over a
// link shows where it leads as the view's tooltip, and a click that stays
// within 2 world units hands the link to the controller to follow.
#include <QString>
#include <cmath>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"

// A press on a followable link stores it in pdfLinks_, drags only judge whether the pointer
// strayed, and the release follows it. Press, drag and release must arrive in that order, and the
// last two decline unless a press was taken. The tooltip works apart from this, from the link
// already held in pdfHoverProbe.
VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfLinkModel() const {
  return is_link_hover_tool(activeTool) ? pdfModel() : nullptr;
}

bool VXMSkiaView::vxm_pdfLinkMouseDownAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfLinkModel();
  // Without a handler to follow links the press is declined, leaving it to the caller.
  if (!m || !onNativePdfLinkFollow) return false;
  std::optional<VXMPdfPointerLink> link = m->linkAtWorldX(w.x, w.y);
  if (!link || !vxmPdfLinkFollowable(link->action)) return false;
  pdfLinks_.pdfLinkClickActive = true;
  pdfLinks_.pdfLinkClickMoved = false;
  pdfLinks_.pdfLinkClickStart = w;
  pdfLinks_.pdfLinkClickHit = std::move(link);
  return true;
}

bool VXMSkiaView::vxm_pdfLinkMouseDragged(gfx::Point w) {
  if (!pdfLinks_.pdfLinkClickActive) return false;
  // Each axis is judged alone, so (2, 2) is still a click and (2.5, 0) is not. The flag stays set
  // even if the pointer comes back.
  if (std::fabs(w.x - pdfLinks_.pdfLinkClickStart.x) > 2 || std::fabs(w.y - pdfLinks_.pdfLinkClickStart.y) > 2)
    pdfLinks_.pdfLinkClickMoved = true;
  return true;
}

bool VXMSkiaView::vxm_pdfLinkMouseUp(gfx::Point) {
  if (!pdfLinks_.pdfLinkClickActive) return false;
  pdfLinks_.pdfLinkClickActive = false;
  const bool moved = pdfLinks_.pdfLinkClickMoved;
  pdfLinks_.pdfLinkClickMoved = false;
  // The link is moved out and the click state reset before the handler runs, so nothing of this
  // click remains if the handler comes back into the view.
  const std::optional<VXMPdfPointerLink> hit = std::move(pdfLinks_.pdfLinkClickHit);
  pdfLinks_.pdfLinkClickHit.reset();
  if (!moved && hit && onNativePdfLinkFollow) {
    // An open form field is committed first, so its typed value is written before the link is
    // followed.
    vxm_pdfFormSessionCommitIfOpen();
    onNativePdfLinkFollow(vxmPdfLinkMap(*hit));
  }
  return true;
}

// The point is not used; the answer is as current as the last hover probe.
std::optional<VXMPdfPointerLink> VXMSkiaView::vxm_pdfFollowableLinkAtWorld(gfx::Point) const {
  if (!vxm_pdfLinkModel() || !pdfHoverProbe || !pdfHoverProbe->link) return std::nullopt;
  if (!vxmPdfLinkFollowable(pdfHoverProbe->link->action)) return std::nullopt;
  return pdfHoverProbe->link;
}

void VXMSkiaView::vxm_pdfUpdateLinkHoverAtView(VXMViewPoint v) {
  // While a hover retry is pending, the tooltip stays as it is.
  if (pdfHoverRetryPending) return;
  std::optional<std::string> tip;
  if (pdfModel() && !pdfTextDragging && !pdfMarkup_.pdfMarkupDragging)
    if (const std::optional<VXMPdfPointerLink> link = vxm_pdfFollowableLinkAtWorld(worldFromView(v)))
      tip = vxmPdfLinkTooltip(link->action, link->uri, link->destPage);
  const QString next = tip ? QString::fromStdString(*tip) : QString();
  if (next != toolTip()) setToolTip(next);
}
