/*
 * Turns a refusal kind and a detail text into a failed result whose message starts with the kind's
 * name.
 */
#include "pdf/edit/result.h"

namespace pdfw {

const char* wb_kind_name(WbKind kind)
{
    static const char* const names[] = {
        "none",           "page-invalid",      "oid-not-found",      "not-selectable",
        "clip-installer", "mc-crossing",       "unbalanced-range",   "singular-matrix",
        "target-invalid", "gstate-mismatch",   "verify-failed",      "unsupported-paint",
        "resource-missing", "not-a-path",      "bad-geometry",       "not-text",
        "text-unsupported", "glyph-missing",   "text-range-invalid", "font-mint-unavailable",
        "image-unsupported", "vector-unsupported", "text-would-overlap", "face-unavailable"};
    // The table is indexed by the enum's number, so a new kind needs its name at the same position
    // and this upper bound raised; 24 gives "?" today.
    const auto i = static_cast<int32_t>(kind);
    return i >= 0 && i <= 23 ? names[i] : "?";
}

WbResult refusal(WbKind kind, const std::string& detail)
{
    WbResult r;
    r.kind = kind;
    r.message = std::string(wb_kind_name(kind)) + ": " + detail;
    return r;
}

}  // namespace pdfw
