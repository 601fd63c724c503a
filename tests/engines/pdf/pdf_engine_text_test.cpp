// The PDF engine's text formatting over a fake model and canvas, with the
// installed faces of a private fontconfig configuration that names exactly
// the font files each case needs: a family with regular and bold but no
// italic (DejaVu Sans Mono), one with a regular face only (DejaVu Math TeX
// Gyre), one with all four (Liberation Serif), and one with a bold face only
// (DejaVu Serif). Covers the text target, the faces and the palette's
// dictionaries, every control's availability and explanation, and each road
// of the restyle commands with its exact alert.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engines/core/doc_manager.h"
#include "engines/core/pdf_engine_canvas.h"
#include "engines/core/text_edit_state.h"
#include "engines/engine_test_util.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/pdf/pdf_engine_fakes.h"
#include "platform/tolvendi/logger.h"

namespace {

namespace fs = std::filesystem;
using enginetest::answer_of;
using enginetest::drain_main_queue;

// These are family names as fontconfig reports them, and the tests expect exactly the faces noted
// here. They have to agree with the file list in PdfTextFonts: linking an oblique Sans Mono file,
// for instance, would break the cases that expect its italic to be missing.
constexpr const char* kTextDuo = "DejaVu Sans Mono";          // regular, bold
constexpr const char* kTextSolo = "DejaVu Math TeX Gyre";     // regular only
constexpr const char* kTextQuad = "Liberation Serif";         // all four
constexpr const char* kTextBoldOnly = "DejaVu Serif";         // bold only

// The private configuration: the fonts linked into a folder of their own.
struct PdfTextFonts {
  fs::path dir;
  // Each TextRig hands this one book to its engine, so the rigs share it and the configuration is
  // parsed once.
  std::shared_ptr<VXMPdfFaceBook> book;
  // Turns false as soon as one listed file is absent. The cases that need real faces then skip
  // instead of failing on a machine without these fonts.
  bool complete = true;

  PdfTextFonts() {
    // The process id keeps test processes that run side by side out of each other's folder.
    dir = fs::temp_directory_path() / ("vxm-pdf-text-fonts-" + std::to_string(::getpid()));
    // A run that died before its destructor may have left a folder under the same process id.
    // create_symlink throws when the link already exists, so the folder has to be emptied first.
    fs::remove_all(dir);
    fs::create_directories(dir / "fonts");
    for (const char* file :
         {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
          "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
          "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
          "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
          "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf"}) {
      // A missing file is only noted and the rest are still linked, because tests without the font
      // check build a rig, and with it the book, all the same.
      if (!fs::exists(file)) {
        complete = false;
        continue;
      }
      fs::create_symlink(file, dir / "fonts" / fs::path(file).filename());
    }
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before fromConfigFile reads it. The cache folder lies inside the private one and goes away
    // with it, leaving the user's own fontconfig cache alone.
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                      << "<fontconfig><dir>" << (dir / "fonts").string() << "</dir><cachedir>"
                                      << (dir / "cache").string() << "</cachedir></fontconfig>\n";
    book = VXMPdfFaceBook::fromConfigFile((dir / "fonts.conf").string());
  }
  // The error_code overload is used because an exception leaving a destructor would end the
  // process. remove_all deletes the links themselves and does not follow them, so the installed
  // fonts stay.
  ~PdfTextFonts() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Built on first use and destroyed at program exit. The TextRig constructor calls this, so even
  // a test that checks no face creates the folder.
  static PdfTextFonts& shared() {
    static PdfTextFonts fonts;
    return fonts;
  }
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper
// function it would leave only the helper while the test ran on. The do/while makes it a single
// statement that takes a semicolon.
#define PDF_TEXT_NEEDS_FONTS()                                                      \
  do {                                                                              \
    if (!PdfTextFonts::shared().complete) GTEST_SKIP() << "a test font is missing"; \
  } while (0)

// The page text, the selected text box and the restyles, recorded.
class TextFakeModel : public PdfOnePageFakeModel {
 public:
  bool selection = false;
  // -1 means no caret. 0 is a real position before the first character and is enough to make the
  // page text the target.
  int caret = -1;
  std::optional<VXMPdfTextAttributes> attributes;
  bool textBoxSelected = false;
  // Kept apart from textBoxSelected: the flag says that a box is selected, this holds what the box
  // contains. selectedBox() sets both together.
  std::optional<VXMPdfSelectedTextBox> box;
  // The answer of both the size and the face restyle. The cases use 1 for applied, 0 for nothing
  // marked to restyle and 2 for refused, the last with restyleReason filled in.
  int64_t restyleAnswer = 1;
  std::string restyleReason;
  // Empty lets the family through; a text here is the explanation the user should see.
  std::optional<std::string> fontRefusal;
  bool boxAccept = true;
  std::string boxRefusal;
  bool paintAccept = true;
  std::string paintReason;
  // One list for every recorded call, in order, so a comparison with it also proves that no other
  // recorded call was made.
  std::vector<std::string> calls;


