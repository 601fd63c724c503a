// The large generated drawings the benchmarks and tests of several layers share.
#pragma once

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

// 10,000 shapes in 100 groups over a 1000 x 1000 page, with gradient fills,
// clip paths, group opacity and strokes: the rendering benchmarks' drawing,
// also drawn by the canvas tests and benchmarks.
inline std::string big_drawing() {
  // The fixed seed makes each call in a build return the same drawing. Adding, removing or moving
  // a draw changes the numbers that follow it.
  std::mt19937 rng(11);
  // A number from 0 up to but not including range, in steps of 0.1: n(90) gives 0.0 to 89.9,
  // written with six decimals as in 89.900000.
  auto n = [&](int range) { return std::to_string(int(rng() % (range * 10)) / 10.0); };
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000" width="1000" height="1000"><defs>)";
  // The colours are decimal numbers of six digits, which also read as valid hex colours: g = 19
  // gives #100703.
  for (int g = 0; g < 20; ++g)
    s += "<linearGradient id=\"lg" + std::to_string(g) + "\" gradientTransform=\"rotate(" + n(90) +
         ")\"><stop offset=\"0\" stop-color=\"#" + std::to_string(100000 + g * 37) +
         "\"/><stop offset=\"1\" stop-color=\"navy\" stop-opacity=\"0.6\"/></linearGradient>"
         "<radialGradient id=\"rg" + std::to_string(g) + "\" fx=\"0.3\"><stop offset=\"0\" stop-color=\"gold\"/>"
         "<stop offset=\"1\" stop-color=\"#" + std::to_string(200000 + g * 41) + "\"/></radialGradient>";
  for (int c = 0; c < 10; ++c)
    s += "<clipPath id=\"c" + std::to_string(c) + "\"><circle cx=\"" + n(1000) + "\" cy=\"" + n(1000) +
         "\" r=\"" + std::to_string(60 + c * 10) + "\"/></clipPath>";
  s += "</defs>";
  int id = 0;
  // Opacity and clipping follow separate cycles, so groups carry either, both or neither: group 35
  // has both, group 1 none.
  for (int g = 0; g < 100; ++g) {
    std::string attrs = " transform=\"translate(" + n(20) + " " + n(20) + ")\"";
    if (g % 7 == 0) attrs += " opacity=\"0.8\"";
    if (g % 5 == 0) attrs += " clip-path=\"url(#c" + std::to_string(g % 10) + ")\"";
    s += "<g id=\"g" + std::to_string(g) + "\"" + attrs + ">";
    // id is not reset between groups, so the shapes run from s0 to s9999 without a duplicate.
    for (int i = 0; i < 100; ++i, ++id) {
      // Fill goes by i % 3 and shape by i % 4, so every 12 shapes in a row cover all pairings.
      // Shape 5 is a circle in flat #300035.
      std::string fill = i % 3 == 0   ? "url(#lg" + std::to_string(i % 20) + ")"
                         : i % 3 == 1 ? "url(#rg" + std::to_string(i % 20) + ")"
                                      : "#" + std::to_string(300000 + i * 7);
      std::string common = " id=\"s" + std::to_string(id) + "\" fill=\"" + fill + "\"" +
                           (i % 4 == 0 ? " stroke=\"black\" stroke-width=\"1.5\"" : "");
      switch (i % 4) {
        case 0:
          // Positions below 960 and sizes below 40 keep the rectangle inside the 1000-unit page
          // before its group's shift of up to 19.9.
          s += "<rect" + common + " x=\"" + n(960) + "\" y=\"" + n(960) + "\" width=\"" + n(40) + "\" height=\"" +
               n(40) + "\" rx=\"3\"/>";
          break;
        case 1:
          s += "<circle" + common + " cx=\"" + n(1000) + "\" cy=\"" + n(1000) + "\" r=\"" + n(20) + "\"/>";
          break;
        case 2: {
          std::string x = n(960), y = n(960);
          s += "<path" + common + " d=\"M" + x + " " + y + " c 10 -20 30 -20 40 0 s 10 30 -20 30 z\"/>";
          break;
        }
        default:
          s += "<polygon" + common + " points=\"" + n(1000) + "," + n(1000) + " " + n(1000) + "," + n(1000) + " " +
               n(1000) + "," + n(1000) + "\" fill-rule=\"evenodd\"/>";
      }
    }
    s += "</g>";
  }
  s += "</svg>";
  return s;
}

