// Hand-made PSD layer data for the reader tests: records with chosen
// rectangles, channels, flags and additional blocks.
#pragma once

#include <string>
#include <vector>

#include "export/layered/psd.h"

namespace psdtest {

// Builds PSD bytes by hand, from single planes up to a whole file. Planes made by raw or rle go
// into a Record with its rectangle, flags and blocks; layer_info lays the records out with their
// channel data behind them, and psd_file adds the header and the enclosing lengths. Lengths are
// taken from the finished buffers, while signatures, depth, mode and version are written as given,
// so a test can also make files that the reader must refuse.
struct Channel {
  int id;
  std::vector<uint8_t> data;  // compression field included
};

// Raw (compression 0) or PackBits (compression 1) data of one plane.
inline Channel raw(int id, const std::vector<uint8_t>& plane) {
  Channel c{id, {0, 0}};
  c.data.insert(c.data.end(), plane.begin(), plane.end());
  return c;
}
inline Channel rle(int id, const std::vector<uint8_t>& plane, int width, int height) {
  // The result is used as it is, so rleChannelData has to bring the compression field that raw
  // adds itself.
  return {id, rleChannelData(plane.data(), width, height)};
}

struct Record {
  // One pixel by default, matching the one-byte planes of pixel_layer; a larger rectangle needs
  // planes of its size.
  int top = 0, left = 0, bottom = 1, right = 1;
  std::vector<Channel> channels;
  int opacity = 255;
  int flags = 0;
  std::string pascal = "Layer";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;  // key, data
  std::string signature = "8BIM";
};

inline std::vector<uint8_t> luni(const std::string& ascii) {
  VXMByteWriter w;
  w.writeUInt32(int64_t(ascii.size()));
  // One 16-bit unit per char, which is right for ASCII only.
  for (char c : ascii) w.writeUInt16(c);
  return w.bytes;
}

// A layer info: count, records, channel data.
inline std::vector<uint8_t> layer_info(const std::vector<Record>& records, int count = -1) {
  VXMByteWriter w;
  // -1 stands for the number of records, so a count of -1 cannot be asked for here; other values
  // are written unchecked.
  w.writeUInt16(count == -1 ? int64_t(records.size()) : count);
  for (const Record& r : records) {
    w.writeUInt32(r.top);
    w.writeUInt32(r.left);
    w.writeUInt32(r.bottom);
    w.writeUInt32(r.right);
    w.writeUInt16(int64_t(r.channels.size()));
    for (const Channel& c : r.channels) {
      w.writeUInt16(c.id);
      w.writeUInt32(int64_t(c.data.size()));
    }
    w.writeCode(r.signature);
    w.writeCode("norm");
    w.writeUInt8(r.opacity);
    w.writeUInt8(0);
    w.writeUInt8(r.flags);
    w.writeUInt8(0);
    VXMByteWriter extra;
    // Two zero lengths: no mask data and no blending ranges.
    extra.writeUInt32(0);
    extra.writeUInt32(0);
    extra.writeUInt8(int64_t(r.pascal.size()));
    // The name and its length byte are padded together to a multiple of 4: "Title" takes 1 + 5
    // bytes and gets two zeros.
    extra.writeCode(r.pascal);
    while ((1 + r.pascal.size() + (extra.bytes.size() - 9 - r.pascal.size())) % 4) extra.writeUInt8(0);
    for (const auto& [key, data] : r.blocks) {
      extra.writeCode("8BIM");
      extra.writeCode(key);
      extra.writeUInt32(int64_t(data.size()));
      extra.append(data);
      // The pad byte is not part of the length written above: 3 bytes of data are announced as 3
      // and take 4.
      if (data.size() % 2) extra.writeUInt8(0);
    }
    w.writeUInt32(int64_t(extra.bytes.size()));
    w.append(extra.bytes);
  }
  // Channel data comes after all the records, in the same order, because a reader finds each plane
  // by adding up the lengths in them.
  for (const Record& r : records)
    for (const Channel& c : r.channels) w.append(c.data);
  return w.bytes;
}

// A whole PSD file around a layer info (no composite).
inline std::vector<uint8_t> psd_file(const std::vector<uint8_t>& info, int width, int height, int version = 1,
                                     int depth = 8, int mode = 3) {
  VXMByteWriter w;
  w.writeCode("8BPS");
  w.writeUInt16(version);
  for (int i = 0; i < 6; ++i) w.writeUInt8(0);
  w.writeUInt16(3);
  w.writeUInt32(height);
  w.writeUInt32(width);
  w.writeUInt16(depth);
  w.writeUInt16(mode);
  w.writeUInt32(0);
  w.writeUInt32(0);
  // The section holds the info's length field, the info and the empty global mask's length: 10 for
  // an info of 2 bytes.
  w.writeUInt32(4 + int64_t(info.size()) + 4);
  w.writeUInt32(int64_t(info.size()));
  w.append(info);
  w.writeUInt32(0);
  return w.bytes;
}

// A one-pixel RGBA layer record of colour (r, g, b, a).
inline Record pixel_layer(const std::string& name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Record rec;
  rec.pascal = name;
  rec.channels = {raw(0, {r}), raw(1, {g}), raw(2, {b}), raw(-1, {a})};
  return rec;
}

}  // namespace psdtest
