// Private to the model's command files.
#pragma once

#include <string>
#include <utility>  // std::as_const: queries read the drawing through a const scene

namespace svgscene {
class Scene;
}

// Runs the command body; any exception becomes the empty answer.
template <typename T, typename Fn>
T vxm_guarded(T empty, Fn&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return empty;
  }
}

template <typename Fn>
void vxm_guarded_void(Fn&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// The layer list JSON (top layer first, the guides layer left out).
std::string vxm_layers_json(const svgscene::Scene& scene, const std::string& current);