  bool hasTextSelection() const override { return selection; }
  int textCaretIndex() const override { return caret; }
  std::optional<VXMPdfTextAttributes> textSelectionAttributes() override { return attributes; }
  bool pdfSelectedAnnotIsTextBox() override { return textBoxSelected; }
  std::optional<VXMPdfSelectedTextBox> selectedTextBoxForEngine() override { return box; }
  // Dumping the size through JSON gives a fixed spelling, so 14 is recorded as "size 14.0". The
  // colour components are left out of the record; only the fact that a colour was set shows, as a
  // trailing "colour".
  int64_t restyleTextSelectionSetSize(bool setSize, double sizePt, bool setColor, double, double, double,
                                      std::string* reason) override {
    calls.push_back("size " + std::string(setSize ? "" : "(off) ") + nlohmann::json(sizePt).dump() +
                    (setColor ? " colour" : ""));
    *reason = restyleReason;
    return restyleAnswer;
  }
  int64_t restyleTextSelectionSetFace(const std::string& face, std::string* reason) override {
    calls.push_back("face " + face);
    *reason = restyleReason;
    return restyleAnswer;
  }
  // The question itself is recorded too, which lets a test see that the font was checked when a
  // canvas box changes its face.
  std::optional<std::string> textBoxFontRefusalForFamily(const std::string& family) override {
    calls.push_back("refusal? " + family);
    return fontRefusal;
  }
  // Records the arguments as one JSON array in the order page, object, text, size, fill, stroke
  // set, stroke, family, alignment. A missing family appears as "-", so it can be told from an
  // empty name.
  bool setTextBoxAtPageIndex(int64_t page, int64_t obj, const std::string& text, double size, double r, double g,
                             double b, bool strokeSet, double sr, double sg, double sb,
                             const std::optional<std::string>& family, int64_t align, std::string* refusal) override {
    nlohmann::json j = {page, obj, text, size, {r, g, b}, strokeSet, {sr, sg, sb}, family.value_or("-"), align};
    calls.push_back("box " + j.dump());
    *refusal = boxRefusal;
    return boxAccept;
  }
  // The request is kept as the exact string received, so a test notices if the engine rewrites it
  // on the way. The answer is a plain bool here, unlike the numbered answers of the restyles.
  bool applyPaintToSelectionJSON(const std::string& request, std::string* reason) override {
    calls.push_back("paint " + request);
    *reason = paintReason;
    return paintAccept;
  }
};

// The getters answer from the fields, while the setters only record and leave the fields as they
// were. After a set call the engine therefore still reads the family, size and colour the test put
// in.
class TextFakeCanvas : public VXMPdfEngineCanvas {
 public:
  bool session = false;
  std::optional<std::string> family;
  // 0 stands for no known size, and an empty colour for no known colour; the palette's dictionary
  // then omits the entry.
  double size = 0;
  std::string colour;
  std::vector<std::string> calls;
  std::vector<std::string> alerts;

