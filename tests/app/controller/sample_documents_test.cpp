// The sample documents in a temporary home: the first launch copies the main
// sample into Documents, records its digest and opens the copy; a copy the
// user changed is kept; an untouched copy follows a changed resource; a copy
// with no record becomes the baseline; without the PDF resource the legacy
// drawing opens as an untitled document. The committed samples carry what
// the catalogue's subtitles say.
#include <QCryptographicHash>
#include <filesystem>

#include "controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_model.h"
#include "models/vector/skia_model.h"
#include "platform/platform_test_util.h"

namespace ctltest {
namespace {

namespace fs = std::filesystem;

std::string samples_sha(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// A home, a resource folder, a defaults store and recording openers.
struct SamplesRig {
  test::TempHome home;
  test::TempFolder resources;
  std::string savedResources = vxm_resource_folder();
  platform::UserDefaults defaults{(home.path() / "defaults.ini").string()};
  std::vector<std::string> opened;
  int untitled = 0;
  bool untitledOpens = true;
  std::optional<std::string> openError;
  const std::string mainName = VXMDocManager::sampleCatalogue().front().filename;

  SamplesRig() {
    vxm_set_resource_folder(resources.path().string());
    VXMDocManager::sampleDefaults() = &defaults;
    VXMDocManager::sampleFileOpener() = [this](const std::string& path,
                                               std::function<void(std::optional<std::string>)> done) {
      opened.push_back(path);
      done(openError);
    };
    VXMDocManager::sampleUntitledOpener() = [this] {
      ++untitled;
      return untitledOpens;
    };
  }
  ~SamplesRig() {
    vxm_set_resource_folder(savedResources);
    VXMDocManager::sampleDefaults() = nullptr;
    VXMDocManager::sampleFileOpener() = nullptr;
    VXMDocManager::sampleUntitledOpener() = nullptr;
  }
  void resource(const std::string& name, const std::string& bytes) { test::spit(resources.path() / name, bytes); }
  fs::path copy() const { return home.path() / "Documents" / mainName; }
  std::optional<std::string> recorded() const { return defaults.string("VXMSampleCopySHA." + mainName); }
};

TEST(SampleDocuments, TheFirstLaunchCopiesRecordsAndOpensTheMainSample) {
  SamplesRig rig;
  rig.resource("SampleDocument.pdf", "%PDF-1.7 first");
  VXMDocManager::open_sample_document();
  ASSERT_EQ(rig.opened, std::vector<std::string>{rig.copy().string()});
  EXPECT_EQ(test::slurp(rig.copy()), "%PDF-1.7 first");
  EXPECT_EQ(rig.recorded(), samples_sha("%PDF-1.7 first"));
  ASSERT_EQ(rig.recorded()->size(), 64u);

  // A failing open is a warning, never an alert.
  rig.openError = "The file could not be read.";
  const size_t mark = logMark();
  VXMDocManager::open_sample_document();
  EXPECT_EQ(logLinesWith("open_sample_document: opening " + rig.mainName + " failed \u2014 The file could not be read.",
                         mark),
            1);
}

TEST(SampleDocuments, CopiesFollowTheResourceOnlyWhileUntouched) {
  struct Case {
    const char* name;
    std::string copy;
    std::optional<std::string> record;
    std::string wantCopy;
    std::optional<std::string> wantRecord;
  };
  const std::string oldBytes = "%PDF-1.7 old", newBytes = "%PDF-1.7 new", edited = "%PDF-1.7 edited by the user";
  const std::vector<Case> cases = {
      {"untouched and stale: replaced", oldBytes, samples_sha(oldBytes), newBytes, samples_sha(newBytes)},
      {"edited by the user: kept", edited, samples_sha(oldBytes), edited, samples_sha(oldBytes)},
      {"no record: the baseline", edited, std::nullopt, edited, samples_sha(edited)},
      {"already current: nothing written", newBytes, std::nullopt, newBytes, std::nullopt},
  };
  for (const Case& c : cases) {
    SamplesRig rig;
    rig.resource("SampleDocument.pdf", newBytes);
    fs::create_directories(rig.copy().parent_path());
    test::spit(rig.copy(), c.copy);
    if (c.record) rig.defaults.set_string("VXMSampleCopySHA." + rig.mainName, *c.record);
    VXMDocManager::refreshSampleCopies();
    EXPECT_EQ(test::slurp(rig.copy()), c.wantCopy) << c.name;
    EXPECT_EQ(rig.recorded(), c.wantRecord) << c.name;
    // Opening the sample opens the user's copy, refreshed or not.
    VXMDocManager::open_sample_document();
    EXPECT_EQ(rig.opened, std::vector<std::string>{rig.copy().string()}) << c.name;
  }
}

TEST(SampleDocuments, WithoutThePdfResourceTheLegacyDrawingOpensUntitled) {
  SamplesRig rig;
  rig.resource("SampleDocument.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                     "<g><title>legacy sample</title><rect width=\"4\" height=\"4\"/></g></svg>");
  const size_t mark = logMark();
  VXMDocManager::open_sample_document();
  EXPECT_TRUE(rig.opened.empty());
  EXPECT_EQ(rig.untitled, 1);
  EXPECT_EQ(logLinesWith("falling back to the legacy SVG sample", mark), 1);
  // The untitled document's boot takes the drawing.
  Fixture f;
  f.ctl->bootNative(nullptr);
  drain();
  EXPECT_NE(f.ctl->current_skia_engine()->skia_model()->serializeMasterForSave()->find("legacy sample"),
            std::string::npos);

  // An untitled window that does not open leaves no pending text behind.
  rig.untitledOpens = false;
  VXMDocManager::open_sample_document();
  EXPECT_EQ(logLinesWith("open_sample_document: openUntitledDocumentAndDisplay failed", mark), 1);
  Fixture g;
  g.ctl->bootNative(nullptr);
  drain();
  EXPECT_NE(g.ctl->current_skia_engine()->skia_model()->serializeMasterForSave()->find("Layer 1"), std::string::npos)
      << "the blank page, not the sample";

  // Nothing at all: one warning, nothing opens.
  fs::remove(rig.resources.path() / "SampleDocument.svg");
  VXMDocManager::open_sample_document();
  EXPECT_EQ(logLinesWith("bundled SampleDocument.svg not found", mark), 1);
  EXPECT_EQ(rig.untitled, 2);
  // A catalogue sample without its resource has no fallback.
  VXMDocManager::open_sample(VXMDocManager::sampleCatalogue()[1]);
  EXPECT_EQ(logLinesWith("open_sample: la risorsa TrailSignage.pdf non e' disponibile", mark), 1);
}

// The committed samples open in the PDF model and carry what their
// subtitles promise.
TEST(SampleDocuments, TheShippedSamplesHoldWhatTheirSubtitlesSay) {
  const fs::path folder = fs::path(VXM_FIXTURES_DIR).parent_path().parent_path() / "resources";
  auto open = [&](const std::string& name) {
    VXMPdfModelError error;
    return VXMPdfModel::initWithData(test::slurp(folder / name), &error);
  };
  std::shared_ptr<VXMPdfModel> main = open("SampleDocument.pdf");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->pageCount(), 8);
  const std::string annotations = main->annotationsJSON();
  EXPECT_NE(annotations.find("Highlight"), std::string::npos);
  EXPECT_NE(annotations.find("\"cls\":\"note\""), std::string::npos) << "notes";
  EXPECT_NE(annotations.find("\"cls\":\"stamp\""), std::string::npos) << "the review's stamp";
  const nlohmann::json form = nlohmann::json::parse(main->formFieldsJSON().value_or("{}"));
  EXPECT_EQ(form.value("acroForm", false), true);
  EXPECT_EQ(form["fields"].size(), 5u);

  std::shared_ptr<VXMPdfModel> signage = open("TrailSignage.pdf");
  ASSERT_TRUE(signage);
  EXPECT_NE(signage->annotationsJSON().find("Stamp"), std::string::npos) << "approved";
  const std::vector<VXMPdfSignatureSpot> spots = signage->signatureSpotsInWorldRect({-1e6, -1e6, 2e6, 2e6});
  ASSERT_FALSE(spots.empty());
  EXPECT_EQ(spots.front().kind, "SigField") << "a field to sign";

  std::shared_ptr<VXMPdfModel> guide = open("VisitorGuide.pdf");
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->pageCount(), 5);
  EXPECT_NE(guide->linksJSONForPageIndex(0).find("goto"), std::string::npos) << guide->linksJSONForPageIndex(0);
}

}  // namespace
}  // namespace ctltest
