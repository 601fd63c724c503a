/*
 * Builds PSD files from full-canvas RGBA bitmaps, and reads layer records and channel data back
 * into pictures. On the writing side psdFileData checks the sizes, psdLayerInfo puts all layer
 * records before all channel data, and psdCompositeImageData ends the file. On the reading side
 * one cursor is shared by the whole chain: readLayerInfo first reads every record, then takes the
 * channel data in the same order. Each step must therefore leave the cursor exactly where the next
 * item starts, even when it could not use what it read. One byte budget is also carried from layer
 * to layer.
 */
#include "export/layered/psd.h"

#include <algorithm>
#include <cmath>

#include "export/layered/text_codecs.h"

// Keeps the low 16 bits, high byte first. Negative values come out in two's complement, so the
// channel id −1 is written as FF FF.
void VXMByteWriter::writeUInt16(int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  bytes.push_back(static_cast<uint8_t>(u >> 8));
  bytes.push_back(static_cast<uint8_t>(u));
}

void VXMByteWriter::writeUInt32(int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(u >> shift));
}

// ---- Writing.

std::vector<uint8_t> packBitsRow(const uint8_t* plane, size_t offset, size_t length) {
  // Packs one row as PackBits: a header byte followed by either one repeated byte or a stretch of
  // literal bytes. Rows are packed separately, so a run does not cross into the next row.
  std::vector<uint8_t> out;
  const uint8_t* row = plane + offset;
  size_t p = 0;
  while (p < length) {
    size_t run = 1;
    while (run < 128 && p + run < length && row[p + run] == row[p]) ++run;
    // Runs of two stay in the literals, where they cost no extra header. A run of 5 gets the
    // header 1 − 5 = −4, and the longest, 128, gets −127, so −128, which means no operation, is
    // not produced.
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run))));
      out.push_back(row[p]);
      p += run;
      continue;
    }
    size_t lit = 1;
    while (lit < 128 && p + lit < length) {
      const size_t q = p + lit;
      // The literal stretch ends where three equal bytes begin. For A A B B B it stops at two
      // bytes, giving 01 A A, and the next turn writes the run as FE B.
      if (q + 2 < length && row[q] == row[q + 1] && row[q] == row[q + 2]) break;
      ++lit;
    }
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), row + p, row + p + lit);
    p += lit;
  }
  return out;
}

std::vector<uint8_t> rleChannelData(const uint8_t* plane, int width, int height) {
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = packBitsRow(plane, size_t(y) * size_t(width), size_t(width));
  VXMByteWriter w;
  // Compression code 1 is PackBits. The byte counts of all rows must follow it before any row
  // data, since a reader needs them to find the rows.
  w.writeUInt16(1);
  // Literals add about one byte per 128, so a row of 30000 pixels needs some 30235 bytes at worst
  // and its count fits 16 bits.
  for (const auto& r : rows) w.writeUInt16(static_cast<int64_t>(r.size()));
  for (const auto& r : rows) w.append(r);
  return std::move(w.bytes);
}

std::vector<uint8_t> psdLayerExtraData(std::string_view name) {
  VXMByteWriter w;
  // Two zero lengths stand for an empty layer mask and empty blending ranges; readLayerRecord
  // skips both before it looks for the name.
  w.writeUInt32(0);
  w.writeUInt32(0);
  // The short name is Mac Roman. If the conversion gives nothing, the name's own bytes are used,
  // and the Unicode block below carries the name in full.
  std::string pascal = vxm_text::to_mac_roman(name.empty() ? "Layer" : name).value_or(std::string(name));
  // The length has to fit one byte. Length byte, name and zero padding together fill a multiple of
  // four: "Sky" needs no padding, "Skyline" none either, "Sea 1" two bytes.
  if (pascal.size() > 255) pascal.resize(255);
  w.writeUInt8(static_cast<int64_t>(pascal.size()));
  w.bytes.insert(w.bytes.end(), pascal.begin(), pascal.end());
  while ((1 + pascal.size() + (w.bytes.size() - 9 - pascal.size())) % 4 != 0) w.writeUInt8(0);
  const std::u16string units = vxm_text::utf8_to_utf16(name);
  w.writeCode("8BIM");
  w.writeCode("luni");
  // The block length covers the 4-byte unit count and two bytes per unit, so "Sky" gives 10. It is
  // always even and needs no padding byte.
  w.writeUInt32(4 + 2 * static_cast<int64_t>(units.size()));
  w.writeUInt32(static_cast<int64_t>(units.size()));
  for (char16_t u : units) w.writeUInt16(u);
  return std::move(w.bytes);
}

