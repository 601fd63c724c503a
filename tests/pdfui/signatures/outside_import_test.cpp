// A picture handed in from outside: accepted in the photo dialog it joins
// the library as a photo signature and the Signatures palette shows;
// cancelled, nothing changes; a library that cannot take it alerts.
#include <gtest/gtest.h>

#include <QImage>

#include "../pdfui_test_util.h"
#include "../signature_library_scope.h"
#include "app/controller/controller_test_util.h"
#include "pdfui/signatures/outside_import.h"
#include "signature_fixtures.h"

namespace {

// Both tests push one synthetic picture through vxmImportSignatureFromImage and watch its effects
// where they surface: the shared signature library, the recorded palette calls and the alert
// callback. The Dialogs callback stands for the user, true accepting and false cancelling. Library
// and alert handler are process-wide, so each test swaps them for a scope and puts them back.
QImage outsideInk() {
  QImage image(200, 80, QImage::Format_ARGB32);
  image.fill(Qt::white);
  for (int x = 20; x < 180; ++x)
    for (int y = 38; y < 42; ++y) image.setPixel(x, y, qRgb(10, 10, 40));
  return image;
}

struct AlertRecorder {
  std::vector<std::string> seen;
  // Initialised before the constructor body runs, so it holds the earlier handler and not the
  // recorder's own.
  std::function<void(const std::string&, const std::string&)> saved = vxmSignatureImportAlert();
  AlertRecorder() {
    // The handler captures this, so the recorder must stay at its address until the destructor
    // puts the old handler back.
    vxmSignatureImportAlert() = [this](const std::string& m, const std::string& d) { seen.push_back(m + " | " + d); };
  }
  ~AlertRecorder() { vxmSignatureImportAlert() = saved; }
};

TEST(OutsideSignature, AcceptedJoinsTheLibraryAndShowsThePalette) {
  sigtest::Folder folder;
  pdfuitest::SignatureLibraryScope library(folder.library, {});
  ctltest::PalettesScope palettes;
  AlertRecorder alerts;
  pdfuitest::Dialogs dialogs([](QDialog&) { return true; });
  ASSERT_TRUE(vxmImportSignatureFromImage(outsideInk(), nullptr));
  ASSERT_EQ(library.store().items().size(), 1u);
  const VXMSignatureItem& item = library.store().items()[0];
  EXPECT_EQ(item.name, "Signature from iPhone");
  EXPECT_EQ(item.sourceRaw, "photo");
  EXPECT_EQ(item.defaultWidth, 160);
  EXPECT_EQ(item.file, item.id + ".png");
  EXPECT_FALSE(item.kindRaw);
  // file_size throws when the file is missing, so an item stored without its picture fails here
  // too.
  EXPECT_TRUE(std::filesystem::file_size(folder.library / item.file) > 0);
  // rfind from position 0 matches only at the start, making this a prefix test.
  EXPECT_EQ(palettes.palettes->calls.back().rfind("show Signatures", 0), 0u);
  EXPECT_TRUE(alerts.seen.empty());
}

TEST(OutsideSignature, CancelledOrRefusedAddsNothing) {
  sigtest::Folder folder;
  // Outlives both blocks, so the final comparison covers the cancelled and the refused import
  // together.
  AlertRecorder alerts;
  {
    pdfuitest::SignatureLibraryScope library(folder.library, {});
    ctltest::PalettesScope palettes;
    pdfuitest::Dialogs dialogs([](QDialog&) { return false; });
    EXPECT_FALSE(vxmImportSignatureFromImage(outsideInk(), nullptr));
    EXPECT_TRUE(library.store().items().empty());
    EXPECT_TRUE(palettes.palettes->calls.empty());
  }
  {
    // A store without a folder; the dialog accepts this time, so the failure comes from the
    // library. SignatureLibraryScope needs a folder, hence the replacement and reset by hand.
    VXMSignatureStore::replaceShared(std::make_unique<VXMSignatureStore>(std::nullopt));
    ctltest::PalettesScope palettes;
    pdfuitest::Dialogs dialogs([](QDialog&) { return true; });
    EXPECT_FALSE(vxmImportSignatureFromImage(outsideInk(), nullptr));
    EXPECT_TRUE(palettes.palettes->calls.empty());
    VXMSignatureStore::replaceShared(nullptr);
  }
  // Exactly one entry: the refusal alerts once and the cancel stays silent.
  EXPECT_EQ(alerts.seen, (std::vector<std::string>{
                             "Signature not imported | The signature library folder could not be created."}));
}

}  // namespace
