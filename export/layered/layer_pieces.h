// Layered exports need the drawing as separate rasters: the splitter cuts the
// SVG text into standalone documents, one per document layer or one per
// object (each with the root start tag and every defs and style element, the
// rest copied byte for byte), and layerBitmaps renders the whole drawing and
// each piece at one size, plus the flattened composite over white.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/layered/psd.h"

enum class LayerExportMode : int { flatten = 0, perObject = 1, perLayer = 2 };

class VXMLayerSVGSplitter {
 public:
  struct LayerPiece {
    std::string name;
    bool visible = true;
    double opacity = 1;
    std::string renderSVG;
  };
  struct ObjectPiece {
    std::string name;
    std::string renderSVG;
  };
  struct Child {
    std::string name;  // local name
    size_t start = 0, end = 0;
  };

  static std::optional<std::vector<LayerPiece>> layerPieces(std::string_view svg);
  static std::optional<std::vector<ObjectPiece>> objectPieces(std::string_view svg);

  static std::optional<size_t> findStartTag(std::string_view bytes, size_t offset, std::string_view name);
  static size_t tagEnd(std::string_view bytes, size_t offset);
  static std::optional<size_t> lastIndexOf(std::string_view bytes, std::string_view what);
  static std::optional<size_t> indexAfter(std::string_view bytes, size_t offset, std::string_view what);
  static std::string localTagName(std::string_view bytes, size_t offset);
  static std::vector<std::string> sharedDefinitions(std::string_view bytes, size_t start, size_t end);
  static std::vector<Child> topLevelChildren(std::string_view bytes, size_t start, size_t end);
  static std::string settingAttribute(std::string text, std::string_view name, std::string_view value);
  static std::string neutralizedGroup(std::string_view group);
  static std::optional<std::string> layerTitle(std::string_view group);
  static bool isHidden(std::string_view group);
  static double groupOpacity(std::string_view group);
};

// Straight RGB over white, integer arithmetic.
std::vector<uint8_t> compositeOverWhite(const std::vector<uint8_t>& rgba, int width, int height);
// The composite as one opaque layer named "Background".
VXMPSDLayerBitmap flattenedBitmap(int width, int height, const std::vector<uint8_t>& rgb);
// Draws a document at a resolution as straight RGBA; none when it does not
// draw. Left empty, the native renderer draws (the PNG export's pixels).
using LayerRasteriser = std::function<std::optional<VXMLayerPicture>(const std::string& svg, double dpi)>;

// The pieces rendered at the canvas size (a piece that fails, or comes out
// another size, is transparent).
std::optional<std::vector<VXMPSDLayerBitmap>> bitmapsForLayerPieces(std::string_view svg, int width, int height,
                                                                    double dpi, const LayerRasteriser& rasterise = {});
std::optional<std::vector<VXMPSDLayerBitmap>> bitmapsForObjectPieces(std::string_view svg, int width, int height,
                                                                     double dpi, const LayerRasteriser& rasterise = {});

struct LayerBitmaps {
  int width = 0, height = 0;
  std::vector<VXMPSDLayerBitmap> bitmaps;  // bottom-most first
  std::vector<uint8_t> composite;          // RGB over white
};
// Every mode value but 0 and 1 is perLayer. Nothing when the whole drawing
// does not render.
// The whole drawing and every piece go through `rasterise`.
std::optional<LayerBitmaps> layerBitmaps(std::string_view svg, int mode, double dpi,
                                         const LayerRasteriser& rasterise = {});
