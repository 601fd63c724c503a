// What the canvas widget tests share: running the main queue, waiting out a
// zoom gesture, showing a view bound to a model, and comparing what a view
// shows with a reference surface.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canvas/pixel_diff.h"
#include "canvas/view/qt_env.h"
#include "canvas/view/skia_view.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"

inline void vxmDrainMainQueue() {
  for (int i = 0; i < 4; ++i) platform::MainQueue::shared().drain();
}

inline double vxmMonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A settled frame: once a zoom gesture is over, tiles are drawn at the new scale.
inline void vxmSettleAndRender(VXMSkiaView& v) {
  while (v.camera().inZoomGesture(vxmMonotonicSeconds())) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  v.renderNow();
}

// Shows the view at the size, in scene mode, bound to the model's scene.
inline void vxmShowBound(VXMSkiaView& v, const std::shared_ptr<VXMSkiaModel>& model, int width, int height) {
  v.resize(width, height);
  v.setSceneMode(true);
  v.setMasterModel(model);
  v.show();
  v.bindMasterScene();
}

// The same for a model shown through the proxy (a PDF document model).
inline void vxmShowProxied(VXMSkiaView& v, std::shared_ptr<VXMSkiaMasterProviding> model, int width, int height) {
  v.resize(width, height);
  v.setSceneMode(true);
  v.setProxyMasterModel(std::move(model));
  v.show();
  v.bindMasterScene();
}

// Page borders, shadows, labels and the print-tiling margin off: what the
// view shows is then the document alone, for comparisons with the renderer.
inline void vxmHidePageChrome(VXMSkiaView& v) {
  v.setArtboardHidden(true);
  v.setPageTilingHidden(true);
}

// The pixels of the frame the view drew last, row by row (none without a frame).
inline std::vector<uint32_t> vxmFramePixels(const VXMSkiaView& v) {
  std::vector<uint32_t> px;
  gfx::Surface* s = v.frameSurface();
  if (!s) return px;
  const VXMSurfacePixels at = vxmSurfacePixels(s);
  px.reserve(size_t(s->width()) * size_t(s->height()));
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) px.push_back(at(x, y));
  return px;
}

// What the view shows now (its grabbed pixels) against a reference surface.
inline VXMPixelDiff vxmShownVersus(VXMSkiaView& v, gfx::Surface* ref) {
  QImage img = v.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (img.width() != ref->width() || img.height() != ref->height()) {
    VXMPixelDiff d;
    d.sizeMismatch = true;
    return d;
  }
  return vxmComparePixelsWith(
      img.width(), img.height(), [&](int x, int y) { return uint32_t(img.pixel(x, y)); }, vxmSurfacePixels(ref));
}

// A test holding a model loaded from SVG text and a shown view bound to it.
class VXMBoundViewTest : public ::testing::Test {
 protected:
  // Loads the text into a new model and shows a view of the size bound to it.
  void bindNewView(const std::string& svg, int width, int height) {
    vxmTestApp();
    model = std::make_shared<VXMSkiaModel>();
    ASSERT_TRUE(model->loadMasterSVG(svg));
    view = std::make_unique<VXMSkiaView>();
    vxmShowBound(*view, model, width, height);
    vxmDrainMainQueue();
  }
  void TearDown() override {
    view.reset();
    vxmDrainMainQueue();
  }

  std::shared_ptr<VXMSkiaModel> model;
  std::unique_ptr<VXMSkiaView> view;
};
