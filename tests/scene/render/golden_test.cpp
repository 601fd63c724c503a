// Small drawings whose pixels matter, compared with golden images up to
// anti-aliasing. VXM_UPDATE_GOLDENS=1 rewrites the images (check them by eye).
#include <gtest/gtest.h>

#include "scene/render/golden_check.h"

namespace {

class Golden : public testing::TestWithParam<const char*> {};

TEST_P(Golden, MatchesImage) { rtest::expect_golden(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SceneRender, Golden,
                         testing::Values("shapes_strokes", "gradients", "compositing", "markers", "use_clip"));

}  // namespace
