// The page and spread model of the canvas: the pages the document controller
// describes, the spreads they group into, which spread the camera targets, and
// the band indexes that let drawing and rulers visit only what is visible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/core/camera.h"
#include "models/pages/page_band_index.h"

struct VXMPageChrome {
  double x = 0, y = 0, w = 0, h = 0;
  bool hasMargin = false;
  double marginX = 0, marginY = 0, marginW = 0, marginH = 0;
  std::vector<double> columnsX;
  int32_t spreadIndex = 0;
  std::string pageSelf;
  std::string pageName;
};

struct VXMSpreadRect {
  double x = 0, y = 0, w = 0, h = 0;  // zero width: a placeholder, skipped everywhere
};

struct VXMSpreadRun {
  double from = 0, to = 0, zero = 0;
};

// One page as the document controller sends it; absent keys are empty optionals.
struct VXMPageChromeInput {
  std::optional<double> x, y, w, h;
  std::optional<double> marginX, marginY, marginW, marginH;
  std::vector<double> columnsX;
  std::optional<int64_t> spreadIndex;
  std::optional<std::string> pageSelf, pageName;
  std::optional<double> spreadX, spreadY, spreadW, spreadH;
};

class VXMPageModel {
 public:
  // Spread indexes above this are refused (the page is dropped), so a hostile
  // list cannot make the model allocate without bound.
  static constexpr int64_t kMaxSpreadIndex = 1 << 16;

  std::vector<VXMPageChrome> pages;
  std::vector<VXMSpreadRect> spreadRects;
  int32_t curSpread = 0;
  std::vector<std::size_t> spreadFirstPages;
  std::vector<VXMSpreadRect> spreadRows;
  std::vector<VXMSpreadRun> rulerRuns;
  VXMPageBandIndex pageBandIndex, separatorBandIndex, rulerBandIndex;
  std::string pageChromeSig;
  bool lastChromeGeomChanged = false;

  enum class CameraAction { None, KeepCamera, FitPage };
  struct SetResult {
    bool geometryChanged = false;
    bool spreadApplied = false;  // the current spread's rect replaced the page rect
    CameraAction camera = CameraAction::None;
  };
  // Replaces the model. With sceneBound, the camera's page rect is first reset
  // to pageRectFromScene and then to the current spread's rect.
  SetResult setPageChrome(const std::vector<VXMPageChromeInput>& input, bool sceneBound,
                          const gfx::Rect& pageRectFromScene, VXMCamera& camera);

  // The current spread's rect becomes the camera's page rect; false when there
  // are no spreads or the spread has no size.
  bool applyCurrentSpreadPageRect(VXMCamera& camera);
  // Targets the spread under (or nearest) the view centre, keeping the
  // on-screen scale and the world point at the centre. True when it switched.
  bool updateTargetSpreadForCamera(VXMCamera& camera);

  void rebuildPageBands();
  std::vector<std::size_t> visiblePageIndexes(const VXMCamera& camera);
  std::vector<VXMSpreadRun> rulerSpreadRuns(const gfx::Rect& visibleWorld) const;
  // Union of the spreads with a size; the page rect without any; empty otherwise.
  gfx::Rect contentBounds(const VXMCamera& camera) const;

 private:
  gfx::Rect visibleCacheRect_;
  std::vector<std::size_t> visiblePages_, visibleSeparators_;
  bool visibleValid_ = false;
};
