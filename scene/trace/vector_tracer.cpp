/*
 * Turns RGBA pixels into SVG text, one or more paths per colour layer. cluster_colours gives each
 * opaque pixel a layer index in ids, majority_pass and merge_speckles clean that map in place, and
 * trace then draws the layers from dark to light, through potrace or as plain pixel runs. The
 * index order matters throughout: a layer's index is its lightness rank and also its stacking
 * order. trace_with_vector_tracer reaches all this through the C entry point, which checks the
 * input, stops exceptions and returns malloc memory that vxm_trace_free_svg must release.
 */
#include "scene/trace/vector_tracer.h"

#include <potracelib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "scene/core/scene.h"
#include "scene/paint/color_values.h"

namespace svgscene {

namespace {

// Named limits of hostile input.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;  // 1 GiB of RGBA
// Also keeps layer indices far below kBackground in their 16 bits.
constexpr size_t kMaxLayers = 256;                  // colour layers, each one potrace pass
// Together with kMaxLayers this bounds the clustering at 4096 × 256 colour comparisons.
constexpr size_t kMaxCandidates = 4096;             // distinct colours the clustering compares
// Greater than any layer index, so a test such as "id >= k" would accept it; code must rule it out
// first.
constexpr uint16_t kBackground = 0xFFFF;            // cluster id of transparent pixels

// The caller's settings after clamp_params; the code below relies on these ranges and does not
// check them again.
struct Params {
  bool monochrome = false;
  bool cutout = false;
  int curve_mode = 0;  // 0 curves, 1 polygons, 2 pixel outlines
  int speckle = 4;
  int precision = 6;
  int gradient_step = 16;
  int corner = 60;
  double segment = 4.0;
  int decimals = 8;
};

// Brings every setting it reads into range: an unknown curve mode falls back to curves, and a
// segment length that is not finite becomes 4, since clamping a NaN would not remove it.
Params clamp_params(const VXMTraceParams& in) {
  Params p;
  p.monochrome = in.monochrome == 1;
  p.cutout = in.layering == 1;
  p.curve_mode = in.curveMode == 1 || in.curveMode == 2 ? in.curveMode : 0;
  p.speckle = std::clamp(in.filterSpeckle, 0, 16);
  p.precision = std::clamp(in.colorPrecision, 1, 8);
  p.gradient_step = std::clamp(in.gradientStep, 0, 255);
  p.corner = std::clamp(in.cornerThreshold, 0, 180);
  p.segment = std::isfinite(in.segmentLength) ? std::clamp(in.segmentLength, 3.5, 10.0) : 4.0;
  p.decimals = std::clamp(in.decimals, 0, 8);
  return p;
}

// ---- colour layers -------------------------------------------------------

struct Cluster {
  // Mean colour on the 0–255 scale, weighted by pixels; count is the weight gathered so far.
  double r = 0, g = 0, b = 0;
  uint64_t count = 0;
};

// The largest difference in any one channel, comparable directly with the gradient step: (10, 20,
// 30) against (14, 50, 31) gives 30.
double chebyshev(const Cluster& a, double r, double g, double b) {
  return std::max({std::fabs(a.r - r), std::fabs(a.g - g), std::fabs(a.b - b)});
}

// Assigns every opaque pixel a layer; answers the layers' colours, darkest
// first. ids gets kBackground for transparent pixels.
std::vector<Cluster> cluster_colours(const uint8_t* px, size_t n, const Params& p, std::vector<uint16_t>& ids) {
  ids.assign(n, kBackground);
  std::vector<Cluster> clusters;
  if (p.monochrome) {
    // The single layer is black. Light pixels keep kBackground like transparent ones, so they are
    // not drawn.
    clusters.push_back({0, 0, 0, 0});
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* q = px + 4 * i;
      if (q[3] < 128) continue;
      const double lum = 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
      if (lum < 128) {
        ids[i] = 0;
        ++clusters[0].count;
      }
    }
    // Without a dark pixel there are no layers, and the result is an SVG without shapes.
    if (clusters[0].count == 0) clusters.clear();
    return clusters;
  }

