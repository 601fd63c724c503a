// The tags palette in a real document window, shown from Window ▸ Tags and
// driven with QTest: alternate text typed and applied to a figure reaches the
// saved file as its /Alt (qpdf --json), on a tagged corpus file and on a
// file made in code; a language that is no tag is refused in orange and
// changes nothing; "Show title" writes /DisplayDocTitle; a pending edit of
// the field survives a reload of the tree; a click on a tag shows its page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "navigation_test_util.h"
#include "navigation_window_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdfui/tags/tags_view.h"

namespace {

using navwin::NavWindow;
using navwin::until;
using vxm::pdfui::VXMTagRowView;
using vxm::pdfui::VXMTagsPaletteView;

// The alternate texts of the file's structure elements by their role
// ("/Figure" -> "u:text"), as qpdf's JSON gives them (a rebuild may number
// the objects anew).
std::multimap<std::string, std::string> tgw_alts(const docwin::fs::path& file) {
  std::multimap<std::string, std::string> out;
  const nlohmann::json j =
      nlohmann::json::parse(pdfuitest::peer({"qpdf", "--json", "--json-key=qpdf", file.string()}), nullptr, false);
  if (!j.is_object() || !j.contains("qpdf")) return out;
  const nlohmann::json& objects = j["qpdf"][1];
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const nlohmann::json value = it.value().value("value", nlohmann::json());
    if (value.is_object() && value.contains("/Alt") && value["/Alt"].is_string())
      out.emplace(value.value("/S", ""), value["/Alt"].get<std::string>());
  }
  return out;
}

bool tgw_has_alt(const docwin::fs::path& file, const std::string& role, const std::string& alt) {
  const auto alts = tgw_alts(file);
  const auto [first, last] = alts.equal_range(role);
  return std::any_of(first, last, [&](const auto& entry) { return entry.second == "u:" + alt; });
}

// The catalog's value, as qpdf's JSON gives it.
nlohmann::json tgw_catalog(const docwin::fs::path& file) {
  const nlohmann::json j =
      nlohmann::json::parse(pdfuitest::peer({"qpdf", "--json", "--json-key=qpdf", file.string()}), nullptr, false);
  if (!j.is_object()) return nullptr;
  const nlohmann::json& objects = j["qpdf"][1];
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const nlohmann::json& value = it.value().value("value", nlohmann::json());
    if (value.is_object() && value.value("/Type", "") == "/Catalog") return value;
  }
  return nullptr;
}

struct TagsWindow : NavWindow {
  VXMTagsPaletteView* view = nullptr;
  TagsWindow(const std::string& name, const std::string& bytes) : NavWindow(name, bytes) {
    view = show<VXMTagsPaletteView>("Tags");
    if (view) {
      EXPECT_TRUE(until([&] { return !view->vm().loading && view->vm().supported; }));
    }
    docwin::settle();
  }
  VXMTagsVM& vm() const { return view->vm(); }
  // Clicks the row of the first element of that role, opening its ancestors first.
  int64_t clickFirst(const std::string& role) {
    for (const VXMTagRow& r : vm().rows) {
      const std::string& shown = r.mapped_type.empty() ? r.type : r.mapped_type;
      if (r.kind != "element" || shown != role || r.elem_id.empty()) continue;
      for (int64_t p = r.parent; p >= 0; p = vm().rows[size_t(p)].parent) vm().expanded.insert(p);
      view->showModel();
      const auto& shownRows = view->shownRows();
      for (size_t i = 0; i < shownRows.size(); ++i)
        if (shownRows[i] == r.id) view->list()->scrollToRow(i);
      VXMTagRowView* row = view->rowView(r.id);
      EXPECT_TRUE(row);
      if (!row) return -1;
      QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, row->height() / 2));
      docwin::settle();
      return r.id;
    }
    ADD_FAILURE() << "no " << role << " element";
    return -1;
  }
  docwin::fs::path saveCopy(const std::string& name) {
    const docwin::fs::path copy = dir.path / name;
    auto kept = Document::savePanelRunner();
    Document::savePanelRunner() = [&](Document&, VXMSaveOperation, const std::vector<std::string>&) {
      return std::optional<std::string>(copy.string());
    };
    doc->runModalSavePanelForSaveOperation(VXMSaveOperation::saveTo);
    settleFor();
    Document::savePanelRunner() = kept;
    return copy;
  }
  // Types the text into the alternate-text field and presses Apply.
  void applyAlt(const QString& text) {
    view->altField()->setFocus();
    view->altField()->selectAll();
    QTest::keyClicks(view->altField(), text);
    EXPECT_TRUE(view->applyButton()->isEnabled());
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    docwin::settle();
  }
};