  bool pdfTextBoxSessionActive() const override { return session; }
  std::optional<std::string> pdfTextBoxFontFamily() const override { return family; }
  double pdfTextBoxFontSize() const override { return size; }
  std::string pdfTextBoxColorHex() const override { return colour; }
  void setPdfTextBoxFontFamily(const std::string& f) override { calls.push_back("family " + f); }
  void setPdfTextBoxFontSize(double s) override { calls.push_back("size " + nlohmann::json(s).dump()); }
  void setPdfTextBoxColorHex(const std::string& hex) override { calls.push_back("colour " + hex); }
  void vxm_pdfTextBoxRedrawDraft() override { calls.push_back("redraw"); }
  // Title and message go into one string, so a single comparison covers both texts and the number
  // of alerts.
  void showUserAlert(const std::string& title, const std::string& message) override {
    alerts.push_back(title + " | " + message);
  }
};

class TextFakeController : public enginetest::RecordingController {
 public:
  // Not owned: it points at the canvas inside the TextRig and is null until the rig's constructor
  // sets it.
  TextFakeCanvas* canvas = nullptr;
  VXMPdfEngineCanvas* pdfEngineCanvas() override { return canvas; }
};

// The order of the members matters. The engine is created from the model and controller, so they
// must be declared before it. Members are destroyed in reverse, so the rig drops its engine and
// controller before the canvas that the controller points to.
struct TextRig {
  std::shared_ptr<TextFakeModel> model = std::make_shared<TextFakeModel>();
  TextFakeCanvas canvas;
  std::shared_ptr<TextFakeController> controller = std::make_shared<TextFakeController>();
  std::shared_ptr<VXMPdfEngine> engine = VXMPdfEngine::create(model, controller);
  TextRig() {
    controller->canvas = &canvas;
    // Replaces the engine's face book with the private one, so the fonts installed on the machine
    // cannot change a result.
    engine->faces = PdfTextFonts::shared().book;
  }
  // Page text set in a face of the family (selected).
  void pageText(const std::string& family, bool bold = false, bool italic = false) {
    // The selection flag makes the page text the target; the attributes tell which family and
    // style it is in. Both are needed for the bold and italic cases.
    model->selection = true;
    VXMPdfTextAttributes a;
    a.fontFamily = family;
    a.bold = bold, a.italic = italic;
    a.size = 11;
    model->attributes = a;
  }
  // Without a family the box names no font at all. Page 0, object 12 and "Hello" reappear in the
  // expected "box [...]" records. Size and colours stay at the struct's defaults, which is where
  // 12.0 and the 0.1 grey in those records come from.
  void selectedBox(std::optional<std::string> family) {
    model->textBoxSelected = true;
    VXMPdfSelectedTextBox b;
    b.pageIndex = 0, b.objNum = 12, b.text = "Hello";
    b.fontFamily = std::move(family);
    model->box = b;
  }
  // The counter belongs to a shared object and keeps its value from test to test, so only the
  // difference between two readings means anything.
  int64_t tick() const { return VXMTextEditState::shared().text_sel_tick(); }
};

// Counts the entries from index since onwards that contain part, each entry once. The log is
// shared by the tests, so a caller takes its size just before the action and passes that as since;
// this relies on the log only growing in between.
int pdf_text_log_lines(const std::string& part, size_t since) {
  int n = 0;
  std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = since; i < entries.size(); ++i)
    if (entries[i].message.find(part) != std::string::npos) ++n;
  return n;
}

// ---- targets and faces ------------------------------------------------------------------

TEST(PdfEngineText, TheTargetFollowsTheCanvasThenTheTextBoxThenThePageText) {
  struct Case {
    bool session, textBox, selection;
    int caret;
    VXMPdfEngine::PdfTextTarget want;
  };
  using T = VXMPdfEngine::PdfTextTarget;
  // The first rows leave the lower-ranking states switched on, so they prove the order of
  // precedence and not just that each state is recognised. The row with caret 0 shows that page
  // text needs no selection, and -1 that without a caret nothing is targeted.
  const std::vector<Case> cases = {
      {true, true, true, 3, T::boxSession},   {false, true, true, 3, T::freeTextSelected},
      {false, false, true, -1, T::bakedPage}, {false, false, false, 0, T::bakedPage},
      {false, false, false, -1, T::none},
  };
  for (const Case& c : cases) {
    TextRig rig;
    rig.canvas.session = c.session;
    rig.model->textBoxSelected = c.textBox;
    rig.model->selection = c.selection;
    rig.model->caret = c.caret;
    EXPECT_EQ(rig.engine->text_target(), c.want) << VXMPdfEngine::text_target_name(c.want);
  }
  TextRig gone;
  gone.model.reset();
  EXPECT_EQ(gone.engine->text_target(), T::none) << "no model";
}

TEST(PdfEngineText, FacesComeFromTheFamilysRealMembers) {
  PDF_TEXT_NEEDS_FONTS();
  TextRig rig;
  VXMPdfEngine& e = *rig.engine;
  // Key 0 holds the plain face and key 1 the bold one. Faces the family lacks have no entry; no
  // substitute is filled in.
  EXPECT_EQ(e.family_faces(kTextDuo), (std::map<int, std::string>{{0, "DejaVuSansMono"}, {1, "DejaVuSansMono-Bold"}}));
  EXPECT_EQ(e.family_faces(kTextQuad).size(), 4u);
  EXPECT_EQ(e.face_name(kTextQuad, true, true), "LiberationSerif-BoldItalic");
  // No nearest match is offered for a missing italic. The messages about missing faces depend on
  // this empty answer.
  EXPECT_EQ(e.face_name(kTextSolo, false, true), std::nullopt);
  EXPECT_TRUE(e.family_faces("Nimbus Sans").empty()) << "installed on the system, not in this configuration";

  // A name finds its font by family, PostScript or full name, ignoring case.
  std::optional<VXMPdfEngine::BoxFace> regular = e.box_face("  liberation serif ");
  // ASSERT rather than EXPECT, because the lines below dereference the optional. The name was
  // given in lower case with blanks around it, yet the answer carries the family's own spelling.
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->family, kTextQuad);
  EXPECT_EQ(regular->psName, "LiberationSerif");
  EXPECT_EQ(regular->style, "Regular");
  EXPECT_FALSE(regular->bold || regular->italic);
  std::optional<VXMPdfEngine::BoxFace> bold = e.box_face("LIBERATIONSERIF-BOLDITALIC");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->style, "Bold Italic");
  EXPECT_TRUE(bold->bold && bold->italic);
  EXPECT_TRUE(e.box_face("Liberation Serif Bold")) << "its full name";
  // fontconfig's fallback face is no such font.
  EXPECT_FALSE(e.box_face("Helvetica"));
  // A name made only of blanks finds nothing, just like an unknown one.
  EXPECT_FALSE(e.box_face("   "));
}