namespace {

uint8_t opacity_byte(double opacity) {
  if (!(opacity < 1)) return 255;  // NaN too
  // Rounds to the nearest step: 0.5 gives 127.5 and so 128, which reads back as about 0.502.
  // Negative values become 0.
  return static_cast<uint8_t>(std::round(std::max(0.0, opacity) * 255));
}

// Copies one channel out of interleaved pixels, with stride 4 for layers and 3 for the composite.
// The caller must have checked that pixels holds count × stride bytes.
std::vector<uint8_t> plane_of(const std::vector<uint8_t>& pixels, size_t count, int channel, int stride) {
  std::vector<uint8_t> plane(count);
  for (size_t i = 0; i < count; ++i) plane[i] = pixels[i * size_t(stride) + size_t(channel)];
  return plane;
}

}  // namespace

std::vector<uint8_t> psdLayerInfo(int width, int height, const std::vector<VXMPSDLayerBitmap>& layers) {
  const size_t count = size_t(width) * size_t(height);
  VXMByteWriter w;
  w.writeUInt16(static_cast<int64_t>(layers.size()));
  std::vector<std::vector<std::vector<uint8_t>>> channels;
  for (const VXMPSDLayerBitmap& layer : layers) {
    std::vector<std::vector<uint8_t>> four;
    // The channels are packed before the record is written because the record states their packed
    // lengths.
    for (int c = 0; c < 4; ++c) four.push_back(rleChannelData(plane_of(layer.rgba, count, c, 4).data(), width, height));
    // The rectangle is top, left, bottom, right, and here it is always the whole canvas.
    w.writeUInt32(0);
    w.writeUInt32(0);
    w.writeUInt32(height);
    w.writeUInt32(width);
    w.writeUInt16(4);
    // Red, green, blue, then −1 for transparency. The data further down must follow this same
    // order.
    const int ids[4] = {0, 1, 2, -1};
    for (int c = 0; c < 4; ++c) {
      w.writeUInt16(ids[c]);
      // The length includes the two bytes of the compression code, as read_layer_image expects
      // when it measures from the channel's start.
      w.writeUInt32(static_cast<int64_t>(four[size_t(c)].size()));
    }
    w.writeCode("8BIM");
    w.writeCode("norm");
    w.writeUInt8(opacity_byte(layer.opacity));
    w.writeUInt8(0);
    // Bit 1 of the flags means hidden, so a visible layer writes 0.
    w.writeUInt8(layer.visible ? 0 : 2);
    w.writeUInt8(0);
    const std::vector<uint8_t> extra = psdLayerExtraData(layer.name);
    w.writeUInt32(static_cast<int64_t>(extra.size()));
    w.append(extra);
    // Held back until every record is out, since the format puts the channel data of all layers
    // after the last record.
    channels.push_back(std::move(four));
  }
  for (const auto& four : channels)
    for (const auto& c : four) w.append(c);
  if (w.bytes.size() % 2) w.writeUInt8(0);
  return std::move(w.bytes);
}

std::vector<uint8_t> psdCompositeImageData(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int width,
                                           int height) {
  // Unlike layer channels, the composite has one compression code for all planes. The counts of
  // every red, green and blue row come first, 3 × height of them, and then the rows.
  std::vector<std::vector<uint8_t>> rows;
  for (const uint8_t* plane : {red, green, blue})
    for (int y = 0; y < height; ++y) rows.push_back(packBitsRow(plane, size_t(y) * size_t(width), size_t(width)));
  VXMByteWriter w;
  w.writeUInt16(1);
  for (const auto& r : rows) w.writeUInt16(static_cast<int64_t>(r.size()));
  for (const auto& r : rows) w.append(r);
  return std::move(w.bytes);
}

