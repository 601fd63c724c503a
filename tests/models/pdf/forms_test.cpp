// The form through the model: the fields under a point and by name, the form
// as JSON (escaping, the hover snapshot, tab order), the fill commands as one
// step each (or a refusal with error 958 and no step), and a filled form that
// keeps its values and appearances through a save. Corpus files that carry a
// form give JSON that parses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/render_util.h"
#include "platform/tolvendi/logger.h"

namespace {

using pdftest::fixture_form;
using pdftest::form_file;

const std::string kFormsWidget = " /Type /Annot /Subtype /Widget /P 3 0 R";

// The centre of the named field's widget in world units.
std::pair<double, double> forms_centre(VXMPdfModel& model, const std::string& name) {
  std::optional<VXMPdfFormField> f = model.formFieldNamed(name);
  if (!f) return {-1, -1};
  return {f->rect.x + f->rect.width / 2, f->rect.y + f->rect.height / 2};
}

int forms_log_lines(const std::string& part, size_t since) {
  int n = 0;
  std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = since; i < entries.size(); ++i)
    if (entries[i].message.find(part) != std::string::npos) ++n;
  return n;
}

// How many history steps the model can undo (each undo counted, then redone).
int forms_undo_depth(VXMPdfModel& model) {
  int n = 0;
  while (model.canUndo() && n < 50) {
    model.undo();
    ++n;
  }
  for (int i = 0; i < n; ++i) model.redo();
  return n;
}

TEST(PdfModelForms, ADocumentWithoutAFormAnswersNothing) {
  auto model = modeltest::open(modeltest::pages_pdf(1));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->formFieldsJSON(), std::string(R"({"acroForm":false})"));
  EXPECT_FALSE(model->formFieldAtWorldX(10, 10));
  EXPECT_FALSE(model->formFieldNamed("x"));
  EXPECT_EQ(model->formFieldRectInWorldAtWorldX(10, 10), pdfp::LayoutRect{});
  EXPECT_TRUE(model->formTabOrderForPageIndex(0).empty());
}

TEST(PdfModelForms, FieldsUnderThePointByNameAndInTabOrder) {
  auto model = modeltest::open(fixture_form());
  ASSERT_TRUE(model);
  std::optional<VXMPdfFormField> name = model->formFieldNamed("name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->kind, "text");
  EXPECT_EQ(name->value, "Ann");
  EXPECT_EQ(name->page, 1);
  EXPECT_NEAR(name->rect.width, 200, 1e-6);
  EXPECT_NEAR(name->rect.height, 20, 1e-6);

  // Under the point: the same field and rectangle; the hover frame too.
  const auto [cx, cy] = forms_centre(*model, "name");
  std::optional<VXMPdfFormField> hit = model->formFieldAtWorldX(cx, cy);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->name, "name");
  EXPECT_EQ(hit->rect, name->rect);
  EXPECT_EQ(model->formFieldRectInWorldAtWorldX(cx, cy), name->rect);
  EXPECT_EQ(model->formFieldRectInWorldAtWorldX(-50, -50), pdfp::LayoutRect{});

  // A radio's second widget answers its index; a radio is never "checked",
  // a checkbox is when its value is its on-state.
  std::optional<VXMPdfFormField> colour = model->formFieldNamed("color");
  ASSERT_TRUE(colour);
  EXPECT_FALSE(colour->checked);
  std::optional<VXMPdfFormField> second =
      model->formFieldAtWorldX(colour->rect.x + 20 + 8, colour->rect.y + colour->rect.height / 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "color");
  EXPECT_EQ(second->widgetIndex, 1);
  EXPECT_FALSE(model->formFieldNamed("agree")->checked);

  const std::vector<std::string> order = model->formTabOrderForPageIndex(0);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "name");
  EXPECT_EQ(std::count(order.begin(), order.end(), "ro"), 0) << "a read-only field is not visited";
}

