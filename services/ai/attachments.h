// Images attached to an AI request: decoded from their bytes (the gfx
// codecs: PNG, JPEG, TIFF, WebP, GIF, BMP, HEIF; a PDF's first page; an SVG
// drawing, drawn at the scale that brings its page within the side), scaled
// down to at most 1024
// pixels on the longer side with an area average, flattened on white and
// encoded as JPEG at quality 85, then Base64. An image whose header declares
// more than 100 million pixels is dropped before any pixel is decoded. Plain
// C++; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "services/ai/ai_types.h"

inline constexpr int kVXMAIAttachmentSide = 1024;
inline constexpr std::int64_t kVXMAIAttachmentMaxPixels = 100'000'000;
inline constexpr std::size_t kVXMAIMaxAttachments = 4;

// The converted size: scaled so the longer side is at most 1024, each side
// rounded (halves away from zero) and at least 1; none for an empty size.
std::optional<std::pair<int, int>> aiAttachmentSize(int width, int height);
// From premultiplied ARGB32 rows (0xAARRGGBB words).
std::optional<VXMAIAttachment> aiMakeAttachment(const std::uint32_t* pixels, int width, int height,
                                                std::size_t rowBytes, const std::string& name);
// From an encoded image; none when the bytes are not one, or too large.
std::optional<VXMAIAttachment> aiAttachmentFromBytes(std::string_view bytes, const std::string& name);
// From a file, under its last path component: a PDF (or .ai) file's first
// page drawn by poppler, an SVG file drawn by the scene renderer, any other
// file through the codecs.
std::optional<VXMAIAttachment> aiAttachmentFromFile(const std::string& path);
std::optional<VXMAIAttachment> aiAttachmentFromPDF(const std::string& bytes, const std::string& name);
std::optional<VXMAIAttachment> aiAttachmentFromSVG(const std::string& text, const std::string& baseDir,
                                                   const std::string& name);
// The pixel size of an attachment's JPEG (tests and the tiles read it).
std::optional<std::pair<int, int>> aiAttachmentPixelSize(const VXMAIAttachment& attachment);
