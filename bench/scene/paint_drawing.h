// The generated drawing of the paint benchmarks: 100,000 paths and rects
// whose fills and strokes are linked to a library of 500 swatches (as after
// the first relinking pass), one in ten inside a translated group of ten,
// and one rect filled with a gradient.
#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace paintbench {

constexpr int kElements = 100000;
constexpr int kSwatches = 500;
inline std::string swatch_hex(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", i % 256, 17 + 64 * (i / 256), (i * 7) % 256);
  return buf;
}

inline std::string drawing() {
  std::mt19937 rng(5);
  auto num = [&] { return std::to_string(int(rng() % 20000) / 10.0); };
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://example.com/se\" width=\"2000\" "
                  "height=\"2000\"><defs><linearGradient id=\"grad\" x2=\"1\"><stop offset=\"0\" stop-color=\"red\"/>"
                  "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient></defs>\n"
                  "<rect id=\"graded\" width=\"10\" height=\"10\" fill=\"url(#grad)\"/>\n";
  for (int i = 0; i < kElements; ++i) {
    if (i % 100 == 0) s += "<g transform=\"translate(" + num() + " " + num() + ")\">";
    const int sw = int(rng() % kSwatches);
    const std::string paint = " fill=\"" + swatch_hex(sw) + "\" se:fill-swatch=\"s" + std::to_string(sw) +
                              "\" stroke=\"" + swatch_hex(0) + "\" se:stroke-swatch=\"s0\" stroke-width=\"1\"";
    const std::string x = num(), y = num();
    if (i % 2)
      s += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + x + "\" y=\"" + y + "\" width=\"12\" height=\"8\"" +
           paint + "/>\n";
    else
      s += "<path id=\"p" + std::to_string(i) + "\" d=\"M" + x + " " + y + " l20 5 l-3 9\"" + paint + "/>\n";
    if (i % 100 == 9) s += "</g>";
  }
  return s + "</svg>\n";
}

// The 500 swatches as stored library text.
inline std::string library() {
  std::string json = "[";
  for (int i = 0; i < kSwatches; ++i) {
    if (i) json += ",";
    json += "{\"id\":\"s" + std::to_string(i) + "\",\"name\":\"Swatch " + std::to_string(i) + "\",\"hex\":\"" +
            swatch_hex(i) + "\"}";
  }
  return json + "]";
}

}  // namespace paintbench