TEST(PdfEngineText, ThePalettesDictionaryOfEachTarget) {
  PDF_TEXT_NEEDS_FONTS();
  TextRig rig;
  VXMPdfTextAttributes a;
  a.fontFamily = kTextQuad;
  a.fontPostScriptName = "LiberationSerif-Bold";
  a.size = 9.5;
  a.bold = true;
  // Out of range on purpose. Components are clamped and then scaled by 255: 1.2 becomes 1 and FF,
  // 0.5 gives 127.5 and rounds to 128 or 80, -0.1 becomes 0 and 00, hence "#FF8000" below.
  a.fillRGB = std::array<double, 3>{1.2, 0.5, -0.1};
  rig.model->attributes = a;
  rig.model->selection = true;
  // Asks for the dictionary and returns it. The callback writes to a local of this lambda, so the
  // queue has to be drained before the lambda returns. If no answer comes, the empty JSON fails
  // the comparison instead of crashing.
  auto attrs = [&] {
    std::optional<VXMJSON> got;
    rig.engine->js_text_get_attrs_now([&](const VXMJSON& d) { got = d; });
    EXPECT_FALSE(got) << "answered in a later turn";
    drain_main_queue();
    return got.value_or(VXMJSON());
  };
  EXPECT_EQ(attrs(), VXMJSON::parse(R"({"isText":true,"family":"Liberation Serif","psName":"LiberationSerif-Bold",
      "size":9.5,"bold":true,"italic":false,"sizeMixed":false,"familyMixed":false,"color":"#FF8000"})"));
  // In the middle component 0.002 times 255 is 0.51, which rounds to 1 and prints as 01 with its
  // leading zero.
  EXPECT_EQ(VXMPdfEngine::rgb_hex(0.5, 0.002, 1.0), "#8001FF") << "halves away from zero; 1 and above give 255";

  // A selected text box reads its own style, its family resolved to a face.
  rig.selectedBox(std::string("liberationserif-italic"));
  // The page selection from above is still on, so the box's values in the answer also show that a
  // selected box outranks the page text.
  rig.model->box->sizePt = 14;
  rig.model->box->fillHex = "#112233";
  EXPECT_EQ(attrs(), VXMJSON::parse(R"({"isText":true,"family":"Liberation Serif","psName":"LiberationSerif-Italic",
      "styleName":"Italic","bold":false,"italic":true,"sizeMixed":false,"familyMixed":false,"size":14,
      "color":"#112233"})"));
  // The canvas's box wins; a family with no font keeps its own name, and an
  // empty family is judged by Helvetica, which this configuration lacks.
  rig.canvas.session = true;
  // The selected box stays in place while the session is on. Neither its size of 14 nor its colour
  // may leak into the answer: the canvas's size of 0 and empty colour leave both entries out.
  rig.canvas.family = "Garamondish";
  rig.canvas.size = 0;
  EXPECT_EQ(attrs(), VXMJSON::parse(R"({"isText":true,"bold":false,"italic":false,"sizeMixed":false,
      "familyMixed":false,"family":"Garamondish"})"));
  EXPECT_FALSE(rig.engine->text_box_attributes(std::nullopt, 12, std::nullopt).contains("family"));
}

// ---- availability ------------------------------------------------------------------------

