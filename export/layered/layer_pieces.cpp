/*
 * Finds tags by scanning the SVG text directly, without building a tree, and passes byte offsets
 * into that text from one step to the next. The outer frame and the shared definitions are found
 * first; each top-level group or object is then wrapped between them to make a document that draws
 * alone. layerBitmaps draws the whole picture before the pieces, because its pixel size becomes
 * the canvas each piece must match. It then picks layers, objects or one flat bitmap by mode and
 * by how many pieces there are. Drawing goes through the caller's rasteriser if one is given,
 * otherwise through render_raster with its pixels turned to straight alpha.
 */
#include "export/layered/layer_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "export/engine/svg_export.h"
#include "gfx/surface.h"

using Splitter = VXMLayerSVGSplitter;

namespace {

constexpr size_t npos = std::string_view::npos;

bool tag_delimiter(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

// The search resumes after each match in the source, so replaced text is not scanned again. from
// must not be empty: p would then never advance and the loop would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  size_t p = 0;
  for (size_t f = s.find(from); f != std::string::npos; f = s.find(from, p)) {
    out.append(s, p, f - p);
    out += to;
    p = f + from.size();
  }
  out.append(s, p, std::string::npos);
  return out;
}

// The value of an attribute in a start tag: the double-quoted form first,
// the single-quoted one only when that is absent.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  for (char q : {'"', '\''}) {
    // The leading space anchors the name, so a search for opacity does not stop at fill-opacity.
    const std::string key = " " + std::string(name) + "=" + q;
    const size_t p = tag.find(key);
    if (p == npos) continue;
    const size_t vs = p + key.size();
    const size_t ve = tag.find(q, vs);
    if (ve == npos) continue;
    return std::string(tag.substr(vs, ve - vs));
  }
  return std::nullopt;
}

std::string_view start_tag_of(std::string_view group) {
  const size_t gt = group.find('>');
  return gt == npos ? group : group.substr(0, gt + 1);
}

std::string without_spaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The outer svg element cut in two: contentStart is just past its start tag, contentEnd is the '<'
// of the last closing svg tag. Both index the full text.
struct Frame {
  std::string rootTag;
  size_t contentStart = 0, contentEnd = 0;
};

std::optional<Frame> frame_of(std::string_view b) {
  auto root = Splitter::findStartTag(b, 0, "svg");
  if (!root) return std::nullopt;
  const size_t rootEnd = Splitter::tagEnd(b, *root);
  auto last = Splitter::lastIndexOf(b, "</svg");
  // Taking the last closing tag leaves nested svg elements inside the content. A self-closing root
  // has no closing tag and therefore no frame, so no pieces can be cut from it.
  if (!last || rootEnd <= *root || *last < rootEnd) return std::nullopt;
  return Frame{std::string(b.substr(*root, rootEnd - *root)), rootEnd, *last};
}

}  // namespace

// The character after the name must end it, so looking for g passes over <glyph. A name that runs
// up to the end of the text also counts as a match.
std::optional<size_t> Splitter::findStartTag(std::string_view b, size_t offset, std::string_view name) {
  const std::string key = "<" + std::string(name);
  for (size_t p = b.find(key, offset); p != npos; p = b.find(key, p + 1)) {
    const size_t after = p + key.size();
    if (after >= b.size() || tag_delimiter(b[after])) return p;
  }
  return std::nullopt;
}

