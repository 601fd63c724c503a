// File ▸ Digitally Sign… as a user meets it: the dialog creates a
// self-signed ID, Sign… writes the copy where the save panel says, pdfsig
// reads one signature, the alert names the unknown signer, the private
// folder of the assembled copy is gone and the open document is as it was;
// Cancel leaves no file; a declared field filled with a picture, the name
// and the date gets an appearance the peers draw. On the private keyring bus
// (tests/platform/keystore/private_keyring.sh) the IDs live in the real key
// store; elsewhere in memory.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QProgressDialog>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "../pdfui_test_util.h"
#include "../signature_library_scope.h"
#include "app/controller/menu_services.h"
#include "app/signing/digital_ids.h"
#include "pdf/render_util.h"
#include "pdf/signed_file.h"
#include "pdf/sign/facade.h"
#include "pdf/sign/id_store.h"
#include "pdfui/signing/pdf_sign_command.h"
#include "pdfui/signing/pdf_sign_view.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "tests/support/held_key_store.h"

namespace {

using namespace pdfuitest;
using vxm::pdfui::VXMPdfSignDialog;
namespace fs = std::filesystem;

bool sign_on_keyring_bus() {
  const char* flag = std::getenv("VXM_TEST_PRIVATE_KEYRING");
  return flag && std::string(flag) == "1";
}

// The ID store of the test (the real key store on the private bus) and a
// temporary folder of its own (TMPDIR), both put back afterwards.
struct SignScope {
  std::unique_ptr<pdfsig::IdStore> memory = pdfsig::make_memory_id_store();
  std::function<pdfsig::IdStore&()> savedStore = vxm::pdfui::signingIdStore();
  docwin::TempDir tmp;
  std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  SignScope() {
    if (sign_on_keyring_bus())
      EXPECT_EQ(platform::open_key_store()->backend(), "Secret Service") << "the IDs go to the keyring";
    else
      vxm::pdfui::signingIdStore() = [this]() -> pdfsig::IdStore& { return *memory; };
    setenv("TMPDIR", tmp.path.c_str(), 1);
  }
  ~SignScope() {
    vxm::pdfui::signingIdStore() = savedStore;
    if (savedTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp.c_str(), 1);
  }
  std::vector<fs::path> scratch() const {
    std::vector<fs::path> out;
    // (The test's own folders, made in the temporary folder too, aside.)
    for (const auto& e : fs::directory_iterator(tmp.path))
      if (e.path().filename().string().find("-docwin-") == std::string::npos) out.push_back(e.path());
    return out;
  }
};

mode_t sign_mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// pdfsig's report whatever its exit status.
std::string sign_peer_report(const fs::path& file) {
  platform::RunOptions o;
  o.argv = {"pdfsig", "-nocert", file.string()};
  return platform::run_program(o).out;
}

int sign_count(const std::string& report) {
  int n = 0;
  for (size_t at = report.find("Signature #"); at != std::string::npos; at = report.find("Signature #", at + 1)) ++n;
  return n;
}

// One page with an empty signature field "Approval" (object 6) at 100 100 300 200.
std::string sign_field_pdf() {
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      ">> /Annots [6 0 R] >>",
      pdftest::stream_obj("", "BT /F1 12 Tf 72 720 Td (Please sign) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /P 3 0 R /Rect [100 100 300 200] /F 4 >>",
  });
}

VXMPdfSignDialog& sign_shown(QDialog& d) {
  auto& dialog = dynamic_cast<VXMPdfSignDialog&>(d);
  dialog.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
  return dialog;
}

// Events and main-queue turns until the dialog's ID is made (a minute at most).
bool sign_created(VXMPdfSignDialog& dialog) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (dialog.model.busy && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    platform::MainQueue::shared().drain();
  }
  return !dialog.model.busy;
}