  // Distinct colours cut to the kept bits, with their pixel counts; cut
  // further while too many remain to compare them pairwise. Sorting the
  // pixels' keys costs n log n whatever the precision (a dense histogram of
  // 8 bits per channel would be 64 MB).
  int bits = p.precision;
  // Keeps the top b bits of each channel, red highest. With 6 bits, (255, 128, 0) becomes 63, 32,
  // 0 and the key 63 * 4096 + 32 * 64 = 260096.
  auto key_of = [](const uint8_t* q, int b) {
    const int s = 8 - b;
    return (uint32_t(q[0] >> s) << (2 * b)) | (uint32_t(q[1] >> s) << b) | uint32_t(q[2] >> s);
  };
  struct Bin {
    uint32_t key;
    uint64_t count;
  };
  // Kept sorted by key with no duplicates: the merging below and the binary search at the end both
  // depend on it.
  std::vector<Bin> bins;
  {
    std::vector<uint32_t> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i)
      if (px[4 * i + 3] >= 128) keys.push_back(key_of(px + 4 * i, bits));
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size();) {
      size_t j = i;
      while (j < keys.size() && keys[j] == keys[i]) ++j;
      bins.push_back({keys[i], uint64_t(j - i)});
      i = j;
    }
  }
  while (bins.size() > kMaxCandidates && bits > 4) {  // 4 bits: 4096 colours at most
    // Mask for the old width. After the decrement, bits + 1 is that old width, and each channel
    // loses its lowest bit: 63, 32, 0 at 6 bits becomes 31, 16, 0 at 5. That equals what key_of
    // gives at 5 bits, which the final lookup needs.
    const uint32_t m = (1u << bits) - 1;
    --bits;
    for (Bin& b : bins)
      b.key = ((b.key >> (2 * (bits + 1)) & m) >> 1) << (2 * bits) | ((b.key >> (bits + 1) & m) >> 1) << bits |
              (b.key & m) >> 1;
    // Dropping bits breaks the order: channel triples (2, 5, 0) and (3, 0, 0) become (1, 2, 0) and
    // (1, 0, 0). Equal keys must be adjacent again before they can be merged.
    std::sort(bins.begin(), bins.end(), [](const Bin& a, const Bin& b) { return a.key < b.key; });
    size_t out = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
      if (out > 0 && bins[out - 1].key == bins[i].key)
        bins[out - 1].count += bins[i].count;
      else
        bins[out++] = bins[i];
    }
    bins.resize(out);
  }
  // Largest first; the clusters grow around the commonest colours.
  std::vector<uint32_t> by_count(bins.size());
  std::iota(by_count.begin(), by_count.end(), 0u);
  // Stable, so colours with equal counts stay in key order and the same picture gives the same
  // layers.
  std::stable_sort(by_count.begin(), by_count.end(),
                   [&](uint32_t a, uint32_t b) { return bins[a].count > bins[b].count; });
  // Stretches the cut channel back to the full range, so the top value is 255 again: 63 * 255 / 63
  // at 6 bits.
  const double scale = 255.0 / double((1u << bits) - 1);
  const uint32_t mask = (1u << bits) - 1;
  std::vector<uint16_t> bin_cluster(bins.size(), kBackground);
  for (uint32_t bi : by_count) {
    const uint32_t bin = bins[bi].key;
    const double r = double((bin >> (2 * bits)) & mask) * scale;
    const double g = double((bin >> bits) & mask) * scale;
    const double b = double(bin & mask) * scale;
    size_t best = SIZE_MAX;
    double best_d = 0;
    for (size_t c = 0; c < clusters.size(); ++c) {
      const double d = chebyshev(clusters[c], r, g, b);
      if (best == SIZE_MAX || d < best_d) best = c, best_d = d;
    }
    const uint64_t w = bins[bi].count;
    // A colour farther than the gradient step from every cluster starts its own, until kMaxLayers
    // is reached; from then on it joins the nearest one however far it is.
    if (best == SIZE_MAX || (best_d > p.gradient_step && clusters.size() < kMaxLayers)) {
      clusters.push_back({r, g, b, w});
      bin_cluster[bi] = uint16_t(clusters.size() - 1);
      continue;
    }
    Cluster& c = clusters[best];
    // Running mean: a cluster with r = 100 from 30 pixels that takes 10 pixels of r = 110 gets t =
    // 0.25 and moves to 102.5. Later bins are compared with the moved colour.
    const double t = double(w) / double(c.count + w);
    c.r += (r - c.r) * t;
    c.g += (g - c.g) * t;
    c.b += (b - c.b) * t;
    c.count += w;
    bin_cluster[bi] = uint16_t(best);
  }
  // Layers in order of lightness, darkest lowest: the pixels of a layer and
  // of all layers above it are then the pixels lighter than a threshold,
  // which in a picture are coherent regions with simple outlines.
  std::vector<uint16_t> order(clusters.size());
  std::iota(order.begin(), order.end(), uint16_t(0));
  auto light = [&](const Cluster& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
  // Clusters of equal lightness are ordered by size, the larger one lower.
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    const double la = light(clusters[a]), lb = light(clusters[b]);
    return la != lb ? la < lb : clusters[a].count > clusters[b].count;
  });
  // Maps a cluster's creation index to its place in the lightness order; ids must hold the latter.
  std::vector<uint16_t> rank(clusters.size());
  std::vector<Cluster> sorted(clusters.size());
  for (size_t k = 0; k < order.size(); ++k) {
    rank[order[k]] = uint16_t(k);
    sorted[k] = clusters[order[k]];
  }
  for (size_t i = 0; i < n; ++i) {
    if (px[4 * i + 3] < 128) continue;
    const uint32_t key = key_of(px + 4 * i, bits);
    // Finds an exact match: every opaque pixel was counted into a bin, and bits is the width those
    // bins ended with.
    const auto it = std::lower_bound(bins.begin(), bins.end(), key, [](const Bin& b, uint32_t k) { return b.key < k; });
    ids[i] = rank[bin_cluster[size_t(it - bins.begin())]];
  }
  return sorted;
}

