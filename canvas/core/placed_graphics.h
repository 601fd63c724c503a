// HostPlacedGraphics: the one process-wide provider through which the canvas's
// scene renderers get pictures of placed files and PDF pages. It keeps no
// cache (the renderer caches); every call reads and draws again.
//
// Only regular files are read, up to kMaxPlacedFileBytes: devices, FIFOs,
// directories and larger files give no image, like unreadable ones.
#pragma once

#include <cstdint>
#include <string>

#include "scene/render/renderer.h"

class HostPlacedGraphics : public svgscene::PlacedGraphicProvider {
 public:
  static constexpr int64_t kMaxPlacedFileBytes = int64_t(512) << 20;
  static constexpr int kMaxPdfSide = 4096;

  // The process's instance, made on first use.
  static HostPlacedGraphics& shared();

  // The display's scale factor; the requested scale is multiplied by it.
  double scaleFactor = 2;

  // reference: "pdfobj://…", "pdfpage://…", a file URL or an absolute path,
  // optionally with "#page=N". None for anything it cannot read or draw.
  gfx::ImageRef provide(const std::string& reference, double scale) override;

  // A PDF page drawn on white: page counts from 1 (past the end: page 1), the
  // scale is clamped to 0.25 … 8 (1 when not positive) and the longer side to
  // kMaxPdfSide pixels.
  static gfx::ImageRef renderPdfPage(const std::string& bytes, int page, double scale);
  // The bytes of a regular file, or false.
  static bool readRegularFile(const std::string& path, std::string* out);
};