// The create form (no ID yet) makes "Ada Tester", then the signing form shows it.
void sign_create_id(VXMPdfSignDialog& dialog) {
  ASSERT_TRUE(dialog.model.showsCreateForm());
  EXPECT_TRUE(dialog.control<QWidget>("noids")->isVisible());
  EXPECT_FALSE(dialog.control<QPushButton>("back")->isVisible()) << "nothing to go back to";
  EXPECT_FALSE(dialog.control<QPushButton>("ok")->isEnabled());
  QLineEdit* name = dialog.control<QLineEdit>("newname");
  name->selectAll();
  QTest::keyClicks(name, "Ada Tester");
  dialog.control<QPushButton>("createid")->click();
  ASSERT_TRUE(sign_created(dialog));
  ASSERT_EQ(dialog.model.errorText, "");
  EXPECT_FALSE(dialog.model.showsCreateForm());
  EXPECT_EQ(dialog.control<QComboBox>("identity")->currentText().toStdString().rfind("Ada Tester (self-signed)", 0), 0u);
  EXPECT_TRUE(dialog.control<QWidget>("idnote")->isVisible()) << "the self-signed note";
}

// Chooses Digitally Sign… and turns the events and the main queue until the
// sheet of the IDs' reading is gone (the dialog, the panel and the signing
// run on the turn it goes; a minute at most).
void sign_choose(PdfWindow& w) {
  w.choose({"File", "Digitally Sign\u2026"});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto waiting = [] {
    for (QWidget* widget : QApplication::allWidgets())
      if (widget->objectName() == "signwait" && widget->isVisible()) return true;
    return false;
  };
  while (waiting() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    platform::MainQueue::shared().drain();
  }
  EXPECT_FALSE(waiting()) << "the digital IDs were never listed";
}

TEST(SignWindow, ASelfSignedCopyIsWrittenAndTheDocumentStaysAsItWas) {
  if (!havePeer("pdfsig")) GTEST_SKIP() << "no pdfsig";
  SignScope scope;
  PdfWindow w("Report.pdf", textPages(2, "Page"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  const fs::path destination = w.dir.path / "out" / "Report (signed).pdf";
  fs::create_directories(destination.parent_path());
  Alerts alerts;
  SavePanels panels(destination.string());
  Dialogs dialogs([&](QDialog& d) {
    VXMPdfSignDialog& dialog = sign_shown(d);
    EXPECT_EQ(dialog.windowTitle(), "Digitally Sign");
    // The assembled copy waits in a folder of its own that only this user enters.
    const std::vector<fs::path> scratch = scope.scratch();
    EXPECT_EQ(scratch.size(), 1u) << testing::PrintToString(scratch);
    if (scratch.size() == 1) {
      EXPECT_EQ(sign_mode(scratch[0]), 0700u);
      for (const auto& e : fs::directory_iterator(scratch[0])) {
        EXPECT_EQ(e.path().filename().string().rfind("vxm-sign-", 0), 0u);
        EXPECT_EQ(sign_mode(e.path()), 0600u);
        EXPECT_EQ(docwin::slurp(e.path()), original) << "the untouched document as it is";
      }
    }
    sign_create_id(dialog);
    EXPECT_TRUE(dialog.control<QWidget>("nofields")->isVisible()) << "no field: an invisible signature";
    QTest::keyClicks(dialog.control<QLineEdit>("reason"), "  Approved ");
    EXPECT_EQ(dialog.model.params().reason, "Approved");
    dialog.control<QPushButton>("ok")->click();
    return dialog.result() == QDialog::Accepted;
  });
  sign_choose(w);
  ASSERT_EQ(dialogs.runs, 1);
  ASSERT_EQ(panels.seen.size(), 1u);
  EXPECT_EQ(panels.seen[0].proposedName, "Report (signed).pdf");
  EXPECT_EQ(panels.seen[0].message, "Save the signed copy. The document you are editing is not changed.");
  ASSERT_TRUE(fs::exists(destination));
  const std::string report = sign_peer_report(destination);
  EXPECT_EQ(sign_count(report), 1) << report;
  EXPECT_NE(report.find("Signature is Valid."), std::string::npos) << report;
  const nlohmann::json read = VXMPdfSigning::verifySignaturesInFileAtURL(destination);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].value("reason", ""), "Approved") << "the reason, trimmed";
  EXPECT_TRUE(peerOK({"qpdf", "--check", destination.string()}));
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].style, CommandAlert::Style::informational);
  EXPECT_EQ(alerts.seen[0].message, "Signed \u201CReport (signed).pdf\u201D");
  EXPECT_NE(alerts.seen[0].informative.find("That is the expected result for a self-signed digital ID"),
            std::string::npos)
      << alerts.seen[0].informative;
  EXPECT_EQ(alerts.seen[0].buttons, (std::vector<std::string>{"OK", "Show in File Manager"}));
  EXPECT_TRUE(scope.scratch().empty()) << "the assembled copy and its folder are gone";
  // The open document: its file, its history and its edited state as they were.
  EXPECT_EQ(docwin::slurp(w.file), original);
  EXPECT_FALSE(w.edited());
  EXPECT_FALSE(w.model()->canUndo());
  EXPECT_TRUE(w.model()->atOriginalState());
}

