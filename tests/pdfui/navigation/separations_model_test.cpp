// The separations palette's model without its widgets: each change sent to
// the PDF model as the preview setting it stands for (hide, solo, single
// plate, off), the plates read again after an edit, and the status line.
#include <gtest/gtest.h>

#include "navigation_test_util.h"
#include "pdfui/separations/separations_model.h"

namespace {

// A PDF model whose plates are a text and whose preview settings are recorded
// as "off", "single N" or "plates a,b".
class SeparationsPlateModel : public ctltest::FakePdfModel {
 public:
  // The reply is read on each call, so a test that assigns a new text here stands for an edit to
  // the document; the view model sees it at its next read of the plates.
  std::string plates = "[]";
  std::vector<std::string> previews;
  std::string separationPlateListJSON() override { return plates; }
  // A single plate of 0 or more wins over the list. A missing list means off, while a present but
  // empty one is recorded as "plates " with its trailing space, so "nothing shown" and "no
  // preview" stay distinct.
  void setSeparationPreviewVisible(const std::optional<std::vector<int32_t>>& shown, int32_t single) override {
    if (single >= 0) return previews.push_back("single " + std::to_string(single));
    if (!shown) return previews.push_back("off");
    std::string s = "plates ";
    for (size_t i = 0; i < shown->size(); ++i) s += (i ? "," : "") + std::to_string((*shown)[i]);
    previews.push_back(s);
  }
};

// The indexes jump from 1 to 4, so a plate's index differs from its place in the list: solo(4)
// must reach Spot Orange, the third entry, and the settings sent must name indexes, not positions.
const char* const kSeparationsFour =
    "[{\"index\":0,\"name\":\"Cyan\",\"spot\":false,\"rgb\":[0,1,1]},"
    "{\"index\":1,\"name\":\"Magenta\",\"spot\":false,\"rgb\":[1,0,1]},"
    "{\"index\":4,\"name\":\"Spot Orange\",\"spot\":true,\"rgb\":[1,0.5,0]},"
    "{\"index\":5,\"name\":\"Spot Green\",\"spot\":true,\"rgb\":[0,0.6,0.2]}]";

// Both parts matter: the model supplies the plates and records the previews, and the engine makes
// the view model count the document as supported. Dropping the engine later is how a test turns it
// into a drawing.
struct SeparationsDoc {
  ctltest::Fixture f;
  std::shared_ptr<SeparationsPlateModel> model = std::make_shared<SeparationsPlateModel>();
  std::shared_ptr<navtest::PagesEngine> engine = std::make_shared<navtest::PagesEngine>();
  SeparationsDoc() {
    model->plates = kSeparationsFour;
    f.ctl->pdf_model = model;
    f.ctl->current_pdf_engine = engine;
  }
  VXMSeparationsVM& vm() { return vxm::pdfui::separationsVM(*f.ctl); }
  // An empty text means that no preview call has come at all, unlike "off", which is a recorded
  // call.
  std::string last() const { return model->previews.empty() ? "" : model->previews.back(); }
};

// The steps build on one another: each starts from the hidden set, selection and mode the last one
// left, so moving a step changes the expected texts after it.
TEST(SeparationsModel, EyesSoloAndSinglePlateBecomeThePreviewSettings) {
  SeparationsDoc d;
  VXMSeparationsVM& vm = d.vm();
  vm.reloadPlates();
  ASSERT_EQ(vm.plates.size(), 4u);
  EXPECT_TRUE(vm.supported);
  EXPECT_EQ(d.last(), "off") << "read with the preview off";
  EXPECT_EQ(vm.separationStatus(), "Separation preview off \u2014 normal render.");
  vm.setPreviewEnabled(true);
  EXPECT_EQ(d.last(), "plates 0,1,4,5");
  EXPECT_EQ(vm.separationStatus(), "Separation preview on \u2014 all 4 plates (composite).");
  // The count is compared because a repeated call would leave the same last entry and go
  // unnoticed.
  const size_t sent = d.model->previews.size();
  vm.setPreviewEnabled(true);
  EXPECT_EQ(d.model->previews.size(), sent) << "switching on again calls nothing";

  vm.solo(4);
  EXPECT_EQ(d.last(), "plates 4");
  EXPECT_EQ(vm.separationStatus(), "Separation preview: 1 of 4 plates.");
  vm.solo(4);
  EXPECT_EQ(d.last(), "plates 0,1,4,5") << "soloing the same plate again shows every plate";
  // Soloing 1 from the full set hides 0, 4 and 5. The plain toggle then only takes 4 out of the
  // hidden set, which leaves 1 and 4 shown.
  vm.solo(1);
  EXPECT_EQ(d.last(), "plates 1");
  vm.toggleHidden(4);
  EXPECT_EQ(d.last(), "plates 1,4") << "after a solo a plain click toggles";
  vm.toggleHidden(1);
  vm.toggleHidden(4);
  EXPECT_EQ(d.last(), "plates ") << "every plate hidden keeps the preview on";
  EXPECT_EQ(vm.separationStatus(), "Separation preview: 0 of 4 plates.");
  // Emptying the set directly sends nothing, so the last entry is still "plates ". If picking a
  // row sent a setting now, it would read "plates 0,1,4,5" and the next check would fail.
  vm.hidden.clear();

  vm.selectPlate(5);
  EXPECT_EQ(d.last(), "plates ") << "picking a row outside single-plate mode changes no preview";
  // The row just picked is 5; without this reset, single-plate mode would have a selection already
  // and would not need to fall back to the first plate.
  vm.selected.reset();
  vm.setSingleMode(true);
  EXPECT_EQ(vm.selected, 0) << "single-plate mode picks the first plate";
  EXPECT_EQ(d.last(), "single 0");
  EXPECT_EQ(vm.separationStatus(), "Single plate: Cyan \u2014 dark ink on white paper.");
  vm.selectPlate(5);
  EXPECT_EQ(d.last(), "single 5");

  // An edit that removes a spot ink drops its index and ends single-plate mode.
  vm.hidden = {4};
  // Both 4, which is hidden, and 5, which is the single plate, are missing from the new list, so
  // one refresh has to clean up the hidden set as well as the selection.
  d.model->plates = "[{\"index\":0,\"name\":\"Cyan\",\"spot\":false,\"rgb\":[0,1,1]},"
                    "{\"index\":1,\"name\":\"Magenta\",\"spot\":false,\"rgb\":[1,0,1]}]";
  vm.refreshAfterChange();
  EXPECT_TRUE(vm.hidden.empty());
  EXPECT_FALSE(vm.selected);
  EXPECT_FALSE(vm.singleMode);
  EXPECT_EQ(d.last(), "plates 0,1");
  vm.setPreviewEnabled(false);
  EXPECT_EQ(d.last(), "off");
}

TEST(SeparationsModel, WithoutPlatesOrWithoutAPdfEngineTheRenderStaysNormal) {
  SeparationsDoc d;
  VXMSeparationsVM& vm = d.vm();
  d.model->plates = "[{\"index\":0,\"name\":\"Cyan\",\"spot\":false}]";  // no rgb: the list does not decode
  // This comes before the first reloadPlates, as the check depends on the plates never having been
  // read.
  vm.refreshAfterChange();
  EXPECT_TRUE(d.model->previews.empty()) << "a palette that never read plates makes the model compute none";
  vm.reloadPlates();
  vm.setPreviewEnabled(true);
  EXPECT_TRUE(vm.plates.empty());
  EXPECT_EQ(d.last(), "off");
  EXPECT_EQ(vm.separationStatus(), "No plates in this document \u2014 normal render.");
  // A drawing: everything cleared, nothing sent.
  const size_t sent = d.model->previews.size();
  // The PDF model stays in place, so the missing engine alone makes the document unsupported.
  d.f.ctl->current_pdf_engine.reset();
  vm.reloadPlates();
  EXPECT_FALSE(vm.supported);
  EXPECT_FALSE(vm.previewEnabled);
  EXPECT_EQ(d.model->previews.size(), sent);
  vm.setPreviewEnabled(true);
  EXPECT_EQ(d.model->previews.size(), sent);

  struct Case {
    const char* what;
    std::string json;
    bool decodes;
  };
  // Each entry varies one point. An rgb array may have the wrong length but not the wrong type of
  // member, and a number such as 1.0 counts as a whole index.
  const Case cases[] = {
      {"four plates", kSeparationsFour, true},
      {"empty", "[]", true},
      {"an object", "{}", false},
      {"a name that is a number", "[{\"index\":0,\"name\":1,\"spot\":false,\"rgb\":[0,0,0]}]", false},
      {"rgb of two numbers still decodes", "[{\"index\":0,\"name\":\"K\",\"spot\":false,\"rgb\":[0,0]}]", true},
      {"rgb holding text", "[{\"index\":0,\"name\":\"K\",\"spot\":false,\"rgb\":[0,\"0\",0]}]", false},
      {"a null rgb", "[{\"index\":0,\"name\":\"K\",\"spot\":false,\"rgb\":null}]", false},
      {"a plate that is not an object", "[1]", false},
      {"a whole index written with a fraction part",
       "[{\"index\":1.0,\"name\":\"K\",\"spot\":false,\"rgb\":[0,0.5,1]}]", true},
  };
  for (const Case& c : cases) EXPECT_EQ(vxmDecodeSeparationPlates(c.json).has_value(), c.decodes) << c.what;
}

TEST(SeparationsModel, TheRealModelsPlatesOfASpotDocument) {
  navtest::ModelDoc d(navtest::separationsPdf());
  VXMSeparationsVM& vm = vxm::pdfui::separationsVM(d.ctl());
  vm.reloadPlates();
  std::vector<std::string> names;
  for (const VXMSepPlate& p : vm.plates) names.push_back(p.name);
  EXPECT_EQ(names.size(), 6u) << "four process plates and two spot inks";
  const auto spots = std::count_if(vm.plates.begin(), vm.plates.end(), [](const VXMSepPlate& p) { return p.spot; });
  EXPECT_EQ(spots, 2);
  vm.setPreviewEnabled(true);
  // The answer comes from the real model here, so this shows that the switch reaches it, not just
  // that the view model's own flag changed.
  EXPECT_TRUE(d.model->separationPreviewActive());
  vm.setPreviewEnabled(false);
  EXPECT_FALSE(d.model->separationPreviewActive());
}

}  // namespace
