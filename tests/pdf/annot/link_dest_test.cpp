// The fit mode a page link reports for each destination kind.

#include <gtest/gtest.h>

#include <climits>

#include "pdf/annot/link_dest.h"
#include "pdf/outline/destinations.h"

namespace {

TEST(LinkDest, KindsToModes)
{
    const struct {
        int32_t kind;
        int32_t type;
        const char* mode;
    } cases[] = {
        {0, 1, "XYZ"}, {1, 2, "Fit"},  {2, 3, "FitH"}, {3, 4, "FitV"},       {4, 6, "FitB"},
        {5, 1, "XYZ"}, {6, 1, "XYZ"}, {-1, 1, "XYZ"}, {INT32_MIN, 1, "XYZ"}, {INT32_MAX, 1, "XYZ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdfl::dest_type_for_link_kind(c.kind), c.type) << c.kind;
        EXPECT_STREQ(pdfo::dest_mode_name(pdfl::dest_type_for_link_kind(c.kind)), c.mode) << c.kind;
    }
}

}  // namespace