TEST(SignWindow, CancelLeavesNoFile) {
  SignScope scope;
  std::exception_ptr error;
  ASSERT_TRUE(VXMPdfSigning::createSelfSignedIdentityWithName("Ada", "", "", 30, &error, vxm::pdfui::signingIdStore()())
                  .is_object());
  PdfWindow w("Draft.pdf", textPages(1, "Page"));
  ASSERT_TRUE(w.doc);
  const fs::path destination = w.dir.path / "Draft (signed).pdf";
  Alerts alerts;
  SavePanels panels(destination.string());
  {
    // Cancel in the dialog: no panel, nothing written, the copy gone.
    Dialogs dialogs([](QDialog& d) {
      VXMPdfSignDialog& dialog = sign_shown(d);
      EXPECT_FALSE(dialog.model.showsCreateForm());
      QTest::keyClick(&dialog, Qt::Key_Escape);
      return dialog.result() == QDialog::Accepted;
    });
    const size_t mark = ctltest::logMark();
    sign_choose(w);
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_EQ(ctltest::logLinesWith("Digital signature", mark), 0);
  }
  EXPECT_TRUE(panels.seen.empty());
  {
    // Cancel in the save panel.
    panels.choice.reset();
    Dialogs dialogs([](QDialog& d) { return sign_shown(d).model.canSign(); });
    sign_choose(w);
    EXPECT_EQ(panels.seen.size(), 1u);
  }
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_TRUE(alerts.seen.empty());
  EXPECT_TRUE(scope.scratch().empty());
}

