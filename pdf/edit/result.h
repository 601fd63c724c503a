// The result every content edit returns. Refusals are returned, never
// thrown: `message` is the kind's name, ": " and a detail written for the
// user.
#pragma once

#include <cstdint>
#include <string>

namespace pdfw {

enum class WbKind : int32_t {
    none = 0,
    page_invalid = 1,
    oid_not_found = 2,
    not_selectable = 3,
    clip_installer = 4,
    mc_crossing = 5,
    unbalanced_range = 6,
    singular_matrix = 7,
    target_invalid = 8,
    gstate_mismatch = 9,
    verify_failed = 10,
    unsupported_paint = 11,
    resource_missing = 12,
    not_a_path = 13,
    bad_geometry = 14,
    not_text = 15,
    text_unsupported = 16,
    glyph_missing = 17,
    text_range_invalid = 18,
    font_mint_unavailable = 19,
    image_unsupported = 20,
    vector_unsupported = 21,
    text_would_overlap = 22,
    face_unavailable = 23,
};

struct WbResult {
    bool ok = false;
    WbKind kind = WbKind::none;
    std::string message;
    // On success: the label of the recorded history step.
    std::string label;
    // The transform rewrote an existing q/cm/Q wrapper instead of adding one.
    bool rewrapped = false;
    // Key of an object the edit created.
    std::string new_key;
    // Edit-specific: the authoring method used (the state-op placement's 1, 2, 3).
    int32_t method = 0;
    std::string aux_name;
    // The recorded step also carried document changes (minted objects,
    // added resources).
    bool minted = false;
    int32_t aux_code = 0;
    int32_t aux_count = 0;
};

// "page-invalid", ... ; "?" above 23.
const char* wb_kind_name(WbKind kind);
// A refused result: kind, and message = name + ": " + detail.
WbResult refusal(WbKind kind, const std::string& detail);

}  // namespace pdfw