TEST(PdfModelForms, JsonEscapesNamesAndTheLaterWidgetWins) {
  // Two overlapping text fields (the later one wins under the point), a name
  // with a quote, a backslash and a control character, a UTF-8 name, a
  // field without widgets and one whose first widget is hidden.
  const std::string pdf = form_file(
      "<< /Fields [5 0 R 6 0 R 7 0 R 8 0 R] /DA (/Helv 10 Tf 0 g) >>",
      {
          "<< /FT /Tx /T (a\\\"b\\\\c\\001d) /Rect [100 100 300 140]" + kFormsWidget + " >>",
          "<< /FT /Tx /T <FEFF005300740072006100DF0065> /Rect [200 120 400 160]" + kFormsWidget + " >>",
          "<< /FT /Tx /T (lonely) >>",
          "<< /FT /Tx /T (twice) /TU (Your name) /Kids [9 0 R 10 0 R] >>",
          "<< /Parent 8 0 R /F 2 /Rect [10 10 50 30]" + kFormsWidget + " >>",
          "<< /Parent 8 0 R /Rect [60 10 110 30]" + kFormsWidget + " >>",
      },
      "[5 0 R 6 0 R 9 0 R 10 0 R]");
  auto model = modeltest::open(pdf);
  ASSERT_TRUE(model);
  const std::optional<std::string> text = model->formFieldsJSON();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("name":"a\"b\\c\u0001d")"), std::string::npos) << *text;
  const nlohmann::json j = nlohmann::json::parse(*text);
  ASSERT_EQ(j["fields"].size(), 4u);
  EXPECT_EQ(j["fields"][1]["name"], "Stra\u00dfe");
  EXPECT_EQ(j["fields"][2]["page"], 0) << "a field without widgets";

  std::optional<VXMPdfFormField> strasse = model->formFieldNamed("Stra\u00dfe");
  ASSERT_TRUE(strasse);
  const double overlapX = strasse->rect.x + 50, overlapY = strasse->rect.y + strasse->rect.height - 5;
  EXPECT_EQ(model->formFieldAtWorldX(overlapX, overlapY)->name, "Stra\u00dfe");
  EXPECT_EQ(model->formFieldRectInWorldAtWorldX(overlapX, overlapY), strasse->rect);

  std::optional<VXMPdfFormField> twice = model->formFieldNamed("twice");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->widgetIndex, 0);
  EXPECT_NEAR(twice->rect.width, 50, 1e-6) << "the first widget is hidden: the next one's rectangle";
  EXPECT_EQ(twice->tooltip, "Your name");
  EXPECT_EQ(model->formFieldNamed("lonely")->page, 0);
}

TEST(PdfModelForms, TheHoverSnapshotFollowsTheLayout) {
  auto model = modeltest::open(fixture_form());
  ASSERT_TRUE(model);
  auto first = model->vxm_widgetRectsSnapshot();
  EXPECT_EQ(model->vxm_widgetRectsSnapshot(), first) << "kept while nothing changed";
  model->applyOrganizeGridColumns(2);
  auto grid = model->vxm_widgetRectsSnapshot();
  EXPECT_NE(grid, first) << "another layout makes another snapshot";
  const pdfp::LayoutRect after = model->formFieldNamed("name")->rect;
  EXPECT_EQ(model->formFieldRectInWorldAtWorldX(after.x + 1, after.y + 1), after);
}

