// The image-filter graph: construction, bounds in both directions, and
// evaluation of a graph over a layer's pixels. The pixel work of blurs,
// morphology, convolution, displacement and lighting lives in
// image_filter_blur.cpp and image_filter_ops.cpp.
#include "gfx/image_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "gfx/image_filter_priv.h"
#include "gfx/noise.h"
#include "gfx/surface.h"

namespace gfx {

// ---- IRect -------------------------------------------------------------------

IRect IRect::intersected(const IRect& o) const {
  // Rectangles that do not meet give crossed edges here. They are replaced by the default
  // rectangle, so a caller can loop over the result without a test of its own.
  IRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  return r.isEmpty() ? IRect{} : r;
}

IRect IRect::joined(const IRect& o) const {
  // An empty side is dropped, not merged, because its corners would otherwise stretch the union
  // towards a place that holds nothing.
  if (isEmpty()) return o.isEmpty() ? IRect{} : o;
  if (o.isEmpty()) return *this;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

namespace {
// outset() and offset() form their sums in 64 bits and cut them here, so an edge near the limit
// cannot overflow an int.
int clampCoord(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -int64_t(kFilterCoordLimit), int64_t(kFilterCoordLimit)));
}
}  // namespace

IRect IRect::outset(int dx, int dy) const {
  if (isEmpty()) return {};
  // A negative dx or dy shrinks the rectangle. Once the edges meet or cross, the result is the
  // default empty one.
  IRect r{clampCoord(int64_t(left) - dx), clampCoord(int64_t(top) - dy), clampCoord(int64_t(right) + dx),
          clampCoord(int64_t(bottom) + dy)};
  return r.isEmpty() ? IRect{} : r;
}

IRect IRect::offset(int dx, int dy) const {
  if (isEmpty()) return {};
  // Edges are clamped one by one, so near the coordinate limit the moved rectangle can come out
  // narrower or lower than this one. Code that pairs pixels of both must compare the sizes first,
  // as DropShadowFilter does.
  IRect r{clampCoord(int64_t(left) + dx), clampCoord(int64_t(top) + dy), clampCoord(int64_t(right) + dx),
          clampCoord(int64_t(bottom) + dy)};
  return r.isEmpty() ? IRect{} : r;
}

bool IRect::contains(const IRect& o) const {
  return !o.isEmpty() && !isEmpty() && left <= o.left && top <= o.top && right >= o.right && bottom >= o.bottom;
}

IRect IRect::RoundOut(const Rect& r) {
  // std::clamp lets NaN through, and converting NaN to int is undefined, so such a rectangle
  // counts as empty. Infinite edges are fine: they clamp to the coordinate limit.
  if (std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom)) return {};
  auto c = [](double v) {
    return static_cast<int>(std::clamp(v, -double(kFilterCoordLimit), double(kFilterCoordLimit)));
  };
  // Floor on the near edges and ceil on the far ones keep partly covered pixels: 0.2 to 3.1
  // becomes 0 to 4.
  IRect out{c(std::floor(r.left)), c(std::floor(r.top)), c(std::ceil(r.right)), c(std::ceil(r.bottom))};
  return out.isEmpty() ? IRect{} : out;
}

IRect unboundedRect() { return {-kFilterCoordLimit, -kFilterCoordLimit, kFilterCoordLimit, kFilterCoordLimit}; }

FilterPixels makePixels(const IRect& r) {
  FilterPixels p;
  if (r.isEmpty()) return p;
  p.bounds = r;
  // The sides are widened before they are multiplied, so the product is not formed in int. The
  // pixels start at zero, which is transparent, and filters rely on that wherever they write
  // nothing.
  p.pixels.assign(size_t(r.width()) * size_t(r.height()), 0);
  return p;
}

// Cuts or pads src to the box r. Pixels of r outside src.bounds stay transparent, and with no
// overlap the row loop does not run.
FilterPixels copyRegion(const FilterPixels& src, const IRect& r) {
  if (src.bounds == r) return src;
  FilterPixels out = makePixels(r);
  IRect o = src.bounds.intersected(r);
  for (int y = o.top; y < o.bottom; ++y) {
    // Pixel (x, y) lies at (y - top) * width + (x - left) of its own box. With bounds starting at
    // (10, 5) and 20 wide, an overlap starting at (12, 7) is read from index 2 * 20 + 2 = 42.
    const uint32_t* s = &src.pixels[size_t(y - src.bounds.top) * src.bounds.width() + (o.left - src.bounds.left)];
    uint32_t* d = &out.pixels[size_t(y - r.top) * r.width() + (o.left - r.left)];
    std::memcpy(d, s, size_t(o.width()) * 4);
  }
  return out;
}

// ---- runtime effects ---------------------------------------------------------------

std::shared_ptr<const RuntimeEffect> RuntimeEffect::Make(std::vector<Uniform> uniforms, Kernel kernel) {
  if (!kernel) return nullptr;
  auto e = std::shared_ptr<RuntimeEffect>(new RuntimeEffect());
  e->uniforms_ = std::move(uniforms);
  e->kernel_ = kernel;
  // A negative count adds nothing, by the same rule uniformOffset() uses, so the offsets and this
  // total describe one layout.
  for (const Uniform& u : e->uniforms_) e->total_ += std::max(u.floats, 0);
  return e;
}

