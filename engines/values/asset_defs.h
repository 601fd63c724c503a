// The reusable artwork assets of a drawing as the application layers see
// them: art brushes, hatch fills and symbols. Plain values; their JSON forms
// live beside the stores that keep them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VXMBrushDef {
  std::string id;
  std::string name;
  std::string markup;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double spacing = 0;
  double scale = 1;
  bool follow = true;
  bool preset = false;
  std::vector<std::string> markups;
  std::string defs;
  std::string space_type = "fixed";
  int64_t count = 12;
  double adjust_fit = 0;
  std::string cycle = "all";
  double fade_start = 1;
  double fade_end = 1;
  std::string rot_style = "off";
  double rot_step = 0;
  double rot_jitter = 0;
  double rot_center_x = 50;
  double rot_center_y = 50;
  double offset_jitter = 0;
  double scale_jitter = 0;
  double opacity_jitter = 0;
  double size_velocity = 0;
  double opacity_velocity = 0;
  double spacing_velocity = 0;
  int64_t seed = 1;

  bool operator==(const VXMBrushDef&) const = default;
};

struct VXMHatchDef {
  std::string id;
  std::string markup;
  std::vector<std::string> markups;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  int64_t count = 1;
  std::string preset;
  double spacing = 0;
  double scale = 1;
  double angle = 0;

  bool operator==(const VXMHatchDef&) const = default;
};

struct VXMSymbolDef {
  std::string id;
  std::string name;
  std::string previewSvg;
  int64_t uses = 0;

  bool operator==(const VXMSymbolDef&) const = default;
};