// One pass of a 3 × 3 majority vote: a pixel whose own layer holds at most
// three of the nine pixels around it takes a layer that holds five, which
// cleans the ragged seams that noise leaves between neighbouring colours and
// keeps the corners of shapes (a corner pixel sees four of its own).
void majority_pass(std::vector<uint16_t>& ids, int w, int h) {
  // Votes read this copy, so a pixel changed earlier in the pass does not sway its neighbours and
  // the scan order has no effect.
  const std::vector<uint16_t> src = ids;
  // Pixels on the border lack a full set of neighbours and keep their layer; a picture under 3
  // pixels wide or high is left as it is.
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      if (src[i] == kBackground) continue;
      uint16_t cand[9];
      int k = 0;
      int own = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          cand[k] = src[size_t(y + dy) * size_t(w) + size_t(x + dx)];
          // The pixel itself is one of the nine. At the corner of a square it counts itself, two
          // along the edges and one diagonal, 4 in all, and so is kept.
          own += cand[k++] == src[i];
        }
      if (own > 3) continue;
      for (int a = 0; a < 9; ++a) {
        if (cand[a] == kBackground || cand[a] == src[i]) continue;
        int votes = 0;
        for (int b = 0; b < 9; ++b) votes += cand[b] == cand[a];
        // Five of nine is a strict majority, so at most one layer can qualify and stopping at the
        // first is enough.
        if (votes >= 5) {
          ids[i] = cand[a];
          break;
        }
      }
    }
}