TEST(PdfModelForms, EveryFillIsOneStepOrARefusalWith958) {
  auto model = modeltest::open(fixture_form());
  ASSERT_TRUE(model);
  int changes = 0;
  model->onModelChanged = [&](const std::string&, bool) { ++changes; };
  VXMPdfModelError error;

  ASSERT_TRUE(model->setFormTextValue(std::string("Grace"), "name", &error));
  EXPECT_EQ(model->undoLabel(), "Fill Form Field");
  EXPECT_EQ(model->formFieldNamed("name")->value, "Grace");
  ASSERT_TRUE(model->toggleFormCheckboxForField("agree", &error));
  EXPECT_TRUE(model->formFieldNamed("agree")->checked);
  EXPECT_EQ(changes, 2) << "each fill reported its step";
  EXPECT_EQ(forms_undo_depth(*model), 2);

  // The radio button already on: yes, and no step.
  ASSERT_TRUE(model->chooseFormRadioForField("color", 0, &error));
  EXPECT_EQ(forms_undo_depth(*model), 2);
  ASSERT_TRUE(model->chooseFormRadioForField("color", 1, &error));
  EXPECT_EQ(model->undoLabel(), "Select Radio Button");
  EXPECT_EQ(forms_undo_depth(*model), 3);

  // A list click between options changes nothing; on an option it adds it.
  std::optional<VXMPdfFormField> fruits = model->formFieldNamed("fruits");
  ASSERT_TRUE(fruits);
  ASSERT_TRUE(model->selectFormListOptionForField("fruits", fruits->rect.x + 5, fruits->rect.bottom() - 1, true,
                                                  &error))
      << "below the last row";
  EXPECT_EQ(forms_undo_depth(*model), 3);
  ASSERT_TRUE(model->selectFormListOptionForField("fruits", fruits->rect.x + 5, fruits->rect.y + 2, true, &error));
  EXPECT_EQ(model->undoLabel(), "Select List Option");
  EXPECT_EQ(forms_undo_depth(*model), 4);
  EXPECT_FALSE(model->selectFormListOptionForField("nobody", 1, 1, false, &error));

  // A refusal: code 958 with the engine's reason; the undo label stays.
  const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
  VXMPdfModelError refused;
  EXPECT_FALSE(model->setFormTextValue(std::string("x"), "ro", &refused));
  EXPECT_EQ(refused.domain, "VXMPdf");
  EXPECT_EQ(refused.code, 958);
  EXPECT_FALSE(refused.description.empty());
  EXPECT_EQ(forms_log_lines("PDF CO-958: " + refused.description + " \u2014 the document was left unchanged.", mark),
            1);
  EXPECT_EQ(model->undoLabel(), "Select List Option");
  EXPECT_EQ(forms_undo_depth(*model), 4);

  // Reset puts the text back as one step.
  ASSERT_TRUE(model->pushFormButtonForField("reset", &error));
  EXPECT_EQ(model->undoLabel(), "Reset Form");
  EXPECT_EQ(forms_undo_depth(*model), 5);
}

TEST(PdfModelForms, AResetOverOnlyComboAndSignatureFieldsAddsNoStep) {
  const std::string pdf = form_file(
      "<< /Fields [5 0 R 6 0 R 7 0 R] /DA (/Helv 10 Tf 0 g) >>",
      {
          "<< /FT /Ch /Ff 131072 /T (pick) /Opt [(x) (y)] /V (y) /DV (x) /Rect [160 510 260 530]" + kFormsWidget +
              " >>",
          "<< /FT /Sig /T (sig) /Rect [50 50 250 90]" + kFormsWidget + " >>",
          "<< /FT /Btn /Ff 65536 /T (reset) /Rect [50 350 120 380] /A << /S /ResetForm >>" + kFormsWidget + " >>",
      },
      "[5 0 R 6 0 R 7 0 R]");
  auto model = modeltest::open(pdf);
  ASSERT_TRUE(model);
  const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
  VXMPdfModelError error;
  ASSERT_TRUE(model->pushFormButtonForField("reset", &error));
  EXPECT_FALSE(model->canUndo());
  EXPECT_EQ(forms_log_lines("PDF CO-1590: Reset Form left ", mark), 1);
}