TEST(PdfEngineText, EveryControlIsAvailableOrExplained) {
  PDF_TEXT_NEEDS_FONTS();
  const std::string none = "Select some text, type in a text box, or pick a text box to format it.";
  // The expected texts come from the engine's own message functions, so the table alone would
  // compare the wording with itself. The assertions on literal fragments tie it to real text.
  const std::string noItalicDuo = VXMPdfEngine::missing_face_message(kTextDuo, false, true);
  ASSERT_NE(noItalicDuo.find("\u201cDejaVu Sans Mono\u201d is installed on this computer, but it does not ship an "
                             "italic face."),
            std::string::npos);
  const std::string plainless = VXMPdfEngine::missing_face_message(kTextBoldOnly, false, false);
  ASSERT_NE(plainless.find("does not ship a plain face"), std::string::npos);
  struct Case {
    const char* name;
    std::function<void(TextRig&)> setUp;
    const char* control;
    bool available;
    std::string why;
  };
  const std::string unknownGaramond = VXMPdfEngine::unknown_font_message("Garamondish");
  const std::string unnamed = VXMPdfEngine::unknown_font_message("");
  ASSERT_NE(unnamed.find("(the file does not name it)"), std::string::npos);
  // Bold and italic are judged by the face that switching them would lead to. For regular Sans
  // Mono, bold needs the bold face, which exists, and italic needs one that does not. For text
  // already bold, the bold control leads to the plain face, so the bold-only family is refused for
  // lacking a plain face. Size needs no other face and stays available even when the font is
  // unknown.
  const std::vector<Case> cases = {
      {"nothing marked", [](TextRig&) {}, "size", false, none},
      {"nothing marked", [](TextRig&) {}, "bold", false, none},
      {"regular duo: bold", [](TextRig& r) { r.pageText(kTextDuo); }, "bold", true, ""},
      {"regular duo: italic", [](TextRig& r) { r.pageText(kTextDuo); }, "italic", false, noItalicDuo},
      {"bold duo: bold off", [](TextRig& r) { r.pageText(kTextDuo, true); }, "bold", true, ""},
      {"quad bold italic", [](TextRig& r) { r.pageText(kTextQuad, true, true); }, "italic", true, ""},
      {"bold-only family", [](TextRig& r) { r.pageText(kTextBoldOnly, true); }, "bold", false, plainless},
      {"font not installed", [](TextRig& r) { r.pageText("Garamondish"); }, "italic", false, unknownGaramond},
      {"no family named", [](TextRig& r) { r.pageText(""); }, "bold", false, unnamed},
      {"page size", [](TextRig& r) { r.pageText("Garamondish"); }, "size", true, ""},
      {"page colour", [](TextRig& r) { r.pageText(kTextDuo); }, "color", true, ""},
      {"page underline", [](TextRig& r) { r.pageText(kTextDuo); }, "underline", false,
       VXMPdfEngine::page_text_control_reason("underline")},
      {"page leading", [](TextRig& r) { r.pageText(kTextDuo); }, "leading", false,
       VXMPdfEngine::page_text_control_reason("leading")},
      {"page caret only", [](TextRig& r) { r.model->caret = 4; }, "align", false,
       VXMPdfEngine::page_text_control_reason("align")},
      {"page unknown control", [](TextRig& r) { r.pageText(kTextDuo); }, "wobble", false,
       "Only the size can be changed on the page\u2019s own baked text."},
      {"box empty family: Helvetica", [](TextRig& r) { r.selectedBox(std::nullopt); }, "bold", false, unnamed},
      {"box in quad", [](TextRig& r) { r.selectedBox(std::string(kTextQuad)); }, "italic", true, ""},
      {"box in solo", [](TextRig& r) { r.selectedBox(std::string(kTextSolo)); }, "bold", false,
       VXMPdfEngine::missing_face_message(kTextSolo, true, false)},
      {"box family", [](TextRig& r) { r.selectedBox(std::nullopt); }, "family", true, ""},
      {"box underline", [](TextRig& r) { r.selectedBox(std::string(kTextQuad)); }, "underline", false,
       VXMPdfEngine::box_text_control_reason("underline")},
      {"box session kerning",
       [](TextRig& r) {
         // No box is selected in the model here; the session on the canvas is enough to make a
         // text box the target.
         r.canvas.session = true;
         r.canvas.family = kTextQuad;
       },
       "kerning", false, VXMPdfEngine::box_text_control_reason("kerning")},
      {"box session bold",
       [](TextRig& r) {
         r.canvas.session = true;
         r.canvas.family = kTextDuo;
       },
       "bold", true, ""},
  };
  // Each case gets a fresh rig, so no selection or session carries over. Both questions are asked
  // each time because they must agree: in this table the reason is empty exactly where the control
  // is available.
  for (const Case& c : cases) {
    TextRig rig;
    c.setUp(rig);
    EXPECT_EQ(rig.engine->text_attr_available(c.control), c.available) << c.name << " / " << c.control;
    EXPECT_EQ(rig.engine->text_attr_unavailable_reason(c.control), c.why) << c.name << " / " << c.control;
  }
  TextRig gone;
  gone.pageText(kTextDuo);
  // The page text marked above would make the size available, so the answer false can only come
  // from the model being gone. This works because the rig's pointer is the one that keeps the
  // model alive.
  gone.model.reset();
  EXPECT_FALSE(gone.engine->text_attr_available("size")) << "no model";
}

// ---- restyles ------------------------------------------------------------------------------

