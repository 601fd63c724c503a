// The gradient mesh request Create Gradient Mesh hands its engine: the seed
// colour text normalised, the colour grid lifted toward white by the
// highlight, and the request around it. Plain functions.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

enum class VXMMeshAppearance { flat, toCenter, toEdge };

// White space trimmed; "#..." and "rgb(...)" texts through normalizeGradientColor, a
// CSS colour name (any case) to its "#RRGGBB"; anything else "#000000".
std::string vxmNormalizeMeshSeedColor(std::string_view text);
// max(rows, 1) + 1 rows of max(cols, 1) + 1 points, each {"color": "#RRGGBB",
// "opacity": 1.0}: the seed mixed toward white by the highlight (0…1),
// weighted by the point's place (brightest in the middle for toCenter, on
// the border for toEdge, nowhere when flat).
nlohmann::json vxmMeshColorGrid(const std::string& seed, int rows, int cols, VXMMeshAppearance appearance,
                                double highlight);
// {"target": "fill", "rows", "cols", "colors"}.
nlohmann::json vxmMeshRequest(int rows, int cols, nlohmann::json colors);
