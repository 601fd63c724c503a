// The sizes of the spray and eraser tools and the spray's other settings, as
// the drawing engine reads them. Engines never read user defaults: the
// application gives the engine a VXMToolSizeStore over its user defaults (the
// Qt side is app/settings/tool_size_store.h); tests and headless modes use
// VXMMemoryToolSizeStore. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The user-defaults keys of the two sizes (doubles; absent when none was chosen).
inline constexpr std::string_view kVXMSpraySizeKey = "VXMSpraySize";
inline constexpr std::string_view kVXMEraserSizeKey = "VXMEraserSize";

// The sizes the toolbox shows while none was chosen: the tools use the same
// when their key is absent, and so does the controller's tool setup.
inline constexpr double kVXMDefaultSpraySize = 15;
inline constexpr double kVXMDefaultEraserSize = 10;

class VXMToolSizeStore {
 public:
  virtual ~VXMToolSizeStore() = default;
  // The double stored under the key; none when absent or not a number.
  virtual std::optional<double> read(std::string_view key) const = 0;
  virtual void write(std::string_view key, double value) = 0;
  virtual void remove(std::string_view key) = 0;
};

class VXMMemoryToolSizeStore final : public VXMToolSizeStore {
 public:
  std::optional<double> read(std::string_view key) const override;
  void write(std::string_view key, double value) override;
  void remove(std::string_view key) override;

 private:
  std::map<std::string, double, std::less<>> values_;
};

// The spray's parameter dictionary for a brush width, from the spray
// palette's settings ({"width", "density", "dotWidth", ...}). The palette
// installs the provider (an empty function removes it); without one the
// spray gets {"width": width} and the model's defaults for the rest.
using VXMSprayParametersProvider = std::function<nlohmann::json(double width)>;
void vxm_set_spray_parameters_provider(VXMSprayParametersProvider provider);
nlohmann::json vxm_spray_parameters(double width);