TEST(PdfEngineText, SizeTakesTheRoadOfItsTarget) {
  PDF_TEXT_NEEDS_FONTS();
  // The part before the colon is a code that selects the alert's wording; the log line quotes the
  // whole reason.
  const std::string overlap = "text-would-overlap: the line is full";
  struct Case {
    const char* name;
    std::function<void(TextRig&)> setUp;
    std::vector<std::string> modelCalls, canvasCalls, alerts;
    // How far the shared selection counter should move. Page text and a selected box count one
    // step, refused or not; the canvas's box counts none and is redrawn instead.
    int ticks;
  };
  const std::vector<Case> cases = {
      {"nothing marked",
       [](TextRig& r) {
         // The caret makes the page text the target, so the request does reach the model, and the
         // alert follows from the model's answer of 0.
         r.model->caret = 0;
         r.model->restyleAnswer = 0;
       },
       {"size 14.0"},
       {},
       {"Text size cannot be changed | Click into some text with the Text tool first, then set its size."},
       1},
      {"applied", [](TextRig& r) { r.pageText(kTextDuo); }, {"size 14.0"}, {}, {}, 1},
      {"refused",
       [&](TextRig& r) {
         r.pageText(kTextDuo);
         r.model->restyleAnswer = 2;
         r.model->restyleReason = overlap;
       },
       {"size 14.0"},
       {},
       {"Text size cannot be changed here | A bigger size here would make the text overlap \u2014 it would print over "
        "the following text, or the words of a justified line would run together \u2014 and a PDF page has no "
        "paragraph model to reflow it. Put the size change at the end of a line, change the size a word at a time, or "
        "make the text smaller."},
       1},
      {"box session", [](TextRig& r) { r.canvas.session = true; }, {}, {"size 14.0", "redraw"}, {}, 0},
      {"selected box", [](TextRig& r) { r.selectedBox(std::string(kTextQuad)); },
       {R"(box [0,12,"Hello",14.0,[0.1,0.1,0.1],false,[0.0,0.0,0.0],"Liberation Serif",0])"}, {}, {}, 1},
  };
  for (const Case& c : cases) {
    TextRig rig;
    c.setUp(rig);
    // Log position and counter are read after the set-up and right before the action, so that only
    // the action's own effects are measured.
    const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
    const int64_t before = rig.tick();
    rig.engine->set_text_size(14);
    EXPECT_EQ(rig.model->calls, c.modelCalls) << c.name;
    EXPECT_EQ(rig.canvas.calls, c.canvasCalls) << c.name;
    EXPECT_EQ(rig.canvas.alerts, c.alerts) << c.name;
    EXPECT_EQ(rig.tick() - before, c.ticks) << c.name;
    if (std::string(c.name) == "refused") {
      EXPECT_EQ(pdf_text_log_lines("PDF CO-1286: set text size refused (" + overlap + ") \u2014 document unchanged",
                                   mark),
                1);
    }
  }
  TextRig zero;
  // Text is marked, so a size of 14 would reach the model. The empty call list is therefore due to
  // the 0 and not to a missing target.
  zero.pageText(kTextDuo);
  zero.engine->set_text_size(0);
  EXPECT_TRUE(zero.model->calls.empty()) << "a size of 0 is ignored";
}

TEST(PdfEngineText, BoldAndItalicResetTheTextInTheFamilysRealMember) {
  PDF_TEXT_NEEDS_FONTS();
  struct Case {
    const char* name;
    std::function<void(TextRig&)> setUp;
    // The complete style wanted, not a switch: false and false asks for the plain face.
    bool bold, italic;
    std::vector<std::string> modelCalls, canvasCalls, alerts;
  };
  // The style is first turned into a face of the family, and a missing face or unknown font ends
  // in an alert before the model is called. Otherwise the face's PostScript name travels on: to
  // the page text as a face, to a selected box as its family. For the canvas's box the model is
  // first asked whether the font may be used, then the canvas gets the family and is redrawn.
  const std::vector<Case> cases = {
      {"page bold", [](TextRig& r) { r.pageText(kTextDuo); }, true, false, {"face DejaVuSansMono-Bold"}, {}, {}},
      {"page plain", [](TextRig& r) { r.pageText(kTextDuo, true); }, false, false, {"face DejaVuSansMono"}, {}, {}},
      {"page italic missing",
       [](TextRig& r) { r.pageText(kTextDuo); },
       false,
       true,
       {},
       {},
       {"\u201cDejaVu Sans Mono\u201d has no italic face | " +
        VXMPdfEngine::missing_face_message(kTextDuo, false, true)}},
      {"page font unknown",
       [](TextRig& r) { r.pageText("Garamondish"); },
       true,
       false,
       {},
       {},
       {"This text cannot be made bold or italic here | " + VXMPdfEngine::unknown_font_message("Garamondish")}},
      {"box bold missing",
       [](TextRig& r) { r.selectedBox(std::string(kTextSolo)); },
       true,
       false,
       {},
       {},
       {"\u201cDejaVu Math TeX Gyre\u201d has no bold face | " +
        VXMPdfEngine::missing_face_message(kTextSolo, true, false)}},
      {"box bold italic",
       [](TextRig& r) { r.selectedBox(std::string(kTextQuad)); },
       true,
       true,
       {R"(box [0,12,"Hello",12.0,[0.1,0.1,0.1],false,[0.0,0.0,0.0],"LiberationSerif-BoldItalic",0])"},
       {},
       {}},
      {"session bold",
       [](TextRig& r) {
         r.canvas.session = true;
         r.canvas.family = kTextDuo;
       },
       true,
       false,
       {"refusal? DejaVuSansMono-Bold"},
       {"family DejaVuSansMono-Bold", "redraw"},
       {}},
      {"session without a font", [](TextRig& r) { r.canvas.session = true; }, true, false, {}, {},
       {"This text box cannot be made bold or italic | " + VXMPdfEngine::unknown_font_message("")}},
  };
  for (const Case& c : cases) {
    TextRig rig;
    c.setUp(rig);
    const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
    const int64_t before = rig.tick();
    rig.engine->bold_italic_request(c.bold, c.italic);
    EXPECT_EQ(rig.model->calls, c.modelCalls) << c.name;
    EXPECT_EQ(rig.canvas.calls, c.canvasCalls) << c.name;
    EXPECT_EQ(rig.canvas.alerts, c.alerts) << c.name;
    // One step for each case, refusals and the canvas's box included. That differs from
    // set_text_size, which leaves the counter alone for the canvas's box.
    EXPECT_EQ(rig.tick() - before, 1) << c.name;
    EXPECT_EQ(pdf_text_log_lines("PDF: Bold/Italic asked for bold=", mark), 1) << c.name;
  }
  // The page's face change names its word in the log and the alert.
  TextRig refused;
  refused.pageText(kTextDuo);
  // Here the face exists and the model itself refuses. The log keeps the code "face-unavailable",
  // while the alert shows a sentence made from it.
  refused.model->restyleAnswer = 2;
  refused.model->restyleReason = "face-unavailable";
  const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
  refused.engine->bold_italic_request(true, false);
  EXPECT_EQ(refused.canvas.alerts,
            std::vector<std::string>{"The style of this text cannot be changed here | That font cannot be used for the "
                                     "page\u2019s own text on this computer."});
  EXPECT_EQ(pdf_text_log_lines("PDF: set text style refused (face-unavailable) \u2014 document unchanged", mark), 1);
  EXPECT_EQ(pdf_text_log_lines("PDF: Bold/Italic re-sets \u201cDejaVu Sans Mono\u201d in \u201cDejaVuSansMono-Bold\u201d",
                               mark),
            1);
  // Nothing to format: no alert, no tick.
  TextRig idle;
  const int64_t before = idle.tick();
  idle.engine->bold_italic_request(true, false);
  EXPECT_TRUE(idle.canvas.alerts.empty());
  EXPECT_EQ(idle.tick(), before);
}

