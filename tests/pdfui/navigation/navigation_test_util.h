// What the navigation palettes' tests share: the PDF files made in code
// (navigation_fixtures.h), a controller over a real PDF model with an engine that moves
// pages, the shared palette manager's answers, and waiting for the
// background reads.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/controller_test_util.h"
#include "app/controller/pdf_model_calls.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_util.h"
#include "tests/pdfui/navigation/navigation_fixtures.h"

namespace navtest {

// Runs main-queue turns (and lets the background queues work) until `done`
// holds or the seconds pass.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 30) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    ctltest::drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ctltest::drain();
  return true;
}

// An engine that moves pages: to any page below `pages`, and records them.
class PagesEngine : public ctltest::RecordingEngine, public VXMPdfPageNavigation {
 public:
  int64_t pages = 5;
  int64_t current = 0;
  std::vector<int64_t> moves;
  int64_t current_page_index() const override { return current; }
  void goToPage(int64_t index, VXMDone done) override {
    moves.push_back(index);
    if (index >= 0 && index < pages) current = index;
    vxm_complete(done);
  }
  bool supportsTool(vxm_tool tool) const override { return tool == vxm_tool::tool_pdf_object; }
};

// A controller over a real PDF model of `bytes`, with an engine that moves
// pages, made the active document of a recording palette manager.
struct ModelDoc {
  ctltest::Fixture f;
  ctltest::PalettesScope palettes;
  std::shared_ptr<VXMPdfModel> model;
  std::shared_ptr<PagesEngine> engine = std::make_shared<PagesEngine>();

  explicit ModelDoc(const std::string& bytes) {
    VXMPdfModelError error;
    model = VXMPdfModel::initWithData(bytes, &error);
    EXPECT_TRUE(model) << error.description;
    if (model) {
      f.ctl->pdf_model = std::make_shared<VXMPdfModelCalls>(model);
      engine->pages = model->pageCount();
    }
    f.ctl->current_pdf_engine = engine;
    palettes.palettes->setActiveDoc(f.ctl);
  }
  VXMDocManager& ctl() { return *f.ctl; }
  void show(const std::string& palette) { palettes.palettes->visible.insert(palette); }
  void hide(const std::string& palette) { palettes.palettes->visible.erase(palette); }
};

}  // namespace navtest
