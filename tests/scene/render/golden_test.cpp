// Small drawings whose pixels matter, compared with golden images up to
// anti-aliasing. VXM_UPDATE_GOLDENS=1 rewrites the images (check them by eye).
#include <gtest/gtest.h>

#include "scene/render/golden_check.h"

namespace {

class Golden : public testing::TestWithParam<const char*> {};

TEST_P(Golden, MatchesImage) { rtest::expect_golden(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SceneRender, Golden,
                         testing::Values("shapes_strokes", "gradients", "compositing", "markers", "use_clip"));

// One drawing for each filter primitive and for the other effects.
INSTANTIATE_TEST_SUITE_P(Effects, Golden,
                         testing::Values("filter_blur", "filter_offset_flood_merge", "filter_color_matrix",
                                         "filter_component_transfer", "filter_composite_arithmetic", "filter_convolve",
                                         "filter_morphology", "filter_displacement", "filter_tile",
                                         "filter_turbulence", "filter_diffuse_lighting", "filter_specular_lighting",
                                         "filter_drop_shadow", "custom_effects", "mask_luminance",
                                         "pattern_transform_viewbox", "mesh_gradient", "images",
                                         "nested_image_premultiplied"));

// Drawings of the kinds of construct the renderer once drew wrong, each
// against the picture rsvg-convert draws of it (VXM_UPDATE_GOLDENS would
// write ours: regenerate with `rsvg-convert -w 128 -h 128` under the corpus
// fonts instead): effects declared in "style", clip path children, values
// (currentColor in stops, dash lengths with units), markers (arcs, turning
// back, viewBox clip, the shorthand in a style).
INSTANTIATE_TEST_SUITE_P(Unseen, Golden,
                         testing::Values("unseen_style_effects", "unseen_clip_paths", "unseen_values",
                                         "unseen_markers"));

// Drawings whose right picture is known by construction (drawn by us and
// checked by eye and against a browser): sibling, structural and negated
// selectors, important declarations over "style", media rules (green where
// right, red where wrong); currentColor inherited as the keyword, in fills,
// strokes, flood and lighting colours; the font's own small capitals.
INSTANTIATE_TEST_SUITE_P(UnseenRules, Golden,
                         testing::Values("unseen_selectors", "unseen_current_color", "unseen_small_caps"));

}  // namespace
