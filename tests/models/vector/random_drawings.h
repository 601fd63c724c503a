// Random drawings for the tests of saved text: a layer of shapes, groups,
// text on a path, images, uses and a gradient chain, whose prefixed names
// ("xlink:href", a foreign "ink:" namespace) are declared on the root, on
// the layer or nowhere.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace randomdrawings {

// A 1 x 1 PNG.
inline constexpr const char* kPixel =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";

// Where a drawing declares its prefixes.
enum class Declared { root, group, nowhere };

// One random drawing of the seed: a layer of shapes, groups, text on a path,
// images, uses and a gradient chain, with prefixed names declared as asked.
inline std::string random_drawing(uint32_t seed, Declared declared) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto num = [&](int lo, int hi) { return std::to_string(lo + pick(hi - lo + 1)); };
  const std::string xlink = " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  const std::string ink = " xmlns:ink=\"urn:example:ink\"";
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\"";
  if (declared == Declared::root) out += xlink + ink;
  // Outside the group that declares xlink, the gradient names its template
  // by the plain "href".
  out += ">\n<defs><linearGradient id=\"g0\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\"/></linearGradient>"
         "<linearGradient id=\"g1\" " +
         std::string(declared == Declared::group ? "href" : "xlink:href") +
         "=\"#g0\" x2=\"0.5\"/></defs>\n<g id=\"layer\" ink:label=\"Layer\"";
  if (declared == Declared::group) out += xlink + ink;
  out += "><title>Layer 1</title>\n";
  const int count = 4 + pick(6);
  for (int i = 0; i < count; ++i) {
    const std::string id = " id=\"e" + std::to_string(i) + "\"";
    const std::string paint = pick(3) == 0   ? " fill=\"url(#g1)\""
                              : pick(2) == 0 ? " fill=\"#3a6\" stroke=\"#222\" stroke-width=\"" + num(1, 4) + "\""
                                             : " style=\"fill:none;stroke:#c00;stroke-width:3\"";
    switch (pick(8)) {
      case 0:
        out += "<rect" + id + " x=\"" + num(0, 200) + "\" y=\"" + num(0, 150) + "\" width=\"" + num(5, 80) +
               "\" height=\"" + num(5, 60) + "\"" + paint + " ink:note=\"r\"/>\n";
        break;
      case 1:
        out += "<circle" + id + " cx=\"" + num(20, 280) + "\" cy=\"" + num(20, 180) + "\" r=\"" + num(3, 30) + "\"" +
               paint + "/>\n";
        break;
      case 2:
        out += "<path" + id + " d=\"M" + num(0, 100) + " " + num(0, 100) + " C" + num(0, 300) + " " + num(0, 200) +
               " " + num(0, 300) + " " + num(0, 200) + " " + num(0, 300) + " " + num(0, 200) + "\"" + paint + "/>\n";
        break;
      case 3:
        out += "<g" + id + " ink:label=\"group\"><rect x=\"" + num(0, 100) + "\" y=\"" + num(0, 100) +
               "\" width=\"20\" height=\"10\"" + paint + "/><ellipse cx=\"" + num(50, 250) + "\" cy=\"" + num(50, 150) +
               "\" rx=\"12\" ry=\"7\"" + paint + "/></g>\n";
        break;
      case 4:
        out += "<image" + id + " x=\"" + num(0, 200) + "\" y=\"" + num(0, 150) + "\" width=\"" + num(5, 60) +
               "\" height=\"" + num(5, 60) + "\" xlink:href=\"" + kPixel + "\"/>\n";
        break;
      case 5:
        out += "<use" + id + " xlink:href=\"#e0\" x=\"" + num(1, 40) + "\" y=\"" + num(1, 40) + "\"/>\n";
        break;
      case 6:
        out += "<path id=\"tp" + std::to_string(i) + "\" d=\"M10 " + num(20, 180) +
               " L290 " + num(20, 180) + "\" fill=\"none\" stroke=\"#999\"/><text" + id +
               " font-size=\"12\"><textPath xlink:href=\"#tp" + std::to_string(i) + "\">along</textPath></text>\n";
        break;
      default:
        out += "<text" + id + " x=\"" + num(10, 200) + "\" y=\"" + num(20, 190) +
               "\" font-size=\"14\" xml:space=\"preserve\">Hi <tspan fill=\"#06c\">there</tspan></text>\n";
        break;
    }
  }
  return out + "</g>\n</svg>\n";
}

}  // namespace randomdrawings