// Uniforms lie back to back in their declared order: with sizes 1, 2 and 4 the third starts at 3.
// The first entry with the name decides, and a size other than the declared one gives -1, as an
// unknown name does.
int RuntimeEffect::uniformOffset(const std::string& name, int floats) const {
  int off = 0;
  for (const Uniform& u : uniforms_) {
    if (u.name == name) return u.floats == floats ? off : -1;
    off += std::max(u.floats, 0);
  }
  return -1;
}

RuntimeShaderBuilder::RuntimeShaderBuilder(RuntimeEffectRef effect) : effect_(std::move(effect)) {
  if (effect_) values_.assign(size_t(effect_->uniformFloats()), 0.f);
}

bool RuntimeShaderBuilder::setUniform(const std::string& name, const float* values, int n) {
  if (!effect_ || !values) return false;
  // The offset is found only when n equals the declared size, which keeps the copy from running
  // into the next uniform's values.
  int off = effect_->uniformOffset(name, n);
  if (off < 0) return false;
  std::copy(values, values + n, values_.begin() + off);
  return true;
}

// ---- the base class and the graph ----------------------------------------------------

ImageFilter::ImageFilter(std::vector<ImageFilterRef> inputs, const Rect* crop) : inputs_(std::move(inputs)) {
  // A crop with an edge that is not finite is ignored, and the filter then behaves as if it had
  // none. Sorting puts the edges in order before the crop is mapped to the device.
  if (crop && crop->isFinite()) {
    crop_ = crop->sorted();
    hasCrop_ = true;
  }
}

ImageFilter::~ImageFilter() = default;

// The device box the node's output is cut to. Crop and bound both narrow it, and with neither it
// is the whole coordinate range.
IRect ImageFilter::cropBox(const Mapping& m) const {
  IRect box = unboundedRect();
  if (hasCrop_) box = box.intersected(m.rect(crop_));
  if (hasBound_) box = box.intersected(m.rect(bound_));
  return box;
}

ImageFilterRef ImageFilter::Bounded(ImageFilterRef filter, const Rect& bound) {
  if (!filter || !bound.isFinite()) return filter;
  // A node with other holders must not change under them, so the bound goes on a new node that
  // moves nothing and has the bound as its crop.
  if (filter.use_count() != 1) return MakeOffset(0, 0, std::move(filter), &bound);
  // Held by no one else: nodes are made non-const by their factories.
  auto* node = const_cast<ImageFilter*>(filter.get());
  // Set on the node itself, the bound does more than crop the output: TileFilter cuts its tile
  // boxes to it, and DropShadowFilter hands it to the blur.
  node->bound_ = bound.sorted();
  node->hasBound_ = true;
  return filter;
}

// By default a node can have pixels wherever one of its inputs has. With no inputs this is empty,
// which is why ShaderFilter overrides it.
IRect ImageFilter::onOutputBounds(const Mapping&, const std::vector<IRect>& in) const {
  IRect r;
  for (const IRect& b : in) r = r.joined(b);
  return r;
}

// The default suits filters that make a pixel from the input pixels at the same place. One that
// reads neighbours or moves pixels must override it, or its inputs will lack pixels it needs.
IRect ImageFilter::onInputRect(const Mapping&, const IRect& out, size_t) const { return out; }

namespace {

// One step of an evaluation. bounds is where the node can have pixels, found from inputs to root;
// request is the part its readers need, found from root to inputs; pixels is filled in last, for
// the request.
struct GraphNode {
  const ImageFilter* filter = nullptr;  // null: the source
  std::vector<int> inputs;
  IRect bounds, request;
  FilterPixels pixels;
  // Counts input slots still to be served, not distinct readers: a node fed twice to one merge
  // counts two.
  int uses = 0;
};

// The filters in an order where every node follows its inputs; node 0 is the
// source and the last node is the root. Shared nodes appear once.
std::vector<GraphNode> build_graph(const ImageFilter& root) {
  // Node 0 is made before any filter is visited, so index 0 can stand for a null input below.
  std::vector<GraphNode> nodes(1);
  std::unordered_map<const ImageFilter*, int> index;
  struct Frame {
    const ImageFilter* f;
    size_t next;
  };
  // A depth-first walk with a stack of its own, so a long chain of filters does not use up call
  // stack. For a merge of A and an offset of A the order is source, A, offset, merge, and A ends
  // with two uses.
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& fr = stack.back();
    const auto& ins = fr.f->inputs();
    if (fr.next < ins.size()) {
      const ImageFilter* c = ins[fr.next++].get();
      // Pushing can move the frames and leave fr dangling, so next is advanced before it and the
      // loop starts again right after it.
      if (c && !index.count(c)) stack.push_back({c, 0});
      continue;
    }
    // Reached once the inputs have been visited, so they already have an index and at() finds
    // them. The node is numbered after them, which gives the order the passes below depend on.
    GraphNode n;
    n.filter = fr.f;
    for (const ImageFilterRef& i : ins) {
      int k = i ? index.at(i.get()) : 0;
      n.inputs.push_back(k);
      ++nodes[size_t(k)].uses;
    }
    index[fr.f] = static_cast<int>(nodes.size());
    nodes.push_back(std::move(n));
    stack.pop_back();
  }
  return nodes;
}