std::optional<std::vector<uint8_t>> psdFileData(int width, int height, const std::vector<VXMPSDLayerBitmap>& layers,
                                                const std::vector<uint8_t>& composite) {
  if (width <= 0 || height <= 0 || width > kMaxPsdSide || height > kMaxPsdSide || layers.empty()) return std::nullopt;
  const size_t count = size_t(width) * size_t(height);
  // Checked up front because plane_of indexes the pixels without looking at their size.
  if (composite.size() < count * 3) return std::nullopt;
  for (const VXMPSDLayerBitmap& l : layers)
    if (l.rgba.size() < count * 4) return std::nullopt;
  VXMByteWriter w;
  w.writeCode("8BPS");
  w.writeUInt16(1);
  for (int i = 0; i < 6; ++i) w.writeUInt8(0);
  w.writeUInt16(3);
  w.writeUInt32(height);
  w.writeUInt32(width);
  w.writeUInt16(8);
  w.writeUInt16(3);
  w.writeUInt32(0);
  w.writeUInt32(0);
  const std::vector<uint8_t> info = psdLayerInfo(width, height, layers);
  // The section holds the 4-byte info length, the info and the 4-byte length of an empty global
  // mask block. An info of 100 bytes gives 108.
  w.writeUInt32(4 + static_cast<int64_t>(info.size()) + 4);
  w.writeUInt32(static_cast<int64_t>(info.size()));
  w.append(info);
  w.writeUInt32(0);
  const std::vector<uint8_t> r = plane_of(composite, count, 0, 3), g = plane_of(composite, count, 1, 3),
                             b = plane_of(composite, count, 2, 3);
  w.append(psdCompositeImageData(r.data(), g.data(), b.data(), width, height));
  return std::move(w.bytes);
}

// ---- Reading.

using Parser = VXMLayeredImageParser;

// Undoes PackBits until wanted bytes are out or the input ends. The result can be shorter than
// wanted when the input is cut off, or longer when the last packet overshoots, so callers must
// clip it.
std::vector<uint8_t> Parser::unpackBits(const uint8_t* packed, size_t size, size_t wanted) {
  std::vector<uint8_t> out;
  out.reserve(wanted);
  size_t i = 0;
  while (out.size() < wanted && i < size) {
    const int8_t h = static_cast<int8_t>(packed[i++]);
    if (h >= 0) {
      const size_t n = std::min<size_t>(size_t(h) + 1, size - i);
      out.insert(out.end(), packed + i, packed + i + n);
      i += n;
    } else if (h != -128) {
      if (i >= size) break;
      // A header of −4 repeats the next byte 1 + 4 = 5 times.
      out.insert(out.end(), size_t(1 - h), packed[i++]);
    }
  }
  return out;
}

std::optional<std::string> Parser::readUTF16String(VXMByteCursor& c, int64_t end) {
  auto count = c.readUInt32();
  if (!count) return std::nullopt;
  std::u16string units;
  // Stops at the stated count or at end, whichever comes first, so a count too large for its block
  // cannot read into the next one.
  for (uint32_t i = 0; i < *count && c.position + 2 <= end; ++i) {
    auto u = c.readUInt16();
    if (!u) break;
    if (*u != 0) units.push_back(static_cast<char16_t>(*u));
  }
  // A name with no units left counts as absent, which lets readLayerInfo fall back to the Pascal
  // name.
  if (units.empty()) return std::nullopt;
  return vxm_text::utf16_to_utf8(units);
}

