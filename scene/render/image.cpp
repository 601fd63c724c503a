// The "image" element: a decoded picture or a placed graphic from the host,
// fitted into the element's rectangle with its filter, clip path, mask and
// opacity.
#include <algorithm>
#include <cmath>

#include "scene/geometry/gfx_bridge.h"
#include "scene/render/context.h"
#include "scene/render/image_source.h"

namespace svgscene {

int zoom_level(double strokeUnit) {
  double z = strokeUnit > 0 ? 1 / strokeUnit : 1;
  int level = 0;
  while (z >= 2 && level < 16) {
    z /= 2;
    ++level;
  }
  while (z < 1 && level > -16) {
    z *= 2;
    --level;
  }
  return level;
}

std::string placed_graphic_key(const Node& el, double strokeUnit) {
  std::string key = el.attr("data-idml-link");
  const std::string& page = el.attr("data-idml-pdf-page");
  if (!page.empty()) key += "#page=" + page;
  key.push_back('\x1F');
  key += std::to_string(zoom_level(strokeUnit));
  return key;
}

namespace {

// The picture of an image element: decoded from its href, or a placed
// graphic from the host; cached per nid under the text it was made from.
gfx::ImageRef image_picture(Ctx& ctx, const Node& el, std::string_view href, bool placed, double z) {
  std::string key;
  if (!trim(href).empty()) key = std::string(href);
  else if (placed && ctx.placedGraphics) key = placed_graphic_key(el, ctx.strokeUnit);
  else return nullptr;
  if (ctx.imageCache && el.nid != 0) {
    auto it = ctx.imageCache->find(el.nid);
    if (it != ctx.imageCache->end() && it->second.key == key) return it->second.image;
  }
  gfx::ImageRef picture = !trim(href).empty()
                              ? decode_image_source(href, ctx.baseDir ? *ctx.baseDir : std::string())
                              : ctx.placedGraphics->provide(key, z);
  if (ctx.imageCache && el.nid != 0) (*ctx.imageCache)[el.nid] = CachedImage{key, picture};
  return picture;
}

// "image-rendering" asking for the picture's pixels to stay visible.
bool pixelated(const Node& el) {
  std::string v = lower_ascii(trim(style_property(el, "image-rendering").value_or("")));
  return v == "optimizespeed" || v == "pixelated" || v == "crisp-edges";
}

// The element's rectangle, and its picture when a side needed it.
Rect laid_rect(Ctx& ctx, const Node& el, const LengthBasis& basis, gfx::ImageRef& picture, bool& resolved) {
  double x = attr_length(el, "x", LengthAxis::X, basis, 0), y = attr_length(el, "y", LengthAxis::Y, basis, 0);
  // A width or height that is absent, "auto", or no length it can be (a
  // negative one, unreadable text) follows the picture's own size and
  // proportions.
  auto isAuto = [&](const char* name) {
    const Attr* a = el.find_attr(name);
    double v = 0;
    return !a || lower_ascii(trim(a->value)) == "auto" || !read_length(a->value, LengthAxis::X, basis, v) || v < 0;
  };
  const bool autoW = isAuto("width"), autoH = isAuto("height");
  double w = autoW ? 0 : attr_length(el, "width", LengthAxis::X, basis, 0);
  double h = autoH ? 0 : attr_length(el, "height", LengthAxis::Y, basis, 0);
  std::string_view href = href_of(el);
  if ((autoW || autoH) && !trim(href).empty()) {
    resolved = true;
    picture = image_picture(ctx, el, href, false, ctx.strokeUnit > 0 ? 1 / ctx.strokeUnit : 1);
    if (picture && picture->width() > 0 && picture->height() > 0) {
      double pw = picture->width(), ph = picture->height();
      if (autoW && autoH) {
        w = pw;
        h = ph;
      } else if (autoW) {
        w = h * pw / ph;
      } else {
        h = w * ph / pw;
      }
    }
  }
  return Rect{x, y, x + w, y + h};
}

}  // namespace

Rect image_element_rect(Ctx& ctx, const Node& el, const LengthBasis& basis) {
  gfx::ImageRef picture;
  bool resolved = false;
  return laid_rect(ctx, el, basis, picture, resolved);
}

void draw_image(Ctx& ctx, const Node& el, const Style& parent, const Mat3& world) {
  Style style = resolve_style(parent, el, length_basis(ctx));
  LengthBasis basis = length_basis(ctx, style.fontSize);
  std::string_view href = href_of(el);
  bool placed = trim(href).empty() && !el.attr("data-idml-link").empty();
  double z = ctx.strokeUnit > 0 ? 1 / ctx.strokeUnit : 1;
  gfx::ImageRef picture;
  bool resolved = false;
  const Rect elementRect = laid_rect(ctx, el, basis, picture, resolved);
  const double x = elementRect.xmin, y = elementRect.ymin, w = elementRect.width(), h = elementRect.height();
  auto resolve = [&]() {
    if (resolved) return;
    resolved = true;
    picture = image_picture(ctx, el, href, placed, z);
  };
  if (ctx.drawnAcc) ctx.drawnAcc->box.add_rect(transform_rect(elementRect, world));
  if (!style.visible || !(w > 0) || !(h > 0)) return;
  resolve();

  // A picture whose bytes do not decode is as missing as one never found.
  gfx::PixmapView pm;
  const auto* svgPicture = dynamic_cast<const SvgImage*>(picture.get());
  if (picture && !svgPicture && (!picture->peekPixels(&pm) || pm.isEmpty())) picture = nullptr;
  if (!picture || picture->width() < 1 || picture->height() < 1) {
    if (placed) ++ctx.result->placedGraphicsMissing;
    else ctx.result->add_unsupported("image-unresolved");
    return;
  }

  // Fit.
  const double iw = picture->width(), ih = picture->height();
  double sx = w / iw, sy = h / ih;
  AspectRatio par = parse_preserve_aspect_ratio(el.attr("preserveAspectRatio"));
  if (!par.none) sx = sy = par.slice ? std::max(sx, sy) : std::min(sx, sy);
  float left = static_cast<float>(x + (w - iw * sx) * par.ax), top = static_cast<float>(y + (h - ih * sy) * par.ay);
  gfx::Rect dst = gfx::Rect::LTRB(left, top, left + static_cast<float>(iw * sx), top + static_cast<float>(ih * sy));

  gfx::Canvas& cv = *ctx.canvas;
  int clipSave = -1;
  if (const Node* clip = clip_path_of(ctx, el)) {
    clipSave = cv.save();
    applyClip(ctx, *clip, elementRect);
    ++ctx.result->clipsApplied;
  }
  if (ctx.wireframe) {
    gfx::Paint grey(gfx::Color(0x80808080u));
    grey.setAntiAlias(true);
    cv.drawRect(dst, grey);
    gfx::Paint line(gfx::kColorBlack);
    line.setAntiAlias(true);
    line.setStroke(true);
    line.setStrokeWidth(ctx.wireframeWidth);
    cv.drawRect(dst, line);
    cv.drawLine({dst.left, dst.top}, {dst.right, dst.bottom}, line);
    cv.drawLine({dst.right, dst.top}, {dst.left, dst.bottom}, line);
    if (clipSave >= 0) cv.restoreToCount(clipSave);
    ++ctx.result->imagesDrawn;
    if (placed) ++ctx.result->placedGraphicsDrawn;
    return;
  }
  // The clip path, the opacity and the mask hold for what the filter draws:
  // with a filter, the opacity takes a layer around it.
  double o = ctx.knockoutPass ? 1 : element_opacity(ctx, el);
  int opacitySave = -1;
  if (o < 1 && ctx.quality != 0 && !effect_property(el, "filter").empty()) {
    Rect region = elementRect;
    gfx::Rect bounds;
    const bool bounded = filter_bounds(ctx, el, elementRect, region);
    if (bounded) bounds = layer_rect(region);
    opacitySave = cv.saveLayerAlphaf(bounded ? &bounds : nullptr, std::lround(o * 255) / 255.0);
    ++ctx.result->layersSaved;
    o = 1;
  }
  int maskLayers = begin_mask(ctx, el, elementRect);
  bool filterPushed = push_filter_layer(ctx, el, elementRect);
  // A sliced picture overflows the element's rectangle: it shows only inside it.
  int sliceSave = -1;
  if (par.slice && !par.none) {
    sliceSave = cv.save();
    cv.clipRect(gfx::Rect::LTRB(x, y, x + w, y + h), gfx::ClipOp::Intersect, true);
  }
  if (svgPicture) {
    // A document drawn as vectors at whatever scale it is shown.
    gfx::Matrix m = gfx::Matrix::Translate(dst.left, dst.top) * gfx::Matrix::Scale(sx, sy);
    int sc = cv.save();
    cv.clipRect(dst, gfx::ClipOp::Intersect, true);
    if (o < 1) {
      gfx::Paint p;
      p.setAlphaf(o);
      cv.drawPicture(svgPicture->picture(), &m, &p);
    } else {
      cv.drawPicture(svgPicture->picture(), &m);
    }
    cv.restoreToCount(sc);
  } else {
    Rect wb = transform_rect(Rect{dst.left, dst.top, dst.right, dst.bottom}, world);
    double s = ctx.strokeUnit > 0 ? ctx.strokeUnit : 1;
    bool magnified = wb.width() / iw / s > 1 || wb.height() / ih / s > 1;
    // A magnified picture is interpolated (cubic at the best quality) unless
    // the element asks for its pixels; a reduced one is sampled cubic at the
    // best quality and nearest otherwise.
    gfx::SamplingOptions sampling;
    if (pixelated(el)) sampling = gfx::SamplingOptions();
    else if (ctx.quality == 2) sampling = gfx::SamplingOptions::Cubic();
    else if (magnified) sampling = gfx::SamplingOptions(gfx::FilterMode::Linear);
    if (o >= 1) {
      cv.drawImageRect(picture, dst, sampling, nullptr);
    } else {
      gfx::Paint p;
      p.setAlphaf(o);
      cv.drawImageRect(picture, gfx::Rect::WH(iw, ih), dst, sampling, &p, gfx::SrcRectConstraint::Fast);
    }
  }
  if (sliceSave >= 0) cv.restoreToCount(sliceSave);
  if (filterPushed) cv.restore();
  end_mask(ctx, maskLayers);
  if (opacitySave >= 0) cv.restoreToCount(opacitySave);
  if (clipSave >= 0) cv.restoreToCount(clipSave);
  ++ctx.result->imagesDrawn;
  if (placed) ++ctx.result->placedGraphicsDrawn;
}

}  // namespace svgscene