void forward_bounds(std::vector<GraphNode>& nodes, const ImageFilter::Mapping& m, const IRect& source) {
  nodes[0].bounds = source;
  std::vector<IRect> in;
  // Inputs have lower indices, so their bounds are final when a node reads them.
  for (size_t i = 1; i < nodes.size(); ++i) {
    GraphNode& n = nodes[i];
    in.clear();
    for (int k : n.inputs) in.push_back(nodes[size_t(k)].bounds);
    IRect b = n.filter->onOutputBounds(m, in);
    if (n.filter->hasCrop() || n.filter->hasBound()) b = b.intersected(n.filter->cropBox(m));
    // A filter may answer with any box. Cutting it to the coordinate range keeps later sizes and
    // offsets within the limit.
    n.bounds = b.intersected(unboundedRect());
  }
}

void backward_requests(std::vector<GraphNode>& nodes, const ImageFilter::Mapping& m, const IRect& wanted) {
  GraphNode& root = nodes.back();
  root.request = wanted.intersected(root.bounds);
  // Bounds how far requests can spread from the wanted area, however many blurs or shifts are
  // chained.
  IRect limit = wanted.outset(kMaxFilterReach, kMaxFilterReach);
  // Readers have higher indices than their inputs, so going backwards a node's request has been
  // joined from its readers before it is passed on.
  for (size_t i = nodes.size(); i-- > 1;) {
    GraphNode& n = nodes[i];
    if (n.request.isEmpty()) continue;
    for (size_t j = 0; j < n.inputs.size(); ++j) {
      GraphNode& in = nodes[size_t(n.inputs[j])];
      // For a shift of 5 to the right, a request for x from 10 to 20 asks the input for 5 to 15,
      // and less if the input's bounds end sooner. Inputs can therefore hold fewer pixels than the
      // filter asked for.
      IRect r = n.filter->onInputRect(m, n.request, j).intersected(in.bounds).intersected(limit);
      in.request = in.request.joined(r);
      // (The source is as large as the pixels it was given, whatever is asked.)
      if (in.filter && in.request.area() > kMaxFilterNodePixels)
        in.request = in.request.intersected(wanted.outset(2048, 2048));
    }
  }
}

}  // namespace

Rect ImageFilter::filterBounds(const Rect& srcBounds, const Matrix& ctm) const {
  Mapping m(ctm);
  std::vector<GraphNode> nodes = build_graph(*this);
  // srcBounds goes in as device pixels and is not mapped. The matrix serves the filters' own
  // crops, shifts and lengths.
  forward_bounds(nodes, m, IRect::RoundOut(srcBounds));
  const IRect& b = nodes.back().bounds;
  if (b.isEmpty()) return Rect();
  return Rect::LTRB(b.left, b.top, b.right, b.bottom);
}

Rect ImageFilter::inputBoundsFor(const Rect& dstBounds, const Matrix& ctm) const {
  Mapping m(ctm);
  std::vector<GraphNode> nodes = build_graph(*this);
  // The source's size is not known here, so it is taken as unbounded. Otherwise its bounds would
  // cut the very request this is meant to find.
  forward_bounds(nodes, m, unboundedRect());
  backward_requests(nodes, m, IRect::RoundOut(dstBounds));
  const IRect& r = nodes[0].request;
  if (r.isEmpty()) return Rect();
  return Rect::LTRB(r.left, r.top, r.right, r.bottom);
}

// Lays out the graph, finds bounds forwards and requests backwards, then runs the nodes in order.
// (ox, oy) is the device position of the source's first pixel, and the result covers wanted cut to
// the root's bounds.
FilterPixels ImageFilter::apply(const PixmapView& source, int ox, int oy, const Matrix& ctm,
                                const IRect& wanted) const {
  Mapping m(ctm);
  std::vector<GraphNode> nodes = build_graph(*this);
  IRect srcRect;
  if (!source.isEmpty()) srcRect = IRect{ox, oy, ox + source.width, oy + source.height}.intersected(unboundedRect());
  forward_bounds(nodes, m, srcRect);
  backward_requests(nodes, m, wanted);
  std::vector<const FilterPixels*> in;
  for (size_t i = 0; i < nodes.size(); ++i) {
    GraphNode& n = nodes[i];
    // No reader needs this node, so its filter is not run. It still falls through to the release
    // step, since its inputs counted it as a use.
    if (n.request.isEmpty()) {
      n.pixels = FilterPixels();
    } else if (!n.filter) {
      // The source is copied out of the caller's view, so a filter working in place changes this
      // copy and not the image.
      n.pixels = makePixels(n.request);
      IRect o = n.request.intersected(srcRect);
      for (int y = o.top; y < o.bottom; ++y)
        std::memcpy(&n.pixels.pixels[size_t(y - n.request.top) * n.request.width() + (o.left - n.request.left)],
                    source.row(y - oy) + (o.left - ox), size_t(o.width()) * 4);
    } else {
      bool done = false;
      if (n.inputs.size() == 1) {
        // An input read by this filter alone can be worked on where it is.
        GraphNode& src = nodes[size_t(n.inputs[0])];
        // uses falls as readers finish, so 1 means this is the last one, even if others read the
        // pixels before. The boxes must match as well, because an in-place filter cannot change
        // the size.
        if (src.uses == 1 && src.pixels.bounds == n.request) {
          FilterPixels px = std::move(src.pixels);
          if (n.filter->onFilterInPlace(m, n.request, px)) {
            n.pixels = std::move(px);
            done = true;
          } else {
            // The filter declined, so the pixels go back for onFilter() to read. A filter that
            // answers false must therefore leave them unchanged.
            src.pixels = std::move(px);
          }
        }
      }
      if (!done) {
        in.clear();
        for (int k : n.inputs) in.push_back(&nodes[size_t(k)].pixels);
        n.pixels = n.filter->onFilter(m, n.request, in);
        // A filter may return another box than the one asked for. Readers and the in-place test
        // count on the request's box, so the result is cut or padded to it.
        if (!(n.pixels.bounds == n.request)) n.pixels = copyRegion(n.pixels, n.request);
      }
    }
    // Intermediates are released as soon as their last reader has run.
    for (int k : n.inputs)
      if (--nodes[size_t(k)].uses == 0) nodes[size_t(k)].pixels = FilterPixels();
  }
  // Nothing reads the root, so the release step has not cleared it. The move is spelled out
  // because an element of a local vector is not moved by a plain return.
  return std::move(nodes.back().pixels);
}