namespace {

bool is_adjustment_key(std::string_view key) {
  static const char* const keys[] = {"brit", "levl", "curv", "expA", "hue ", "hue2", "blnc",
                                     "blwh", "post", "nvrt", "thrs", "grdm", "clrL", "mixr",
                                     "vibA", "phfl", "clrL", "selc", "cslt", "clsl"};
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

}  // namespace

void Parser::readAdditionalLayerInfo(VXMByteCursor& c, PSDLayerRecord& record, int64_t end) {
  end = std::min(end, c.count());
  // A block needs at least 12 bytes for signature, key and length; fewer are taken as padding.
  while (c.position < end && end - c.position >= 12) {
    auto sig = c.readFourCC();
    // An unknown signature leaves no way to find the next block, so reading stops and the record
    // keeps what was found so far.
    if (!sig || (*sig != "8BIM" && *sig != "8B64")) return;
    auto key = c.readFourCC();
    auto length = c.readUInt32();
    if (!key || !length) return;
    const int64_t dataStart = c.position;
    const int64_t dataEnd = std::min(c.count(), dataStart + int64_t(*length));
    if (*key == "luni") {
      // A second cursor ending at the block's end reads the name, so the main cursor stays put.
      VXMByteCursor sub(c.bytes.first(size_t(dataEnd)), c.bigEndian, c.position);
      record.unicodeName = readUTF16String(sub, dataEnd);
    } else if (*key == "lsct" || *key == "lsdk") {
      auto v = VXMByteCursor::uint32(dataStart, c.bytes.first(size_t(dataEnd)), !c.bigEndian);
      // Type 0 is an ordinary layer. Other values mark the start or end of a group, which
      // readLayerInfo leaves out of the list.
      if (v && *v != 0) record.isSectionDivider = true;
    } else if (*key == "TySh" || *key == "tySh") {
      // Each matching block replaces the prefix, so the last one in the record decides it.
      record.typePrefix = "Testo";
    } else if (*key == "SoLd" || *key == "SoLE" || *key == "PlLd") {
      record.typePrefix = "Smart Object";
    } else if (*key == "SoCo" || *key == "GdFl" || *key == "PtFl") {
      record.typePrefix = "Riempimento";
    } else if (is_adjustment_key(*key)) {
      record.typePrefix = "Regolazione";
    }
    // Moves on by the stated length whatever was read from the block. Odd lengths are followed by
    // one padding byte: a length of 5 advances 6.
    c.position = dataEnd;
    if (*length % 2) c.skip(1);
  }
}

std::optional<Parser::PSDLayerRecord> Parser::readLayerRecord(VXMByteCursor& c, int64_t bound) {
  PSDLayerRecord r;
  auto top = c.readUInt32(), left = c.readUInt32(), bottom = c.readUInt32(), right = c.readUInt32();
  auto nch = c.readUInt16();
  if (!top || !left || !bottom || !right || !nch || *nch > 63) return std::nullopt;
  // Edges are signed, since a layer may start outside the canvas: 0xFFFFFFF6 is −10.
  r.top = static_cast<int32_t>(*top);
  r.left = static_cast<int32_t>(*left);
  r.bottom = static_cast<int32_t>(*bottom);
  r.right = static_cast<int32_t>(*right);
  for (uint32_t i = 0; i < *nch; ++i) {
    auto id = c.readUInt16();
    auto len = c.readUInt32();
    if (!id || !len) return std::nullopt;
    r.channels.push_back({static_cast<int16_t>(*id), *len});
  }
  auto sig = c.readFourCC();
  if (!sig || *sig != "8BIM") return std::nullopt;
  // The blend mode is read only to get past it and is not kept in the record.
  if (!c.readFourCC()) return std::nullopt;
  auto four = c.readBytes(4);
  if (!four) return std::nullopt;
  // The four bytes are opacity, clipping, flags and filler; only the first and third are used.
  r.opacity = (*four)[0] / 255.0;
  r.visible = ((*four)[2] & 2) == 0;
  auto extra = c.readUInt32();
  if (!extra) return std::nullopt;
  const int64_t recordEnd = std::min(bound, c.position + int64_t(*extra));
  if (auto mask = c.readUInt32()) c.skip(*mask);
  if (auto blending = c.readUInt32()) c.skip(*blending);
  if (c.position < c.count()) {
    const uint8_t n = c.bytes[size_t(c.position++)];
    if (auto name = c.readBytes(n)) {
      // Zero bytes are dropped, as from the Unicode name: a name holding
      // one would end the layer's title in the drawing's text.
      std::erase(*name, uint8_t(0));
      r.pascalName = vxm_text::from_mac_roman(*name);
    }
    // Pads the length byte and name to a multiple of four: a name of 4 bytes takes 5 and skips 3,
    // one of 3 bytes skips none.
    c.skip(3 - n % 4);
  }
  readAdditionalLayerInfo(c, r, recordEnd);
  // Wherever the parsing above stopped, the next record begins at the end given by the extra data
  // length.
  c.position = std::min(c.count(), recordEnd);
  return r;
}

std::optional<std::vector<uint8_t>> Parser::readRLEPlane(VXMByteCursor& c, int width, int rows, int64_t channelEnd) {
  std::vector<uint32_t> counts(static_cast<size_t>(std::max(rows, 0)));
  for (int y = 0; y < rows; ++y) {
    auto n = c.readUInt16();
    if (!n) return std::nullopt;
    counts[size_t(y)] = *n;
  }
  // Filled with zeros, so a row that unpacks short keeps zeros at its right end.
  std::vector<uint8_t> plane(size_t(width) * size_t(rows), 0);
  for (int y = 0; y < rows; ++y) {
    const int64_t start = c.position;
    int64_t n = counts[size_t(y)];
    // Rows starting past the channel's end get no bytes and stay zero, while a row reaching past
    // the end of the data refuses the whole plane.
    if (start >= channelEnd) n = 0;
    else n = std::min(n, channelEnd - start);
    if (start > c.count() || n > c.count() - start) return std::nullopt;
    c.position += n;
    const std::vector<uint8_t> row = unpackBits(c.data() + start, size_t(n), size_t(width));
    std::copy_n(row.begin(), std::min(row.size(), size_t(width)), plane.begin() + ptrdiff_t(size_t(y) * width));
  }
  return plane;
}

std::shared_ptr<const VXMLayerPicture> Parser::makeImage(std::vector<uint8_t> rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return nullptr;
  auto p = std::make_shared<VXMLayerPicture>();
  p->width = width;
  p->height = height;
  p->rgba = std::move(rgba);
  p->rgba.resize(size_t(width) * size_t(height) * 4);
  return p;
}

namespace {

// Reads one layer's channel data; the picture when it has one. budget counts
// the decoded bytes left for the file.
std::shared_ptr<const VXMLayerPicture> read_layer_image(VXMByteCursor& c, const Parser::PSDLayerRecord& r,
                                                        int64_t bound, uint64_t& budget) {
  // Worked out in 64 bits because the difference of two 32-bit edges can overflow an int.
  const int64_t w64 = int64_t(r.right) - r.left, h64 = int64_t(r.bottom) - r.top;
  const bool sized = w64 >= 1 && h64 >= 1;
  const bool decodable = sized && w64 <= kMaxPsdSide && h64 <= kMaxPsdSide;
  const int w = decodable ? int(w64) : 0, h = decodable ? int(h64) : 0;
  const size_t pixels = size_t(w) * size_t(h);
  std::map<int, std::vector<uint8_t>> planes;
  bool unsupported = !decodable;
  for (size_t i = 0; i < r.channels.size(); ++i) {
    const auto [id, length] = r.channels[i];
    const int64_t start = c.position;
    // Measured from before the compression code, which the stated length includes.
    const int64_t end = std::min(bound, start + int64_t(length));
    auto compression = c.readUInt16();
    if (!compression) {
      c.position = std::max(c.position, std::min(end, c.count()));
      continue;
    }
    // Channels −2 and −3 are masks with a rectangle of their own, so their data does not fit the
    // layer's size and is skipped.
    const bool wanted = id != -2 && id != -3 && decodable && !unsupported;
    if (wanted && (*compression == 0 || *compression == 1)) {
      if (budget < pixels) {
        unsupported = true;  // past the file's budget: no picture
      } else if (*compression == 1) {
        if (auto plane = Parser::readRLEPlane(c, w, h, end)) {
          // Charged only for planes that are kept. A plane that fails to decode is simply missing,
          // and the check for channels 0, 1 and 2 below then gives no picture.
          budget -= pixels;
          planes[id] = std::move(*plane);
        }
      } else if (c.position <= c.count() && uint64_t(c.count() - c.position) >= pixels) {
        budget -= pixels;
        planes[id] = std::vector<uint8_t>(c.data() + c.position, c.data() + c.position + pixels);
      }
    } else if (*compression != 0 && *compression != 1) {
      unsupported = true;
      // Past all of this layer's channel data, so the next layer reads its own.
      int64_t last = start;
      // Adds up the lengths from this channel on: from 1000 with 50, 70 and 30 left, the cursor
      // goes to 1150.
      for (size_t k = i; k < r.channels.size(); ++k) last = std::min(bound, last + int64_t(r.channels[k].second));
      c.position = std::min(c.count(), std::max(start, last));
      break;
    }
    c.position = std::min(c.count(), end);
  }
  if (unsupported || !decodable) return nullptr;
  for (int id : {0, 1, 2})
    if (!planes.count(id) || planes[id].size() < pixels) return nullptr;
  // Transparency is optional; a layer without a full alpha plane comes out opaque.
  const std::vector<uint8_t>* alpha = planes.count(-1) && planes[-1].size() >= pixels ? &planes[-1] : nullptr;
  std::vector<uint8_t> rgba(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba[i * 4] = planes[0][i];
    rgba[i * 4 + 1] = planes[1][i];
    rgba[i * 4 + 2] = planes[2][i];
    rgba[i * 4 + 3] = alpha ? (*alpha)[i] : 255;
  }
  return Parser::makeImage(std::move(rgba), w, h);
}

}  // namespace

std::optional<std::vector<VXMImportedLayer>> Parser::readLayerInfo(VXMByteCursor& c, int64_t bound) {
  bound = std::min(bound, c.count());
  auto rawCount = c.readUInt16();
  if (!rawCount) return std::nullopt;
  // The sign only tells how the composite's extra channel is used, so 0xFFFD, or −3, means three
  // layers.
  const int count = std::abs(int(static_cast<int16_t>(*rawCount)));
  if (count < 1 || count > 7999) return std::nullopt;
  std::vector<PSDLayerRecord> records;
  for (int i = 0; i < count; ++i) {
    auto r = readLayerRecord(c, bound);
    if (!r) return std::nullopt;
    // Sizes from the file are checked before memory is taken: a layer over
    // the format's limit refuses the whole layer info.
    if (int64_t(r->right) - r->left > kMaxPsdSide || int64_t(r->bottom) - r->top > kMaxPsdSide) return std::nullopt;
    records.push_back(std::move(*r));
  }
  std::vector<VXMImportedLayer> layers;
  std::map<std::string, int> names;
  // Shared by all layers of the file. Four layers of 8000 × 8000 with four channels use
  // 1,024,000,000 bytes of it; a fifth no longer fits and is listed without a picture.
  uint64_t budget = kDecodeBudget;
  for (const PSDLayerRecord& r : records) {
    // Must run before the divider test: a divider has channel data too, and leaving it unread
    // would shift every later layer.
    std::shared_ptr<const VXMLayerPicture> image = read_layer_image(c, r, bound, budget);
    if (r.isSectionDivider) continue;
    std::string base = r.unicodeName && !r.unicodeName->empty() ? *r.unicodeName
                       : !r.pascalName.empty()                  ? r.pascalName
                                                                : "Layer";
    const int64_t w = std::max<int64_t>(0, int64_t(r.right) - r.left);
    const int64_t h = std::max<int64_t>(0, int64_t(r.bottom) - r.top);
    std::string name;
    // A known layer kind takes precedence over the note for a missing picture, and an empty
    // rectangle gets no note.
    if (r.typePrefix) name = *r.typePrefix + ": " + base;
    else if (!image && w > 0 && h > 0) name = "Livello non supportato: " + base;
    else name = base;
    VXMImportedLayer layer;
    layer.name = uniqueLayerName(std::move(name), names);
    layer.image = std::move(image);
    layer.x = r.left;
    layer.y = r.top;
    layer.width = int(std::min<int64_t>(w, INT32_MAX));
    layer.height = int(std::min<int64_t>(h, INT32_MAX));
    layer.visible = r.visible;
    layer.opacity = r.opacity;
    layers.push_back(std::move(layer));
  }
  if (layers.empty()) return std::nullopt;
  return layers;
}

std::string Parser::uniqueLayerName(std::string name, std::map<std::string, int>& table) {
  if (name.empty()) name = "Layer";
  auto it = table.find(name);
  if (it == table.end()) {
    table[name] = 1;
    return name;
  }
  // The table keeps the last number given for each name, so counting resumes there. "A", "A 2",
  // "A" gives "A 3" for the last one, because "A 2" is already taken.
  int n = it->second + 1;
  while (table.count(name + " " + std::to_string(n))) ++n;
  table[name] = n;
  const std::string unique = name + " " + std::to_string(n);
  // The new name is entered as well, so a later layer really called "A 3" becomes "A 3 2".
  table[unique] = 1;
  return unique;
}

// Works byte by byte, which leaves UTF-8 intact because the bytes of longer characters are all
// above the ASCII range.
std::string Parser::escapeXML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}
