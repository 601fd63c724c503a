/*
 * Reads installed fonts into memory, makes typefaces from the bytes and compares two glyphs point
 * by point, so that tests can hold a converted program against the original.
 */
#pragma once
// Installed font programs and outline comparison for the font tests.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/data.h"
#include "gfx/path.h"
#include "gfx/typeface.h"

namespace fonttest {

// The first two paths are the same face in two formats. A test that needs them must cope with a
// machine where they are absent.
inline const char* const kType1Program = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
inline const char* const kOpenTypeCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline const char* const kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<uint8_t> read_file(const std::string& path)
{
    gfx::DataRef d = gfx::Data::MakeFromFileName(path);
    // An unreadable file gives an empty vector and no error, so callers test for emptiness.
    return d ? std::vector<uint8_t>(d->bytes(), d->bytes() + d->size()) : std::vector<uint8_t>();
}

inline gfx::TypefaceRef typeface(const std::vector<uint8_t>& bytes)
{
    // The bytes are copied, so the typeface does not depend on the caller's vector, which is often
    // a temporary.
    return gfx::Typeface::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
}

// Both glyphs have a non-empty outline, and the outlines have the same
// verbs and points within `tol` units at 1000 units per em.
inline ::testing::AssertionResult same_outline(const gfx::Typeface& a, uint16_t ga, const gfx::Typeface& b,
                                               uint16_t gb, double tol = 0.02)
{
    gfx::Path pa, pb;
    // Both outlines are scaled to 1000 units per em, which makes fonts with different internal
    // units comparable.
    if (!a.glyphPath(ga, 1000, &pa) || !b.glyphPath(gb, 1000, &pb))
        return ::testing::AssertionFailure() << "no outline";
    // Testing one side is enough, because the verb comparison that follows rejects an empty
    // outline against a filled one.
    if (pa.isEmpty())
        return ::testing::AssertionFailure() << "empty outline";
    // Must come before the loop, which indexes both point lists by the length of the first and
    // relies on equal verbs having equally many points.
    if (pa.verbs() != pb.verbs())
        return ::testing::AssertionFailure() << "verbs differ: " << pa.countVerbs() << " and " << pb.countVerbs();
    for (size_t i = 0; i < pa.points().size(); ++i) {
        const gfx::Point p = pa.points()[i], q = pb.points()[i];
        // The tolerance applies to each axis separately: a point off by 0.015 in both x and y
        // still passes at 0.02.
        if (std::fabs(p.x - q.x) > tol || std::fabs(p.y - q.y) > tol)
            return ::testing::AssertionFailure()
                   << "point " << i << " (" << p.x << ", " << p.y << ") against (" << q.x << ", " << q.y << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace fonttest
