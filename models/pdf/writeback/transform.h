// Transforms of projected objects and their deltas in PDF user space.
//
// A projected object carries its placement as an SVG `transform` in the
// coordinates of its page group; the page group's `data-pdf-pagem` maps PDF
// user space to those coordinates (the page matrix P). A tool that moves an
// object rewrites its `transform`; the write-back never copies that value
// into the PDF but derives the change D = new x old^-1 and hands the content
// editor M = P^-1 x D x P, the same change in PDF user space.
//
// Matrices are six doubles a b c d e f mapping (x, y) to
// (a x + c y + e, b x + d y + f). Nothing here throws.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "pdf/project/svg_text.h"

namespace pdfp {

using Affine = pdfc::Matrix;
inline constexpr Affine kAffineIdentity = pdfc::kIdentity;

// Page id -> page matrix P (PDF user space to page group coordinates).
using PageMatrices = std::map<int32_t, Affine>;

// affine_multiply(first, second) (the projection's, svg_text.h) applies
// `second`, then `first`.
// Every entry within 1e-9 of the identity's.
bool is_identity(const Affine& m);
// False (out untouched) when |ad - bc| < 1e-12 or an entry is not finite.
bool affine_invert(const Affine& m, Affine& out);
void affine_map(const Affine& m, double x, double y, double& ox, double& oy);

// The SVG transform list: matrix(6), translate(1|2), scale(1|2),
// rotate(1|3), skewX(1), skewY(1); names exact, separators white space and
// commas, items composed left to right so the rightmost applies first. An
// empty or blank text is the identity. False on any other name, count, a
// missing "(" or ")", or a number that does not read.
bool parse_transform_list(std::string_view text, Affine& out);

struct SpaceResult {
  bool ok = false;
  std::string reason;
  Affine matrix = kAffineIdentity;
};

// P^-1 x m for the page. Refusals: "page p<N> published no pageM",
// "pageM of p<N> is singular".
SpaceResult to_pdf_space(const PageMatrices& pages, int32_t page, const Affine& m);

// The two uses of a delta, which differ only in their refusal texts.
enum class DeltaUse { moved, duplicate };

// M = P^-1 x (new x old^-1) x P for an object of `page` whose transform went
// from `old_text` to `new_text`; `id` names the object in refusals. The
// caller drops an identity result. A new transform that is singular is not
// refused (M is then singular too).
SpaceResult pdf_space_delta(const PageMatrices& pages, int32_t page, std::string_view old_text,
                            std::string_view new_text, const std::string& id, DeltaUse use);

}  // namespace pdfp
