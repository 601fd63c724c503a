/*
 * Reads a page's boxes, rotation and resource names from its dictionary into a PageRow, and
 * derives display geometry and crop margins from that row. Boxes and rotation are looked up
 * through /Parent, normalised, and stored by set_page_geometry, which settles defaults and clips
 * the crop. The display and margin functions then work from the row alone and expect a rotation of
 * 0, 90, 180 or 270. Malformed values fall back to defaults instead of failing the page.
 */
#include "pdf/core/page_row.h"

#include <algorithm>
#include <cmath>

namespace pdfm {

namespace {

// Dictionaries a page walk visits (the page included).
constexpr int kMaxInheritLevels = 64;

// The positions are tied to the switch in table_of: index 3 is /ColorSpace in both, so a change to
// one needs the same change in the other.
const char* const kNameKeys[7] = {"/XObject", "/Font",    "/ExtGState", "/ColorSpace",
                                  "/Shading", "/Pattern", "/Properties"};

NameTable& table_of(PageNameTables& t, int i)
{
    switch (i) {
    case 0: return t.xobject;
    case 1: return t.font;
    case 2: return t.extgstate;
    case 3: return t.colorspace;
    case 4: return t.shading;
    case 5: return t.pattern;
    default: return t.properties;
    }
}

// The nearest value of an inheritable key, walking /Parent; null if none.
QPDFObjectHandle inherited(QPDFObjectHandle node, const char* key)
{
    try {
        // The level limit also ends the walk when a /Parent chain loops back on itself. The first
        // non-null value wins whatever its type, so a malformed /MediaBox on the page hides a good
        // one above it.
        for (int level = 0; level < kMaxInheritLevels && node.isDictionary(); ++level) {
            QPDFObjectHandle v = node.getKey(key);
            if (!v.isNull())
                return v;
            node = node.getKey("/Parent");
        }
    } catch (const std::exception&) {
    }
    return QPDFObjectHandle::newNull();
}

} // namespace

NameTable& PageNameTables::of_category(int32_t category)
{
    switch (category) {
    case res_extgstate: return extgstate;
    case res_font: return font;
    case res_xobject: return xobject;
    // Any category without a case of its own lands in the colour space table.
    default: return colorspace;
    }
}

const NameTable& PageNameTables::of_category(int32_t category) const
{
    // Casting const away is harmless here: the other overload only picks a member, and the result
    // is const again.
    return const_cast<PageNameTables*>(this)->of_category(category);
}

NameTable* PageNameTables::by_key(const std::string& key)
{
    for (int i = 0; i < 7; ++i)
        if (key == kNameKeys[i])
            return &table_of(*this, i);
    return nullptr;
}

bool box_of_numbers(const double v[4], Box& out)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(v[i]))
            return false;
    // The corners may come in any order: {200, 300, 0, 0} becomes {0, 0, 200, 300}. On failure
    // `out` is left untouched.
    out = Box{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return true;
}

bool read_box(const QPDFObjectHandle& array_in, Box& out)
{
    QPDFObjectHandle array = array_in;
    try {
        if (!array.isArray() || array.getArrayNItems() != 4)
            return false;
        double v[4];
        for (int i = 0; i < 4; ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            if (!item.isNumber())
                return false;
            v[i] = item.getNumericValue();
        }
        return box_of_numbers(v, out);
    } catch (const std::exception&) {
        return false;
    }
}

int32_t normalise_rotation_integer(long long v)
{
    if (v % 90 != 0)
        return 0;
    // The remainder keeps the sign of the dividend, so -90 stays -90 here and becomes 270 below,
    // while 450 gives 90.
    long long r = v % 360;
    if (r < 0)
        r += 360;
    return static_cast<int32_t>(r);
}

int32_t normalise_rotation_real(double d)
{
    // The magnitude bound keeps the cast to long long within range; fractional angles count as no
    // rotation.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15)
        return 0;
    return normalise_rotation_integer(static_cast<long long>(d));
}

