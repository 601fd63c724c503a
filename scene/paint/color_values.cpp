#include "scene/paint/color_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace svgscene {

const std::unordered_map<std::string, RGB>& named_colors() {
  static const std::unordered_map<std::string, RGB> table = [] {
    static const struct {
      const char* name;
      unsigned rgb;
    } kNames[] = {
        {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
        {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
        {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
        {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
        {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
        {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
        {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
        {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00},
        {"darkorchid", 0x9932cc}, {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f},
        {"darkslateblue", 0x483d8b}, {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f},
        {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493},
        {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff},
        {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff},
        {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700}, {"goldenrod", 0xdaa520},
        {"gray", 0x808080}, {"grey", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f},
        {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082},
        {"ivory", 0xfffff0}, {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5},
        {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080},
        {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
        {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a},
        {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899},
        {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0},
        {"lime", 0x00ff00}, {"limegreen", 0x32cd32}, {"linen", 0xfaf0e6}, {"magenta", 0xff00ff},
        {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd},
        {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371},
        {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc},
        {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa},
        {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080},
        {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500},
        {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
        {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5},
        {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb}, {"plum", 0xdda0dd},
        {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399}, {"red", 0xff0000},
        {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072},
        {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee}, {"sienna", 0xa0522d},
        {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd}, {"slategray", 0x708090},
        {"slategrey", 0x708090}, {"snow", 0xfffafa}, {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4},
        {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8}, {"tomato", 0xff6347},
        {"transparent", 0x000000}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3},
        {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
    };
    std::unordered_map<std::string, RGB> m;
    m.reserve(std::size(kNames));
    for (const auto& e : kNames)
      m.emplace(e.name, RGB{double(e.rgb >> 16), double((e.rgb >> 8) & 0xff), double(e.rgb & 0xff)});
    return m;
  }();
  return table;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool all_hex(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    if (hex_value(s[i]) < 0) return false;
  return true;
}

bool c_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The three integers of "rgb(" / "rgba(" text (lower-cased); false when the
// form is not met.
bool functional(const std::string& s, RGB& out) {
  if (s.compare(0, 3, "rgb") != 0) return false;
  size_t i = s.size() > 3 && s[3] == 'a' ? 4 : 3;
  if (i >= s.size() || s[i] != '(') return false;
  ++i;
  double comp[3];
  for (int k = 0; k < 3; ++k) {
    while (i < s.size() && c_space(s[i])) ++i;
    if (k > 0) {
      if (i >= s.size() || s[i] != ',') return false;
      ++i;
      while (i < s.size() && c_space(s[i])) ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    // Digits accumulate in a double: an overlong run saturates to infinity
    // instead of overflowing an integer.
    double v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    comp[k] = v;
  }
  out = {comp[0], comp[1], comp[2]};
  return true;
}

}  // namespace

std::optional<RGB> parse_color(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && c_space(text[b])) ++b;
  while (e > b && c_space(text[e - 1])) --e;
  std::string s = text.substr(b, e - b);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s.empty() || s == "none" || s.compare(0, 4, "url(") == 0) return std::nullopt;
  if (s[0] == '#' && s.size() == 4 && all_hex(s, 1))
    return RGB{hex_value(s[1]) * 17.0, hex_value(s[2]) * 17.0, hex_value(s[3]) * 17.0};
  if (s[0] == '#' && s.size() == 7 && all_hex(s, 1))
    return RGB{hex_value(s[1]) * 16.0 + hex_value(s[2]), hex_value(s[3]) * 16.0 + hex_value(s[4]),
               hex_value(s[5]) * 16.0 + hex_value(s[6])};
  RGB rgb;
  if (functional(s, rgb)) return rgb;
  const auto& names = named_colors();
  auto it = names.find(s);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::string color_to_hex(const RGB& c) {
  auto channel = [](double v) {
    const double r = std::floor(v + 0.5);
    if (!(r >= 0)) return 0;  // negative or not a number
    return r > 255 ? 255 : static_cast<int>(r);
  };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
  return buf;
}

}  // namespace svgscene