// ---- point filters and compositing ---------------------------------------------------------

namespace {

// All four channels of a premultiplied pixel times a / 255, rounded.
inline uint32_t scale_pixel(uint32_t p, uint32_t a) {
  // Two channels are multiplied at once in 16-bit lanes. The largest lane, 255 * 255 + 128 + 254 =
  // 65407, still fits, so nothing carries into its neighbour. For 200 at a = 128: 25600 + 128 =
  // 25728, plus 100 is 25828, and the high byte is 100.
  uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  // Alpha and green were shifted down by 8 to be multiplied, so their results already stand in the
  // right bytes and need no last shift.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// Saturating per-channel sum of two premultiplied pixels.
inline uint32_t add_pixels(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  // Rounding can push a sum one past 255. Without the limit the excess would carry into the next
  // channel.
  for (int s = 0; s < 32; s += 8) out |= std::min(255u, channel(a, s) + channel(b, s)) << s;
  return out;
}

// dst = src composited onto dst with mode; the Porter-Duff modes filters use
// most are done here in integers, the rest through the blend table.
void composite_row(BlendMode mode, const uint32_t* src, uint32_t* dst, int n) {
  switch (mode) {
    case BlendMode::SrcOver:
      for (int i = 0; i < n; ++i) {
        // A source word of zero leaves dst alone. The test is on the whole word, so a pixel with
        // zero alpha but some colour is still added.
        uint32_t s = src[i], sa = s >> 24;
        if (sa == 255) dst[i] = s;
        else if (s) dst[i] = add_pixels(s, scale_pixel(dst[i], 255 - sa));
      }
      return;
    case BlendMode::SrcIn:
      // The destination's alpha is read before the same word is overwritten, so the row needs no
      // copy.
      for (int i = 0; i < n; ++i) dst[i] = scale_pixel(src[i], dst[i] >> 24);
      return;
    case BlendMode::SrcOut:
      for (int i = 0; i < n; ++i) dst[i] = scale_pixel(src[i], 255 - (dst[i] >> 24));
      return;
    // The source shows only where the destination is, and the destination keeps the rest, so the
    // result's alpha stays the destination's up to rounding.
    case BlendMode::SrcATop:
      for (int i = 0; i < n; ++i)
        dst[i] = add_pixels(scale_pixel(src[i], dst[i] >> 24), scale_pixel(dst[i], 255 - (src[i] >> 24)));
      return;
    case BlendMode::Xor:
      for (int i = 0; i < n; ++i)
        dst[i] = add_pixels(scale_pixel(src[i], 255 - (dst[i] >> 24)), scale_pixel(dst[i], 255 - (src[i] >> 24)));
      return;
    default:
      blendRow(mode, src, nullptr, dst, n);
  }
}

// Moves its input by whole device pixels, so pixels are copied and not resampled. With a zero
// shift it serves as a plain crop, which is how Bounded() uses it.
class OffsetFilter final : public ImageFilter {
 public:
  OffsetFilter(double dx, double dy, ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), dx_(dx), dy_(dy) {}
  // Bounds, requests and pixels all take the shift from here. Rounding it differently in one of
  // them would ask for one area and read another.
  void shift(const Mapping& m, int& ix, int& iy) const {
    Point v = m.vector(dx_, dy_);
    ix = filterShiftPixels(v.x);
    iy = filterShiftPixels(v.y);
  }
  IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& in) const override {
    int ix, iy;
    shift(m, ix, iy);
    return in[0].offset(ix, iy);
  }
  IRect onInputRect(const Mapping& m, const IRect& out, size_t) const override {
    int ix, iy;
    shift(m, ix, iy);
    return out.offset(-ix, -iy);
  }
  bool onFilterInPlace(const Mapping& m, const IRect&, FilterPixels&) const override {
    int ix, iy;
    shift(m, ix, iy);
    return ix == 0 && iy == 0;  // a crop alone: the pixels already are the result
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    int ix, iy;
    shift(m, ix, iy);
    FilterPixels p = makePixels(out);
    const FilterPixels& s = *in[0];
    // With input bounds 0 to 10, a shift of 3 and out 0 to 8, the overlap is 3 to 8, filled from
    // input x 0 to 5. The rest of out stays transparent.
    IRect o = s.bounds.offset(ix, iy).intersected(out);
    for (int y = o.top; y < o.bottom; ++y)
      std::memcpy(&p.pixels[size_t(y - out.top) * out.width() + (o.left - out.left)],
                  &s.pixels[size_t(y - iy - s.bounds.top) * s.bounds.width() + (o.left - ix - s.bounds.left)],
                  size_t(o.width()) * 4);
    return p;
  }

 private:
  double dx_, dy_;
};

class ColorFilterFilter final : public ImageFilter {
 public:
  ColorFilterFilter(ColorFilterRef cf, ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), cf_(std::move(cf)) {}
  IRect onOutputBounds(const Mapping&, const std::vector<IRect>& in) const override {
    // A colour filter that turns transparent pixels into something visible paints beyond its input
    // too, so the output has no box of its own and ends at the crop or the request.
    return cf_->keepsTransparent() ? in[0] : unboundedRect();
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    // The copy is padded with transparent pixels to the whole of out before filtering, so a filter
    // that colours transparency also reaches the area outside the input.
    FilterPixels p = copyRegion(*in[0], out);
    onFilterInPlace(m, out, p);
    return p;
  }
  bool onFilterInPlace(const Mapping&, const IRect&, FilterPixels& p) const override {
    if (!p.pixels.empty()) cf_->filterPixels(p.pixels.data(), static_cast<int>(p.pixels.size()));
    return true;
  }