// Folds connected patches of one layer smaller than min_area pixels into
// the layer they border most, so that noise does not splinter every layer
// into countless tiny shapes. A few rounds, each linear in the pixels.
void merge_speckles(std::vector<uint16_t>& ids, int w, int h, size_t min_area) {
  if (min_area <= 1) return;
  const size_t n = ids.size();
  // Patch number of each pixel in the current round; UINT32_MAX means not visited yet.
  std::vector<uint32_t> comp(n);
  std::vector<uint32_t> stack, members;
  std::vector<uint32_t> votes;
  // Folding can join patches into larger ones or leave the result still too small, so the map is
  // examined again, at most four times.
  for (int round = 0; round < 4; ++round) {
    std::fill(comp.begin(), comp.end(), UINT32_MAX);
    bool changed = false;
    uint32_t next = 0;
    for (size_t start = 0; start < n; ++start) {
      if (comp[start] != UINT32_MAX || ids[start] == kBackground) continue;
      const uint16_t id = ids[start];
      members.clear();
      // Flood fill over the four edge neighbours with an explicit stack, since recursion could run
      // as deep as the picture has pixels. A pixel is numbered when pushed, so it is pushed only
      // once.
      stack.assign(1, uint32_t(start));
      comp[start] = next;
      while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        members.push_back(i);
        const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
        const uint32_t around[4] = {x > 0 ? i - 1 : UINT32_MAX, x + 1 < w ? i + 1 : UINT32_MAX,
                                    y > 0 ? i - uint32_t(w) : UINT32_MAX, y + 1 < h ? i + uint32_t(w) : UINT32_MAX};
        for (uint32_t j : around)
          if (j != UINT32_MAX && comp[j] == UINT32_MAX && ids[j] == id) {
            comp[j] = next;
            stack.push_back(j);
          }
      }
      ++next;
      if (members.size() >= min_area) continue;
      // The layer this patch borders along most pixel edges.
      votes.clear();
      // Each shared pixel edge is one vote, so an outside pixel that touches two members votes
      // twice. Transparent neighbours do not vote.
      for (uint32_t i : members) {
        const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
        const uint32_t around[4] = {x > 0 ? i - 1 : UINT32_MAX, x + 1 < w ? i + 1 : UINT32_MAX,
                                    y > 0 ? i - uint32_t(w) : UINT32_MAX, y + 1 < h ? i + uint32_t(w) : UINT32_MAX};
        for (uint32_t j : around)
          if (j != UINT32_MAX && ids[j] != id && ids[j] != kBackground) votes.push_back(ids[j]);
      }
      // The patch touches only transparency or the picture's edge: there is no layer to join, so
      // it stays.
      if (votes.empty()) continue;
      std::sort(votes.begin(), votes.end());
      uint16_t best = uint16_t(votes[0]);
      size_t best_n = 0;
      for (size_t a = 0; a < votes.size();) {
        size_t b = a;
        while (b < votes.size() && votes[b] == votes[a]) ++b;
        // The votes are sorted and the comparison is strict, so a tie goes to the lowest, darkest
        // layer.
        if (b - a > best_n) best = uint16_t(votes[a]), best_n = b - a;
        a = b;
      }
      // The members keep their patch number, so this round does not visit them again and a later
      // fill of the new layer stops at them. The next round sees the joined patch at its real
      // size, while patches scanned later in this round already vote with the new layer.
      for (uint32_t i : members) ids[i] = best;
      changed = true;
    }
    if (!changed) break;
  }
}

// ---- potrace -------------------------------------------------------------

constexpr int kWordBits = int(sizeof(potrace_word) * 8);

// A one-bit image in potrace's layout. bm.map points into words, so a copy would still point at
// the first object's words; use it where it was built.
struct Bitmap {
  potrace_bitmap_t bm{};
  std::vector<potrace_word> words;
  Bitmap(int w, int h) {
    bm.w = w;
    bm.h = h;
    // Words per row, rounded up: a width of 65 takes two words of 64 bits.
    bm.dy = (w + kWordBits - 1) / kWordBits;
    words.assign(size_t(bm.dy) * size_t(h), 0);
    bm.map = words.data();
  }
  // Potrace expects the leftmost pixel in the highest bit of a word. Row 0 is the picture's top
  // row and coordinates are written unflipped, so y grows downwards as in SVG.
  void set(int x, int y) {
    words[size_t(y) * size_t(bm.dy) + size_t(x / kWordBits)] |=
        potrace_word(1) << (kWordBits - 1 - x % kWordBits);
  }
  bool get(int x, int y) const {
    return (words[size_t(y) * size_t(bm.dy) + size_t(x / kWordBits)] >> (kWordBits - 1 - x % kWordBits)) & 1;
  }
};

