// The destination type a page link reports as its fit mode: the kind the
// link records hold (0 /XYZ with a position or zoom, and any type they do
// not name; 1 /Fit; 2 /FitH or /FitBH; 3 /FitV or /FitBV; 4 /FitR or /FitB;
// 5 /XYZ with neither) mapped to a pdfo::DestMode number, whose name
// (pdfo::dest_mode_name) the pointer description gives as "mode". /FitR and
// /FitB read "FitB", the bounded horizontal and vertical fits read "FitH" and
// "FitV", and both kinds of /XYZ read "XYZ".
#pragma once

#include <cstdint>

namespace pdfl {

int32_t dest_type_for_link_kind(int32_t kind);

}  // namespace pdfl
