// Opening PSD, PSB and TIFF files as layered drawings, in four tiers: the
// layers of a PSD file, the Photoshop layer block of a TIFF file, one layer
// per image of a multi-image TIFF file, and the whole file as one picture.
#include <cstdio>
#include <memory>

#include "export/layered/psd.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "scene/core/base64.h"
#include "scene/core/scene.h"

using Parser = VXMLayeredImageParser;

namespace {

// One decoded image of a file as straight RGBA; page −1 is the first image
// (for PSD and PSB bytes, their composite image).
std::shared_ptr<const VXMLayerPicture> decode_picture(const std::vector<uint8_t>& data, int page) {
  // PSD bytes go to this module's own composite reader, and gfx::Codec handles the rest. A page of
  // 0 or more is passed on to MakeTiffPage, which readTIFFPages relies on.
  if (page < 0 && Parser::looksLikePSD(data)) return psdCompositePicture(data);
  gfx::DataRef bytes = gfx::Data::MakeWithCopy(data.data(), data.size());
  std::unique_ptr<gfx::Codec> codec = page < 0 ? gfx::Codec::MakeFromData(bytes) : gfx::Codec::MakeTiffPage(bytes, page);
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return nullptr;
  const int w = codec->width(), h = codec->height();
  // A picture over the layered readers' limit is refused before it is decoded,
  // as a PSD canvas is: the codecs themselves take sides up to 65,535.
  if (w > kMaxPsdSide || h > kMaxPsdSide) return nullptr;
  std::vector<uint32_t> argb(size_t(w) * size_t(h));
  // Only Error drops the picture; any other result keeps whatever the codec put into the buffer.
  if (codec->decode(argb.data(), size_t(w) * 4, gfx::AlphaType::Unpremultiplied) == gfx::DecodeResult::Error)
    return nullptr;
  std::vector<uint8_t> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    // Each word holds alpha in its top byte, then red, green and blue, so 0x80FF2010 becomes the
    // bytes FF 20 10 80. Shifting makes the result independent of the machine's byte order.
    rgba[i * 4] = uint8_t(argb[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(argb[i]);
    rgba[i * 4 + 3] = uint8_t(argb[i] >> 24);
  }
  return Parser::makeImage(std::move(rgba), w, h);
}

// Encodes one picture as PNG in memory. A failure at any step gives nothing, and layeredSVG then
// leaves out the image element but keeps the layer's group.
std::optional<std::vector<uint8_t>> png_of(const VXMLayerPicture& p) {
  std::vector<uint8_t> out;
  std::unique_ptr<gfx::PngRowWriter> w = gfx::PngRowWriter::Make(p.width, p.height, &out);
  if (!w || !w->writeRGBARows(p.rgba.data(), size_t(p.width) * 4, p.height) || !w->finish()) return std::nullopt;
  return out;
}

}  // namespace

bool Parser::looksLikePSD(const std::vector<uint8_t>& d) {
  return d.size() >= 4 && d[0] == '8' && d[1] == 'B' && d[2] == 'P' && d[3] == 'S';
}

bool Parser::looksLikeTIFF(const std::vector<uint8_t>& d) {
  // The number 42 is stored in the byte order that the first two letters announce, so it comes
  // last after MM and first after II.
  return d.size() >= 4 && ((d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42) ||
                           (d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0));
}

std::optional<VXMLayeredImage> Parser::parseLayeredImage(const std::vector<uint8_t>& data, std::string_view type) {
  // The signature counts as much as the type: bytes starting with 8BPS go to readPSD even when the
  // type says "tif". Bytes of another kind typed "psd" also go there, and readPSD then falls back
  // to one flattened picture.
  if (type == "psd" || type == "psb" || looksLikePSD(data)) return readPSD(data);
  if (type == "tif" || type == "tiff" || looksLikeTIFF(data)) {
    // The layer block is tried before the pages. A TIFF with neither a readable block nor two
    // pages gives nothing here, since flattenedLayer is not called on this path.
    if (auto layered = readTIFFLayerData(data)) return layered;
    return readTIFFPages(data);
  }
  return std::nullopt;
}

std::optional<VXMLayeredImage> Parser::flattenedLayer(const std::vector<uint8_t>& data,
                                                      std::optional<std::pair<int, int>> canvas) {
  std::shared_ptr<const VXMLayerPicture> picture = decode_picture(data, -1);
  if (!picture) return std::nullopt;
  VXMLayeredImage out;
  // With a canvas given, the drawing takes the size from the PSD header while the layer keeps the
  // picture's own size at 0, 0.
  out.width = canvas ? canvas->first : picture->width;
  out.height = canvas ? canvas->second : picture->height;
  VXMImportedLayer layer;
  layer.name = "Background";
  layer.width = picture->width;
  layer.height = picture->height;
  layer.image = std::move(picture);
  out.layers.push_back(std::move(layer));
  return out;
}

// Walks the sections in file order, because each one is found only by skipping the length of the
// one before. Any failure short of an oversized canvas ends in flattenedLayer, which decodes the
// composite from the data afresh and does not use this cursor.
std::optional<VXMLayeredImage> Parser::readPSD(const std::vector<uint8_t>& data) {
  VXMByteCursor c(data, true);
  auto sig = c.readFourCC();
  std::optional<uint32_t> version, channels, height, width, depth, mode;
  if (sig && *sig == "8BPS") {
    version = c.readUInt16();
    c.skip(6);
    channels = c.readUInt16();
    height = c.readUInt32();
    width = c.readUInt32();
    depth = c.readUInt16();
    mode = c.readUInt16();
  }
  // Without a usable header there is no canvas size to pass on, so the picture's own size is used.
  if (!version || !channels || !height || !width || !depth || !mode || *width == 0 || *height == 0)
    return flattenedLayer(data);
  // A canvas over the format's limit is refused before any memory is taken.
  if (*width > uint32_t(kMaxPsdSide) || *height > uint32_t(kMaxPsdSide)) return std::nullopt;
  const std::pair<int, int> size{int(*width), int(*height)};
  auto colourData = c.readUInt32();
  if (!colourData) return flattenedLayer(data);
  c.skip(*colourData);
  auto resources = c.readUInt32();
  if (!resources) return flattenedLayer(data);
  c.skip(*resources);
  auto sectionLength = c.readUInt32();
  if (!sectionLength || *sectionLength == 0) return flattenedLayer(data, size);
  // The sum is made in 64 bits, so a length near 4 GB cannot wrap, and a length past the end of
  // the data stops at the last byte.
  const int64_t sectionEnd = std::min(c.count(), c.position + int64_t(*sectionLength));
  // Layers are read only for version 1, 8 bits and mode 3, which is RGB. PSB files, version 2, use
  // wider length fields that the 32-bit reads here do not match, so they open as their composite.
  if (*version == 1 && *depth == 8 && *mode == 3) {
    auto infoLength = c.readUInt32();
    if (infoLength && *infoLength > 0) {
      const int64_t infoEnd = std::min(c.count(), c.position + int64_t(*infoLength));
      if (auto layers = readLayerInfo(c, std::min(sectionEnd, infoEnd))) {
        VXMLayeredImage out;
        out.width = size.first;
        out.height = size.second;
        out.layers = std::move(*layers);
        return out;
      }
    }
  }
  return flattenedLayer(data, size);
}

std::optional<VXMLayeredImage> Parser::readTIFFPages(const std::vector<uint8_t>& data) {
  const int count = gfx::Codec::TiffPageCount(gfx::Data::MakeWithCopy(data.data(), data.size()));
  if (count < 2) return std::nullopt;
  VXMLayeredImage out;
  // Pages are taken from last to first because layers are stored bottom-most first: with three
  // pages, "Layer 3" is at the bottom and "Layer 1" on top. A page that cannot be decoded is left
  // out and the others keep their numbers.
  for (int k = count; k >= 1; --k) {
    std::shared_ptr<const VXMLayerPicture> picture = decode_picture(data, k - 1);
    if (!picture) continue;
    // The first page that decodes, which is the highest numbered one, sets the canvas size.
    if (out.layers.empty()) {
      out.width = picture->width;
      out.height = picture->height;
    }
    VXMImportedLayer layer;
    layer.name = "Layer " + std::to_string(k);
    layer.width = picture->width;
    layer.height = picture->height;
    layer.image = std::move(picture);
    out.layers.push_back(std::move(layer));
  }
  if (out.layers.empty() || out.width < 1 || out.height < 1) return std::nullopt;
  return out;
}

// Writes one group per layer in the order given. SVG paints later elements over earlier ones, so
// the list must be bottom-most first.
std::string Parser::layeredSVG(int width, int height, const std::vector<VXMImportedLayer>& layers) {
  std::string s = "<svg width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                  "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                  "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"" + std::string(svgscene::kSeNamespaceUri) +
                  "\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
  for (const VXMImportedLayer& l : layers) {
    s += " <g class=\"layer\"";
    if (!l.visible) s += " display=\"none\"";
    // Values from 0.999 up count as opaque and get no attribute. The next lower opacity byte, 254,
    // gives 254 / 255 and is written as 0.996.
    if (l.opacity < 0.999) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", std::clamp(l.opacity, 0.0, 1.0));
      s += std::string(" opacity=\"") + buf + "\"";
    }
    s += ">\n  <se:title>" + escapeXML(l.name) + "</se:title>\n";
    if (l.image && l.width > 0 && l.height > 0) {
      if (auto png = png_of(*l.image)) {
        s += "  <image x=\"" + std::to_string(l.x) + "\" y=\"" + std::to_string(l.y) + "\" width=\"" +
             std::to_string(l.width) + "\" height=\"" + std::to_string(l.height) +
             "\" xlink:href=\"data:image/png;base64," +
             svgscene::base64_encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size())) +
             "\"/>\n";
      }
    }
    s += " </g>\n";
  }
  s += "</svg>\n";
  return s;
}
