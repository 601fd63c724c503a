/*
 * Turns a link record's kind into a destination mode; unnamed kinds fall back to XYZ.
 */
#include "pdf/annot/link_dest.h"

#include "pdf/outline/destinations.h"

namespace pdfl {

int32_t dest_type_for_link_kind(int32_t kind)
{
    switch (kind) {
    case 1: return pdfo::Fit;
    case 2: return pdfo::FitH;
    case 3: return pdfo::FitV;
    case 4: return pdfo::FitB;
    default: return pdfo::XYZ;
    }
}

}  // namespace pdfl
