// The Pattern palette's view model: the chosen tile (a classic kind or "pf:"
// + a built-in fill), colours, size, background, the imported image, and the
// requests they become. Each operation sends one request to the active
// document's engine; nothing is sent merely because a value changed.
// Plain C++, main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class VXMEditorEngine;

namespace vxm::palettes {

// The seven classic tiles, in display order.
struct VXMPatternPreset {
  std::string type;
  std::string label;
  static const std::vector<VXMPatternPreset>& classic();
};

struct VXMPatternVM {
  std::string tile = "dots";
  std::string color = "#000000";
  double size = 12;
  bool useBackground = false;
  std::string background = "#FFFFFF";
  std::optional<std::string> imagePath;  // the imported file, for its thumbnail
  std::optional<std::string> imageHref;  // the imported image as a data URI
  double imageAspect = 1;                // height / width in pixels
  double imageTileW = 64;
  bool seededFromFill = false;

  // The request for `tile` (built-in fills as tile children, else the classic form).
  nlohmann::json patternRequest(const std::string& target) const;
  // The image request; none without an image.
  std::optional<nlohmann::json> imageRequest(const std::string& target) const;
  // The image tile's height: W × aspect to the nearest whole number, at least 1.
  int64_t imageTileHeight() const;
};

// The image data URI and pixel size of a file; none when it is not an image.
struct VXMPatternImage {
  std::string href;
  int width = 0, height = 0;
};
std::optional<VXMPatternImage> vxmPatternImage(const std::string& path);

class VXMPatternPaletteModel {
 public:
  // The active document's engine when the request is sent (none: nothing is sent).
  using EngineLookup = std::function<std::shared_ptr<VXMEditorEngine>()>;

  explicit VXMPatternPaletteModel(EngineLookup engine);

  VXMPatternVM vm;
  std::string target = "fill";  // "fill" or "stroke"

  void applyCurrent();
  // Sends a pattern request as it stands (the user patterns' own requests).
  void sendPattern(const nlohmann::json& request);
  void applyImagePattern();
  void sendTransformTiles(bool on);
  // Takes the selection's fill colour once, when it is a "#" text.
  void seedColorFromFill(const std::string& fillHex);
  // Reads the image and applies it; false (the model unchanged) when the file is no image.
  bool loadImage(const std::string& path);

  // The colour picker's ends: a pick applies at once; a cancel restores the
  // values captured when it opened and sends nothing.
  struct Captured {
    std::string color, background;
    bool useBackground = false;
  };
  Captured capture() const { return {vm.color, vm.background, vm.useBackground}; }
  void pickColor(bool background, const std::string& hex);
  void finishColor(bool background, bool committed, const Captured& captured);

  // Called after every change of the model.
  std::function<void()> changed;

 private:
  void send(const std::function<void(VXMEditorEngine&)>& request);
  void notify() {
    if (changed) changed();
  }
  EngineLookup engine_;
};

}  // namespace vxm::palettes
