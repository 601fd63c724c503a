// HostPlacedGraphics: the one process-wide provider through which the canvas's
// scene renderers get pictures of placed files and PDF pages. It keeps no
// cache (the renderer caches); every call reads and draws again.
//
// Only regular files are read, up to kMaxPlacedFileBytes: devices, FIFOs,
// directories and larger files give no image, like unreadable ones.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "pdf/raster/page_image.h"
#include "scene/render/renderer.h"

class HostPlacedGraphics : public svgscene::PlacedGraphicProvider {
 public:
  static constexpr int64_t kMaxPlacedFileBytes = int64_t(512) << 20;
  static constexpr int kMaxPdfSide = kVXMMaxPdfPageSide;

  // The process's instance, made on first use.
  static HostPlacedGraphics& shared();

  // The display's scale factor; the requested scale is multiplied by it.
  double scaleFactor = 2;

  // reference: "pdfobj://…" and "pdfpage://…" (resolved through the PDF
  // link registries), a file URL or an absolute path, optionally with
  // "#page=N"; anything from a unit separator (0x1F) on, as the scene
  // renderer's keys carry, is not part of it. None for anything it cannot
  // read or draw.
  gfx::ImageRef provide(const std::string& reference, double scale) override;

  // Draws the "pdfpage://…" links of an open PDF document's pages while set
  // (the reference as the renderer gives it, the scale with scaleFactor
  // applied); null for links it does not know. Empty: such links draw nothing.
  using PageBaker = std::function<gfx::ImageRef(const std::string& reference, double scale)>;
  void setPdfPageBaker(PageBaker baker);

  // The bytes of a regular file, or false.
  static bool readRegularFile(const std::string& path, std::string* out);

 private:
  std::mutex bakerMu_;
  PageBaker pageBaker_;
};
