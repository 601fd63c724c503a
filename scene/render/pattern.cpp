// Pattern paints (a recorded tile repeated as a shader) and mesh paints (a
// mesh gradient drawn through a shape's outline).
#include <algorithm>
#include <cmath>

#include "gfx/picture.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/transform.h"
#include "scene/paint/mesh.h"
#include "scene/render/context.h"

namespace svgscene {

namespace {

// Most patterns whose content is being recorded at once: deeper nesting (a
// pattern painting with itself, directly or through others) gets no shader.
constexpr size_t kMaxPatternNesting = 8;

std::string chain_attr(const std::unordered_map<std::string, std::string>& m, const char* name) {
  auto it = m.find(name);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

gfx::ShaderRef make_pattern_shader(Ctx& ctx, const Node& pattern, const Rect& bbox) {
  if (ctx.activePatterns.size() >= kMaxPatternNesting ||
      std::find(ctx.activePatterns.begin(), ctx.activePatterns.end(), &pattern) != ctx.activePatterns.end()) {
    ctx.result->add_unsupported("pattern-recursive");
    return nullptr;
  }
  // 1. Attributes along the href chain, the nearest element winning; the
  // content comes from the first element that has element children. The
  // chain runs through patterns only: an href to any other element ends it.
  std::unordered_map<std::string, std::string> attrs;
  const Node* holder = nullptr;
  const Node* cur = &pattern;
  for (int n = 0; cur && n < 16; ++n) {
    for (const Attr& a : cur->attrs) {
      std::string ln(local_name(a.name));
      if (ln == "href") continue;
      attrs.emplace(ln, a.value);
    }
    if (!holder)
      for (const Node& c : cur->children)
        if (c.is_element()) {
          holder = cur;
          break;
        }
    cur = href_target(ctx, *cur);
    if (cur && local_name(cur->name) != "pattern") cur = nullptr;
  }
  if (!holder) return nullptr;
  if (ctx.patternBudget <= 0) {
    ctx.result->add_unsupported("pattern-limit");
    return nullptr;
  }
  --ctx.patternBudget;
  // 3. Units.
  bool userUnits = lower_ascii(trim(chain_attr(attrs, "patternUnits"))) == "userspaceonuse";
  bool contentBox = lower_ascii(trim(chain_attr(attrs, "patternContentUnits"))) == "objectboundingbox";
  // 4. The tile.
  bool emptyBox = bbox.empty();
  double bx = emptyBox ? 0 : bbox.xmin, by = emptyBox ? 0 : bbox.ymin;
  double bw = emptyBox ? 0 : bbox.width(), bh = emptyBox ? 0 : bbox.height();
  double x, y, w, h;
  if (userUnits) {
    // Lengths with their units; percentages of the viewport, em of the
    // pattern's own font size where it stands.
    const LengthBasis basis = length_basis(ctx, element_font_size(ctx, pattern));
    auto lead = [&](const char* n, LengthAxis axis) {
      const std::string t = trim(chain_attr(attrs, n));
      double v;
      return read_length(t, axis, basis, v) ? v : parse_number_or(t, 0);
    };
    x = lead("x", LengthAxis::X);
    y = lead("y", LengthAxis::Y);
    w = lead("width", LengthAxis::X);
    h = lead("height", LengthAxis::Y);
  } else {
    auto frac = [&](const char* n) { return parse_number_or_percent(chain_attr(attrs, n), 0); };
    x = bx + frac("x") * bw;
    y = by + frac("y") * bh;
    w = bw * frac("width");
    h = bh * frac("height");
  }
  gfx::Rect tile = gfx::Rect::XYWH(float(x), float(y), float(w), float(h));
  if (!(tile.width() > 0) || !(tile.height() > 0) || !tile.isFinite()) return nullptr;
  // 5. The pattern transform.
  Mat3 pt = transform_about_origin(read_transform_list(chain_attr(attrs, "patternTransform")),
                                   style_property(pattern, "transform-origin"), length_basis(ctx));
  // A pattern transform with no inverse lays out no tile: the paint falls
  // back.
  if (Mat3 inverse; !pt.invert(inverse)) return nullptr;
  // 6. The content matrix. The content's coordinate system starts at the
  // tile's origin (x, y), whatever the units: a tile moved by "x" shows its
  // content moved with it.
  Mat3 content = Mat3::translate(tile.left, tile.top);
  std::vector<double> vb = parse_number_list(chain_attr(attrs, "viewBox"));
  // A viewBox without width or height renders nothing: the paint is none.
  if (vb.size() == 4 && vb[2] >= 0 && vb[3] >= 0 && (vb[2] == 0 || vb[3] == 0)) return nullptr;
  if (vb.size() == 4 && vb[2] > 0 && vb[3] > 0) {
    AspectRatio par = parse_preserve_aspect_ratio(chain_attr(attrs, "preserveAspectRatio"));
    content = affine_multiply(content, viewbox_fit(vb[0], vb[1], vb[2], vb[3], tile.width(), tile.height(), par));
  } else if (contentBox) {
    // Content in the units of a box without width or height is not laid
    // out: the paint falls back.
    if (!(bw > 0) || !(bh > 0)) return nullptr;
    content = affine_multiply(content, Mat3::scale(bw, bh));
  }
  // 7-8. Record the content.
  gfx::PictureRecorder rec;
  gfx::Canvas* canvas = rec.beginRecording(tile);
  if (!content.is_identity()) canvas->concat(to_skmatrix(content));
  Ctx sub = content_context(ctx);
  sub.canvas = canvas;
  sub.cullRect = nullptr;
  sub.maskScopes.clear();
  sub.activePatterns.push_back(&pattern);
  sub.contextPaints = nullptr;  // a tile is no marker or instance content
  // The content inherits from the element that holds it and its ancestors.
  const Style base = style_where_it_stands(ctx, *holder);
  for (const Node& c : holder->children)
    if (c.is_element()) draw_node(sub, c, base, Mat3{}, 0);
  return_budgets(ctx, sub);
  gfx::PictureRef pic = rec.finishRecordingAsPicture();
  if (!pic) return nullptr;
  // 9. The shader.
  gfx::Matrix lm = to_skmatrix(pt);
  return gfx::Shader::MakePicture(std::move(pic), gfx::TileMode::Repeat, gfx::TileMode::Repeat,
                                  gfx::FilterMode::Linear, pt.is_identity() ? nullptr : &lm, &tile);
}

bool draw_mesh_paint(Ctx& ctx, const Node& mesh, const Rect& bbox, const gfx::Path& path, double opacity) {
  gfx::Canvas& cv = *ctx.canvas;
  if (ctx.gpuMesh) {
    std::vector<CoonsPatch> patches;
    if (mesh_coons_patches(mesh, bbox, patches)) {
      int sc = cv.save();
      cv.clipPath(path, gfx::ClipOp::Intersect, true);
      // The corner colours alone paint the patches (gfx's patch drawing has
      // no texture to mix them with).
      gfx::Paint p;
      p.setAntiAlias(false);
      for (const CoonsPatch& patch : patches) {
        gfx::Point cubics[12];
        for (int i = 0; i < 12; ++i)
          cubics[i] = {float(patch.points[size_t(i)].x), float(patch.points[size_t(i)].y)};
        gfx::Color colors[4];
        for (int i = 0; i < 4; ++i) {
          const auto& c = patch.colors[size_t(i)];
          auto ch = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 255.0))); };
          unsigned a = static_cast<unsigned>(std::lround(std::clamp(c[3], 0.0, 255.0) * std::clamp(opacity, 0.0, 1.0)));
          colors[i] = gfx::ColorSetARGB(a, ch(c[0]), ch(c[1]), ch(c[2]));
        }
        cv.drawPatch(cubics, colors, p);
      }
      cv.restoreToCount(sc);
      return true;
    }
  }
  gfx::ImageRef image;
  int pw = 0, ph = 0;
  CachedMesh* cached = nullptr;
  if (ctx.meshCache && mesh.nid != 0) {
    auto it = ctx.meshCache->find(mesh.nid);
    if (it != ctx.meshCache->end() && std::fabs(it->second.box.xmin - bbox.xmin) <= 1e-9 &&
        std::fabs(it->second.box.ymin - bbox.ymin) <= 1e-9 && std::fabs(it->second.box.xmax - bbox.xmax) <= 1e-9 &&
        std::fabs(it->second.box.ymax - bbox.ymax) <= 1e-9)
      cached = &it->second;
  }
  if (cached) {
    image = cached->image;
    pw = cached->width;
    ph = cached->height;
  } else {
    MeshImage mi = mesh_image(mesh, bbox);
    image = mi.image;
    pw = mi.width;
    ph = mi.height;
    if (ctx.meshCache && mesh.nid != 0) (*ctx.meshCache)[mesh.nid] = CachedMesh{bbox, image, pw, ph};
  }
  if (!image) return false;
  int sc = cv.save();
  cv.clipPath(path, gfx::ClipOp::Intersect, true);
  gfx::Paint p;
  p.setAlphaf(opacity);
  cv.drawImageRect(image, gfx::Rect::WH(image->width(), image->height()),
                   gfx::Rect::LTRB(bbox.xmin, bbox.ymin, bbox.xmin + pw, bbox.ymin + ph),
                   gfx::SamplingOptions(gfx::FilterMode::Linear), &p, gfx::SrcRectConstraint::Fast);
  cv.restoreToCount(sc);
  return true;
}

}  // namespace svgscene