TEST(TagsWindow, AltTextLanguageAndShowTitleOnAFileMadeInCode) {
  if (!pdfuitest::havePeer("qpdf")) GTEST_SKIP() << "no qpdf";
  TagsWindow w("tagged.pdf", navtest::taggedPdf());
  ASSERT_TRUE(w.view);
  const std::string original = docwin::slurp(w.file);
  EXPECT_EQ(w.view->content(), "tree");
  EXPECT_EQ(w.view->taggedStatus()->text(), "Tagged: Yes");
  EXPECT_EQ(w.view->taggedSeal()->symbol(), "checkmark.seal.fill");
  EXPECT_EQ(w.view->languageField()->text(), "en-GB");
  EXPECT_FALSE(w.view->showTitle()->isChecked());
  EXPECT_FALSE(w.view->altField()->isEnabled()) << "nothing selected";
  EXPECT_EQ(w.view->altHelp()->text().toStdString(),
            "Select a tag. A Figure without alternative text is invisible to a screen reader.");

  const int64_t figure = w.clickFirst("Figure");
  ASSERT_GE(figure, 0);
  EXPECT_EQ(w.vm().selected, figure);
  EXPECT_TRUE(w.view->altField()->isEnabled());
  EXPECT_FALSE(w.view->applyButton()->isEnabled()) << "no text yet";
  EXPECT_EQ(w.view->rowView(figure)->icon()->symbol(), "photo");
  EXPECT_EQ(w.view->altHelp()->text().toStdString(), "Read out in place of the Fig. Empty removes it.");
  // The panel is tall enough for its column: the help lies under the field, not over it.
  const QRect field(w.view->altField()->mapTo(w.view, QPoint(0, 0)), w.view->altField()->size());
  const QRect altHelp(w.view->altHelp()->mapTo(w.view, QPoint(0, 0)), w.view->altHelp()->size());
  EXPECT_GE(altHelp.top(), field.bottom()) << "the field ends at " << field.bottom() << " field top " << field.top() << " h " << field.height() << " help h " << altHelp.height() << " view " << w.view->height() << " minhint " << w.view->minimumSizeHint().height() << " win " << w.view->window()->height() << " visible " << w.view->altHelp()->isVisible();
  EXPECT_GE(w.view->height(), w.view->minimumSizeHint().height());
  w.applyAlt("A chart");
  ASSERT_TRUE(until([&] { return w.vm().selectedRow() && w.vm().selectedRow()->alt == "A chart"; }));
  EXPECT_FALSE(w.view->applyButton()->isEnabled()) << "the field counts as unedited again";
  EXPECT_TRUE(w.view->rowView(figure)->badge()->isVisible());
  EXPECT_TRUE(tgw_has_alt(w.saveCopy("alt.pdf"), "/Fig", "A chart"));

  // A pending edit survives a reload of the tree.
  w.view->altField()->selectAll();
  QTest::keyClicks(w.view->altField(), "pending");
  w.chooseOption("Tags", "Reload Tags from Document");
  ASSERT_TRUE(until([&] { return !w.vm().loading; }));
  docwin::settle();
  EXPECT_EQ(w.view->altField()->toPlainText(), "pending");

  // "en us" is refused in orange; the document is unchanged and the field keeps the text.
  const int64_t structure = w.model()->structTreeRevision();
  w.view->languageField()->setFocus();
  w.view->languageField()->selectAll();
  QTest::keyClicks(w.view->languageField(), "en us");
  QTest::keyClick(w.view->languageField(), Qt::Key_Return);
  docwin::settle();
  EXPECT_TRUE(w.view->statusShowsRefusal());
  EXPECT_NE(w.view->statusLine()->fullText().toStdString().find("\"en us\" is not a language tag"), std::string::npos)
      << w.view->statusLine()->fullText().toStdString();
  EXPECT_EQ(w.view->statusLine()->palette().color(QPalette::WindowText), QColor(255, 149, 0));
  EXPECT_EQ(w.view->statusLine()->toolTip(), w.view->statusLine()->fullText());
  EXPECT_EQ(w.model()->structTreeRevision(), structure);
  EXPECT_EQ(w.view->languageField()->text(), "en us");
  EXPECT_EQ(tgw_catalog(w.saveCopy("refused.pdf")).value("/Lang", ""), "u:en-GB");
  // Selecting a row brings the summary back, and drops both pending edits.
  w.clickFirst("Document");
  EXPECT_FALSE(w.view->statusShowsRefusal());
  EXPECT_EQ(w.view->languageField()->text(), "en-GB");

  // "Show title": the box follows the document once its change is read back.
  QTest::mouseClick(w.view->showTitle(), Qt::LeftButton);
  ASSERT_TRUE(until([&] { return w.vm().display_doc_title; }));
  docwin::settle();
  EXPECT_TRUE(w.view->showTitle()->isChecked());
  const nlohmann::json catalog = tgw_catalog(w.saveCopy("title.pdf"));
  ASSERT_TRUE(catalog.is_object());
  const nlohmann::json prefs = catalog.value("/ViewerPreferences", nlohmann::json());
  ASSERT_TRUE(prefs.is_object()) << catalog.dump();
  EXPECT_EQ(prefs.value("/DisplayDocTitle", false), true);

  // A click on a tag shows its page.
  w.clickFirst("P");
  EXPECT_TRUE(until([&] { return w.currentPage() == 1; })) << "the paragraph is on page 2";
  w.clickFirst("Figure");
  EXPECT_TRUE(until([&] { return w.currentPage() == 0; }));

  // The options menu.
  w.chooseOption("Tags", "Collapse All");
  EXPECT_EQ(w.view->shownRows().size(), 1u);
  w.chooseOption("Tags", "Expand All");
  EXPECT_EQ(w.view->shownRows().size(), w.vm().rows.size());

  // One undo step each (the alternate text, the display title; the refusal
  // made none): undone, Save writes the file's own bytes.
  int undos = 0;
  for (; undos < 10 && w.ctl().pdf_model->canUndo(); ++undos) w.trigger("undo:");
  EXPECT_EQ(undos, 2);
  ASSERT_TRUE(until([&] { return !w.vm().loading && !w.vm().display_doc_title; }));
  EXPECT_EQ(w.saved(), original);
}