TEST(PdfEngineText, FamilyAndColourReachTheirTargetsAndRefusalsAreOneAlert) {
  PDF_TEXT_NEEDS_FONTS();
  // A family the text box cannot use is explained and not set.
  {
    TextRig rig;
    rig.canvas.session = true;
    rig.model->fontRefusal = "That font's maker does not allow embedding.";
    rig.engine->set_font_family("Locked Sans");
    EXPECT_EQ(rig.canvas.alerts, std::vector<std::string>{"That font can\u2019t be used in a text box | That font's "
                                                         "maker does not allow embedding."});
    // Neither the family nor a redraw reached the canvas, so a refused font leaves the draft as it
    // was.
    EXPECT_TRUE(rig.canvas.calls.empty());
  }
  // The page's text is re-set in the face; with nothing marked it says how.
  {
    TextRig rig;
    // The caret alone makes the page text the target; the answer 0 then leads to the advice on how
    // to mark text.
    rig.model->caret = 2;
    rig.model->restyleAnswer = 0;
    rig.engine->set_font_family(kTextQuad);
    // A chosen family goes to the model under its family name, whereas the bold and italic request
    // sends a PostScript name.
    EXPECT_EQ(rig.model->calls, std::vector<std::string>{"face Liberation Serif"});
    EXPECT_EQ(rig.canvas.alerts, std::vector<std::string>{"The font of this text cannot be changed | Click into some "
                                                         "text with the Edit Text tool first, then choose a font for "
                                                         "it."});
  }
  // A text box refusal loses every "pdf: ".
  {
    TextRig rig;
    rig.selectedBox(std::string(kTextQuad));
    // One colour is written with "#" and one without, in upper and lower case; both have to be
    // read. A stroke colour being present is also what turns the stroke flag to true in the record
    // below.
    rig.model->box->fillHex = "#FF0000";
    rig.model->box->strokeHex = "0000ff";
    rig.model->boxAccept = false;
    rig.model->boxRefusal = "pdf: edit text box refused \u2014 pdf: the page is gone";
    // Only the family is given, so size, text and colours are taken from the selected box and sent
    // along again. "Courier" is not in the private configuration, yet it reaches the model as it
    // stands: the model decides, and its refusal makes the result false.
    EXPECT_FALSE(rig.engine->change_text_box(std::nullopt, std::string("Courier"), std::nullopt));
    EXPECT_EQ(rig.model->calls,
              std::vector<std::string>{R"(box [0,12,"Hello",12.0,[1.0,0.0,0.0],true,[0.0,0.0,1.0],"Courier",0])"});
    EXPECT_EQ(rig.canvas.alerts, std::vector<std::string>{"The text box could not be changed | edit text box refused "
                                                         "\u2014 the page is gone"});
    // boxAccept is still false, so the result alone would prove nothing; the empty call list shows
    // that the model was not asked.
    rig.model->box->text.clear();
    rig.model->calls.clear();
    EXPECT_FALSE(rig.engine->change_text_box(14, std::nullopt, std::nullopt));
    EXPECT_TRUE(rig.model->calls.empty()) << "a box without text is left alone";
  }
  // Colours: a fill on the canvas's box, a stroke request to the model's paint.
  const std::string fill = R"({"target":"fill","space":"DeviceRGB","comps":[0,0.5,1]})";
  const std::string stroke = R"({"target":"stroke","space":"DeviceRGB","comps":[0,0.5,1]})";
  // 0, 0.5 and 1 become 00, 80 and FF, by the same rounding as rgb_hex. A stroke request or broken
  // JSON gives no colour instead of an error.
  EXPECT_EQ(VXMPdfEngine::paint_json_fill_hex(fill), "#0080FF");
  EXPECT_EQ(VXMPdfEngine::paint_json_fill_hex(stroke), std::nullopt);
  EXPECT_EQ(VXMPdfEngine::paint_json_fill_hex("{"), std::nullopt);
  {
    TextRig rig;
    rig.canvas.session = true;
    EXPECT_TRUE(answer_of<bool>([&](auto d) { rig.engine->js_set_pdf_text_color_a(fill, d); }));
    // The model's paint is not involved for the canvas's box; the fill is turned into a hex colour
    // and set on the canvas.
    EXPECT_EQ(rig.canvas.calls, (std::vector<std::string>{"colour #0080FF", "redraw"}));
  }
  {
    TextRig rig;
    rig.selectedBox(std::string(kTextQuad));
    EXPECT_TRUE(answer_of<bool>([&](auto d) { rig.engine->js_set_pdf_text_color_a(stroke, d); }));
    // The request is passed on unchanged, character for character.
    EXPECT_EQ(rig.model->calls, std::vector<std::string>{"paint " + stroke});
  }
  {
    TextRig rig;
    rig.pageText(kTextDuo);
    rig.model->paintAccept = false;
    rig.model->paintReason = "no-text-marked";
    EXPECT_FALSE(answer_of<bool>([&](auto d) { rig.engine->js_set_pdf_text_color_a(fill, d); }));
    // ASSERT, because the next line reads the first alert and must not run on an empty list.
    ASSERT_EQ(rig.canvas.alerts.size(), 1u);
    // rfind with position 0 tests only the beginning, so the rest of the message may be reworded
    // without breaking this.
    EXPECT_EQ(rig.canvas.alerts[0].rfind("Text colour cannot be changed | Nothing is marked to restyle", 0), 0u);
    // paintAccept is still false: the paint is refused again, this time without a reason.
    rig.model->paintReason.clear();
    rig.canvas.alerts.clear();
    EXPECT_FALSE(rig.engine->apply_paint(fill));
    EXPECT_TRUE(rig.canvas.alerts.empty()) << "a refusal without a reason is silent";
  }
  // Five and eight digits are both turned down; the accepted example has six, with or without "#"
  // in front.
  EXPECT_EQ(VXMPdfEngine::hex_to_rgb(std::string("#12345")), std::nullopt);
  EXPECT_EQ(VXMPdfEngine::hex_to_rgb(std::string("#12345678")), std::nullopt);
  // 33, cc and 99 are 51, 204 and 153, and divided by 255 they give 0.2, 0.8 and 0.6. The
  // comparison is exact, which holds for a true division; multiplying by a rounded 1/255 could
  // miss by the last bit.
  EXPECT_EQ(VXMPdfEngine::hex_to_rgb(std::string("33cc99")), (std::array<double, 3>{0.2, 0.8, 0.6}));
}

