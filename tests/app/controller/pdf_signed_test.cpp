// The warning before a rebuild breaks a PDF's document-level signatures:
// when it is needed, and its texts.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/controller/pdf_signature_warning.h"
#include "app/controller/save_cancellation.h"
#include "app/shell/pdf_save_options.h"
#include "controller_test_util.h"

namespace ctltest {
namespace {

// Lets a test choose the signature report and the untouched state by plain fields. Set them before
// the controller is asked, because both overrides simply read the current value. The default "{}"
// is a report without any signature entry.
struct SignedFakeModel : FakePdfModel {
  std::string signatures = "{}";
  bool original = false;
  std::string documentSignaturesJSON() override { return signatures; }
  bool atOriginalState() override { return original; }
};

// Answers each modal alert that comes up with the button of that title
// ("" presses Return), recording its title.
struct PdfSignedAlerts {
  std::vector<std::string> titles;
  std::string press;
  QTimer timer;
  // Construct this before the call that may open an alert. The timer needs a turning event loop,
  // which the modal alert itself or a later drain provides, and nothing else here would close the
  // box.
  explicit PdfSignedAlerts(std::string button) : press(std::move(button)) {
    timer.setInterval(5);
    // The lambda keeps a bare this. That holds because QTimer can be neither copied nor moved, so
    // neither can this struct, and the connection ends together with its timer member.
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // One box can stay the active modal widget over several 5 ms ticks. The property on the box
      // marks it as handled, so it is counted once, while a second alert is a new widget without
      // the mark and is recorded again.
      if (!box || box->property("pdfSignedSeen").toBool()) return;
      // Marked before the answer is sent, since a key press or click can run further event
      // handling while the box is still up.
      box->setProperty("pdfSignedSeen", true);
      // The "title" is the main text of the message box, not its window title.
      titles.push_back(box->text().toStdString());
      if (press.empty()) return QTest::keyClick(box, Qt::Key_Return);
      // The label has to match exactly. If no button carries it, nothing is clicked, the alert
      // stays open, and the mark keeps later ticks from trying again.
      for (QAbstractButton* b : box->buttons())
        if (b->text().toStdString() == press) return b->click();
    });
    timer.start();
  }
};

