// The large generated drawing the benchmarks of several layers share.
#pragma once

#include <random>
#include <string>

// About 50 MB: layers of groups holding paths, rects, circles and text, with
// comments and varied quoting, the way drawings from other editors look.
inline const std::string& big_drawing() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    auto num = [&] { return std::to_string(int(rng() % 20000) / 10.0); };
    std::string s;
    s.reserve(52u << 20);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">\n";
    int id = 0;
    for (int layer = 0; s.size() < (50u << 20); ++layer) {
      s += "<g id=\"layer" + std::to_string(layer) + "\" data-label='Layer " +
           std::to_string(layer) + "'>\n  <!-- layer " + std::to_string(layer) + " -->\n";
      for (int g = 0; g < 50; ++g) {
        s += "  <g transform=\"translate(" + num() + "," + num() + ")\">\n";
        for (int e = 0; e < 10; ++e) {
          ++id;
          switch (e % 4) {
            case 0: {
              s += "    <path id=\"p" + std::to_string(id) + "\" d=\"M" + num() + " " + num();
              for (int k = 0; k < 8; ++k)
                s += " C" + num() + "," + num() + " " + num() + "," + num() + " " + num() + "," + num();
              s += " Z\" fill=\"#" + std::to_string(100000 + rng() % 800000) +
                   "\" stroke='#000' stroke-width=\"0.5\"/>\n";
              break;
            }
            case 1:
              s += "    <rect x=\"" + num() + "\" y=\"" + num() + "\" width=\"" + num() +
                   "\" height=\"" + num() + "\" rx=2 style=\"fill:#abc;opacity:0.8\"/>\n";
              break;
            case 2:
              s += "    <circle cx='" + num() + "' cy='" + num() + "' r='" + num() +
                   "' fill=\"url(#grad)\"/>\n";
              break;
            default:
              s += "    <text x=\"" + num() + "\" y=\"" + num() +
                   "\" font-family=\"Helvetica\">Label &amp; caf\xc3\xa9 " + std::to_string(id) +
                   "</text>\n";
          }
        }
        s += "  </g>\n";
      }
      s += "</g>\n";
    }
    s += "</svg>\n";
    return s;
  }();
  return text;
}
