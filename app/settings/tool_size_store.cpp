/*
 * Passes each tool-size read, write and removal straight to the user defaults under the caller's
 * key, without a cache or range check.
 */
#include "app/settings/tool_size_store.h"

#include "platform/qt/user_defaults.h"

namespace vxm {

std::optional<double> VXMUserDefaultsToolSizeStore::read(std::string_view key) const { return defaults_.real(key); }

void VXMUserDefaultsToolSizeStore::write(std::string_view key, double value) { defaults_.set_real(key, value); }

void VXMUserDefaultsToolSizeStore::remove(std::string_view key) { defaults_.remove(key); }

}  // namespace vxm
