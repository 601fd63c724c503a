/*
 * Keeps tool sizes in a map that lives only as long as its store object, and builds the spray's
 * parameters through one process-wide provider that a later install replaces.
 */
#include "engines/core/tool_sizes.h"

#include <nlohmann/json.hpp>

std::optional<double> VXMMemoryToolSizeStore::read(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void VXMMemoryToolSizeStore::write(std::string_view key, double value) { values_[std::string(key)] = value; }

void VXMMemoryToolSizeStore::remove(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

namespace {

// Installed and read on the main thread only.
VXMSprayParametersProvider& provider() {
  static VXMSprayParametersProvider p;
  return p;
}

}  // namespace

void vxm_set_spray_parameters_provider(VXMSprayParametersProvider p) { provider() = std::move(p); }

nlohmann::json vxm_spray_parameters(double width) {
  if (provider()) {
    nlohmann::json params = provider()(width);
    // An answer that is not a JSON object, such as null or an array, falls through to the
    // width-only object below.
    if (params.is_object()) return params;
  }
  return nlohmann::json{{"width", width}};
}
