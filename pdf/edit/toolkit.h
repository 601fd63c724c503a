// The small functions the content edits share: reading operator ranges,
// tokenising authored operator text, guarding ranges before they are moved
// or removed, and writing state operators back as text.
//
// Authored operator text is ASCII and every operator it writes ends with a
// line feed; every number goes through pdfc::format_number (never an
// exponent, C locale).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/edit/result.h"
#include "pdf/edit/segment.h"

namespace pdfw {

struct Prepared;

// The source spans of operators [first, end) joined (empty when first >= end).
std::string op_range_bytes(const std::vector<pdfc::Op>& ops, int32_t first, int32_t end);
// Whether the joined spans of two ranges are the same bytes once the blanks
// at either end are trimmed. The tokeniser gives the blanks between two
// operators to the first of them, so a separator authored in front of an
// operator belongs to its neighbour once the content is tokenised again; the
// blanks at an object's edges never change what it draws.
bool same_range_bytes(const std::vector<pdfc::Op>& a, int32_t a_first, int32_t a_end,
                      const std::vector<pdfc::Op>& b, int32_t b_first, int32_t b_end);

// Tokenises `text` as content. Succeeds, moving the operators into `out`,
// only when there was no bad token, nothing is left after the last operator
// and at least one operator was found.
bool parse_ops(const std::string& text, std::vector<pdfc::Op>& out);

// Writing b right after a would fuse two tokens: both non-empty, a ends and
// b begins with a regular character (neither blank nor delimiter).
bool needs_separator(std::string_view a, std::string_view b);
// The text without leading and trailing blanks (NUL, TAB, LF, FF, CR, SPACE).
std::string_view trim_blanks(std::string_view text);

// q/Q balance of [first, end): true for an empty range; false once a Q comes
// at depth 0 or when the depth does not end at 0.
bool qQ_balanced(const std::vector<pdfc::Op>& ops, int32_t first, int32_t end);
// Some marked-content span has exactly one of its ends inside [first, end);
// on a page whose marked content is unbalanced, any MP, DP, BMC, BDC or EMC
// inside the range counts too.
bool crosses_marked_content(const std::vector<pdfc::Op>& ops, const pdfc::Segmentation& s,
                            int32_t first, int32_t end);

// The guards of the found object's range before it is moved, removed or
// wrapped: unbalanced-range "q/Q unbalanced inside the range", mc-crossing
// "a marked-content span crosses the range", and, when `clip_detail` is
// given, clip-installer with that detail for an object that installs a clip
// (tested first when `clip_first`, else last). False with the refusal.
bool guard_range(const Prepared& page, const char* clip_detail, bool clip_first, WbResult& result);

// False, leaving `out` alone, when |ad - bc| < 1e-12 (or a result would not
// be finite); otherwise writes the inverse.
bool invert_affine(const pdfc::Matrix& m, pdfc::Matrix& out);

// The state in force before object `index`: the state after the previous
// object, or the default state for index 0 or below.
const pdfc::GStateSnapshot& gstate_before(const Prepared& page, int32_t index);

// "a b c d e f cm\n".
std::string cm_text(const pdfc::Matrix& m);
// Appends the operators that set the colour (fill or stroke): a named space
// with its components and pattern name, or a device colour with a matching
// component count; nothing otherwise.
void color_ops(const pdfc::ColorState& color, bool fill, std::string& out);
// The operators that turn the text state of `from` into that of `to`: Tc, Tw,
// Tz, TL, Ts, Tr, in this order, each only when it differs. Every value can
// be written, so the result always gives `to`'s text state.
void text_state_ops(const pdfc::GStateSnapshot& from, const pdfc::GStateSnapshot& to, std::string& out);
// The operator text that turns the state before object `index` into the
// state after it (CTM, colours, gs name, line state, dash, font, then the
// text state as text_state_ops writes it). Blend mode, alphas and soft mask
// ride on the gs; the clip cannot be restored and is never written.
std::string state_ops_between(const Prepared& page, int32_t index);
// The same for any two states: the operator text that turns `from` into `to`.
std::string state_ops_from(const pdfc::GStateSnapshot& from, const pdfc::GStateSnapshot& to);

// A name as PDF syntax: a slash, then the name (a leading slash of the
// argument is not doubled) with every byte a name cannot hold as #xx.
std::string name_text(std::string_view name);

// Tolerance rule of the edits: |a - b| <= 1e-9, absolute or relative to the
// larger magnitude.
bool near(double a, double b);

// An operator's source with a line feed put in front of or after it, as one
// operator again. False when that does not tokenise as exactly one operator.
bool with_line_feed(const pdfc::Op& op, bool before, pdfc::Op& out);

}  // namespace pdfw