 private:
  ColorFilterRef cf_;
};

// Computes k1 * fg * bg + k2 * fg + k3 * bg + k4 on the premultiplied channels. Input 0 is the
// background and input 1 the foreground.
class ArithmeticFilter final : public ImageFilter {
 public:
  ArithmeticFilter(float k1, float k2, float k3, float k4, bool pm, ImageFilterRef bg, ImageFilterRef fg,
                   const Rect* crop)
      : ImageFilter({std::move(bg), std::move(fg)}, crop), k_{k1, k2, k3, k4}, enforcePM_(pm) {}
  IRect onOutputBounds(const Mapping&, const std::vector<IRect>& in) const override {
    // A positive k4 gives colour even where both inputs are clear. A negative one comes out below
    // zero there and clamps to nothing, so it does not widen the bounds.
    if (k_[3] > 0) return unboundedRect();
    IRect r;
    if (k_[2] != 0) r = r.joined(in[0]);
    if (k_[1] != 0) r = r.joined(in[1]);
    // The product is zero unless both inputs have a pixel, so that term reaches only their
    // overlap.
    if (k_[0] != 0) r = r.joined(in[0].intersected(in[1]));
    return r;
  }
  FilterPixels onFilter(const Mapping&, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    FilterPixels p = makePixels(out);
    const float k1 = k_[0], k2 = k_[1], k3 = k_[2], k4 = k_[3];
    for (int y = out.top; y < out.bottom; ++y) {
      uint32_t* row = &p.pixels[size_t(y - out.top) * out.width()];
      for (int x = out.left; x < out.right; ++x) {
        // Requests are cut to the inputs' bounds, so either input can be smaller than out. The
        // pixels are looked up by device position, not by a shared row offset.
        uint32_t b = in[0]->at(x, y), f = in[1]->at(x, y);
        float c[4];
        for (int s = 0, i = 0; s < 32; s += 8, ++i) {
          float i1 = channel(f, s) / 255.f, i2 = channel(b, s) / 255.f;
          float v = k1 * i1 * i2 + k2 * i1 + k3 * i2 + k4;
          // Large factors can overflow float to infinity or NaN, and clamp would let NaN through
          // to the packing, so such a value becomes 0 first.
          c[i] = std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f);
        }
        // c: b, g, r, a
        if (enforcePM_)
          for (int i = 0; i < 3; ++i) c[i] = std::min(c[i], c[3]);
        // With enforcePM_, a red of 0.5 at alpha 0.25 has been cut to 0.25, as a premultiplied
        // pixel needs. Without it the channels are packed as computed.
        row[x - out.left] = packARGB(round255(c[3] * 255), round255(c[2] * 255), round255(c[1] * 255),
                                     round255(c[0] * 255));
      }
    }
    return p;
  }

 private:
  float k_[4];
  bool enforcePM_;
};

class BlendFilter final : public ImageFilter {
 public:
  BlendFilter(BlendMode mode, ImageFilterRef bg, ImageFilterRef fg, const Rect* crop)
      : ImageFilter({std::move(bg), std::move(fg)}, crop), mode_(mode) {}
  FilterPixels onFilter(const Mapping&, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    // The background is copied as the destination and the foreground as the source, both padded to
    // out, so one index serves both. Padding matters: modes such as SrcIn must also change pixels
    // where the foreground has none.
    FilterPixels p = copyRegion(*in[0], out);
    FilterPixels fg = copyRegion(*in[1], out);
    for (int y = 0; y < out.height(); ++y)
      composite_row(mode_, &fg.pixels[size_t(y) * out.width()], &p.pixels[size_t(y) * out.width()], out.width());
    return p;
  }