TEST(PdfEngineText, ThePalettesRequestsActInALaterTurn) {
  PDF_TEXT_NEEDS_FONTS();
  TextRig rig;
  rig.pageText(kTextDuo);
  // Both requests are only queued at first, hence the empty list below. After the drain they have
  // run in the order they were made.
  rig.engine->svg_set_font_size(18);
  rig.engine->svg_set_font_bold_italic(true, false);
  EXPECT_TRUE(rig.model->calls.empty());
  drain_main_queue();
  EXPECT_EQ(rig.model->calls, (std::vector<std::string>{"size 18.0", "face DejaVuSansMono-Bold"}));
  // The character options' family; other keys are ignored.
  rig.model->calls.clear();
  // The size of 40 leaves no "size" record and the empty family in the next request no "face"
  // record, so a single call remains. A null callback is allowed for callers that want no answer.
  rig.engine->js_text_set_char_a(VXMJSON::parse(R"({"family":"Liberation Serif","size":40})"), nullptr);
  rig.engine->js_text_set_char_a(VXMJSON::parse(R"({"family":""})"), nullptr);
  drain_main_queue();
  EXPECT_EQ(rig.model->calls, std::vector<std::string>{"face Liberation Serif"});
  // The engine is the selection panels' delegate.
  EXPECT_NE(std::dynamic_pointer_cast<SVGInfoPanelVMProtocol>(std::shared_ptr<VXMEditorEngine>(rig.engine)), nullptr);
}

#undef PDF_TEXT_NEEDS_FONTS

}  // namespace
