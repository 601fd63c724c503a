// Bates numbering, header and footer and watermarks as a user meets them:
// the dialog (its identifiers, widths, pickers, fields that refuse what
// their ranges do not allow, Return and Escape), the commands through the
// window's menus on real PDF files read back by the peers (pdftotext, qpdf,
// pdftoppm), one undo step back to the original bytes, and the report of
// the model's answers.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include "../pdfui_test_util.h"
#include "pdf/render_util.h"
#include "pdfui/stamping/batch_ops_commands.h"
#include "pdfui/stamping/batch_ops_view.h"

namespace {

using namespace pdfuitest;
using vxm::pdfui::VXMBatchInfo;
using vxm::pdfui::VXMBatchKind;
using vxm::pdfui::VXMBatchNumberField;
using vxm::pdfui::VXMBatchOpsDialog;

// The cast is to a reference, so a dialog of another type throws instead of giving null. The wait
// of up to 30 seconds lets the window come up before the tests type into it.
VXMBatchOpsDialog& batch_shown(QDialog& d) {
  auto& dialog = dynamic_cast<VXMBatchOpsDialog&>(d);
  dialog.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
  return dialog;
}

// Types into a field as a user does and ends the editing.
void batch_type(QLineEdit* field, const QString& text) {
  // The assertion leaves only this helper, so after a missing field the caller goes on with the
  // failure recorded.
  ASSERT_TRUE(field);
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  // No Return is pressed and the focus stays in the field, so the signal that ends an editing is
  // sent by hand.
  Q_EMIT field->editingFinished();
}

void batch_from_to(VXMBatchOpsDialog& dialog, int from, int to) {
  // From and To are disabled while All is chosen, and a disabled field takes no typing, so the
  // radio button comes first.
  dialog.view->control<QRadioButton>("range.range")->click();
  batch_type(dialog.view->control<QLineEdit>("from"), QString::number(from));
  batch_type(dialog.view->control<QLineEdit>("to"), QString::number(to));
}

bool batch_apply(VXMBatchOpsDialog& dialog) {
  QPushButton* apply = dialog.view->applyButton();
  EXPECT_TRUE(apply->isEnabled());
  // click() does nothing on a disabled button, and the result would then not be Accepted. The
  // handlers below return this value as their answer to the command.
  apply->click();
  return dialog.result() == QDialog::Accepted;
}

// The /Subtype of every annotation of each page, as qpdf's JSON gives them
// (an /Annots array held directly or by reference).
std::vector<std::vector<std::string>> batch_annotation_kinds(const path& file) {
  const std::string text = peer({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", file.string()});
  std::vector<std::vector<std::string>> out;
  // No output from qpdf gives an empty list, which equals none of the expected lists, as those
  // hold one entry per page.
  if (text.empty()) return out;
  const nlohmann::json j = nlohmann::json::parse(text);
  // In qpdf's JSON the qpdf entry is a pair: a header first, then the map of objects with keys
  // like obj:5 0 R.
  const nlohmann::json& objects = j.at("qpdf").at(1);
  // Follows one reference: the string 5 0 R is looked up as obj:5 0 R and its value returned. A
  // name such as /Watermark is a string too, but has no such key and comes back as it is, as does
  // a value held directly.
  auto value = [&](const nlohmann::json& v) -> nlohmann::json {
    if (v.is_string() && objects.contains("obj:" + v.get<std::string>()))
      return objects.at("obj:" + v.get<std::string>()).at("value");
    return v;
  };
  for (const nlohmann::json& page : j.at("pages")) {
    std::vector<std::string> kinds;
    const nlohmann::json dict = value(page.at("object"));
    // A page without /Annots reads as an empty array and still adds its empty list, so a place in
    // the result stays the page's place in the document.
    for (const nlohmann::json& annot : value(dict.value("/Annots", nlohmann::json::array())))
      kinds.push_back(value(annot).value("/Subtype", ""));
    out.push_back(kinds);
  }
  return out;
}

TEST(BatchOpsDialogWindow, ControlsFollowTheKind) {
  ctltest::app();
  const VXMBatchInfo info{12, 3, "Mar 4, 2025"};
  VXMBatchOpsDialog bates(VXMBatchKind::bates, info, VXMSetupUnits::points);
  VXMBatchOpsDialog footer(VXMBatchKind::headerFooter, info, VXMSetupUnits::centimeters);
  VXMBatchOpsDialog mark(VXMBatchKind::watermark, info, VXMSetupUnits::points);
  EXPECT_EQ(bates.windowTitle(), "Bates Numbering");
  EXPECT_EQ(bates.view->width(), 480);
  EXPECT_EQ(footer.view->width(), 560);
  EXPECT_EQ(mark.view->width(), 480);
  EXPECT_FALSE(bates.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(bates.view->control<QComboBox>("anchor")->count(), 6);
  EXPECT_EQ(mark.view->control<QComboBox>("anchor")->count(), 7);
  EXPECT_EQ(mark.view->control<QComboBox>("anchor")->currentText(), "Centre");
  EXPECT_EQ(footer.view->control<QComboBox>("anchor"), nullptr) << "the header and footer has no position";
  EXPECT_EQ(bates.view->control<QComboBox>("digits")->currentText(), "6");
  EXPECT_EQ(bates.view->control<QComboBox>("digits")->count(), 10);
  EXPECT_EQ(bates.view->control<QLabel>("preview")->text().toStdString(), "000001 \u2026 000012");
  EXPECT_EQ(footer.view->control<QLineEdit>("marginh")->text(), "1.27") << "36 points in centimetres";
  EXPECT_EQ(footer.view->control<QLineEdit>("bottomright")->text(), "{page} / {pages}");
  // Here the widgets are found by their full object names, which carry the kind, as in
  // vxm.dialog.headerfooter.topleft; control() takes only the part after the kind.
  for (const char* id : {"topleft", "topcentre", "topright", "bottomleft", "bottomcentre", "date", "size", "font",
                         "color", "from", "to", "parity", "marginv", "ok", "cancel", "range.all", "range.range"})
    EXPECT_TRUE(footer.view->findChild<QWidget*>(QStringLiteral("vxm.dialog.headerfooter.") + id)) << id;
  for (const char* id : {"text", "rotation", "opacity", "medium"})
    EXPECT_TRUE(mark.view->findChild<QWidget*>(QStringLiteral("vxm.dialog.watermark.") + id)) << id;
  // All shows its pages in the disabled fields; From enables them unchanged.
  QLineEdit* from = bates.view->control<QLineEdit>("from");
  EXPECT_FALSE(from->isEnabled());
  EXPECT_EQ(bates.view->control<QLineEdit>("to")->text(), "12");
  bates.view->control<QRadioButton>("range.range")->click();
  EXPECT_TRUE(from->isEnabled());
  EXPECT_EQ(from->text(), "1");
  EXPECT_EQ(bates.view->control<QLabel>("count")->text(), "12 pages");
}

TEST(BatchOpsDialogWindow, FieldsRefuseWhatTheirRangesDoNotAllow) {
  ctltest::app();
  VXMBatchOpsDialog d(VXMBatchKind::bates, {12, 1, ""}, VXMSetupUnits::points);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 30000));
  // The cases run in order on one dialog, so a refused entry must leave what stood before: 0.25
  // and 721 leave the size at its default 10, and -4 leaves start at 1. Not every value out of
  // range is dropped: From 999 ends at the last page, 12, and a margin of -1 ends at 0 and not at
  // the default 36.
  const struct {
    const char* field;
    const char* typed;
    // Reads the model when the check is made, after the typing; a plain value stored here would be
    // the one from before.
    std::function<double()> value;
    double expected;
  } cases[] = {
      {"size", "0.25", [&] { return d.model.params.appearance.sizePt; }, 10},
      {"size", "721", [&] { return d.model.params.appearance.sizePt; }, 10},
      {"size", "12.5", [&] { return d.model.params.appearance.sizePt; }, 12.5},
      {"start", "-4", [&] { return double(d.model.params.start); }, 1},
      {"start", "0", [&] { return double(d.model.params.start); }, 0},
      {"from", "0", [&] { return double(d.model.params.range.from); }, 1},
      {"from", "999", [&] { return double(d.model.params.range.from); }, 12},
      {"marginh", "-1", [&] { return d.model.params.marginHPt; }, 0},
  };
  d.view->control<QRadioButton>("range.range")->click();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
    auto* field = d.view->control<VXMBatchNumberField>(c.field);
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    // Leaving the field: a refused text goes, the value stays.
    d.view->control<QLineEdit>("prefix")->setFocus();
    field->commit();
    EXPECT_EQ(c.value(), c.expected);
    // The field has to show what the model holds, so a refused 721 turns back into 10.
    EXPECT_EQ(field->text().toDouble(), c.expected);
  }
  // Start 0 numbers from 000000; From 12 beyond To selects nothing.
  EXPECT_EQ(d.view->control<QLabel>("count")->text(), "1 page");
  batch_type(d.view->control<QLineEdit>("to"), "3");
  EXPECT_EQ(d.view->control<QLabel>("count")->text(), "0 pages");
  EXPECT_FALSE(d.view->applyButton()->isEnabled());
  // Return does nothing while Apply is disabled; Escape cancels.
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(BatchOpsDialogWindow, NoticeFollowsTheWatermarkMedium) {
  ctltest::app();
  VXMBatchOpsDialog d(VXMBatchKind::watermark, {3, 1, ""}, VXMSetupUnits::points);
  auto* icon = d.view->control<QLabel>("permanence.icon");
  auto* notice = d.view->control<QLabel>("permanence.text");
  EXPECT_EQ(icon->property("symbol").toString(), "info.circle");
  QComboBox* medium = d.view->control<QComboBox>("medium");
  ASSERT_EQ(medium->count(), 3);
  EXPECT_EQ(medium->itemText(0), "Annotation (removable, over the page)");
  // The place in the list is not the number of the medium: item 0 stands for medium 2 and item 2
  // for medium 1, so an index has to be mapped before it reaches params.
  medium->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the test
  // sends it.
  Q_EMIT medium->activated(2);
  EXPECT_EQ(d.model.params.medium, 1) << "behind the page";
  EXPECT_EQ(icon->property("symbol").toString(), "exclamationmark.triangle");
  EXPECT_TRUE(notice->text().startsWith("This is written into the page content"));
  // A text of blanks disables Apply.
  QLineEdit* text = d.view->control<QLineEdit>("text");
  text->selectAll();
  // insert puts the tab into the text; pressed as a key it would move the focus to the next field.
  text->insert(" \t\u00A0");
  EXPECT_EQ(d.model.params.text, " \t\u00A0");
  EXPECT_FALSE(d.view->applyButton()->isEnabled());
}

TEST(BatchOpsWindow, BatesOnPagesThreeToFiveNumbersThoseAndUndoesToTheFile) {
  if (!havePeer("pdftotext")) GTEST_SKIP() << "no pdftotext";
  PdfWindow w("bates.pdf", textPages(6, "Page"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  Alerts alerts;
  // The handler has to be in place before the menu command runs, since it answers the dialog which
  // that command opens.
  Dialogs dialogs([](QDialog& d) {
    VXMBatchOpsDialog& dialog = batch_shown(d);
    EXPECT_EQ(dialog.windowTitle(), "Bates Numbering");
    QTest::keyClicks(dialog.view->control<QLineEdit>("prefix"), "ABC");
    batch_from_to(dialog, 3, 5);
    EXPECT_EQ(dialog.view->control<QLabel>("preview")->text().toStdString(), "ABC000001 \u2026 ABC000003");
    return batch_apply(dialog);
  });
  const size_t mark = ctltest::logMark();
  w.choose({"Layout", "Bates Numbering\u2026"});
  EXPECT_EQ(dialogs.runs, 1);
  EXPECT_TRUE(alerts.seen.empty());
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-966: Bates Numbering on 3 page(s): ABC000001 \u2026 ABC000003", mark), 1);
  EXPECT_TRUE(w.edited());
  w.saved();
  for (int page = 1; page <= 6; ++page) {
    SCOPED_TRACE(page);
    const std::string text = pageText(w.file, page);
    EXPECT_NE(text.find("Page " + std::to_string(page - 1)), std::string::npos) << text;
    // Numbering starts at the first selected page: page 3 gets ABC000001 and page 5 gets
    // ABC000003. On the other pages the label has no meaning and is not looked for.
    const std::string label = "ABC00000" + std::to_string(page - 2);
    EXPECT_EQ(text.find("ABC") != std::string::npos, page >= 3 && page <= 5) << text;
    if (page >= 3 && page <= 5) {
      EXPECT_NE(text.find(label), std::string::npos) << text;
    }
  }
  // The undo comes after a save, so the undo step has to outlast saving to reach the original
  // bytes.
  w.trigger("undo:");
  EXPECT_EQ(w.saved(), original) << "one undo step takes the numbers off";
}

TEST(BatchOpsWindow, FooterShowsEachPagesNumber) {
  if (!havePeer("pdftotext")) GTEST_SKIP() << "no pdftotext";
  PdfWindow w("footer.pdf", textPages(4, "Page"));
  ASSERT_TRUE(w.doc);
  Dialogs dialogs([](QDialog& d) {
    VXMBatchOpsDialog& dialog = batch_shown(d);
    EXPECT_EQ(dialog.windowTitle(), "Header and Footer");
    return batch_apply(dialog);  // "{page} / {pages}" at the bottom right, as it opens
  });
  w.choose({"Layout", "Header and Footer\u2026"});
  w.saved();
  for (int page = 1; page <= 4; ++page) {
    std::string text = pageText(w.file, page);
    std::erase(text, ' ');  // small text comes out with its spaces squeezed
    // {page} is filled in for each page and {pages} is the page count of 4, which gives 1/4 to
    // 4/4.
    EXPECT_NE(text.find(std::to_string(page) + "/4"), std::string::npos) << page << ": " << text;
    EXPECT_EQ(text.find("{page}"), std::string::npos);
  }
}

TEST(BatchOpsWindow, RemovableWatermarksComeAndGoAsAnnotations) {
  if (!havePeer("qpdf") || !pdftest::have(pdftest::Renderer::pdftoppm)) GTEST_SKIP() << "no qpdf or pdftoppm";
  PdfWindow w("mark.pdf", textPages(5, "Page"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  QAction* remove = docwin::menuItem({"Layout", "Remove Watermarks"});
  ASSERT_TRUE(remove);
  // The item's enabled state is worked out at validation, so it is validated before it is read.
  VXMResponderChain::validate(remove);
  EXPECT_FALSE(remove->isEnabled()) << "nothing to remove yet";
  Dialogs dialogs([](QDialog& d) {
    VXMBatchOpsDialog& dialog = batch_shown(d);
    batch_from_to(dialog, 1, 3);
    return batch_apply(dialog);
  });
  w.choose({"Layout", "Watermark\u2026"});
  w.saved();
  using Kinds = std::vector<std::vector<std::string>>;
  const std::vector<std::string> mark{"/Watermark"}, none;
  EXPECT_EQ(batch_annotation_kinds(w.file), (Kinds{mark, mark, mark, none, none}));
  // pdftoppm draws the marks on pages 1 to 3 only.
  for (int page : {1, 4}) {
    // Page 1 stands for the marked pages and must differ from its original drawing; page 4 stands
    // for the unmarked ones and must show no differing pixel.
    const auto before = pdftest::draw(pdftest::Renderer::pdftoppm, original, page, 36);
    const auto after = pdftest::draw(pdftest::Renderer::pdftoppm, docwin::slurp(w.file), page, 36);
    EXPECT_EQ(pdftest::differing_pixels(before, after) > 0, page == 1) << page;
  }
  w.choose({"Layout", "Remove Watermarks"});
  w.saved();
  EXPECT_EQ(batch_annotation_kinds(w.file), (Kinds{none, none, none, none, none}));
  // Two commands are undone in reverse: this step brings the removed annotations back, and the
  // next one takes the watermark off and gives the original bytes.
  w.trigger("undo:");
  w.saved();
  EXPECT_EQ(batch_annotation_kinds(w.file), (Kinds{mark, mark, mark, none, none}));
  w.trigger("undo:");
  EXPECT_EQ(w.saved(), original);
}

TEST(BatchOpsWindow, ARefusalShowsWhyAndChangesNothing) {
  PdfWindow w("content.pdf", textPages(2, "Page"));
  ASSERT_TRUE(w.doc);
  // A watermark written into the page content cannot be removed.
  Dialogs dialogs([](QDialog& d) {
    VXMBatchOpsDialog& dialog = batch_shown(d);
    QComboBox* medium = dialog.view->control<QComboBox>("medium");
    // Item 1 writes into the page content, unlike the default item 0, so Remove Watermarks finds
    // no annotation to take off.
    medium->setCurrentIndex(1);
    Q_EMIT medium->activated(1);
    return batch_apply(dialog);
  });
  w.choose({"Layout", "Watermark\u2026"});
  const std::string stamped = w.saved();
  QAction* remove = docwin::menuItem({"Layout", "Remove Watermarks"});
  VXMResponderChain::validate(remove);
  EXPECT_FALSE(remove->isEnabled());
  Alerts alerts;
  // Calling the command itself goes past the disabled menu item, so the refusal has to come from
  // the command.
  vxm::pdfui::x_layout_remove_watermarks(*w.doc->doc_gui);  // as a stale menu would
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].style, CommandAlert::Style::warning);
  EXPECT_EQ(alerts.seen[0].message, "Remove Watermarks was not applied");
  EXPECT_EQ(alerts.seen[0].informative,
            "There is no removable watermark in range (one added as page content cannot be removed at all)")
      << "the engine's reason without its internal prefix";
  EXPECT_FALSE(w.edited());
  EXPECT_EQ(w.saved(), stamped);
}

// The report of answers the model gives, on a controller over a fake model.
TEST(BatchOpsReport, AnswersBecomeLinesAndAlerts) {
  ctltest::Fixture f;
  auto model = std::make_shared<ctltest::FakePdfModel>();
  model->pages = 5;
  f.ctl->pdf_model = model;
  f.doc->boot_window = false;
  Alerts alerts;
  bool editedAtAlert = false;
  // This runner also notes the document's edited flag at the moment the alert would show; read
  // after the command, the flag could not tell whether it was set before or after the alert.
  vxm::pdfui::commandAlertRunner() = [&](const CommandAlert& a) {
    alerts.seen.push_back(a);
    editedAtAlert = f.doc->edited;
    return 0;
  };
  // The ok entry may be true or the number 1, while a string such as yes counts as a refusal. The
  // success with a warning alerts and the one without does not; both refusals alert, with a stock
  // reason when the answer has no error text. The labels join the log line of a success when the
  // answer gives them.
  const struct {
    nlohmann::json answer;
    std::string line;
    std::vector<std::string> alert;  // message, informative
  } cases[] = {
      {{{"ok", true}, {"pages", 4}, {"warning", "1 page added in this session was skipped (page 5): ..."}},
       "PDF CO-966: Remove Watermarks on 4 page(s)",
       {"Remove Watermarks applied to 4 page(s)", "1 page added in this session was skipped (page 5): ..."}},
      {{{"ok", 1}, {"pages", 2}, {"first", "A1"}, {"last", "A2"}}, "PDF CO-966: Remove Watermarks on 2 page(s): A1 \u2026 A2", {}},
      {{{"ok", false}}, "PDF CO-966: Remove Watermarks \u2014 the model refused the operation; the document is unchanged",
       {"Remove Watermarks was not applied", "the model refused the operation"}},
      {{{"ok", "yes"}, {"error", "watermark: no page in range"}},
       "PDF CO-966: Remove Watermarks \u2014 watermark: no page in range; the document is unchanged",
       {"Remove Watermarks was not applied", "watermark: no page in range"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    alerts.seen.clear();
    model->batch_answer = c.answer;
    // The model is dirty and the document not yet edited, so the command itself has to set edited
    // before a success alerts; after a refusal it has to stay false.
    model->dirty = true;
    f.doc->edited = false;
    const size_t mark = ctltest::logMark();
    vxm::pdfui::x_layout_remove_watermarks(*f.ctl);
    // The command covers the whole document: pages 1 to 5 with parity 0.
    EXPECT_EQ(model->calls.back(), "removeWatermarksFrom 1 5 0");
    EXPECT_EQ(ctltest::logLinesWith(c.line, mark), 1);
    if (c.alert.empty()) {
      EXPECT_TRUE(alerts.seen.empty());
      continue;
    }
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].message, c.alert[0]);
    EXPECT_EQ(alerts.seen[0].informative, c.alert[1]);
    // The case with the number 1 has no alert and has already left the loop body, so testing for a
    // boolean is enough here.
    const bool ok = c.answer.value("ok", nlohmann::json()).is_boolean() && c.answer["ok"].get<bool>();
    EXPECT_EQ(alerts.seen[0].style, ok ? CommandAlert::Style::informational : CommandAlert::Style::warning);
    EXPECT_EQ(editedAtAlert, ok) << "a success is resynced before its alert";
  }
  // Without pages the command only logs.
  model->pages = 0;
  const size_t mark = ctltest::logMark();
  model->calls.clear();
  vxm::pdfui::x_layout_remove_watermarks(*f.ctl);
  EXPECT_TRUE(model->calls.empty());
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-966: Remove Watermarks needs an open PDF document", mark), 1);
}

}  // namespace