 private:
  BlendMode mode_;
};

class MergeFilter final : public ImageFilter {
 public:
  MergeFilter(std::vector<ImageFilterRef> in, const Rect* crop) : ImageFilter(std::move(in), crop) {}
  FilterPixels onFilter(const Mapping&, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    FilterPixels p = makePixels(out);
    // Inputs are laid in list order, so later ones cover earlier ones. Only the overlap with out
    // is touched, since a transparent source pixel changes nothing under SrcOver.
    for (const FilterPixels* src : in) {
      IRect o = src->bounds.intersected(out);
      for (int y = o.top; y < o.bottom; ++y)
        composite_row(BlendMode::SrcOver,
                      &src->pixels[size_t(y - src->bounds.top) * src->bounds.width() + (o.left - src->bounds.left)],
                      &p.pixels[size_t(y - out.top) * out.width() + (o.left - out.left)], o.width());
    }
    return p;
  }
};

class TileFilter final : public ImageFilter {
 public:
  TileFilter(const Rect& src, const Rect& dst, ImageFilterRef in)
      : ImageFilter({std::move(in)}, nullptr), src_(src.sorted()), dst_(dst.sorted()) {}
  // The device boxes of src and dst, cut to the bound's.
  IRect box(const Mapping& m, const Rect& r) const {
    return hasBound() ? m.rect(r).intersected(m.rect(bound())) : m.rect(r);
  }
  IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& in) const override {
    // If the input has nothing inside the tile, its repeats are empty too, and the whole node can
    // be skipped.
    if (in[0].intersected(box(m, src_)).isEmpty()) return {};
    return box(m, dst_);
  }
  // Any output pixel may come from anywhere in the tile, so the whole tile is asked for, whatever
  // part of the output is wanted.
  IRect onInputRect(const Mapping& m, const IRect&, size_t) const override { return box(m, src_); }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    FilterPixels p = makePixels(out);
    IRect s = box(m, src_);
    IRect d = box(m, dst_).intersected(out);
    // wrap() divides by the tile's width and height, so an empty tile must leave before the loops.
    if (s.isEmpty()) return p;
    const FilterPixels& src = *in[0];
    auto wrap = [](int v, int origin, int n) {
      // The remainder takes the sign of its left side, so positions before the origin need n
      // added. With origin 10 and n = 4, v = 9 gives -1, then 3, and reads 13, the tile's last
      // pixel.
      int r = (v - origin) % n;
      return origin + (r < 0 ? r + n : r);
    };
    for (int y = d.top; y < d.bottom; ++y) {
      int sy = wrap(y, s.top, s.height());
      uint32_t* row = &p.pixels[size_t(y - out.top) * out.width()];
      for (int x = d.left; x < d.right; ++x) row[x - out.left] = src.at(wrap(x, s.left, s.width()), sy);
    }
    return p;
  }

 private:
  Rect src_, dst_;
};

class ShaderFilter final : public ImageFilter {
 public:
  ShaderFilter(ShaderRef shader, const Rect* crop) : ImageFilter({}, crop), shader_(std::move(shader)) {}
  // Where the shader lies in device pixels: under a turn or shear it is not
  // turned, but scaled along the device axes with the crop's corner at the
  // corner of the crop's device box.
  Matrix placement(const Mapping& m) const {
    if (m.ctm.isScaleTranslate()) return m.ctm;
    const Matrix a = m.aligned();
    if (!hasCrop()) return a;
    const IRect box = m.rect(crop());
    // Applied from right to left: the crop's corner goes to the origin, is scaled along the axes,
    // and then lands on the corner of the crop's device box.
    return Matrix::Translate(box.left, box.top) * Matrix::Scale(a.a, a.d) *
           Matrix::Translate(-crop().left, -crop().top);
  }
  // A shader has a colour everywhere, so the crop or the requested area is what ends it.
  IRect onOutputBounds(const Mapping&, const std::vector<IRect>&) const override { return unboundedRect(); }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>&) const override {
    FilterPixels p = makePixels(out);
    if (shader_->kind() == Shader::Kind::Color) {
      // A plain colour needs no canvas. Its channels are multiplied by alpha here because the
      // pixels are premultiplied.
      Color4f c = shader_->colors()[0];
      uint32_t px = packARGB(round255(c.a * 255), round255(c.r * c.a * 255), round255(c.g * c.a * 255),
                             round255(c.b * c.a * 255));
      std::fill(p.pixels.begin(), p.pixels.end(), px);
      return p;
    }
    if (shader_->kind() == Shader::Kind::Noise) {
      Matrix toNoise;
      // Noise is computed from positions mapped back out of device space. When the mapping has no
      // inverse there are none, and the result stays transparent.
      if (!m.aligned().invert(&toNoise)) return p;
      shadeNoise(*shader_, toNoise, out, p.pixels.data());
      return p;
    }
    auto surface = Surface::MakeRasterDirect(out.width(), out.height(), p.pixels.data(), size_t(out.width()) * 4);
    if (!surface) return p;
    Canvas* c = surface->getCanvas();
    // The surface's pixel (0, 0) is device pixel (out.left, out.top), so the shader's placement is
    // moved back by that corner.
    c->setMatrix(Matrix::Translate(-out.left, -out.top) * placement(m));
    Paint paint;
    paint.setShader(shader_);
    c->drawPaint(paint);
    // The surface draws in p's own memory, so it is let go before p is handed out.
    surface.reset();
    return p;
  }

 private:
  ShaderRef shader_;
};