struct StateFree {
  void operator()(potrace_state_t* s) const { potrace_state_free(s); }
};
struct ParamFree {
  void operator()(potrace_param_t* p) const { potrace_param_free(p); }
};

class Writer {
 public:
  Writer(std::string& out, int decimals) : out_(out), decimals_(decimals) {}

  // Fixed notation with the padding removed: at two decimals 1.50 becomes "1.5" and 2.00 becomes
  // "2". Zeros are cut only after a decimal point, so 100 stays "100".
  void num(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals_);
    std::string_view s(buf, size_t(r.ptr - buf));
    if (s.find('.') != std::string_view::npos) {
      while (s.back() == '0') s.remove_suffix(1);
      if (s.back() == '.') s.remove_suffix(1);
    }
    // A small negative value such as -0.001 at two decimals prints as "-0.00" and is trimmed to
    // "-0" before this.
    if (s == "-0") s = "0";
    out_ += s;
  }
  void point(potrace_dpoint_t p, double ox, double oy) {
    num(p.x - ox);
    out_ += ' ';
    num(p.y - oy);
  }
  // One closed potrace curve as subpath text, relative to the origin.
  void curve(const potrace_curve_t& c, double ox, double oy) {
    if (c.n <= 0) return;
    // The first subpath follows the opening quote of the d attribute directly; later ones need a
    // separator.
    if (!out_.empty() && out_.back() != '"') out_ += ' ';
    out_ += 'M';
    // Potrace curves are closed and store only segment ends, so the starting point is the end of
    // the last segment.
    point(c.c[c.n - 1][2], ox, oy);
    for (int i = 0; i < c.n; ++i) {
      // A corner is two straight lines through its middle point; potrace leaves the first of the
      // three points unused there, and box_of skips it too.
      if (c.tag[i] == POTRACE_CORNER) {
        out_ += 'L';
        point(c.c[i][1], ox, oy);
        out_ += 'L';
        point(c.c[i][2], ox, oy);
      } else {
        out_ += 'C';
        point(c.c[i][0], ox, oy);
        out_ += ' ';
        point(c.c[i][1], ox, oy);
        out_ += ' ';
        point(c.c[i][2], ox, oy);
      }
    }
    out_ += 'Z';
  }

 private:
  std::string& out_;
  int decimals_;
};

// Widens the caller's minimum, which must start at infinity. Control points count as well, so the
// result may lie outside the outline; that is harmless for a mere origin.
void box_of(const potrace_curve_t& c, double& x0, double& y0) {
  for (int i = 0; i < c.n; ++i)
    for (int k = c.tag[i] == POTRACE_CORNER ? 1 : 0; k < 3; ++k) {
      x0 = std::min(x0, c.c[i][k].x);
      y0 = std::min(y0, c.c[i][k].y);
    }
}

void open_path(std::string& out) { out += "<path d=\""; }

// The translation adds back the origin that Writer subtracted: with origin 128, x = 130.5 is
// written as 2.5. Origins are whole numbers, so the casts lose nothing.
void close_path(std::string& out, const std::string& fill, double ox, double oy) {
  out += "\" fill=\"";
  out += fill;
  out += "\" transform=\"translate(";
  out += std::to_string(static_cast<long long>(ox));
  out += ',';
  out += std::to_string(static_cast<long long>(oy));
  out += ")\"/>\n";
}

