// The palette's texts and actions without its widgets: sections and banner
// by the waiting spot, hints, initials from a signature, imports of several
// files, new signer profiles and the delete item.
#include <gtest/gtest.h>

#include "app/controller/doc_manager.h"
#include "app/controller/menu_services.h"
#include "pdfui/signatures/signatures_palette_model.h"
#include "signature_fixtures.h"

namespace {

using sigtest::argb;
using sigtest::Folder;
using sigtest::Picture;
namespace fs = std::filesystem;

// The palette's model over a library of its own, with its dialogs and
// alerts recorded.
struct ModelScope {
  // Declared first and so destroyed last: the model goes before the folder that holds its library.
  Folder folder;
  std::vector<std::pair<std::string, std::string>> alerts;
  std::vector<std::pair<bool, std::string>> typed;  // initials, prefill
  std::string userName = "Ada Lovelace";
  std::unique_ptr<VXMSignaturesPaletteModel> model;
  ModelScope() {
    // The shared store is replaced before the model exists, so whatever the model reads or adds
    // stays in this folder.
    VXMSignatureStore::replaceShared(folder.store());
    VXMSignaturesPaletteModel::Hooks hooks;
    // Answers at once with a picture, like a drawing the user accepted.
    hooks.draw = [](bool) { return std::optional<std::string>(Picture(6, 6, argb(255, 0, 0, 0)).png()); };
    // Notes the request and returns an empty optional, like a cancelled dialog, so the request
    // shows up in `typed` while the library stays as it was.
    hooks.type = [this](bool initials, const std::string& prefill) {
      typed.emplace_back(initials, prefill);
      return std::optional<VXMTypedOutcome>();
    };
    hooks.alert = [this](const std::string& m, const std::string& i) { alerts.emplace_back(m, i); };
    // Reads the field at call time through `this`, so a test can change the name after the model
    // was built.
    hooks.fullUserName = [this] { return userName; };
    model = std::make_unique<VXMSignaturesPaletteModel>(hooks);
  }
  // The request and the shared store belong to the whole process; left in place, they would reach
  // the next test.
  ~ModelScope() {
    VXMSignSpotRequest::shared().clear();
    VXMSignatureStore::replaceShared(nullptr);
  }
  VXMSignatureItem add(const std::string& name, std::time_t added, const std::string& source = "drawn",
                       std::optional<std::string> face = std::nullopt) {
    VXMSignatureItem it;
    it.id = VXMSignatureStore::newItemID();
    // Fills in `it.file`, so it has to run before the item is appended; otherwise the stored item
    // would name no picture.
    VXMSignatureStore::shared().writePicture(it.id, "png", Picture(4, 4, argb(255, 0, 0, 0)).png(), &it.file);
    it.name = name;
    it.addedAt = added;
    it.sourceRaw = source;
    it.typedFace = face;
    VXMSignatureStore::shared().append(it);
    return it;
  }
};

TEST(SignaturesPaletteModel, SectionsBannerAndHintsFollowTheWaitingSpot) {
  ModelScope s;
  using K = VXMSignatureAssetKind;
  EXPECT_EQ(VXMSignaturesPaletteModel::sectionOrder(), (std::vector<K>{K::signature, K::initials, K::profile}));
  EXPECT_EQ(s.model->footerHint(), "Signatures are images placed on the page \u2014 graphic, not cryptographic.");
  EXPECT_EQ(s.model->deleteTitle(), "Delete Signature");
  EXPECT_FALSE(s.model->canMakeInitials());

  ctltest::app();
  std::shared_ptr<VXMDocManager> doc = VXMDocManager::create();
  // Pages count from 0 here and from 1 in the texts: 0 is shown as page 1, and 2 below as page 3.
  // The last argument says whether the spot asks for initials.
  VXMSignSpotRequest::shared().set(doc, 0, false);
  EXPECT_EQ(s.model->bannerMessage(),
            "Draw or import a signature \u2014 it will be placed on the signing spot on page 1.");
  VXMSignSpotRequest::shared().set(doc, 2, true);
  EXPECT_EQ(s.model->bannerMessage(), "Make a set of initials \u2014 they will be placed on the spot on page 3.");
  // One signature is enough to turn the banner from making something to clicking something,
  // although this spot asks for initials and the library has none.
  s.add("Mine", 10);
  EXPECT_EQ(s.model->bannerMessage(),
            "This spot asks for INITIALS. Click a set to place it on page 3 \u2014 a signature works too.");
  EXPECT_EQ(VXMSignaturesPaletteModel::sectionOrder(), (std::vector<K>{K::initials, K::signature, K::profile}));
  EXPECT_EQ(s.model->tileHelp(), "Click to place this signature on the signing spot");
  VXMSignSpotRequest::shared().set(doc, 2, false);
  EXPECT_EQ(s.model->bannerMessage(), "Which signature? Click one to place it on the signing spot on page 3.");
  // Drops the test's pointer without clearing the request, so the checks below also show that the
  // request does not keep the controller alive.
  doc.reset();
  EXPECT_FALSE(VXMSignaturesPaletteModel::spotWaiting()) << "a request whose controller is gone waits for nothing";
  EXPECT_EQ(s.model->tileHelp(), "Drag onto the page to place this signature");
  // A half tells the roundings apart: 186.5 has to give 187, where rounding to even would give
  // 186.
  EXPECT_EQ(VXMSignaturesPaletteModel::lastFittedNote(186.5),
            "Last fitted at 187 pt \u2014 a drop on a page uses that until you set a width above.");
}

TEST(SignaturesPaletteModel, InitialsFromASignature) {
  ModelScope s;
  if (VXMSignatureTypeFaces::installed().empty()) GTEST_SKIP() << "no packaged handwriting face installed";
  const std::string face = VXMSignatureTypeFaces::installed().front().postScript;
  const VXMSignatureItem typed = s.add("Jean-Luc Picard", 10, "typed", face);
  const VXMSignatureItem drawn = s.add("Ada Lovelace", 10, "drawn");
  // Nothing selected, equal times: the first in library order, drawn in its face without a dialog.
  s.model->initialsFromSignature();
  ASSERT_EQ(VXMSignatureStore::shared().items(VXMSignatureAssetKind::initials).size(), 1u);
  const VXMSignatureItem jlp = VXMSignatureStore::shared().items(VXMSignatureAssetKind::initials)[0];
  // The hyphen parts words as a space does: Jean, Luc and Picard give J, L and P.
  EXPECT_EQ(jlp.name, "JLP");
  EXPECT_EQ(jlp.defaultWidth, 44);
  EXPECT_EQ(jlp.typedFace, face);
  EXPECT_TRUE(s.typed.empty());
  EXPECT_EQ(s.model->selection(), jlp.id);
  // A drawn signature selected: the type dialog opens with its initials.
  s.model->select(drawn.id);
  s.model->initialsFromSignature();
  EXPECT_EQ(s.typed, (std::vector<std::pair<bool, std::string>>{{true, "AL"}}));
  // A name without letters: the alert, nothing added.
  const VXMSignatureItem digits = s.add("2024 / 05", 20);
  s.model->select(digits.id);
  s.model->initialsFromSignature();
  ASSERT_EQ(s.alerts.size(), 1u);
  EXPECT_EQ(s.alerts[0].first, "No initials could be derived");
  // `rfind` with position 0 tests for a prefix, so the rest of the advice may change freely.
  EXPECT_EQ(s.alerts[0].second.rfind("\u201C2024 / 05\u201D has no letters", 0), 0u);
  // Still the one set from the typed signature: neither the cancelled dialog nor the name without
  // letters added another.
  EXPECT_EQ(VXMSignatureStore::shared().items(VXMSignatureAssetKind::initials).size(), 1u);
  (void)typed;
}

TEST(SignaturesPaletteModel, ImportsProfilesDrawingAndDelete) {
  ModelScope s;
  const fs::path a = s.folder.write("first.png", Picture(3, 3, argb(255, 0, 0, 0)).png());
  const fs::path b = s.folder.write("second.svg", "<svg/>");
  const fs::path c = s.folder.write("third.png", "");
  // One good picture, one unsupported type and one empty file. The failure of the second must not
  // hide that of the third, whose message is the one kept.
  s.model->importURLs({a.string(), b.string(), c.string()});
  ASSERT_EQ(VXMSignatureStore::shared().items().size(), 1u);
  EXPECT_EQ(s.model->selection(), VXMSignatureStore::shared().items()[0].id) << "the one imported is selected";
  ASSERT_EQ(s.alerts.size(), 1u) << "one alert, for the last failure";
  EXPECT_EQ(s.alerts[0].first, "Signature not imported");
  EXPECT_EQ(s.alerts[0].second, "\u201Cthird.png\u201D could not be read.");

  // Blanks count as no name, so both the item and its profile fall back to "Signer".
  s.userName = "  ";
  s.model->newSignerProfile();
  const std::optional<VXMSignatureItem> profile = s.model->selectedItem();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->name, "Signer");
  EXPECT_EQ(profile->profile, (VXMSignerProfile{"Signer", "", "", true}));
  EXPECT_EQ(s.model->deleteTitle(), "Delete Signer Profile");

  s.model->drawNew(VXMSignatureAssetKind::initials);
  const std::optional<VXMSignatureItem> drawn = s.model->selectedItem();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->name, "Drawn Initials");
  EXPECT_EQ(drawn->kindRaw, "initials");
  // The width follows the kind: 44 for initials, whether drawn here or derived from a signature
  // above.
  EXPECT_EQ(drawn->defaultWidth, 44);
  EXPECT_EQ(drawn->file, drawn->id + ".png");
  s.model->deleteSelected();
  // The selection becomes empty and does not move on to a neighbour.
  EXPECT_FALSE(s.model->selection());
  EXPECT_FALSE(fs::exists(s.folder.library / drawn->file)) << "delete removes the picture";
  // The imported picture and the profile remain.
  EXPECT_EQ(VXMSignatureStore::shared().items().size(), 2u);
}

}  // namespace
