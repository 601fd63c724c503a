// Filter effects: a "filter" element turned into a gfx image filter (its
// region, its primitives in document order wired through "in", "in2" and
// "result", the colour-space conversions "color-interpolation-filters" asks
// for, and the built-in custom effects of "data-vxm-sksl").
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/image_filter.h"
#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/lengths.h"

namespace svgscene {

enum class FilterColorSpace : int32_t { SRGB = 0, LinearRGB = 1 };

// An "in" or "in2" reference.
struct FilterInput {
  enum Kind : int32_t {
    Previous = 0,
    SourceGraphic = 1,
    SourceAlpha = 2,
    BackgroundImage = 3,
    BackgroundAlpha = 4,
    FillPaint = 5,
    StrokePaint = 6,
    Named = 7,
  };
  int32_t kind = Previous;
  std::string name;  // Named only
};
FilterInput parse_filter_input(std::string_view text);

struct FilterResult {
  gfx::ImageFilterRef filter;  // null: the source graphic
  gfx::Rect subregion;         // 32-bit float values, cut to the filter region
  FilterColorSpace colorSpace = FilterColorSpace::SRGB;
  // The subregion as given, before the region cut it: the primitive's crop,
  // which its bound (the region) cuts along the device axes as drawn, so
  // that under a turn or shear the cut is that of the two device boxes.
  gfx::Rect area;
};

// What a filter's values are read against where the filter element stands:
// the font sizes em and rem in its region and primitive subregions are of
// (the filter element's and the root element's), and the "color" in force
// there, which currentColor in flood and lighting colours stands for.
struct FilterBasis {
  double size = 16, root = 16;
  uint32_t color = 0xFF000000u;
  // "color-interpolation-filters" as the filter element inherits it from
  // its ancestors: what primitives that declare none, under a filter that
  // declares none, work in.
  FilterColorSpace colorSpace = FilterColorSpace::LinearRGB;
  // The filter element's own values of the properties a primitive may take
  // by "inherit" (flood-color, flood-opacity, lighting-color): as declared,
  // an "inherit" there resolved through its ancestors; empty for the
  // initial value.
  std::string floodColor, floodOpacity, lightingColor;
};

// The colour space an element's own "color-interpolation-filters" declares
// (its style declaration first, then the attribute): false when it declares
// none, or "inherit".
bool declared_filter_color_space(const Node& el, FilterColorSpace& out);

struct Ctx;

// Draws an feImage primitive's picture laid over its subregion as given
// (area) and kept inside the subregion as the filter region cuts it (null:
// nothing to draw), for builds that can reach the document.
using FeImageDraw =
    std::function<gfx::ImageFilterRef(const Node& feImage, const gfx::Rect& subregion, const gfx::Rect& area)>;

// The state of one filter build.
struct FilterBuild {
  gfx::Rect region;  // the filter region in the filtered element's user space
  bool primitiveBox = false;
  Rect bbox;  // object bounding box of the filtered element; empty when xmin > xmax
  double viewportWidth = 0, viewportHeight = 0;
  FilterBasis basis;
  std::unordered_map<std::string, FilterResult> results;
  FilterResult previous;
  bool havePrevious = false;
  // The source graphic as the primitives see it: clipped to the region.
  gfx::ImageFilterRef source;
  int primitives = 0;  // primitives built so far
  const Node* filter = nullptr;  // the filter element
  const FeImageDraw* image = nullptr;
};

// Most primitives built for one filter; later ones are left out and the
// filter reports itself as not fully handled.
inline constexpr int kMaxFilterPrimitives = 256;

enum class CustomEffect : int32_t { None = 0, Duotone = 1, Grain = 2, Halftone = 3 };

struct LengthAttr {
  bool given = false;
  double value = 0;
  bool percent = false;
};
// A region attribute: a percentage as its number, any other length in user
// units, em and rem of the font sizes given (the element's own where it
// stands, and the root's).
LengthAttr length_attr(const Node& el, std::string_view name, double fontSize, double rootFontSize);


// The region rule shared with masks: percentages of the viewport (user
// space) or fractions of the box (bounding-box units). Result in 32-bit floats.
gfx::Rect units_rect(double x, bool xPercent, double y, bool yPercent, double w, bool wPercent, double h,
                     bool hPercent, double viewportWidth, double viewportHeight, bool bboxUnits, const Rect& bbox);

// The primitive unit scale (sw, sh): the box size with objectBoundingBox
// primitive units, else (1, 1).
std::pair<double, double> primitive_unit_scale(const FilterBuild& b);

std::pair<gfx::ImageFilterRef, FilterColorSpace> resolve_filter_input(const FilterInput& in, const FilterBuild& b);
gfx::ImageFilterRef convert_filter_input(const FilterInput& in, FilterColorSpace wanted, const FilterBuild& b);
// Row-major 4 x 5 colour matrix of feColorMatrix's "type" and "values".
std::array<float, 20> color_matrix(std::string_view type, const std::vector<double>& values);

// One primitive element as an image filter: transparent black when it is in
// error, its input for a morphology of negative radius (turned off), null
// when it stands for the source graphic (a kernel too large to convolve, a
// noise shader not made), or, with unsupported raised, its converted input
// for primitives this renderer does not draw. subregion is cut to the filter region; area is
// the subregion as given, the crop of every primitive but feImage, which
// the caller bounds by the region.
gfx::ImageFilterRef build_filter_primitive(const Node& primitive, FilterColorSpace& colorSpace,
                                           const gfx::Rect& subregion, const gfx::Rect& area,
                                           const FilterBuild& build, bool& unsupported);
// The 256-entry table of a transfer function child, or empty for identity.
std::vector<uint8_t> transfer_table(const Node& func);

// The "filter" element as an image filter for an element whose object
// bounding box is bbox. One with no primitives and no custom effect makes
// transparent black over its region (the element is not drawn); null when
// the result is the source graphic itself.
// unsupported is set (never cleared) when something could not be handled.
gfx::ImageFilterRef build_filter(const Node& filter, const Rect& bbox, double viewportWidth, double viewportHeight,
                                 bool& unsupported, const FilterBasis& fonts = {}, const FeImageDraw* image = nullptr);

// The filter region of a "filter" element for an element whose object
// bounding box is bbox, in that element's user space (32-bit float values).
gfx::Rect filter_region(const Node& filter, const Rect& bbox, double viewportWidth, double viewportHeight,
                        const FilterBasis& fonts = {});

// The same over a given input in place of the filtered element (for filter
// references inside a list of filter functions).
gfx::ImageFilterRef build_filter_over(const Node& filter, const Rect& bbox, double viewportWidth,
                                      double viewportHeight, bool& unsupported, gfx::ImageFilterRef input,
                                      const FilterBasis& fonts = {}, const FeImageDraw* image = nullptr);

// The feImage primitive of a draw: the element it names drawn in the
// filtered element's user space with its origin at the top left of the
// subregion as given (area), or the picture it names under the image rules
// of "image", fitted to that area; either is kept inside the subregion as the
// filter region cuts it. A filter being built already is not applied again
// inside it.
gfx::ImageFilterRef draw_fe_image(Ctx& ctx, const Node& feImage, const gfx::Rect& subregion, const gfx::Rect& area);

// The "filter" element as drawn: one that refers to other filter elements
// through "href" takes from them, the nearest first, the region and unit
// attributes it does not set itself and, when it has no primitives, the
// primitives of the first of them that has some. Answers the element itself
// when it refers to none; otherwise fills merged and answers it.
struct Ctx;
const Node& filter_with_references(const Ctx& ctx, const Node& filter, Node& merged);

// A property that does not inherit ("filter", "mask", "mask-type") as it holds
// for the element: effect_property's value, where "inherit" takes the
// parent's (up the document, through further "inherit"s; empty at the root).
std::string effect_value(const Ctx& ctx, const Node& el, std::string_view name);

// True when the value of "filter" is one url() reference and nothing else.
bool is_single_reference(std::string_view value);

// The compiled custom effect of a kind (1 to 3), made once per process.
gfx::RuntimeEffectRef custom_effect(CustomEffect kind);

}  // namespace svgscene