// One path element per outer outline with its holes; islands inside holes
// are shapes of their own.
void write_shapes(std::string& out, const potrace_path_t* first, const std::string& fill, int decimals) {
  std::vector<const potrace_path_t*> outers;
  for (const potrace_path_t* p = first; p; p = p->sibling) outers.push_back(p);
  // The list is used as a stack from its back; reversing it first makes the outlines come out in
  // potrace's order.
  std::reverse(outers.begin(), outers.end());
  Writer w(out, decimals);
  while (!outers.empty()) {
    const potrace_path_t* p = outers.back();
    outers.pop_back();
    double x0 = HUGE_VAL, y0 = HUGE_VAL;
    box_of(p->curve, x0, y0);
    // A curve without segments leaves the box infinite and has nothing to draw.
    if (!std::isfinite(x0) || !std::isfinite(y0)) continue;
    x0 = std::floor(x0);
    y0 = std::floor(y0);
    open_path(out);
    w.curve(p->curve, x0, y0);
    // In potrace's tree an outline's children are its holes and a hole's children are islands.
    // Holes run in the opposite direction, so SVG's default nonzero fill leaves them open.
    for (const potrace_path_t* hole = p->childlist; hole; hole = hole->sibling) {
      w.curve(hole->curve, x0, y0);
      for (const potrace_path_t* island = hole->childlist; island; island = island->sibling)
        outers.push_back(island);
    }
    close_path(out, fill, x0, y0);
  }
}

// Pixel outlines: the runs of each row as unit-high rectangles.
void write_pixels(std::string& out, const Bitmap& bm, const std::string& fill) {
  open_path(out);
  bool first = true;
  for (int y = 0; y < bm.bm.h; ++y) {
    int x = 0;
    while (x < bm.bm.w) {
      if (!bm.get(x, y)) {
        ++x;
        continue;
      }
      int e = x;
      while (e < bm.bm.w && bm.get(e, y)) ++e;
      if (!first) out += ' ';
      first = false;
      // A run of pixels 3 to 5 in row 2 is written "M3 2h3v1h-3Z": right by its length, down one,
      // and back.
      out += 'M' + std::to_string(x) + ' ' + std::to_string(y) + 'h' + std::to_string(e - x) + "v1h" +
             std::to_string(x - e) + 'Z';
      x = e;
    }
  }
  close_path(out, fill, 0, 0);
}

char* trace(const uint8_t* rgba, int32_t width, int32_t height, const VXMTraceParams& raw) {
  const Params p = clamp_params(raw);
  const size_t n = size_t(width) * size_t(height);
  // The tracer works on its own copy of the pixels.
  std::vector<uint8_t> px(rgba, rgba + n * 4);
  std::vector<uint16_t> ids;
  std::vector<Cluster> layers = cluster_colours(px.data(), n, p, ids);
  // Releases the pixel copy, up to 1 GiB, before the later steps allocate their own buffers.
  px = {};
  if (!p.monochrome) {
    if (p.speckle >= 2) majority_pass(ids, width, height);
    // The setting is the side of a square: 4 folds patches of fewer than 16 pixels.
    merge_speckles(ids, width, height, size_t(p.speckle) * size_t(p.speckle));
    // Layers the merging emptied draw nothing.
    std::vector<uint64_t> left(layers.size(), 0);
    for (uint16_t id : ids)
      if (id != kBackground) ++left[id];
    for (size_t k = 0; k < layers.size(); ++k) layers[k].count = left[k];
  }

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Generator: vxm vector tracer -->\n";
  out += "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\">\n";

  std::unique_ptr<potrace_param_t, ParamFree> param(potrace_param_default());
  if (!param) return nullptr;
  // Potrace drops shapes of an area up to and including turdsize, so a setting of 4 gives 15 and a
  // shape of 16 pixels survives.
  param->turdsize = std::max(p.speckle * p.speckle - 1, 0);
  // An alphamax of 0 makes every vertex a corner, which gives polygons. Otherwise 60 degrees maps
  // to 1, and the cap just above 4 / 3, reached near 80 degrees, leaves no corners at all.
  param->alphamax = p.curve_mode == 1 ? 0.0 : std::min(p.corner / 60.0, 1.3334);
  param->opticurve = p.curve_mode == 1 ? 0 : 1;
  // A segment length of 4 gives a tolerance of 0.2; the clamped range runs from 0.175 to 0.5.
  param->opttolerance = 0.05 * p.segment;

  for (size_t k = 0; k < layers.size(); ++k) {
    if (layers[k].count == 0) continue;
    // With three layers stacked, the bitmap of layer 1 holds the pixels of layers 1 and 2; as a
    // cutout it holds those of layer 1 alone.
    Bitmap bm(width, height);
    for (int y = 0; y < height; ++y) {
      const uint16_t* row = ids.data() + size_t(y) * size_t(width);
      for (int x = 0; x < width; ++x) {
        const uint16_t id = row[x];
        if (id == kBackground) continue;
        // Stacked layers reach under the layers above them, so no seam
        // shows between neighbouring colours.
        if (p.cutout ? id == k : id >= k) bm.set(x, y);
      }
    }
    const std::string fill = color_to_hex({layers[k].r, layers[k].g, layers[k].b});
    if (p.curve_mode == 2) {
      write_pixels(out, bm, fill);
      continue;
    }
    std::unique_ptr<potrace_state_t, StateFree> st(potrace_trace(param.get(), &bm.bm));
    // A failure in any layer discards the whole drawing, so no partial SVG is returned.
    if (!st || st->status != POTRACE_STATUS_OK) return nullptr;
    write_shapes(out, st->plist, fill, p.decimals);
  }
  out += "</svg>\n";

  // Allocated with malloc because the text crosses a C boundary and is released by std::free; the
  // extra byte holds the terminator.
  char* text = static_cast<char*>(std::malloc(out.size() + 1));
  if (!text) return nullptr;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return text;
}

}  // namespace