// Answers the offset just past the '>' that closes the tag at offset. A '>' inside a quoted value
// is passed over, as in <g id="a>b">; a tag that never closes runs to the end of the text.
size_t Splitter::tagEnd(std::string_view b, size_t offset) {
  char quote = 0;
  for (size_t i = offset; i < b.size(); ++i) {
    const char c = b[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return b.size();
}

std::optional<size_t> Splitter::lastIndexOf(std::string_view b, std::string_view what) {
  const size_t p = b.rfind(what);
  if (p == npos) return std::nullopt;
  return p;
}

std::optional<size_t> Splitter::indexAfter(std::string_view b, size_t offset, std::string_view what) {
  if (offset > b.size()) return std::nullopt;
  const size_t p = b.find(what, offset);
  if (p == npos) return std::nullopt;
  return p + what.size();
}

// offset is that of the '<'. The namespace prefix is dropped, so <svg:g answers "g" and callers
// compare plain names.
std::string Splitter::localTagName(std::string_view b, size_t offset) {
  size_t e = offset + 1;
  while (e < b.size() && !tag_delimiter(b[e])) ++e;
  std::string_view name = b.substr(std::min(offset + 1, b.size()), e - std::min(offset + 1, b.size()));
  if (const size_t colon = name.rfind(':'); colon != npos) name.remove_prefix(colon + 1);
  return std::string(name);
}

// Copies the defs and style elements that start between start and end, at whatever depth, since a
// piece may refer to definitions that lie inside another group. An element without a closing tag
// contributes just its start tag.
std::vector<std::string> Splitter::sharedDefinitions(std::string_view b, size_t start, size_t end) {
  struct Found {
    size_t start;
    std::string text;
  };
  std::vector<Found> found;
  for (std::string_view name : {std::string_view("defs"), std::string_view("style")}) {
    size_t from = start;
    while (true) {
      auto s = findStartTag(b, from, name);
      if (!s || *s >= end) break;
      const size_t te = tagEnd(b, *s);
      size_t elementEnd = te;
      if (!(te >= 2 && b[te - 2] == '/')) {
        if (auto close = indexAfter(b, te, "</" + std::string(name))) elementEnd = tagEnd(b, *close);
      }
      found.push_back({*s, std::string(b.substr(*s, elementEnd - *s))});
      from = std::max(elementEnd, *s + 1);
    }
  }
  // The two names were searched in separate passes; sorting by offset restores document order,
  // which matters because a later style rule can override an earlier one.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& c) { return a.start < c.start; });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.text));
  return out;
}

// Lists the elements directly inside the range by counting depth. The offsets in the answer index
// b itself, not the range. Comments, CDATA, processing instructions and declarations are jumped
// over whole, so markup inside a comment is not counted; one that never closes ends the scan with
// the children found so far. A child still open at the end is left out.
std::vector<Splitter::Child> Splitter::topLevelChildren(std::string_view b, size_t start, size_t end) {
  std::vector<Child> out;
  long depth = 0;
  std::optional<Child> open;
  size_t p = start;
  end = std::min(end, b.size());
  while (p < end) {
    if (b[p] != '<') {
      ++p;
      continue;
    }
    auto skip_to = [&](std::string_view close) -> bool {
      auto a = indexAfter(b, p, close);
      if (!a) return false;
      p = *a;
      return true;
    };
    if (b.substr(p).starts_with("<!--")) {
      if (!skip_to("-->")) break;
    } else if (b.substr(p).starts_with("<![CDATA[")) {
      if (!skip_to("]]>")) break;
    } else if (b.substr(p).starts_with("<?")) {
      if (!skip_to("?>")) break;
    } else if (b.substr(p).starts_with("<!")) {
      if (!skip_to(">")) break;
    } else if (b.substr(p).starts_with("</")) {
      p = tagEnd(b, p);
      if (depth == 1 && open) {
        open->end = p;
        out.push_back(*open);
        open.reset();
        depth = 0;
      } else {
        // Either a nested element closes, or an end tag arrives with nothing open. The second
        // happens when the range includes the parent's own end tag, as it does for objectPieces:
        // depth drops to -1 after the last child and no child is added.
        --depth;
      }
    } else {
      const std::string name = localTagName(b, p);
      const size_t te = tagEnd(b, p);
      // The '>' is tested too because tagEnd answers the text's size for an unfinished tag, where
      // the last characters need not be "/>".
      const bool selfClosing = te >= 2 && b[te - 2] == '/' && b[te - 1] == '>';
      if (depth == 0) {
        if (selfClosing) {
          out.push_back({name, p, te});
        } else {
          open = Child{name, p, 0};
          depth = 1;
        }
      } else if (depth > 0 && !selfClosing) {
        ++depth;
      } else if (depth < 0 && !selfClosing) {
        ++depth;
      }
      p = te;
    }
  }
  return out;
}

// Removes each occurrence of the attribute in either quoting, then adds it once at the end of the
// tag; an empty value only removes. Removing first keeps the attribute from appearing twice, which
// XML forbids.
std::string Splitter::settingAttribute(std::string text, std::string_view name, std::string_view value) {
  for (char q : {'"', '\''}) {
    const std::string key = " " + std::string(name) + "=" + q;
    while (true) {
      const size_t p = text.find(key);
      if (p == std::string::npos) break;
      const size_t close = text.find(q, p + key.size());
      if (close == std::string::npos) break;
      text.erase(p, close + 1 - p);
    }
  }
  if (!value.empty()) {
    const size_t gt = text.rfind('>');
    if (gt != std::string::npos) {
      // A self-closing tag takes the attribute before its slash: <g/> given style x becomes <g
      // style="x"/>.
      const size_t at = gt > 0 && text[gt - 1] == '/' ? gt - 1 : gt;
      text.insert(at, " " + std::string(name) + "=\"" + std::string(value) + "\"");
    }
  }
  return text;
}

bool Splitter::isHidden(std::string_view group) {
  const std::string_view tag = start_tag_of(group);
  if (auto d = attribute(tag, "display"); d && *d == "none") return true;
  if (auto s = attribute(tag, "style"); s && without_spaces(*s).find("display:none") != std::string::npos) return true;
  return false;
}

// The attribute is used when it reads as a finite number; otherwise the style is searched. With no
// usable value the group counts as opaque.
double Splitter::groupOpacity(std::string_view group) {
  const std::string_view tag = start_tag_of(group);
  double v = 1;
  bool found = false;
  if (auto o = attribute(tag, "opacity")) {
    char* stop = nullptr;
    const double d = std::strtod(o->c_str(), &stop);
    if (stop != o->c_str() && std::isfinite(d)) {
      v = d;
      found = true;
    }
  }
  if (!found) {
    if (auto s = attribute(tag, "style")) {
      // Without spaces a declaration starts either at 0 or right after a semicolon. In
      // "fill-opacity:0.3;opacity:0.5" the match at 5 follows a '-' and is passed over; the one at
      // 17 follows ';' and yields 0.5.
      const std::string style = without_spaces(*s);
      size_t p = 0;
      while ((p = style.find("opacity:", p)) != std::string::npos) {
        // Only the declaration named opacity itself, not fill-opacity.
        if (p == 0 || style[p - 1] == ';') break;
        ++p;
      }
      if (p != std::string::npos) {
        size_t e = p + 8;
        while (e < style.size() && (std::isdigit(static_cast<unsigned char>(style[e])) || style[e] == '.')) ++e;
        const std::string run = style.substr(p + 8, e - p - 8);
        char* stop = nullptr;
        const double d = std::strtod(run.c_str(), &stop);
        v = stop != run.c_str() ? d : 1;
      }
    }
  }
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0;
}

// Takes display and opacity off the group's start tag and leaves the rest of the group untouched.
// layerPieces stores both beside the picture, so if they stayed here a hidden layer would draw
// empty and a half-opaque one would carry its opacity in the pixels as well as in the field.
std::string Splitter::neutralizedGroup(std::string_view group) {
  const std::string_view tag = start_tag_of(group);
  std::string start = settingAttribute(std::string(tag), "display", "");
  start = settingAttribute(std::move(start), "opacity", "");
  if (auto style = attribute(start, "style")) {
    std::vector<std::string> kept;
    size_t p = 0;
    while (p <= style->size()) {
      size_t semi = style->find(';', p);
      if (semi == std::string::npos) semi = style->size();
      const std::string part = style->substr(p, semi - p);
      p = semi + 1;
      if (part.empty()) continue;
      const std::string property = trim(part.substr(0, part.find(':')));
      // Names are compared whole after trimming, so fill-opacity stays:
      // "display:none;fill:red;opacity:0.5" becomes "fill:red". If nothing is kept, the joined
      // text is empty and the style attribute goes altogether.
      if (property == "display" || property == "opacity") continue;
      kept.push_back(part);
    }
    start = settingAttribute(std::move(start), "style", join(kept, ";"));
  }
  return start + std::string(group.substr(tag.size()));
}

std::optional<std::string> Splitter::layerTitle(std::string_view group) {
  const size_t t = group.find("title>");
  if (t == npos) return std::nullopt;
  const size_t from = t + 6;
  const size_t close = group.find("</", from);
  if (close == npos) return std::nullopt;
  std::string title(group.substr(from, close - from));
  title = replace_all(title, "&lt;", "<");
  title = replace_all(title, "&gt;", ">");
  title = replace_all(title, "&quot;", "\"");
  title = replace_all(title, "&apos;", "'");
  // The ampersand must come last. "&amp;lt;" then ends as the literal text "&lt;"; done first, it
  // would be decoded twice and end as "<".
  title = replace_all(title, "&amp;", "&");
  if (title.empty()) return std::nullopt;
  return title;
}

// Cuts one document per top-level g, in document order, which is also painting order, so the first
// piece is the bottom-most. Answers nothing when the text has no frame or no such group.
std::optional<std::vector<Splitter::LayerPiece>> Splitter::layerPieces(std::string_view svg) {
  auto frame = frame_of(svg);
  if (!frame) return std::nullopt;
  const std::string defs = join(sharedDefinitions(svg, frame->contentStart, frame->contentEnd), "\n");
  std::vector<LayerPiece> pieces;
  for (const Child& c : topLevelChildren(svg, frame->contentStart, frame->contentEnd)) {
    if (c.name != "g") continue;
    const std::string_view group = svg.substr(c.start, c.end - c.start);
    LayerPiece piece;
    // The number counts the pieces made so far, titled or not: an untitled third group is "Layer
    // 3" even when the first two have titles.
    piece.name = layerTitle(group).value_or("Layer " + std::to_string(pieces.size() + 1));
    piece.visible = !isHidden(group);
    piece.opacity = groupOpacity(group);
    piece.renderSVG = frame->rootTag + "\n" + defs + "\n" + neutralizedGroup(group) + "\n</svg>";
    pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) return std::nullopt;
  return pieces;
}

// Makes one document per child of each top-level group, and one for each drawable element directly
// under the root. Groups nested deeper are not opened: such a group is a single object.
std::optional<std::vector<Splitter::ObjectPiece>> Splitter::objectPieces(std::string_view svg) {
  auto frame = frame_of(svg);
  if (!frame) return std::nullopt;
  const std::string defs = join(sharedDefinitions(svg, frame->contentStart, frame->contentEnd), "\n");
  std::vector<ObjectPiece> pieces;
  auto add = [&](std::string_view element, const std::string& content) {
    std::string name;
    const std::string_view tag = start_tag_of(element);
    for (char q : {'"', '\''}) {
      const std::string key = std::string(" id=") + q;
      const size_t p = tag.find(key);
      if (p == npos) continue;
      const size_t e = tag.find(q, p + key.size());
      if (e == npos) continue;
      name = std::string(tag.substr(p + key.size(), e - p - key.size()));
      break;
    }
    // An empty id is treated like a missing one. The number is the object's place among all
    // pieces, not within its group.
    if (name.empty()) name = "Object " + std::to_string(pieces.size() + 1);
    pieces.push_back({name, frame->rootTag + "\n" + defs + "\n" + content + "\n</svg>"});
  };
  auto never_object = [](const std::string& n) { return n == "title" || n == "desc" || n == "metadata"; };
  for (const Child& c : topLevelChildren(svg, frame->contentStart, frame->contentEnd)) {
    // Definitions are already copied into each piece, and titles, descriptions and metadata draw
    // nothing.
    if (c.name == "defs" || c.name == "style" || never_object(c.name)) continue;
    const std::string_view element = svg.substr(c.start, c.end - c.start);
    if (c.name != "g") {
      add(element, std::string(element));
      continue;
    }
    const std::string neutral = neutralizedGroup(element);
    // The object is wrapped in its group's start tag again so that a transform or fill set on the
    // group still applies to it.
    const std::string_view start = start_tag_of(neutral);
    // Measured on the original group, not the neutralised one, whose tag may be shorter: the scan
    // below works with offsets into svg.
    const size_t inner = start_tag_of(element).size();
    for (const Child& o : topLevelChildren(svg, c.start + inner, c.end)) {
      if (never_object(o.name)) continue;
      const std::string_view object = svg.substr(o.start, o.end - o.start);
      add(object, std::string(start) + "\n" + std::string(object) + "\n</g>");
    }
  }
  if (pieces.empty()) return std::nullopt;
  return pieces;
}

std::vector<uint8_t> compositeOverWhite(const std::vector<uint8_t>& rgba, int width, int height) {
  const size_t n = size_t(width) * size_t(height);
  std::vector<uint8_t> rgb(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    // The sum is at most 255 × 255, so the result fits a byte; the division rounds down. A value
    // of 200 at alpha 128 gives (25600 + 32385) / 255 = 227.
    for (int k = 0; k < 3; ++k) rgb[i * 3 + size_t(k)] = uint8_t((rgba[i * 4 + size_t(k)] * a + 255 * (255 - a)) / 255);
  }
  return rgb;
}

// rgb must hold three bytes for each pixel of width × height; the copy spreads them to four and
// sets alpha to 255.
VXMPSDLayerBitmap flattenedBitmap(int width, int height, const std::vector<uint8_t>& rgb) {
  const size_t n = size_t(width) * size_t(height);
  VXMPSDLayerBitmap b;
  b.name = "Background";
  b.rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    std::copy_n(rgb.begin() + ptrdiff_t(i * 3), 3, b.rgba.begin() + ptrdiff_t(i * 4));
    b.rgba[i * 4 + 3] = 255;
  }
  return b;
}

namespace {

// The drawing rendered as straight RGBA (the PNG export's pixels, without
// the PNG round trip).
std::optional<VXMLayerPicture> render_rgba(std::string_view svg, double dpi) {
  svg_export::RasterResult r = svg_export::render_raster(svg, ".", {dpi, true});
  if (!r.surface) return std::nullopt;
  VXMLayerPicture p;
  p.width = r.width;
  p.height = r.height;
  p.rgba.resize(size_t(r.width) * size_t(r.height) * 4);
  const gfx::PixmapView px = r.surface->peekPixels();
  for (int y = 0; y < r.height; ++y) {
    const uint32_t* row = px.row(y);
    uint8_t* d = p.rgba.data() + size_t(y) * size_t(r.width) * 4;
    for (int x = 0; x < r.width; ++x, d += 4) {
      const uint32_t v = row[x], a = v >> 24;
      uint32_t c[3] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
      // The surface holds colours multiplied by alpha; this divides it out again, rounding to
      // nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 is handled apart to avoid
      // dividing by zero, and the cap keeps a colour larger than its alpha within a byte.
      for (uint32_t& k : c) k = a == 0 ? 0 : a == 255 ? k : std::min<uint32_t>(255, (k * 255 + a / 2) / a);
      d[0] = uint8_t(c[0]);
      d[1] = uint8_t(c[1]);
      d[2] = uint8_t(c[2]);
      d[3] = uint8_t(a);
    }
  }
  return p;
}

std::optional<VXMLayerPicture> layer_pieces_draw(std::string_view svg, double dpi, const LayerRasteriser& rasterise) {
  return rasterise ? rasterise(std::string(svg), dpi) : render_rgba(svg, dpi);
}

std::vector<uint8_t> piece_pixels(const std::string& svg, int width, int height, double dpi,
                                  const LayerRasteriser& rasterise) {
  auto p = layer_pieces_draw(svg, dpi, rasterise);
  // The answer has width × height × 4 bytes in either case, so one failed piece leaves an empty
  // layer in its place instead of stopping the export or shifting the layers above it.
  if (!p || p->width != width || p->height != height) return std::vector<uint8_t>(size_t(width) * height * 4, 0);
  return std::move(p->rgba);
}

}  // namespace

std::optional<std::vector<VXMPSDLayerBitmap>> bitmapsForLayerPieces(std::string_view svg, int width, int height,
                                                                    double dpi, const LayerRasteriser& rasterise) {
  auto pieces = Splitter::layerPieces(svg);
  if (!pieces) return std::nullopt;
  std::vector<VXMPSDLayerBitmap> out;
  for (const auto& piece : *pieces)
    out.push_back({piece.name, piece.visible, piece.opacity, piece_pixels(piece.renderSVG, width, height, dpi, rasterise)});
  return out;
}

std::optional<std::vector<VXMPSDLayerBitmap>> bitmapsForObjectPieces(std::string_view svg, int width, int height,
                                                                     double dpi, const LayerRasteriser& rasterise) {
  auto pieces = Splitter::objectPieces(svg);
  if (!pieces) return std::nullopt;
  std::vector<VXMPSDLayerBitmap> out;
  // Objects go out visible and fully opaque; an opacity set on the object itself is still in its
  // text and so ends up in its pixels.
  for (const auto& piece : *pieces) out.push_back({piece.name, true, 1, piece_pixels(piece.renderSVG, width, height, dpi, rasterise)});
  return out;
}

// The whole drawing is rendered even when layers are wanted, since it supplies both the canvas
// size and the composite. After that the function always has an answer: whatever cannot be cut
// into pieces falls back to one flat bitmap.
std::optional<LayerBitmaps> layerBitmaps(std::string_view svg, int mode, double dpi, const LayerRasteriser& rasterise) {
  auto whole = layer_pieces_draw(svg, dpi, rasterise);
  if (!whole || whole->width <= 0 || whole->height <= 0) return std::nullopt;
  LayerBitmaps out;
  out.width = whole->width;
  out.height = whole->height;
  out.composite = compositeOverWhite(whole->rgba, out.width, out.height);
  // Reads the composite when called, so it may only be used once the size and composite are set; a
  // path that ends with pieces skips the extra copy.
  auto flat = [&] { return std::vector<VXMPSDLayerBitmap>{flattenedBitmap(out.width, out.height, out.composite)}; };
  if (mode == int(LayerExportMode::flatten)) {
    out.bitmaps = flat();
    return out;
  }
  if (mode == int(LayerExportMode::perObject)) {
    // Objects are tried before any layer is drawn, because each piece costs a full render and the
    // layers serve here only as a fallback.
    if (auto objects = bitmapsForObjectPieces(svg, out.width, out.height, dpi, rasterise); objects && !objects->empty()) {
      out.bitmaps = std::move(*objects);
      return out;
    }
  }
  auto layers = bitmapsForLayerPieces(svg, out.width, out.height, dpi, rasterise);
  const size_t nl = layers ? layers->size() : 0;
  if (mode == int(LayerExportMode::perObject)) {
    if (nl > 0) out.bitmaps = std::move(*layers);
    else out.bitmaps = flat();
    return out;
  }
  // A single layer says little more than a flat picture, so at least two are asked for before
  // objects are tried. One group of five paths therefore gives five object bitmaps, while one
  // group holding one path stays a single layer.
  if (nl >= 2) {
    out.bitmaps = std::move(*layers);
    return out;
  }
  auto objects = bitmapsForObjectPieces(svg, out.width, out.height, dpi, rasterise);
  if (objects && objects->size() >= 2) out.bitmaps = std::move(*objects);
  else if (nl == 1) out.bitmaps = std::move(*layers);
  else out.bitmaps = flat();
  return out;
}
