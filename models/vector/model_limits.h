// Bounds on counts that reach the model from scripts and palettes, so that a
// request cannot build elements without end.
#pragma once

#include <cstdint>

// Corners of one polygon or star path (a star has two per point).
inline constexpr int64_t kMaxShapeVertices = 100000;
// Dots a spray stroke may try to place (stroke points × density).
inline constexpr int64_t kMaxSprayAttempts = 2000000;