// A file signed for real, then a revision of one object, and an edit. Where
// that object is a string left open at the end of the file, the signed copy
// cannot append the edit and rebuilds the file: signing asks first with the
// Save's question, naming the earlier signature; Cancel writes nothing, and
// Save Anyway writes a copy whose new signature verifies while the alert
// owns that the earlier one no longer does. Where it is closed, no question
// and both signatures verify.
TEST(SignWindow, SigningThatMustRebuildASignedFileAsksNamingTheEarlierSignature) {
  if (!havePeer("pdfsig")) GTEST_SKIP() << "no pdfsig";
  SignScope scope;
  std::exception_ptr failure;
  ASSERT_TRUE(VXMPdfSigning::createSelfSignedIdentityWithName("Ada", "", "", 30, &failure, vxm::pdfui::signingIdStore()())
                  .is_object());
  std::string error;
  const std::string signedFile = pdftest::really_signed(textPages(1, "Page"), "Approval", "Ada Lovelace", &error);
  ASSERT_FALSE(signedFile.empty()) << error;
  for (const bool openEnd : {true, false}) {
    SCOPED_TRACE(openEnd ? "a string left open at the end" : "a closed dictionary at the end");
    PdfWindow w("Signed.pdf", pdftest::with_revision(signedFile, {openEnd ? "<< /Note (x) >>(" : "<< /Note (x) >>"}));
    ASSERT_TRUE(w.doc);
    ASSERT_GT(w.model()->addNoteAtPageIndex(0, 60, 60, std::string("edit")), 0);
    PdfWindow::settleFor();
    const fs::path destination = w.dir.path / "Signed (signed).pdf";
    SavePanels panels(destination.string());
    Dialogs dialogs([](QDialog& d) { return sign_shown(d).model.canSign(); });
    Alerts alerts;
    if (openEnd) {
      // Return answers the default button, Cancel.
      sign_choose(w);
      ASSERT_EQ(alerts.seen.size(), 1u);
      const CommandAlert& asked = alerts.seen[0];
      EXPECT_EQ(asked.style, CommandAlert::Style::warning);
      EXPECT_EQ(asked.message, "Saving will invalidate this document\u2019s digital signature.");
      EXPECT_NE(asked.informative.find("The signature it breaks: \u201cApproval\u201d (signed by \u201cAda Lovelace\u201d)."),
                std::string::npos)
          << asked.informative;
      EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Cancel", "Save Anyway"}));
      EXPECT_EQ(dialogs.runs, 0);
      EXPECT_TRUE(panels.seen.empty());
      EXPECT_FALSE(fs::exists(destination));
      EXPECT_TRUE(scope.scratch().empty());
      alerts.seen.clear();
      alerts.answers = {"Save Anyway"};
    }
    sign_choose(w);
    ASSERT_EQ(dialogs.runs, 1);
    ASSERT_TRUE(fs::exists(destination));
    EXPECT_TRUE(peerOK({"qpdf", "--check", destination.string()}));
    const std::string report = sign_peer_report(destination);
    ASSERT_EQ(sign_count(report), 2) << report;
    const size_t second = report.find("Signature #2");
    EXPECT_NE(report.find("Signature is Valid.", second), std::string::npos) << "the new signature: " << report;
    EXPECT_EQ(report.substr(0, second).find("Signature is Valid.") == std::string::npos, openEnd)
        << "the earlier signature: " << report;
    ASSERT_EQ(alerts.seen.size(), openEnd ? 2u : 1u);
    EXPECT_EQ(alerts.seen.back().message, "Signed \u201CSigned (signed).pdf\u201D");
    EXPECT_EQ(alerts.seen.back().informative.find("the earlier ones still cover") == std::string::npos, openEnd)
        << alerts.seen.back().informative;
  }
}

namespace {

// A key store whose calls wait at a gate, serving the signing command's IDs.
struct StalledIds {
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  vxmtest::StalledKeyStore stalled{*keys};
  std::unique_ptr<pdfsig::IdStore> ids = vxmMakeKeyStoreIdStore(stalled);
  StalledIds() {
    vxm::pdfui::signingIdStore() = [this]() -> pdfsig::IdStore& { return *ids; };
  }
  // Keeps the ID "Ada", past the gate.
  bool keepAda() {
    const std::unique_ptr<pdfsig::IdStore> direct = vxmMakeKeyStoreIdStore(*keys);
    std::exception_ptr error;
    return VXMPdfSigning::createSelfSignedIdentityWithName("Ada", "", "", 30, &error, *direct).is_object();
  }
};

// The sheet the command shows while the key store is asked, if shown.
QProgressDialog* sheet() {
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->objectName() == "signwait" && widget->isVisible()) return qobject_cast<QProgressDialog*>(widget);
  return nullptr;
}

// Events and main-queue turns until done, ten seconds at most.
void turnUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    platform::MainQueue::shared().drain();
  }
  docwin::settle();
}

// Leaves the wait: the sheet dismissed, or its window closed.
void leaveTheWait(PdfWindow& w, bool closeWindow) {
  if (closeWindow) {
    w.doc->close();
    w.doc.reset();
    // The window goes as the event loop would take it (processEvents leaves deferred deletes).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } else {
    QTest::keyClick(sheet(), Qt::Key_Escape);
  }
  docwin::settle();
}

}  // namespace