class RuntimeShaderFilter final : public ImageFilter {
 public:
  RuntimeShaderFilter(RuntimeEffectRef effect, std::vector<float> uniforms, ImageFilterRef in)
      : ImageFilter({std::move(in)}, nullptr), effect_(std::move(effect)), uniforms_(std::move(uniforms)) {}
  // The effects leave transparent pixels transparent, so they draw nothing
  // where the input has nothing.
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    FilterPixels p = makePixels(out);
    RuntimeEffect::Kernel kernel = effect_->kernel();
    const float* u = uniforms_.data();
    for (int y = out.top; y < out.bottom; ++y) {
      uint32_t* row = &p.pixels[size_t(y - out.top) * out.width()];
      for (int x = out.left; x < out.right; ++x) {
        uint32_t s = in[0]->at(x, y);
        Color4f c{channel(s, 16) / 255.f, channel(s, 8) / 255.f, channel(s, 0) / 255.f, channel(s, 24) / 255.f};
        // The kernel gets the pixel's centre in the filter's local units, hence the added half.
        // When the matrix has no inverse it gets the device position instead.
        Point local = m.invertible ? m.toLocal({x + 0.5, y + 0.5}) : Point{x + 0.5, y + 0.5};
        Color4f o = kernel(u, local, c);
        float a = std::clamp(std::isfinite(o.a) ? o.a : 0.f, 0.f, 1.f);
        // Colour is capped at alpha to keep the pixel premultiplied: a red of 0.8 at alpha 0.5 is
        // stored as 0.5. A channel that is not finite becomes 0.
        auto q = [a](float v) { return round255(std::min(std::isfinite(v) ? v : 0.f, a) * 255); };
        row[x - out.left] = packARGB(round255(a * 255), q(o.r), q(o.g), q(o.b));
      }
    }
    return p;
  }

 private:
  RuntimeEffectRef effect_;
  std::vector<float> uniforms_;
};

class DropShadowFilter final : public ImageFilter {
 public:
  DropShadowFilter(double dx, double dy, double sx, double sy, Color color, ImageFilterRef in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), dx_(dx), dy_(dy), sx_(sx), sy_(sy), color_(color) {}
  // Turns the shift and blur into device pixels in one place, so that the bounds, the request and
  // the drawing agree on how far the shadow reaches.
  void params(const Mapping& m, int& ix, int& iy, double& sx, double& sy, int& rx, int& ry) const {
    Point v = m.vector(dx_, dy_);
    ix = filterShiftPixels(v.x);
    iy = filterShiftPixels(v.y);
    sx = deviceSigma(sx_, m.scaleX());
    sy = deviceSigma(sy_, m.scaleY());
    rx = blurReach(sx);
    ry = blurReach(sy);
  }
  IRect onOutputBounds(const Mapping& m, const std::vector<IRect>& in) const override {
    int ix, iy, rx, ry;
    double sx, sy;
    params(m, ix, iy, sx, sy, rx, ry);
    // The output holds the source and its shadow. For a box from 0 to 10 with a shift of 4 and a
    // reach of 3, the shadow spans 1 to 17 and the union 0 to 17.
    return in[0].joined(in[0].offset(ix, iy).outset(rx, ry));
  }
  IRect onInputRect(const Mapping& m, const IRect& out, size_t) const override {
    int ix, iy, rx, ry;
    double sx, sy;
    params(m, ix, iy, sx, sy, rx, ry);
    // The same reach backwards: to fill 0 to 10, the shadow needs source from -4 - 3 = -7 to 6 + 3
    // = 9, and the source drawn on top needs 0 to 10, so -7 to 10 is asked for.
    return out.joined(out.offset(-ix, -iy).outset(rx, ry));
  }
  FilterPixels onFilter(const Mapping& m, const IRect& out, const std::vector<const FilterPixels*>& in) const override {
    int ix, iy, rx, ry;
    double sx, sy;
    params(m, ix, iy, sx, sy, rx, ry);
    IRect shadowOut = out.offset(-ix, -iy);
    FilterPixels shadow;
    if (!shadowOut.isEmpty()) {
      // The copy is wider than shadowOut by the blur's reach, so that pixels at its edge are
      // blurred with their true neighbours.
      FilterPixels tinted = copyRegion(*in[0], shadowOut.outset(rx, ry));
      uint32_t pm = premultiply(color_);
      // Only the source's alpha is used: the pixel becomes the shadow colour scaled by it,
      // whatever colour it had.
      for (uint32_t& px : tinted.pixels) {
        uint32_t a = px >> 24;
        px = a == 255 ? pm
                      : packARGB(mulDiv255(pm >> 24, a), mulDiv255(channel(pm, 16), a), mulDiv255(channel(pm, 8), a),
                                 mulDiv255(channel(pm, 0), a));
      }
      // Blurred where the source lies, before the shift: inside a filter
      // region, on the region's pixels alone, as a blur primitive is.
      shadow = hasBound() ? blurPixelsWithin(tinted, shadowOut, sx, sy, m.rect(bound()))
                          : blurPixels(tinted, shadowOut, sx, sy);
    }
    if (shadowOut.width() != out.width() || shadowOut.height() != out.height()) {
      // Near the coordinate limit the offset rectangle is cut short (or is
      // empty): the shadow covers only the part of `out` whose source lies
      // within the limit.
      FilterPixels placed = makePixels(out);
      // An empty shadowOut comes through here as well. It has no row to copy, so the shadow is
      // left transparent but gets out's size, which the compositing below needs.
      for (int y = out.top; y < out.bottom; ++y) {
        // Row y of the output shows source row y - iy. The difference is taken in 64 bits, as are
        // the column limits below, because near the limit it may not fit the range of the box.
        const int64_t from = int64_t(y) - iy;
        if (from < shadowOut.top || from >= shadowOut.bottom) continue;
        const int64_t x0 = std::max<int64_t>(out.left, int64_t(shadowOut.left) + ix);
        const int64_t x1 = std::min<int64_t>(out.right, int64_t(shadowOut.right) + ix);
        if (x0 >= x1) continue;
        std::memcpy(&placed.pixels[size_t(y - out.top) * out.width() + size_t(x0 - out.left)],
                    &shadow.pixels[size_t(from - shadowOut.top) * shadowOut.width() + size_t(x0 - ix - shadowOut.left)],
                    size_t(x1 - x0) * 4);
      }
      shadow = std::move(placed);
    }
    // The sizes now match, so renaming the box is the whole shift and no pixels move.
    shadow.bounds = out;
    // The unshifted source goes over the shadow, and the shadow's buffer is the destination and
    // the result.
    FilterPixels top = copyRegion(*in[0], out);
    for (int y = 0; y < out.height(); ++y)
      composite_row(BlendMode::SrcOver, &top.pixels[size_t(y) * out.width()], &shadow.pixels[size_t(y) * out.width()],
                    out.width());
    return shadow;
  }