TEST(TagsWindow, AltTextOnAFigureOfATaggedCorpusFile) {
  const std::string file = pdftest::corpus_dir() + "opf__436840.pdf";
  if (!pdfuitest::havePeer("qpdf") || !docwin::fs::exists(file)) GTEST_SKIP() << "no qpdf or corpus";
  TagsWindow w("corpus-tagged.pdf", docwin::slurp(file));
  ASSERT_TRUE(w.view);
  ASSERT_TRUE(w.vm().present);
  const int64_t figure = w.clickFirst("Figure");
  ASSERT_GE(figure, 0);
  const std::string elem = w.vm().rows[size_t(figure)].elem_id;
  w.applyAlt("A figure of the corpus");
  ASSERT_TRUE(until([&] { return w.vm().selectedRow() && w.vm().selectedRow()->alt == "A figure of the corpus"; }));
  EXPECT_EQ(w.vm().rows[size_t(*w.vm().selected)].elem_id, elem) << "found again by its handle";
  // The role as the file writes it (the role map may make it a figure).
  const std::string role = "/" + w.vm().rows[size_t(figure)].type;
  EXPECT_TRUE(tgw_has_alt(w.saveCopy("corpus-alt.pdf"), role, "A figure of the corpus")) << role;
  EXPECT_FALSE(tgw_has_alt(w.file, role, "A figure of the corpus")) << "Save To leaves the file";
  w.saved();
  EXPECT_TRUE(tgw_has_alt(w.file, role, "A figure of the corpus")) << "Save appends it to the file";
}

TEST(TagsWindow, ADocumentWithoutStructureAndADrawing) {
  {
    NavWindow w("plain.pdf", pdftest::make_pdf());
    auto* view = w.show<VXMTagsPaletteView>("Tags");
    ASSERT_TRUE(view);
    ASSERT_TRUE(until([&] { return !view->vm().loading && view->vm().supported; }));
    docwin::settle();
    EXPECT_EQ(view->content(), "tree");
    EXPECT_EQ(view->statusLine()->fullText(), "No structure tree.");
    EXPECT_EQ(view->taggedStatus()->text(), "Tagged: No");
    EXPECT_EQ(view->taggedSeal()->symbol(), "seal");
    EXPECT_FALSE(view->menuAction("Expand All")->isEnabled());
    EXPECT_FALSE(view->menuAction("Collapse All")->isEnabled());
    EXPECT_TRUE(view->menuAction("Reload Tags from Document")->isEnabled());
    // "Show title" on a document that states nothing sends true.
    QTest::mouseClick(view->showTitle(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return view->vm().display_doc_title; }));
  }
  NavWindow drawing("drawing.svg", docwin::kDrawing);
  auto* view = drawing.show<VXMTagsPaletteView>("Tags");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->content(), "unsupported");
  EXPECT_FALSE(view->menuAction("Reload Tags from Document")->isEnabled());
}

}  // namespace