// The IDs are listed off the main thread: while the keyring stalls the window
// keeps turning under a sheet that says what it waits for, and the dialog
// then offers the ID kept. Dismissed, or with its window closed, before the
// keyring answers, no dialog opens and the assembled copy goes.
TEST(SignWindow, AStalledKeyStoreHoldsNoMainThread) {
  SignScope scope;
  StalledIds held;
  ASSERT_TRUE(held.keepAda());
  vxmtest::StalledKeyStore& stalled = held.stalled;
  vxmtest::TurnsWhileHeld turns(stalled);
  // Events and main-queue turns until the answer was taken (the assembled
  // copy goes with it), ten seconds at most.
  auto answered = [&] { turnUntil([&] { return scope.scratch().empty(); }); };
  PdfWindow w("Draft.pdf", textPages(1, "Page"));
  ASSERT_TRUE(w.doc);
  Alerts alerts;
  SavePanels panels(std::nullopt);
  std::vector<bool> offered;
  Dialogs dialogs([&](QDialog& d) {
    offered.push_back(!sign_shown(d).model.showsCreateForm());
    return false;
  });

  w.choose({"File", "Digitally Sign\u2026"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
  EXPECT_EQ(dialogs.runs, 0);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->labelText(), vxm::pdfui::kSignReadingIds);
  EXPECT_TRUE(sheet()->isModal());
  stalled.open();
  answered();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(offered, std::vector<bool>{true}) << "the ID kept is offered";
  EXPECT_TRUE(alerts.seen.empty());

  for (const bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "window closed" : "sheet dismissed");
    stalled.close();
    turns.reset();
    w.choose({"File", "Digitally Sign\u2026"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
    ASSERT_TRUE(sheet());
    leaveTheWait(w, closeWindow);
    EXPECT_FALSE(sheet());
    stalled.open();
    answered();
    EXPECT_EQ(dialogs.runs, 1) << "no dialog after the wait was left";
    EXPECT_TRUE(scope.scratch().empty()) << "the assembled copy is gone";
  }
  EXPECT_TRUE(alerts.seen.empty());
  EXPECT_EQ(stalled.askedOnMain(), 0);
}

// The chosen ID's key is read off the main thread too: after the save panel
// the window keeps turning under a sheet while the keyring stalls, and the
// copy is signed with what it then gives. Dismissed, or with its window
// closed, before the keyring answers, nothing is written and the assembled
// copy goes.
TEST(SignWindow, AStalledKeyStoreHoldsNoMainThreadWhileTheKeyIsRead) {
  SignScope scope;
  StalledIds held;
  ASSERT_TRUE(held.keepAda());
  vxmtest::StalledKeyStore& stalled = held.stalled;
  vxmtest::TurnsWhileHeld turns(stalled);
  PdfWindow w("Draft.pdf", textPages(1, "Page"));
  ASSERT_TRUE(w.doc);
  Alerts alerts;
  const fs::path destination = w.dir.path / "Draft (signed).pdf";
  SavePanels panels(destination.string());
  // The IDs are listed with the gate open; it closes once the dialog chose.
  Dialogs dialogs([&](QDialog& d) {
    const bool chosen = sign_shown(d).model.canSign();
    stalled.close();
    return chosen;
  });
  auto keyRead = [&] {
    const int before = dialogs.runs;
    stalled.open();
    w.choose({"File", "Digitally Sign\u2026"});
    turnUntil([&] { return dialogs.runs > before && stalled.waiting() > 0; });
    turns.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->labelText(), vxm::pdfui::kSignReadingKey);
    EXPECT_TRUE(sheet()->isModal());
    EXPECT_FALSE(fs::exists(destination));
  };

  const int runs = dialogs.runs;
  keyRead();
  ASSERT_EQ(dialogs.runs, runs + 1);
  ASSERT_EQ(panels.seen.size(), 1u);
  stalled.open();
  turnUntil([&] { return scope.scratch().empty(); });
  EXPECT_FALSE(sheet());
  ASSERT_TRUE(fs::exists(destination));
  EXPECT_EQ(VXMPdfSigning::verifySignaturesInFileAtURL(destination).size(), 1u);
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "Signed \u201CDraft (signed).pdf\u201D");
  fs::remove(destination);

  for (const bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "window closed" : "sheet dismissed");
    keyRead();
    ASSERT_TRUE(sheet());
    leaveTheWait(w, closeWindow);
    EXPECT_FALSE(sheet());
    stalled.open();
    turnUntil([&] { return scope.scratch().empty(); });
    EXPECT_FALSE(fs::exists(destination)) << "nothing signed after the wait was left";
    EXPECT_TRUE(scope.scratch().empty()) << "the assembled copy is gone";
  }
  EXPECT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(stalled.askedOnMain(), 0);
}