int32_t normalise_rotation(const QPDFObjectHandle& rotate_in)
{
    QPDFObjectHandle rotate = rotate_in;
    try {
        if (rotate.isInteger())
            return normalise_rotation_integer(rotate.getIntValue());
        if (rotate.isReal())
            return normalise_rotation_real(rotate.getNumericValue());
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}

Box display_box(const PageRow& row)
{
    return row.crop_in_use && row.has_crop ? row.crop_box : row.media_box;
}

std::array<double, 6> display_matrix(const PageRow& row)
{
    const Box b = display_box(row);
    // Maps page space, y upwards, to display space with its origin at the top left and y
    // downwards. For a box {0, 0, 200, 300} at 90, x' = y and y' = x, so corner (200, 300) lands
    // on (300, 200), the far corner of the turned page.
    switch (row.rotation) {
    case 90:
        return {0, 1, 1, 0, -b.y0, -b.x0};
    case 180:
        return {-1, 0, 0, 1, b.x1, -b.y0};
    case 270:
        return {0, -1, -1, 0, b.y1, b.x1};
    default:
        return {1, 0, 0, -1, -b.x0, b.y1};
    }
}

void display_size(const PageRow& row, double* width, double* height)
{
    const Box b = display_box(row);
    const bool turned = row.rotation == 90 || row.rotation == 270;
    *width = turned ? b.height() : b.width();
    *height = turned ? b.width() : b.height();
}

void update_display_size(PageRow& row)
{
    // These sizes come from the media box even while a crop is in use; display_size follows the
    // crop.
    double w = row.media_box.width();
    double h = row.media_box.height();
    if (row.rotation == 90 || row.rotation == 270)
        std::swap(w, h);
    row.width = w;
    row.height = h;
}

void set_page_geometry(PageRow& row, const Box* media_read, const Box* crop_read, int32_t rotation)
{
    Box media = kLetterBox;
    if (media_read && media_read->width() > 0 && media_read->height() > 0)
        media = *media_read;
    row.media_box = media;

    row.has_crop = false;
    row.crop_box = Box{};
    if (crop_read) {
        const Box& crop = *crop_read;
        // A crop reaching outside the media box is cut back to it. One lying wholly outside gets a
        // negative extent and is dropped: media x 0 to 200 with crop x 250 to 400 gives a width of
        // -50.
        Box clipped{std::max(crop.x0, media.x0), std::max(crop.y0, media.y0),
                    std::min(crop.x1, media.x1), std::min(crop.y1, media.y1)};
        if (clipped.width() > 0 && clipped.height() > 0) {
            row.has_crop = true;
            row.crop_box = clipped;
        }
    }
    row.crop_in_use = row.has_crop;
    row.rotation = rotation;
    update_display_size(row);
}

void read_page_geometry(PageRow& row)
{
    Box media, crop;
    const bool has_media = read_box(inherited(row.page, "/MediaBox"), media);
    const bool has_crop = read_box(inherited(row.page, "/CropBox"), crop);
    set_page_geometry(row, has_media ? &media : nullptr, has_crop ? &crop : nullptr,
                      normalise_rotation(inherited(row.page, "/Rotate")));
}

void read_page_names(PageRow& row)
{
    row.names = PageNameTables{};
    QPDFObjectHandle node = row.page;
    try {
        for (int level = 0; level < kMaxInheritLevels && node.isDictionary(); ++level) {
            QPDFObjectHandle res = node.getKey("/Resources");
            // A /Resources that is not a dictionary is passed over and the walk goes on to the
            // parent, unlike in inherited().
            if (res.isDictionary()) {
                for (int i = 0; i < 7; ++i) {
                    QPDFObjectHandle sub = res.getKey(kNameKeys[i]);
                    if (!sub.isDictionary())
                        continue;
                    NameTable& table = table_of(row.names, i);
                    for (auto& [name, value] : sub.getDictAsMap()) {
                        if (value.isNull() || table.count(name))
                            continue;
                        NameEntry e;
                        e.object = value;
                        if (value.isIndirect()) {
                            e.ref = value.getObjGen();
                            e.direct = false;
                        } else {
                            e.direct = true;
                        }
                        table.emplace(name, std::move(e));
                    }
                }
                // The nearest /Resources is the page's whole set: it replaces,
                // even when empty, whatever the levels above hold.
                break;
            }
            node = node.getKey("/Parent");
        }
    } catch (const std::exception&) {
        // A broken level ends the walk; what was gathered stays.
    }
}

Margins crop_margins_of(const PageRow& row, const Box& c)
{
    const Box& m = row.media_box;
    // Margins run top, left, bottom, right as seen on the turned page. At 90 the media box's left
    // edge shows at the top, so media {0, 0, 200, 300} with crop {10, 20, 190, 270} gives 10, 20,
    // 10, 30.
    switch (row.rotation) {
    case 90: return {c.x0 - m.x0, c.y0 - m.y0, m.x1 - c.x1, m.y1 - c.y1};
    case 180: return {c.y0 - m.y0, m.x1 - c.x1, m.y1 - c.y1, c.x0 - m.x0};
    case 270: return {m.x1 - c.x1, m.y1 - c.y1, c.x0 - m.x0, c.y0 - m.y0};
    default: return {m.y1 - c.y1, c.x0 - m.x0, c.y0 - m.y0, m.x1 - c.x1};
    }
}

Box crop_box_from_margins(const PageRow& row, const Margins& g)
{
    double p, q, r, s;
    // Undoes crop_margins_of: p, q, r and s are the insets of x0, y0, x1 and y1, so the two
    // switches must stay in step.
    switch (row.rotation) {
    case 90: p = g.top, q = g.left, r = g.bottom, s = g.right; break;
    case 180: p = g.right, q = g.top, r = g.left, s = g.bottom; break;
    case 270: p = g.bottom, q = g.right, r = g.top, s = g.left; break;
    default: p = g.left, q = g.bottom, r = g.right, s = g.top; break;
    }
    const Box& m = row.media_box;
    Box b{m.x0 + p, m.y0 + q, m.x1 - r, m.y1 - s};
    // Negative margins cannot push the box past the media box. Margins that overlap still give an
    // inverted box: 150 and 100 across a width of 200 leave x0 at 150 and x1 at 100.
    b.x0 = std::max(b.x0, m.x0);
    b.y0 = std::max(b.y0, m.y0);
    b.x1 = std::min(b.x1, m.x1);
    b.y1 = std::min(b.y1, m.y1);
    return b;
}

} // namespace pdfm