TEST(PdfModelForms, AFilledFormKeepsItsValuesThroughASave) {
  auto model = modeltest::open(fixture_form());
  ASSERT_TRUE(model);
  VXMPdfModelError error;
  ASSERT_TRUE(model->setFormTextValue(std::string("Grace Hopper"), "name", &error));
  ASSERT_TRUE(model->toggleFormCheckboxForField("agree", &error));
  std::string why;
  const std::string saved = model->assembleDataWithError(&why);
  ASSERT_FALSE(saved.empty()) << why;
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);

  auto reopened = modeltest::open(saved);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->formFieldNamed("name")->value, "Grace Hopper");
  EXPECT_TRUE(reopened->formFieldNamed("agree")->checked);

  // qpdf reads the values from the saved file.
  if (pdftest::have_tool("qpdf")) {
    pdftest::TempFile file(saved);
    pdftest::TempFile out("", ".json");
    ASSERT_EQ(pdftest::run({"qpdf", "--json", "--json-key=acroform", file.path()}, out.path()), 0);
    const nlohmann::json j = nlohmann::json::parse(pdftest::read_file(out.path()), nullptr, false);
    ASSERT_TRUE(j.is_object());
    std::map<std::string, std::string> values;
    for (const nlohmann::json& f : j["acroform"]["fields"])
      if (f["value"].is_string()) {
        // qpdf writes strings with a "u:" (Unicode) prefix.
        std::string v = f["value"].get<std::string>();
        values[f.value("fullname", "")] = v.rfind("u:", 0) == 0 ? v.substr(2) : v;
      }
    EXPECT_EQ(values["name"], "Grace Hopper");
    EXPECT_EQ(values["agree"], "/Yes");
  }
  // The appearance shows in pdftoppm's picture: the text field is no longer blank.
  if (!pdftest::have(pdftest::Renderer::pdftoppm)) GTEST_SKIP() << "no pdftoppm";
  const pdftest::Raster before = pdftest::draw(pdftest::Renderer::pdftoppm, fixture_form(), 1, 72);
  const pdftest::Raster after = pdftest::draw(pdftest::Renderer::pdftoppm, saved, 1, 72);
  ASSERT_FALSE(before.empty() || after.empty());
  // The "name" widget: x 50..250, y 700..720 (y up) on a 792-point page.
  size_t changed = 0;
  for (int y = 792 - 720; y < 792 - 700; ++y)
    for (int x = 50; x < 250; ++x) {
      const size_t i = (size_t(y) * size_t(after.width) + size_t(x)) * 3;
      changed += before.rgb.compare(i, 3, after.rgb, i, 3) != 0;
    }
  EXPECT_GT(changed, 30u) << "the filled value is drawn in the field";
}

// A widget is drawn on the page whose /Annots list it. A fill's page text
// and pictures follow it there even when a damaged file's /P names another
// page (a campaign found one naming an outline item taken for a page): the
// text is the page's as a reopened save gives it, through undo and redo.
TEST(PdfModelForms, AFillRefreshesThePageThatListsTheWidgetWhateverItsPNames) {
  const std::string file = pdftest::raw_pdf(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) "
       "/DR << /Font << /Helv 6 0 R >> >> >> >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 272 720] /P 4 0 R "
       "/DA (/Helv 12 Tf 0 g) >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  auto model = modeltest::open(file);
  ASSERT_TRUE(model);
  const auto shows = [&](VXMPdfModel& m, int page) {
    return m.textForPageIndex(page, nullptr).value_or("").find("Filled") != std::string::npos;
  };
  ASSERT_FALSE(shows(*model, 0));  // read before the fill, so it is cached
  VXMPdfModelError error;
  ASSERT_TRUE(model->setFormTextValue(std::string("Filled"), "name", &error)) << error.debugDescription;
  EXPECT_TRUE(shows(*model, 0));
  EXPECT_FALSE(shows(*model, 1));
  std::string why;
  auto reopened = modeltest::open(model->assembleDataWithError(&why));
  ASSERT_TRUE(reopened) << why;
  EXPECT_TRUE(shows(*reopened, 0));
  EXPECT_FALSE(shows(*reopened, 1));
  ASSERT_TRUE(model->undo());
  EXPECT_FALSE(shows(*model, 0));
  ASSERT_TRUE(model->redo());
  EXPECT_TRUE(shows(*model, 0));
}

TEST(PdfModelForms, EveryCorpusFormGivesJsonThatParses) {
  std::vector<pdftest::CorpusEntry> files;
  for (pdftest::CorpusEntry& e : pdftest::read_corpus_manifest())
    if (e.features.find("acroform") != std::string::npos) files.push_back(std::move(e));
  if (files.empty()) GTEST_SKIP() << "no PDF corpus";
  int forms = 0;
  for (const auto& [file, password, features] : files) {
    VXMPdfModelError error;
    const std::string bytes = pdftest::read_file(pdftest::corpus_dir() + file);
    auto model = password.empty() ? VXMPdfModel::initWithData(bytes, &error)
                                  : VXMPdfModel::initWithData(bytes, password, &error);
    if (!model) continue;
    const std::optional<std::string> text = model->formFieldsJSON();
    ASSERT_TRUE(text) << file;
    EXPECT_FALSE(nlohmann::json::parse(*text, nullptr, false).is_discarded()) << file;
    ++forms;
  }
  std::cout << "corpus forms: " << forms << " of " << files.size() << " files with a form\n";
  EXPECT_GT(forms, 10);
}

}  // namespace