 private:
  double dx_, dy_, sx_, sy_;
  Color color_;
};

bool finite_all(std::initializer_list<double> v) {
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}

}  // namespace

ImageFilterRef ImageFilter::MakeOffset(double dx, double dy, ImageFilterRef input, const Rect* crop) {
  // Shifts that are not finite are refused here. A null input is accepted in the factories, and
  // build_graph() takes it as the source.
  if (!finite_all({dx, dy})) return nullptr;
  return std::make_shared<OffsetFilter>(dx, dy, std::move(input), crop);
}

ImageFilterRef ImageFilter::MakeColorFilter(ColorFilterRef filter, ImageFilterRef input, const Rect* crop) {
  // The node calls its colour filter without a test, so a null one must stop here.
  if (!filter) return nullptr;
  return std::make_shared<ColorFilterFilter>(std::move(filter), std::move(input), crop);
}

ImageFilterRef ImageFilter::MakeArithmetic(float k1, float k2, float k3, float k4, bool enforcePMColor,
                                           ImageFilterRef background, ImageFilterRef foreground, const Rect* crop) {
  if (!finite_all({k1, k2, k3, k4})) return nullptr;
  return std::make_shared<ArithmeticFilter>(k1, k2, k3, k4, enforcePMColor, std::move(background),
                                            std::move(foreground), crop);
}

ImageFilterRef ImageFilter::MakeBlend(BlendMode mode, ImageFilterRef background, ImageFilterRef foreground,
                                      const Rect* crop) {
  return std::make_shared<BlendFilter>(mode, std::move(background), std::move(foreground), crop);
}

ImageFilterRef ImageFilter::MakeMerge(std::vector<ImageFilterRef> inputs, const Rect* crop) {
  return std::make_shared<MergeFilter>(std::move(inputs), crop);
}

ImageFilterRef ImageFilter::MakeTile(const Rect& src, const Rect& dst, ImageFilterRef input) {
  if (!src.isFinite() || !dst.isFinite()) return nullptr;
  return std::make_shared<TileFilter>(src, dst, std::move(input));
}

ImageFilterRef ImageFilter::MakeDropShadow(double dx, double dy, double sigmaX, double sigmaY, Color color,
                                           ImageFilterRef input, const Rect* crop) {
  // A negative sigma is refused along with values that are not finite. Zero is allowed and is
  // passed on to the blur like any other.
  if (!finite_all({dx, dy, sigmaX, sigmaY}) || sigmaX < 0 || sigmaY < 0) return nullptr;
  return std::make_shared<DropShadowFilter>(dx, dy, sigmaX, sigmaY, color, std::move(input), crop);
}

ImageFilterRef ImageFilter::MakeShader(ShaderRef shader, bool /*dither*/, const Rect* crop) {
  if (!shader) return nullptr;
  return std::make_shared<ShaderFilter>(std::move(shader), crop);
}

ImageFilterRef ImageFilter::MakeRuntimeShader(const RuntimeShaderBuilder& builder, ImageFilterRef input) {
  if (!builder.effect()) return nullptr;
  // The node gets its own copy of the uniform values, so setting others on the builder later does
  // not change a filter already made.
  return std::make_shared<RuntimeShaderFilter>(builder.effect(), builder.values(), std::move(input));
}

}  // namespace gfx