TEST(SignWindow, AFieldGetsThePictureTheNameAndTheDate) {
  if (!pdftest::have(pdftest::Renderer::pdftoppm) || !havePeer("pdfsig")) GTEST_SKIP() << "no pdftoppm or pdfsig";
  SignScope scope;
  std::exception_ptr error;
  ASSERT_TRUE(VXMPdfSigning::createSelfSignedIdentityWithName("Ada Tester", "", "", 30, &error,
                                                              vxm::pdfui::signingIdStore()())
                  .is_object());
  // A library picture: a dark stroke on transparency.
  docwin::TempDir library;
  QImage ink(240, 80, QImage::Format_ARGB32);
  ink.fill(Qt::transparent);
  {
    QPainter p(&ink);
    p.setPen(QPen(Qt::darkBlue, 8));
    p.drawLine(10, 60, 230, 20);
  }
  // Stored under its identifier, as the library stores it; the list shows its name.
  const std::string id = "6B1F2C4E-9A0D-4E5B-8C7A-1D2E3F405162";
  ASSERT_TRUE(ink.save(QString::fromStdString((library.path / (id + ".png")).string())));
  VXMSignatureItem mine;
  mine.id = id;
  mine.name = "My Signature";
  mine.file = id + ".png";
  pdfuitest::SignatureLibraryScope signatures(library.path, {mine});

  PdfWindow w("Form.pdf", sign_field_pdf());
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  const fs::path destination = w.dir.path / "Form (signed).pdf";
  Alerts alerts;
  SavePanels panels(destination.string());
  Dialogs dialogs([](QDialog& d) -> bool {
    VXMPdfSignDialog& dialog = sign_shown(d);
    QComboBox* field = dialog.control<QComboBox>("field");
    if (field->count() != 2) return false;
    EXPECT_EQ(field->itemText(1).toStdString(), "In \u201CApproval\u201D, page 1");
    EXPECT_FALSE(dialog.control<QComboBox>("picture")->isVisible()) << "only for a field";
    field->setCurrentIndex(1);
    Q_EMIT field->activated(1);
    QComboBox* picture = dialog.control<QComboBox>("picture");
    EXPECT_TRUE(picture->isVisible());
    if (picture->count() != 2) return false;
    EXPECT_EQ(picture->itemText(1), "My Signature");
    picture->setCurrentIndex(1);
    Q_EMIT picture->activated(1);
    EXPECT_TRUE(dialog.control<QCheckBox>("name")->isChecked());
    EXPECT_TRUE(dialog.control<QCheckBox>("date")->isChecked());
    dialog.control<QPushButton>("ok")->click();
    return dialog.result() == QDialog::Accepted;
  });
  sign_choose(w);
  ASSERT_TRUE(fs::exists(destination));
  EXPECT_EQ(sign_count(sign_peer_report(destination)), 1);
  const pdftest::Raster before = pdftest::draw(pdftest::Renderer::pdftoppm, original, 1, 72);
  const pdftest::Raster after = pdftest::draw(pdftest::Renderer::pdftoppm, docwin::slurp(destination), 1, 72);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.width, after.width);
  EXPECT_GT(pdftest::differing_pixels(before, after), 200u) << "the field's appearance is drawn";
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "Signed \u201CForm (signed).pdf\u201D");
}

