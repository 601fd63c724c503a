// Image tracing of pictures in a drawing: decoding a picture into straight
// RGBA pixels, the two tracing engines, and "Convert to Vector", which
// replaces an image element by a group of the traced shapes placed over it.
//
// Nothing here throws for expected failures: results carry ok and an error
// text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/trace/vector_tracer.h"

namespace svgscene {

class Scene;

// Decoded pixels: width × height × 4 bytes, R G B A, rows top to bottom,
// alpha not premultiplied.
struct DecodedImage {
  bool ok = false;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
  std::string error;
};

// Encoded bytes of any format the codecs read (the first frame). Errors:
// "empty data", "CGImageSourceCreateWithData failed" (no decoder for the
// bytes), "no image frame", "zero-size image".
DecodedImage decode_image_data(const uint8_t* bytes, size_t size);
// Every byte of the file, up to kMaxImageSourceBytes; empty when it cannot
// be read, is not a regular file or is larger.
std::string read_file_bytes(const std::string& path);
// "cannot read " + path when the file gives no bytes.
DecodedImage decode_image_file(const std::string& path);
// A "data:" URI as read_data_url reads it (base64 or percent-encoded), or
// else a file path taken literally. Errors: "malformed data URI", "data URI
// holds no bytes", and those above.
DecodedImage decode_image_source(std::string_view text);

// "%.0f" for a finite whole number below 10^15 in magnitude, else "%.10g"
// (C locale).
std::string fmt_trace_number(double v);

// The script tracer. No script engine is part of this system: pixels are
// checked ("empty RGBA"), then the tracer refuses with "cannot read " and
// the tracer script's path.
TraceResult trace_with_script(const uint8_t* rgba, int32_t width, int32_t height, const TraceOptions& options,
                              const std::string& tracer_script, const std::string& driver_script);

struct TraceImageResult {
  bool ok = false;
  uint64_t nid = 0;    // the new group
  int32_t paths = 0;   // "path" elements inside it
  std::string svg;     // what the engine answered
  std::string error;
};

// "Convert to Vector": decodes the image's href, traces it (options.engine
// 1: the vector tracer, else the script tracer), and in one undo step puts a
// group of the traced shapes, translated and scaled onto the image's box
// (the image's own transform in front), where the image stood; the group
// becomes the selection. Errors: "node is not an <image>", "image has no
// href", "decode: …", "trace: …", "tracer produced no <svg>", "image has no
// parent".
TraceImageResult trace_image_node(Scene& scene, uint64_t nid, const TraceOptions& options,
                                  const std::string& tracer_script, const std::string& driver_script);

}  // namespace svgscene