TEST(PdfSignedWarning, ASaveThatRebuildsASignedFileAsksFirst) {
  // Adds the save report to the signature fields. Together they decide the question: a signed
  // document asks when the report says tier=3 and does not when it says tier=2.
  struct RebuildingModel : SignedFakeModel {
    std::string report = "tier=3 objects_appended=0";
    std::string lastSaveReport() const override { return report; }
  };
  const std::string signedReport = R"({"count":1,"emptyFields":0,"documentLevel":true})";
  struct Case {
    const char* name;
    std::string signatures, report, press;
    // asks is whether an alert comes up. written is whether the file exists afterwards, and it
    // also fixes the expected result, since a file that is not written must come with a
    // cancellation.
    bool asks, written;
  };
  // The first two rows differ only in the answer given, so they show that Return keeps the file
  // from being written. The third changes only the report and the fourth only the signatures;
  // either change is enough to drop the question.
  const std::vector<Case> cases = {
      {"rebuilt, Return cancels", signedReport, "tier=3 objects_appended=0", "", true, false},
      {"rebuilt, Save Anyway", signedReport, "tier=3 objects_appended=0", "Save Anyway", true, true},
      {"appended: the signed bytes stay", signedReport, "tier=2 xref=table", "", false, true},
      {"rebuilt, unsigned", R"({"count":0,"emptyFields":0,"documentLevel":false})", "tier=3 objects_appended=0", "", false, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.doc->pdf = true;
    auto model = std::make_shared<RebuildingModel>();
    model->signatures = c.signatures;
    model->report = c.report;
    f.ctl->pdf_model = model;
    // The process id keeps test processes running at the same time apart. The cases of one run
    // share the path, so it is cleared before and after each of them.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vxm-pdf-signed-" + std::to_string(::getpid()) + ".pdf");
    // A leftover file would make the existence check below pass without any save.
    std::filesystem::remove(file);
    PdfSignedAlerts alerts(c.press);
    // Two levels: the optional tells whether the completion ran at all, and the pointer inside is
    // null on success. A plain exception_ptr could not tell "not finished" from "finished without
    // error".
    std::optional<std::exception_ptr> result;
    f.ctl->controller_save_pdf(file.string(), VXMSaveOperation::save, [&](std::exception_ptr e) { result = e; });
    // The completion needs both the save work and the event loop, so each round waits for saves
    // and then drains. The limit of 50 rounds turns a completion that does not come into a failed
    // assertion instead of an endless loop.
    for (int i = 0; i < 50 && !result; ++i) {
      VXMDocManager::waitForSaves();
      drain();
    }
    // Has to be an ASSERT, because the checks below dereference result.
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(alerts.titles.size(), c.asks ? 1u : 0u) << c.name;
    // The second condition protects titles[0]: the size check above is an EXPECT and lets the test
    // go on after a failure.
    if (c.asks && !alerts.titles.empty()) {
      // The Save itself rebuilds the file: not the texts of a copy.
      EXPECT_EQ(alerts.titles[0], "Saving will invalidate this document\u2019s digital signature.");
    }
    EXPECT_EQ(std::filesystem::exists(file), c.written) << c.name;
    EXPECT_EQ(*result == nullptr, c.written) << c.name << ": " << describe(*result);
    if (!c.written) {
      // Cancelling is reported as an exception of its own kind. Checking the kind keeps a real
      // write error from passing as the user's choice.
      EXPECT_TRUE(vxm_is_save_cancellation(*result)) << c.name;
    }
    // A cancelled save leaves the document edited.
    EXPECT_EQ(model->dirty, !c.written) << c.name;
    std::filesystem::remove(file);
  }
}

TEST(PdfSignedWarning, OnlyARebuildOfDocumentLevelSignaturesWarns) {
  const std::string one = R"({"count":1,"emptyFields":0,"documentLevel":true,"fields":[{"field":"S","signer":"Ada"}]})";
  struct Case {
    const char* name;
    bool pdf;
    std::string signatures;
    bool original;
    VXMPdfSaveOptions::Preset preset;
    VXMSaveOperation operation;
    bool warns;
  };
  using P = VXMPdfSaveOptions::Preset;
  using Op = VXMSaveOperation;
  // The first row is the base, and the others change one column of it, except "untouched with a
  // preset", which changes two. An untouched document (original true) gives no warning with
  // P::none, but P::reduce brings the warning back.
  const std::vector<Case> cases = {
      {"edited, Save As", true, one, false, P::none, Op::saveAs, true},
      {"edited, Save To", true, one, false, P::none, Op::saveTo, true},
      {"Save keeps the signed bytes", true, one, false, P::none, Op::save, false},
      {"autosave", true, one, false, P::none, Op::autosave, false},
      {"untouched without options", true, one, true, P::none, Op::saveAs, false},
      {"untouched with a preset", true, one, true, P::reduce, Op::saveAs, true},
      {"field-level signatures only", true, R"({"count":2,"emptyFields":0,"documentLevel":false})", false, P::none, Op::saveAs, false},
      {"no signatures", true, R"({"count":0,"emptyFields":0,"documentLevel":true})", false, P::none, Op::saveAs, false},
      {"a report that does not decode", true, "not json", false, P::none, Op::saveAs, false},
      {"a drawing", false, one, false, P::none, Op::saveAs, false},
  };
  // The options object is shared by the whole process, so a preset left behind would leak into
  // later tests. The loop uses only EXPECT checks, so a failing row still reaches the line that
  // restores the preset.
  VXMPdfSaveOptions& options = VXMPdfSaveOptions::shared();
  const P savedPreset = options.preset;
  for (const Case& c : cases) {
    Fixture f;
    f.doc->pdf = c.pdf;
    auto model = std::make_shared<SignedFakeModel>();
    model->signatures = c.signatures;
    model->original = c.original;
    f.ctl->pdf_model = model;
    options.preset = c.preset;
    // For Op::save this stays empty although the test above sees a Save ask. The two do not
    // contradict each other: that question hangs on the save report, which this call is not given.
    std::optional<VXMPdfSignatureInfo> info = f.ctl->signatureWarningInfo(c.operation);
    EXPECT_EQ(info.has_value(), c.warns) << c.name;
  }
  options.preset = savedPreset;
  // The document is marked as a PDF but the controller has no pdf_model, so there is nobody to ask
  // for signatures and the answer must be empty rather than a crash.
  Fixture none;
  none.doc->pdf = true;
  EXPECT_FALSE(none.ctl->signatureWarningInfo(VXMSaveOperation::saveAs)) << "no model";
}

TEST(PdfSignedWarning, TheTextsFollowTheCountTheSignerAndTheOperation) {
  // This ending and the next string serve both the one-signature and the three-signature text
  // below. Their wording stays the same whatever the count; only the title and the opening
  // sentence follow it.
  const std::string wayOut =
      "\n\nTo keep the signature, cancel and use Save (Ctrl+S) on the original file instead: that save appends your "
      "changes and leaves the signed bytes exactly where they are.\n\nThis app does not validate or re-apply "
      "signatures.";
  const std::string rebuilt =
      ": it is rebuilt from scratch and its objects are renumbered, so the signed bytes are not preserved and the "
      "signature will no longer validate.";
  std::optional<VXMPdfSignatureInfo> one = vxm_pdf_signature_info(
      R"({"count":1,"emptyFields":0,"documentLevel":true,"fields":[{"field":"A"},{"field":"B","signer":""},{"field":"C","signer":"Ada"}]})");
  ASSERT_TRUE(one);
  // The first signer that is not empty wins: A has no signer entry, B has an empty one, so the
  // name comes from C. The count of 1 and the three listed fields are read independently: the
  // count sets the singular, the list sets the names.
  EXPECT_EQ(one->signer(), "Ada");
  // The flag separates the two ways to make a copy. False gives "Saving as a new file" with "Save
  // Anyway", true gives "Exporting a copy" with "Export Anyway".
  VXMPdfSignatureWarningTexts t = vxm_pdf_signature_warning_texts(*one, false);
  EXPECT_EQ(t.title, "Saving a copy will invalidate this document\u2019s digital signature.");
  // Every field the report lists is named.
  EXPECT_EQ(t.informative, "This PDF carries 1 digital signature at document level. The file states it was signed by "
                           "\u201c" "Ada\u201d. Saving as a new file writes a self-contained file" + rebuilt +
                               "\n\nThe signatures it breaks: \u201c" "A\u201d, \u201c" "B\u201d and \u201c" "C\u201d "
                               "(signed by \u201c" "Ada\u201d)." + wayOut);
  EXPECT_EQ(t.proceed, "Save Anyway");

  // Without a fields list the sentence about the signer and the paragraph of broken signatures are
  // both left out, while the count alone still yields the plural.
  std::optional<VXMPdfSignatureInfo> three = vxm_pdf_signature_info(R"({"count":3,"emptyFields":0,"documentLevel":true})");
  ASSERT_TRUE(three);
  t = vxm_pdf_signature_warning_texts(*three, true);
  EXPECT_EQ(t.title, "Saving a copy will invalidate this document\u2019s digital signatures.");
  EXPECT_EQ(t.informative, "This PDF carries 3 digital signatures at document level. Exporting a copy writes a "
                           "self-contained file" + rebuilt + wayOut);
  EXPECT_EQ(t.proceed, "Export Anyway");

  // A Save that rebuilds the file: the signatures whose byte range covers
  // the file are named, and only cancelling keeps them.
  std::optional<VXMPdfSignatureInfo> covering = vxm_pdf_signature_info(
      R"({"count":3,"emptyFields":0,"documentLevel":true,"fields":[{"field":"A","signer":"Ada","coveredBytes":900},)"
      R"({"field":"B"},{"field":"C","coveredBytes":400,"coversWholeFile":false}]})");
  ASSERT_TRUE(covering);
  // A (900 bytes) and C (400 bytes) carry coveredBytes and are named; B carries none and is left
  // out, unlike in the copy text, which names all fields. coversWholeFile being false does not
  // exclude C, and the opening still speaks of the reported count of 3.
  t = vxm_pdf_signature_save_texts(*covering);
  EXPECT_EQ(t.title, "Saving will invalidate this document\u2019s digital signatures.");
  EXPECT_EQ(t.informative,
            "This PDF carries 3 digital signatures at document level. The file states it was signed by \u201c" "Ada\u201d. "
            "This save cannot append your changes after the signed bytes: it rebuilds the file from scratch and "
            "renumbers its objects, so the signed bytes are not preserved and the signatures will no longer validate."
            "\n\nThe signatures it breaks: \u201c" "A\u201d (signed by \u201c" "Ada\u201d) and \u201c" "C\u201d."
            "\n\nTo keep the signatures, cancel: the file on disk stays as it is and your changes stay unsaved."
            "\n\nThis app does not validate or re-apply signatures.");
  EXPECT_EQ(t.proceed, "Save Anyway");

  // The answers of the model for the other writes.
  const std::vector<VXMPdfBrokenSignature> broken = vxm_pdf_broken_signatures(
      R"([{"field":"Approval","signer":"Ada","page":1},{"field":"Review","widgetRedacted":true}])");
  ASSERT_EQ(broken.size(), 2u);
  // The function expects an array, so an object gives an empty list and not an error.
  EXPECT_TRUE(vxm_pdf_broken_signatures("{}").empty());
  // A signer is added in brackets only where the entry has one, so Review appears by its field
  // name alone.
  t = vxm_pdf_signature_extract_texts(broken);
  EXPECT_EQ(t.title, "The extracted pages will not keep this document\u2019s digital signatures.");
  EXPECT_EQ(t.informative, "The new file is made of the chosen pages and its objects are numbered anew, so the "
                           "signatures \u201c" "Approval\u201d (signed by \u201c" "Ada\u201d) and \u201c" "Review\u201d do "
                           "not validate in it. This document itself is not changed and keeps its signed bytes.");
  EXPECT_EQ(t.proceed, "Extract Anyway");
  // Only entries with widgetRedacted are listed as taken away. Approval lacks the flag, so it is
  // named among the signatures that stop validating but not in the last sentence.
  EXPECT_EQ(vxm_pdf_signature_redaction_paragraph(broken),
            "\n\nThis document is signed. Every save after a redaction rebuilds the file, so its signatures "
            "\u201c" "Approval\u201d (signed by \u201c" "Ada\u201d) and \u201c" "Review\u201d will no longer validate. The "
            "redaction also takes away the signature field \u201c" "Review\u201d.");
  // With no broken signatures the result is an empty string. The non-empty form starts with its
  // own blank line, so either one can be appended to a text as it is.
  EXPECT_EQ(vxm_pdf_signature_redaction_paragraph({}), "");
}

}  // namespace
}  // namespace ctltest