// About 50 MB: layers of groups holding paths, rects, circles and text, with
// comments and varied quoting, the way drawings from other editors look.
inline const std::string& fifty_mb_drawing() {
  // Built on the first call and kept until the program ends; later callers get a reference to the
  // same text and pay nothing.
  static const std::string text = [] {
    std::mt19937 rng(7);
    auto num = [&] { return std::to_string(int(rng() % 20000) / 10.0); };
    std::string s;
    // Leaves 2 MiB above the loop's limit for the layer that crosses it and the closing tag, so
    // the string does not reallocate while it grows.
    s.reserve(52u << 20);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">\n";
    int id = 0;
    // The size is tested only between layers, so the last layer is always complete and its tags
    // closed.
    for (int layer = 0; s.size() < (50u << 20); ++layer) {
      s += "<g id=\"layer" + std::to_string(layer) + "\" data-label='Layer " +
           std::to_string(layer) + "'>\n  <!-- layer " + std::to_string(layer) + " -->\n";
      for (int g = 0; g < 50; ++g) {
        s += "  <g transform=\"translate(" + num() + "," + num() + ")\">\n";
        for (int e = 0; e < 10; ++e) {
          // Counts every element, though only paths and texts write it out: the first group's
          // paths are p1, p5 and p9, the next group's start at p11.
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
              // The unquoted rx is not well-formed XML, so this drawing needs a reader that
              // tolerates it.
              s += "    <rect x=\"" + num() + "\" y=\"" + num() + "\" width=\"" + num() +
                   "\" height=\"" + num() + "\" rx=2 style=\"fill:#abc;opacity:0.8\"/>\n";
              break;
            case 2:
              s += "    <circle cx='" + num() + "' cy='" + num() + "' r='" + num() +
                   "' fill=\"url(#grad)\"/>\n";
              break;
            default:
              // Gives the reader an entity and a two-byte UTF-8 letter. The space after the escape
              // matters: a hex digit there would be taken as part of it.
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

// One stroked path of 1.5 million line segments (about 23 MB of SVG): a
// random walk over a 1000 x 1000 page that crosses itself everywhere, the
// drawing whose clicks, marquees and moves must cost what the screen shows
// rather than what the path holds. segments: fewer, for smaller fixtures.
inline std::string huge_path_drawing(int segments = 1500000) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> turn(0, 6.283185307179586);
  std::string d;
  // A segment takes at most 16 characters, as in L979.999 979.999, so the path is built without
  // reallocating.
  d.reserve(size_t(segments) * 16 + 64);
  double x = 500, y = 500, dx = 0, dy = 0;
  char buf[48];
  d += "M500 500";
  for (int i = 0; i < segments; ++i) {
    const double a = turn(rng);
    // Each step keeps nine tenths of the last and adds 0.3 in a random direction, which bends the
    // line smoothly and holds a step to less than 3 units.
    dx = 0.9 * dx + 0.3 * std::cos(a);
    dy = 0.9 * dy + 0.3 * std::sin(a);
    x += dx;
    y += dy;
    // Reflects the step at the margin, which keeps the walk between 20 and 980: from 979 a step of
    // 2 reaches 981, is turned to -2 and ends at 977. The turned step carries into the next one.
    if (x < 20 || x > 980) dx = -dx, x += 2 * dx;
    if (y < 20 || y > 980) dy = -dy, y += 2 * dy;
    const int n = std::snprintf(buf, sizeof buf, "L%.3f %.3f", x, y);
    d.append(buf, size_t(n));
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">\n"
         "<path id=\"walk\" d=\"" + d + "\" fill=\"none\" stroke=\"#1a5fb4\" stroke-width=\"0.6\"/>\n</svg>\n";
}