VXMTraceParams trace_params(const TraceOptions& o) {
  VXMTraceParams p{};
  p.monochrome = o.mode == 2 ? 1 : 0;
  p.layering = o.layering;
  p.curveMode = o.curveMode;
  p.filterSpeckle = o.filterSpeckle;
  p.colorPrecision = o.colorPrecision;
  p.gradientStep = o.gradientStep;
  p.cornerThreshold = o.cornerThreshold;
  p.segmentLength = o.segmentLength;
  p.iterations = o.iterations;
  p.spliceAngle = o.spliceAngle;
  p.decimals = o.decimals;
  return p;
}

TraceResult trace_with_vector_tracer(const uint8_t* rgba, int32_t width, int32_t height,
                                     const TraceOptions& options) {
  TraceResult r;
  if (!rgba || width < 1 || height < 1) {
    r.error = "empty RGBA";
    return r;
  }
  const VXMTraceParams params = trace_params(options);
  // Goes through the C entry, so its pixel limit and its catch apply here too. A null answer
  // covers every kind of failure.
  char* text = vxm_trace_rgba_to_svg(rgba, width, height, &params);
  if (!text) {
    r.error = "vector tracer failed";
    return r;
  }
  // Copied into the result before the buffer is released on the next line.
  r.svg = text;
  vxm_trace_free_svg(text);
  if (r.svg.empty())
    r.error = "vector tracer produced empty SVG";
  else
    r.ok = true;
  return r;
}

// Walks the tree with its own stack, so deep nesting cannot exhaust the call stack. The given node
// is counted as well if it is a path.
int32_t count_path_elements(const Node& node) {
  int32_t count = 0;
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && local_name(n->name) == "path") ++count;
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return count;
}

std::pair<std::string, std::string> attr_pair(const char* name, const std::string& value) {
  // Building a std::string from a null pointer is undefined, so a null name becomes an empty one.
  return {name ? std::string(name) : std::string(), value};
}

}  // namespace svgscene

extern "C" char* vxm_trace_rgba_to_svg(const uint8_t* rgba, int32_t width, int32_t height,
                                       const VXMTraceParams* params) {
  if (!rgba || !params || width < 1 || height < 1) return nullptr;
  // Multiplied in 64 bits so the product cannot wrap. The limit is inclusive (16384 × 16384
  // passes) and keeps pixel indices within the 32 bits that merge_speckles uses.
  if (uint64_t(width) * uint64_t(height) > svgscene::kMaxPixels) return nullptr;
  try {
    return svgscene::trace(rgba, width, height, *params);
  } catch (...) {
    return nullptr;  // nothing crosses the C boundary
  }
}

// Accepts null, which std::free ignores; otherwise it takes only text returned by
// vxm_trace_rgba_to_svg, and once.
extern "C" void vxm_trace_free_svg(char* svg) { std::free(svg); }