// The result alert for each verdict, newest last; a signature not checked,
// or none found, is not reported as fine.
TEST(SignReport, VerdictsChooseTheAlert) {
  ctltest::Fixture f;
  Alerts alerts;
  using nlohmann::json;
  const struct {
    json verdicts;
    CommandAlert::Style style;
    std::string message, informative;
  } cases[] = {
      {json::array({{{"verdict", "valid"}, {"summary", "Signed by Ada; the document has not changed."}}}),
       CommandAlert::Style::informational, "Signed \u201Cx.pdf\u201D",
       "Checked back on the file just written: Signed by Ada; the document has not changed."},
      {json::array({{{"verdict", "modified"}, {"summary", "changed"}}}), CommandAlert::Style::warning,
       "\u201Cx.pdf\u201D was written, but its signature did not check out",
       "Checked back on the file just written: changed"},
      {json::array({{{"verdict", "malformed"}}}), CommandAlert::Style::warning,
       "\u201Cx.pdf\u201D was written, but its signature did not check out", "The signature was written and read back."},
      {json::array({{{"verdict", "not-checked"}}}), CommandAlert::Style::warning,
       "\u201Cx.pdf\u201D was written, but its signature did not check out", "The signature was written and read back."},
      {json::array(), CommandAlert::Style::warning, "\u201Cx.pdf\u201D was written, but its signature did not check out",
       "The signature was written and read back."},
      {json::array({{{"verdict", "valid"}}, {{"verdict", "unknown-signer"}, {"summary", "Self-signed by Ada."}}}),
       CommandAlert::Style::informational, "Signed \u201Cx.pdf\u201D",
       "Checked back on the file just written: Self-signed by Ada.\n\nThat is the expected result for a self-signed "
       "digital ID, and it is what the person receiving the file will see until they choose to trust the "
       "certificate.\n\nThis document now carries 2 signatures; the earlier ones still cover the bytes they signed."},
      {json::array({{{"verdict", "modified"}}, {{"verdict", "valid"}}, {{"verdict", "valid"}, {"summary", "Fine."}}}),
       CommandAlert::Style::informational, "Signed \u201Cx.pdf\u201D",
       "Checked back on the file just written: Fine.\n\nThis document now carries 3 signatures; 1 of the earlier ones "
       "does not validate in it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verdicts.dump());
    alerts.seen.clear();
    const size_t mark = ctltest::logMark();
    vxm::pdfui::reportSignedCopy(*f.ctl, "/somewhere/x.pdf", c.verdicts);
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].style, c.style);
    EXPECT_EQ(alerts.seen[0].message, c.message);
    EXPECT_EQ(alerts.seen[0].informative, c.informative);
    (void)mark;
  }
  // A document that is not open: the failure alert, logged.
  alerts.seen.clear();
  const size_t mark = ctltest::logMark();
  vxm::pdfui::x_sign_document(*f.ctl);
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0], (CommandAlert{CommandAlert::Style::warning, "The document was not signed",
                                           "This PDF document is not open, so there is nothing to sign.", {"OK"}}));
  EXPECT_EQ(ctltest::logLinesWith("Digital signature: This PDF document is not open", mark), 1);
}

}  // namespace

