/*
 * Adapts the engine's render functions, which return a bool and fill a buffer, to optional byte
 * vectors. Text calls pass the SVG on for the engine to parse, except the page-rectangle overload,
 * which parses it here; snapshot calls reuse an already copied document. Every call gives "." as
 * the base path and leaves out the error argument, so a caller learns only that nothing came back.
 */
#include "export/engine/skia_export.h"

#include "export/engine/svg_export.h"
#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"

namespace {

// An empty buffer counts as failure even when ok is true, so a caller holding a value can rely on
// at least one byte.
VXMSkiaExport::Bytes bytes_or_nothing(bool ok, std::vector<uint8_t>&& bytes) {
  if (!ok || bytes.empty()) return std::nullopt;
  // The explicit move hands the buffer over instead of copying a whole picture.
  return std::move(bytes);
}

std::vector<svg_export::PageRect> page_rects(const std::vector<VXMPageRect>& rects) {
  std::vector<svg_export::PageRect> out;
  out.reserve(rects.size());
  for (const VXMPageRect& r : rects) out.push_back({r.x, r.y, r.w, r.h});
  return out;
}

// The engine takes a plain function pointer plus a context, so the std::function travels as the
// context. It must be non-empty, since calling an empty one throws.
void progress_trampoline(int page, int count, void* context) {
  (*static_cast<const VXMSkiaExport::Progress*>(context))(page, count);
}

}  // namespace

// A null document leaves doc_ null; the snapshot exports test documentPtr() for that before they
// dereference it.
VXMSceneSnapshot::VXMSceneSnapshot(const svgscene::Document* document) {
  if (document) doc_ = std::make_unique<svgscene::Document>(*document);
}
// Defined here because the header only forward-declares Document, and unique_ptr needs the
// complete type to delete it.
VXMSceneSnapshot::~VXMSceneSnapshot() = default;

size_t VXMSceneSnapshot::topLevelNodeCount() const { return doc_ ? doc_->root.children.size() : 0; }

VXMSkiaExport::Bytes VXMSkiaExport::pngDataForSVG(std::string_view svg, double dpi) {
  std::vector<uint8_t> bytes;
  const bool ok = svg_export::render_png(svg, ".", svg_export::RasterRequest{dpi, true}, bytes);
  return bytes_or_nothing(ok, std::move(bytes));
}

VXMSkiaExport::Bytes VXMSkiaExport::tiffDataForSVG(std::string_view svg, double dpi) {
  std::vector<uint8_t> bytes;
  const bool ok = svg_export::render_tiff(svg, ".", svg_export::RasterRequest{dpi, true}, bytes);
  return bytes_or_nothing(ok, std::move(bytes));
}

VXMSkiaExport::Bytes VXMSkiaExport::pdfDataForSVG(std::string_view svg, bool cmyk) {
  std::vector<uint8_t> bytes;
  const bool ok = svg_export::render_pdf(svg, ".", cmyk, true, bytes);
  return bytes_or_nothing(ok, std::move(bytes));
}

VXMSkiaExport::Bytes VXMSkiaExport::printPdfDataForSVG(std::string_view svg, double paperWidth, double paperHeight,
                                                        double areaX, double areaY, double areaWidth,
                                                        double areaHeight) {
  std::vector<uint8_t> bytes;
  const svg_export::PrintSheet sheet{paperWidth, paperHeight, areaX, areaY, areaWidth, areaHeight};
  const bool ok = svg_export::render_print_pdf(svg, ".", sheet, bytes);
  return bytes_or_nothing(ok, std::move(bytes));
}

VXMSkiaExport::Bytes VXMSkiaExport::pdfDataForSVG(std::string_view svg, const std::vector<VXMPageRect>& pageRects) {
  if (svg.empty() || pageRects.empty()) return std::nullopt;
  // Parsed directly, without the preparation step that the single-page overload asks for.
  const svgscene::Document document = svgscene::parse_svg(svg);
  std::vector<uint8_t> bytes;
  const bool ok = svg_export::render_pdf_pages(document, page_rects(pageRects), ".", bytes);
  return bytes_or_nothing(ok, std::move(bytes));
}

std::shared_ptr<VXMSceneSnapshot> VXMSkiaExport::snapshotOfSceneOpaquePtr(const void* scene) {
  if (!scene) return nullptr;
  // The cast is unchecked: scene must really address an svgscene::Scene. The copy is made during
  // this call, so the scene must not be edited until it returns.
  return std::make_shared<VXMSceneSnapshot>(&static_cast<const svgscene::Scene*>(scene)->document());
}

VXMSkiaExport::Bytes VXMSkiaExport::pdfDataForSceneSnapshot(const VXMSceneSnapshot* snapshot,
                                                            const std::vector<VXMPageRect>& pageRects,
                                                            const Progress& progress) {
  if (!snapshot || !snapshot->documentPtr() || pageRects.empty()) return std::nullopt;
  std::vector<uint8_t> bytes;
  // An empty progress gives two nulls, which keeps the trampoline from being called. The
  // const_cast only fits the void* parameter; the trampoline restores const. The pointer is used
  // only while pages are being drawn, so the caller's object need not outlive the call.
  const bool ok = svg_export::render_pdf_pages(*snapshot->documentPtr(), page_rects(pageRects), ".", bytes,
                                               progress ? progress_trampoline : nullptr,
                                               progress ? const_cast<Progress*>(&progress) : nullptr);
  return bytes_or_nothing(ok, std::move(bytes));
}

VXMSkiaExport::Bytes VXMSkiaExport::thumbnailPNGForSceneSnapshot(const VXMSceneSnapshot* snapshot,
                                                                 std::optional<VXMPageRect> pageRect,
                                                                 int longSidePx) {
  // The pageRect test guards the dereferences below; a rectangle without a positive size is left
  // for the engine to refuse.
  if (!snapshot || !snapshot->documentPtr() || !pageRect) return std::nullopt;
  std::vector<uint8_t> bytes;
  const svg_export::PageRect r{pageRect->x, pageRect->y, pageRect->w, pageRect->h};
  const bool ok = svg_export::render_thumbnail_png(*snapshot->documentPtr(), r, longSidePx, ".", bytes);
  return bytes_or_nothing(ok, std::move(bytes));
}
