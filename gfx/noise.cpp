#include "gfx/noise.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "gfx/image_filter_priv.h"

namespace gfx {

namespace {

constexpr int kBSize = 0x100;
constexpr int kBM = 0xff;
constexpr int kPerlinN = 0x1000;

// The lattice of one seed: a permutation and four gradient tables (one per
// channel), with the first entries repeated past the end.
struct Lattice {
  int selector[kBSize + kBSize + 2];
  double gradient[4][kBSize + kBSize + 2][2];
};

long setup_seed(long seed) {
  constexpr long kM = 2147483647;
  if (seed <= 0) seed = -(seed % (kM - 1)) + 1;
  if (seed > kM - 1) seed = kM - 1;
  return seed;
}

long next_random(long seed) {
  constexpr long kM = 2147483647, kA = 16807, kQ = 127773, kR = 2836;
  long r = kA * (seed % kQ) - kR * (seed / kQ);
  if (r <= 0) r += kM;
  return r;
}

void init_lattice(Lattice& l, long seed) {
  seed = setup_seed(seed);
  int i = 0;
  for (int k = 0; k < 4; ++k) {
    for (i = 0; i < kBSize; ++i) {
      l.selector[i] = i;
      for (int j = 0; j < 2; ++j) {
        seed = next_random(seed);
        l.gradient[k][i][j] = double((seed % (kBSize + kBSize)) - kBSize) / kBSize;
      }
      double s = std::sqrt(l.gradient[k][i][0] * l.gradient[k][i][0] + l.gradient[k][i][1] * l.gradient[k][i][1]);
      if (s > 0) {
        l.gradient[k][i][0] /= s;
        l.gradient[k][i][1] /= s;
      }
    }
  }
  while (--i) {
    int k = l.selector[i];
    seed = next_random(seed);
    int j = static_cast<int>(seed % kBSize);
    l.selector[i] = l.selector[j];
    l.selector[j] = k;
  }
  for (i = 0; i < kBSize + 2; ++i) {
    l.selector[kBSize + i] = l.selector[i];
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 2; ++j) l.gradient[k][kBSize + i][j] = l.gradient[k][i][j];
  }
}

struct Stitch {
  int width = 0, height = 0, wrapX = 0, wrapY = 0;
};

// a + b and a - b with 32-bit wrap-around: the stitch sizes double with each
// octave and may pass what an int holds; only their low bits reach the lattice.
inline int wrapping_add(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int wrapping_sub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// The integer part of t as the reference code takes it ((int)t), for any
// finite t: far values are first brought into range without changing it
// modulo the lattice size.
inline void split(double t, int& whole, double& frac) {
  if (!(std::fabs(t) < 1e9)) t = std::fmod(t, 65536.0);
  whole = static_cast<int>(t);
  frac = t - whole;
}

inline double s_curve(double t) { return t * t * (3. - 2. * t); }
inline double lerp(double t, double a, double b) { return a + t * (b - a); }

double noise2(const Lattice& l, int ch, double vx, double vy, const Stitch* st) {
  int ix, iy;
  double rx0, ry0;
  split(vx + kPerlinN, ix, rx0);
  split(vy + kPerlinN, iy, ry0);
  // Stitching wraps the lattice before it is taken modulo its size.
  int bx0 = ix, bx1 = ix + 1;
  int by0 = iy, by1 = iy + 1;
  double rx1 = rx0 - 1.0, ry1 = ry0 - 1.0;
  if (st) {
    if (bx0 >= st->wrapX) bx0 = wrapping_sub(bx0, st->width);
    if (bx1 >= st->wrapX) bx1 = wrapping_sub(bx1, st->width);
    if (by0 >= st->wrapY) by0 = wrapping_sub(by0, st->height);
    if (by1 >= st->wrapY) by1 = wrapping_sub(by1, st->height);
  }
  bx0 &= kBM;
  bx1 &= kBM;
  by0 &= kBM;
  by1 &= kBM;
  int i = l.selector[bx0], j = l.selector[bx1];
  int b00 = l.selector[i + by0], b10 = l.selector[j + by0];
  int b01 = l.selector[i + by1], b11 = l.selector[j + by1];
  double sx = s_curve(rx0), sy = s_curve(ry0);
  const double* q = l.gradient[ch][b00];
  double u = rx0 * q[0] + ry0 * q[1];
  q = l.gradient[ch][b10];
  double v = rx1 * q[0] + ry0 * q[1];
  double a = lerp(sx, u, v);
  q = l.gradient[ch][b01];
  u = rx0 * q[0] + ry1 * q[1];
  q = l.gradient[ch][b11];
  v = rx1 * q[0] + ry1 * q[1];
  double b = lerp(sx, u, v);
  return lerp(sy, a, b);
}

}  // namespace

void shadeNoise(const Shader& s, const Matrix& toShader, const IRect& out, uint32_t* pixels) {
  const Shader::NoiseInfo& n = s.noise();
  auto lattice = std::make_unique<Lattice>();
  init_lattice(*lattice, n.seed);
  double fx = n.frequencyX, fy = n.frequencyY;
  Stitch stitch;
  // The tile is stitched where the noise is filled: its box in pixels.
  Rect box = Rect::XYWH(n.tile.x, n.tile.y, n.tile.width, n.tile.height);
  Matrix toPixels;
  if (toShader.invert(&toPixels)) box = toPixels.mapRect(box);
  // A tile of more lattice cells than an int holds (a frequency far past
  // the pixels) is held at the int's range.
  auto cells = [](double v) {
    if (!(v > double(INT32_MIN))) return INT32_MIN;
    return v < double(INT32_MAX) ? static_cast<int>(v) : INT32_MAX;
  };
  const int tw = n.tile.width > 0 ? cells(std::round(box.width())) : 0;
  const int th = n.tile.height > 0 ? cells(std::round(box.height())) : 0;
  bool stitching = tw > 0 && th > 0;
  if (stitching) {
    // Frequencies are adjusted so that the tile's edges meet.
    if (fx != 0) {
      double lo = std::floor(tw * fx) / tw, hi = std::ceil(tw * fx) / tw;
      fx = (lo > 0 && fx / lo < hi / fx) ? lo : hi;
    }
    if (fy != 0) {
      double lo = std::floor(th * fy) / th, hi = std::ceil(th * fy) / th;
      fy = (lo > 0 && fy / lo < hi / fy) ? lo : hi;
    }
    // The lattice wraps where the tile ends: its corner's lattice position
    // plus its cells (the whole part, as the reference algorithm takes it).
    stitch.width = cells(tw * fx + 0.5);
    stitch.wrapX = cells(box.left * fx + kPerlinN + stitch.width);
    stitch.height = cells(th * fy + 0.5);
    stitch.wrapY = cells(box.top * fy + kPerlinN + stitch.height);
  }
  int octaves = std::min(n.octaves, kMaxNoiseOctaves);
  const int w = out.width();
  for (int y = out.top; y < out.bottom; ++y) {
    uint32_t* row = pixels + size_t(y - out.top) * w;
    for (int x = out.left; x < out.right; ++x) {
      const Point p = toShader.mapPoint({double(x), double(y)});
      const double px = p.x, py = p.y;
      double c[4];
      for (int ch = 0; ch < 4; ++ch) {
        Stitch st = stitch;
        double vx = px * fx, vy = py * fy, ratio = 1, sum = 0;
        for (int o = 0; o < octaves; ++o) {
          double v = noise2(*lattice, ch, vx, vy, stitching ? &st : nullptr);
          sum += (n.fractal ? v : std::fabs(v)) / ratio;
          vx *= 2;
          vy *= 2;
          ratio *= 2;
          if (stitching) {
            st.width = wrapping_add(st.width, st.width);
            st.wrapX = wrapping_sub(wrapping_add(st.wrapX, st.wrapX), kPerlinN);
            st.height = wrapping_add(st.height, st.height);
            st.wrapY = wrapping_sub(wrapping_add(st.wrapY, st.wrapY), kPerlinN);
          }
        }
        double v = n.fractal ? (sum * 255 + 255) / 2 : sum * 255;
        c[ch] = std::clamp(v, 0.0, 255.0);
      }
      // Channels are red, green, blue, alpha, unpremultiplied.
      uint32_t a = round255(c[3]);
      auto pm = [a](double v) { return round255(v * a / 255.0); };
      row[x - out.left] = packARGB(a, pm(c[0]), pm(c[1]), pm(c[2]));
    }
  }
}

}  // namespace gfx