// The first signature of a new user: the keyring starts empty, so making the
// first digital ID makes it ask for the new keyring's password in the
// desktop prompter's own window (private_keyring.sh with VXM_KEYRING_NEW=1,
// under x_harness.sh with a window manager; the dialog in a real window).
// The dialog waits for that window as long as it is open, takes no key
// meanwhile, says so when the prompt is cancelled, prompts again on a retry,
// and the signed copy it then writes verifies with pdfsig.
namespace {

bool sign_new_keyring() {
  const char* flag = std::getenv("VXM_TEST_NEW_KEYRING");
  return flag && std::string(flag) == "1";
}

platform::RunResult sign_xdotool(std::vector<std::string> args) {
  platform::RunOptions o;
  o.argv = {"xdotool"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.time_limit = std::chrono::seconds(20);
  return platform::run_program(o);
}

// Events and main-queue turns until pred holds (a minute at most).
template <class Pred>
bool sign_pumped_until(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pred() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    platform::MainQueue::shared().drain();
  }
  return pred();
}

bool sign_prompt_shown() {
  const platform::RunResult r = sign_xdotool({"search", "--onlyvisible", "--class", "^gcr-prompter$"});
  return r.ok() && !r.out.empty();
}

// The create form while the keyring's window is up: nothing of it takes keys.
void sign_expect_waiting(VXMPdfSignDialog& dialog) {
  EXPECT_TRUE(dialog.model.busy);
  for (const char* name : {"newname", "newemail", "neworg"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(dialog.control<QLineEdit>(name)->isEnabled());
    EXPECT_FALSE(dialog.control<QLineEdit>(name)->hasFocus());
  }
  EXPECT_FALSE(dialog.control<QPushButton>("createid")->isEnabled());
  EXPECT_FALSE(dialog.control<QPushButton>("cancel")->isEnabled());
  EXPECT_TRUE(dialog.control<QWidget>("busynote")->isVisible());
}

}  // namespace

TEST(SignNewKeyring, TheFirstDigitalIdWaitsForTheKeyringsPasswordAndSigns) {
  if (!sign_new_keyring())
    GTEST_SKIP() << "needs a new keyring and its prompter (private_keyring.sh with VXM_KEYRING_NEW=1 under x_harness.sh)";
  if (!havePeer("pdfsig") || !havePeer("xdotool")) GTEST_SKIP() << "no pdfsig or xdotool";
  SignScope scope;
  PdfWindow w("Report.pdf", textPages(1, "Page"));
  ASSERT_TRUE(w.doc);
  const fs::path destination = w.dir.path / "Report (signed).pdf";
  Alerts alerts;
  SavePanels panels(destination.string());
  Dialogs dialogs([&](QDialog& d) {
    VXMPdfSignDialog& dialog = sign_shown(d);
    EXPECT_TRUE(dialog.model.showsCreateForm()) << "no ID in a new keyring";
    QLineEdit* name = dialog.control<QLineEdit>("newname");
    name->selectAll();
    QTest::keyClicks(name, "Ada Tester");
    // Cancelled in the keyring's window: the dialog says so, its fields as they were.
    dialog.control<QPushButton>("createid")->click();
    EXPECT_TRUE(sign_pumped_until(sign_prompt_shown)) << "the keyring asks for the new keyring's password";
    sign_expect_waiting(dialog);
    sign_xdotool({"key", "Escape"});
    EXPECT_TRUE(sign_pumped_until([&] { return !dialog.model.busy; }));
    EXPECT_NE(dialog.model.errorText.find("cancelled"), std::string::npos) << dialog.model.errorText;
    EXPECT_TRUE(dialog.isVisible()) << "the Escape was the keyring's";
    EXPECT_TRUE(dialog.control<QLineEdit>("newname")->isEnabled());
    // The retry prompts again; the password typed there stays there.
    dialog.control<QPushButton>("createid")->click();
    EXPECT_TRUE(sign_pumped_until(sign_prompt_shown)) << "the retry prompts again";
    sign_expect_waiting(dialog);
    sign_xdotool({"type", "--delay", "20", "pw-for-ada"});
    sign_xdotool({"key", "Tab"});
    sign_xdotool({"type", "--delay", "20", "pw-for-ada"});
    sign_xdotool({"key", "Return"});
    EXPECT_TRUE(sign_pumped_until([&] { return !dialog.model.busy; }));
    EXPECT_EQ(dialog.model.errorText, "");
    EXPECT_EQ(dialog.model.newName, "Ada Tester");
    EXPECT_EQ(dialog.model.newEmail, "");
    EXPECT_EQ(dialog.model.newOrg, "");
    for (const char* field : {"newemail", "neworg"})
      EXPECT_EQ(dialog.control<QLineEdit>(field)->text(), "") << field << ": no key of the password landed here";
    EXPECT_FALSE(dialog.model.showsCreateForm());
    EXPECT_TRUE(dialog.model.canSign());
    dialog.control<QPushButton>("ok")->click();
    return dialog.result() == QDialog::Accepted;
  });
  sign_choose(w);
  ASSERT_EQ(dialogs.runs, 1);
  ASSERT_TRUE(fs::exists(destination));
  const std::string report = sign_peer_report(destination);
  EXPECT_EQ(sign_count(report), 1) << report;
  EXPECT_NE(report.find("Signature is Valid."), std::string::npos) << report;
  EXPECT_TRUE(peerOK({"qpdf", "--check", destination.string()}));
  // The ID is in the keyring now, found again by a store of its own.
  const std::unique_ptr<platform::KeyStore> keys = platform::open_key_store();
  const std::unique_ptr<pdfsig::IdStore> ids = vxmMakeKeyStoreIdStore(*keys);
  std::vector<std::string> accounts;
  std::string error;
  EXPECT_EQ(ids->list(accounts, error), pdfsig::IdStoreStatus::ok) << error;
  EXPECT_EQ(accounts.size(), 1u);
}
