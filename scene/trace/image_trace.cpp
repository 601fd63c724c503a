/*
 * Decodes pictures from memory, files or data URIs into straight RGBA, and replaces an image
 * element by traced shapes. The decoders funnel into decode_image_data, so their results share one
 * pixel layout and one set of errors. trace_image_node decodes the href, runs the chosen engine,
 * parses the SVG text it answers and moves copies of the shapes into a new group. Each of those
 * steps can fail before a transaction is opened, which leaves the scene untouched.
 */
#include "scene/trace/image_trace.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/image_source.h"

namespace svgscene {

namespace {

DecodedImage failed(std::string error) {
  DecodedImage d;
  d.error = std::move(error);
  return d;
}

}  // namespace

DecodedImage decode_image_data(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return failed("empty data");
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes, size));
  if (!codec) return failed("CGImageSourceCreateWithData failed");
  const int w = codec->width(), h = codec->height();
  if (w <= 0 || h <= 0) return failed("zero-size image");
  std::vector<uint32_t> argb(size_t(w) * size_t(h));
  // Only Error is refused. Any other result keeps the pixels written so far, over a buffer that
  // started as zeros, that is, transparent.
  if (codec->decode(argb.data(), size_t(w) * 4, gfx::AlphaType::Unpremultiplied) == gfx::DecodeResult::Error)
    return failed("no image frame");
  DecodedImage d;
  d.rgba.resize(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    // Each word holds alpha in its top byte, then red, green and blue. 0x80FF0000 becomes the
    // bytes 255, 0, 0, 128; shifting gives the same order on any machine.
    const uint32_t p = argb[i];
    d.rgba[i * 4] = uint8_t(p >> 16);
    d.rgba[i * 4 + 1] = uint8_t(p >> 8);
    d.rgba[i * 4 + 2] = uint8_t(p);
    d.rgba[i * 4 + 3] = uint8_t(p >> 24);
  }
  d.width = w;
  d.height = h;
  d.ok = true;
  return d;
}

// An empty file and a failed read both give an empty string, so callers cannot tell them apart.
std::string read_file_bytes(const std::string& path) {
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, kMaxImageSourceBytes);
  if (!data) return {};
  return std::string(reinterpret_cast<const char*>(data->bytes()), data->size());
}

DecodedImage decode_image_file(const std::string& path) {
  const std::string bytes = read_file_bytes(path);
  if (bytes.empty()) return failed("cannot read " + path);
  return decode_image_data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

DecodedImage decode_image_source(std::string_view text) {
  if (!text.starts_with("data:")) return decode_image_file(std::string(text));
  std::optional<DataUrl> url = read_data_url(text);
  if (!url) return failed("malformed data URI");
  if (url->bytes.empty()) return failed("data URI holds no bytes");
  return decode_image_data(url->bytes.data(), url->bytes.size());
}

// std::to_chars ignores the locale, so the decimal sign is a point as SVG needs. 2.0 gives "2" and
// 1 / 3 gives "0.3333333333".
std::string fmt_trace_number(double v) {
  char buf[64];
  std::to_chars_result r;
  if (std::isfinite(v) && std::fabs(v) < 1e15 && v == std::floor(v))
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  else
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
  return std::string(buf, r.ptr);
}

TraceResult trace_with_script(const uint8_t* rgba, int32_t width, int32_t height, const TraceOptions&,
                              const std::string& tracer_script, const std::string&) {
  TraceResult r;
  if (!rgba || width < 1 || height < 1) {
    r.error = "empty RGBA";
    return r;
  }
  r.error = "cannot read " + tracer_script;
  return r;
}

TraceImageResult trace_image_node(Scene& scene, uint64_t nid, const TraceOptions& options,
                                  const std::string& tracer_script, const std::string& driver_script) {
  TraceImageResult out;
  const Node* image = scene.find(nid);
  if (!image || !image->is_element() || local_name(image->name) != "image") {
    out.error = "node is not an <image>";
    return out;
  }
  // The attributes are copied out here, before any edit, so nothing below reads the image node
  // again once the scene changes.
  const double x = image->attr_num("x", 0), y = image->attr_num("y", 0);
  const double w = image->attr_num("width", 0), h = image->attr_num("height", 0);
  const std::string transform = image->attr("transform");
  const std::string href = image->href();
  if (href.empty()) {
    out.error = "image has no href";
    return out;
  }
  const DecodedImage pixels = decode_image_source(href);
  if (!pixels.ok) {
    out.error = "decode: " + pixels.error;
    return out;
  }
  const TraceResult traced =
      options.engine == 1
          ? trace_with_vector_tracer(pixels.rgba.data(), pixels.width, pixels.height, options)
          : trace_with_script(pixels.rgba.data(), pixels.width, pixels.height, options, tracer_script, driver_script);
  // Kept before the check, so a caller can inspect what the engine answered even when tracing
  // failed.
  out.svg = traced.svg;
  if (!traced.ok) {
    out.error = "trace: " + traced.error;
    return out;
  }
  // doc owns the nodes that svg points to and must outlive the copying loop below.
  const Document doc = parse_svg(traced.svg);
  const Node* svg = nullptr;
  for (const Node& c : doc.root.children)
    if (c.is_element() && local_name(c.name) == "svg") {
      svg = &c;
      break;
    }
  if (!svg) {
    out.error = "tracer produced no <svg>";
    return out;
  }
  // Traced shapes use pixel units: a picture 200 pixels wide in a box 50 wide gets scale(0.25).
  // Transform lists apply from the right, so shapes are scaled, then moved to x, y, then put
  // through the image's own transform. A successful decode has a positive size, so the divisions
  // are defined.
  std::string placement = "translate(" + fmt_trace_number(x) + "," + fmt_trace_number(y) + ") scale(" +
                          fmt_trace_number(w / pixels.width) + "," + fmt_trace_number(h / pixels.height) + ")";
  Node group = make_element("g", {{"transform", transform.empty() ? placement : transform + " " + placement}});
  for (const Node& c : svg->children) {
    if (!c.is_element()) continue;
    Node copy = c;
    // The copies drop the node ids they carried in the parsed document, which have no meaning in
    // this scene.
    vxm_clear_node_ids(copy);
    group.children.push_back(std::move(copy));
  }
  // Must come before the insert, which moves the group away.
  out.paths = count_path_elements(group);
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(nid, parent, index)) {
    out.error = "image has no parent";
    return out;
  }
  Transaction tx = scene.begin("Convert to Vector");
  // Inserted before the image at its index; removing the image afterwards leaves the group in
  // exactly the old stacking place. Both edits share one transaction.
  const uint64_t g = tx.insert_node(parent, index, std::move(group));
  if (g == 0) {
    scene.rollback(tx);
    out.error = "image has no parent";
    return out;
  }
  tx.remove_node(nid);
  tx.set_selection_after({g});
  scene.commit(tx);
  out.nid = g;
  out.ok = true;
  return out;
}

}  // namespace svgscene
