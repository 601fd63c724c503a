#include "engines/values/layer_rows.h"

namespace {

void collect(const VXMLayerObject& object, std::vector<std::string>& out) {
  out.push_back(object.id);
  if (object.pair_id) out.push_back(*object.pair_id);
  for (const VXMLayerObject& child : object.children) collect(child, out);
}

}  // namespace

std::vector<std::string> VXMLayerObject::allIds() const {
  std::vector<std::string> ids;
  collect(*this, ids);
  return ids;
}
