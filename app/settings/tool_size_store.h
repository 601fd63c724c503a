// The drawing engine's tool-size store over the user defaults: the spray and
// eraser sizes under "VXMSpraySize" and "VXMEraserSize", read and written
// where the toolbox reads them. Main thread only.
#pragma once

#include "engines/core/tool_sizes.h"

namespace platform {
class UserDefaults;
}

namespace vxm {

class VXMUserDefaultsToolSizeStore final : public VXMToolSizeStore {
 public:
  // The store must outlive this one (the application passes
  // platform::UserDefaults::standard()).
  explicit VXMUserDefaultsToolSizeStore(platform::UserDefaults& defaults) : defaults_(defaults) {}

  std::optional<double> read(std::string_view key) const override;
  void write(std::string_view key, double value) override;
  void remove(std::string_view key) override;

 private:
  platform::UserDefaults& defaults_;
};

}  // namespace vxm
