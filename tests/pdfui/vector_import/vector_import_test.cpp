// The PDF vector importer: the converted SVG made fit to open (embedded faces
// adopted, the root normalised), the converter page's verdicts, the converter
// page in its offscreen web page on the main queue's test clock (a page that
// never gets ready, one that reaches outside its folder), real pdf.js on a
// three-page fixture, and a drawing's File ▸ Place… of that fixture.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QVariantList>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QVariantMap>

#include "../pdfui_test_util.h"
#include "app/controller/pdf_page_picker.h"
#include "app/paste/color_mode_vote.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdfui/vector_import/svg_postprocess.h"
#include "pdfui/vector_import/vector_importer.h"
#include "scene/core/scene.h"
#include "platform/tolvendi/text.h"

#include <random>

namespace {

namespace fs = std::filesystem;
using ctltest::logLinesWith;
using ctltest::logMark;

// The web engine's settings are made before the application object.
const bool vectorImportEnginePrepared = (VXMPDFVectorImporter::prepareWebEngine(), true);

const fs::path kVectorFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string vectorFaceRule(const std::string& family, const std::string& base64) {
  return "@font-face { font-family: \"" + family + "\"; src: url(data:font/opentype;base64,\n" + base64 + "\n); }";
}

std::string vectorFontBase64() { return tolvendi::to_base64(docwin::slurp(kVectorFont)); }

TEST(ConvertedSvg, EmbeddedFacesAreAdoptedAndTheirFamiliesRenamed) {
  if (!fs::exists(kVectorFont)) GTEST_SKIP() << "no DejaVu Sans Mono";
  const std::string b64 = vectorFontBase64();
  // Holds the PostScript names adopted so far. It is handed from call to call, so a font met again
  // under another family is recognised.
  std::set<std::string> registered;
  // No rules: nothing found, nothing changed.
  std::string plain = "<svg><text font-family=\"g_d0_f1\">a</text></svg>";
  const VXMPDFVectorImporter::AdoptedFaces none = VXMPDFVectorImporter::adoptEmbeddedFonts(plain, registered);
  EXPECT_EQ(none.found, 0);
  EXPECT_EQ(plain, "<svg><text font-family=\"g_d0_f1\">a</text></svg>");

  // Two rules of one font (the second finds it registered), one broken rule
  // (found, not adopted), one family that is already the PostScript name.
  const size_t mark = logMark();
  std::string svg = "<svg><defs><style>" + vectorFaceRule("g_d0_f1", b64) + vectorFaceRule("g_d0_f2", b64) +
                    vectorFaceRule("g_d0_f3", "bm90IGEgZm9udA==") + vectorFaceRule("DejaVuSansMono", b64) +
                    "</style></defs><text font-family=\"g_d0_f1\">a</text><text font-family=\"g_d0_f2\">b</text>"
                    "<text font-family='g_d0_f1'>c</text><text font-family=\"g_d0_f3\">d</text></svg>";
  const VXMPDFVectorImporter::AdoptedFaces faces = VXMPDFVectorImporter::adoptEmbeddedFonts(svg, registered);
  EXPECT_EQ(faces.found, 4);
  // Adopted counts rules, not fonts: f1, f2 and the rule already named DejaVuSansMono make 3,
  // though together they put one name into registered. f3 is found but fails.
  EXPECT_EQ(faces.adopted, 3);
  EXPECT_EQ(registered, std::set<std::string>{"DejaVuSansMono"});
  EXPECT_NE(svg.find("<text font-family=\"DejaVuSansMono\">a</text><text font-family=\"DejaVuSansMono\">b</text>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("font-family='g_d0_f1'"), std::string::npos) << "single quotes are left alone";
  EXPECT_NE(svg.find("<text font-family=\"g_d0_f3\">d</text>"), std::string::npos);
  EXPECT_NE(svg.find("font-family: \"g_d0_f1\""), std::string::npos) << "the rules stay";
  EXPECT_EQ(logLinesWith("PDF vector import: embedded face g_d0_f3 could not be decoded \u2014 its text keeps a "
                         "system fallback",
                         mark),
            1);
  // The text engine finds the face under its PostScript name.
  const gfx::TypefaceRef face = gfx::FontManager::Default().matchPostScriptName("DejaVuSansMono");
  ASSERT_TRUE(face);
  // The font file is an installed one, so a match by name alone might be the system's copy;
  // comparing with dataFace shows that it is the adopted one.
  EXPECT_EQ(face, gfx::FontManager::Default().dataFace("DejaVuSansMono"));
}

TEST(ConvertedSvg, AMegabyteOfBase64IsReadWithoutExhaustingTheStack) {
  std::set<std::string> registered;
  // The payload is 1,048,576 letters of the base64 alphabet, so the rule is well formed and is
  // found; it makes no font, so it is not adopted.
  std::string svg = "<svg><style>" + vectorFaceRule("huge", std::string(1 << 20, 'A')) + "</style></svg>";
  const VXMPDFVectorImporter::AdoptedFaces faces = VXMPDFVectorImporter::adoptEmbeddedFonts(svg, registered);
  EXPECT_EQ(faces.found, 1);
  EXPECT_EQ(faces.adopted, 0);
}

// The font rule and the attribute removal as patterns wrote them: what the
// scans must answer for every text.
std::vector<VXMPDFVectorImporter::EmbeddedFace> vector_faces_by_pattern(const std::string& text) {
  // Group 1 is the family, group 2 the media type and group 3 the base64. The stretches between
  // the parts may not cross a closing brace, so a rule without src cannot borrow it from the next
  // one. The pattern is static, which compiles it once for all the rounds below.
  static const QRegularExpression rule(
      QString::fromLatin1(R"re(@font-face\s*\{[^}]*?font-family:\s*["']([^"']+)["'][^}]*?src:\s*url\(\s*data:([^;,)]*);)re"
                          R"re(base64,\s*([A-Za-z0-9+/=\s]+?)\s*\)[^}]*?\})re"),
      QRegularExpression::DotMatchesEverythingOption);
  std::vector<VXMPDFVectorImporter::EmbeddedFace> faces;
  for (QRegularExpressionMatchIterator it = rule.globalMatch(QString::fromStdString(text)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // The media type in group 2 may be empty, as in data:;base64, and is not kept. Blanks inside
    // the base64 stay in group 3, so the scan has to keep them too.
    faces.push_back({m.captured(1).toStdString(), m.captured(3).toStdString()});
  }
  return faces;
}

std::string vector_without_attributes_by_pattern(const std::string& attributes) {
  QString cleaned = QString::fromStdString(attributes);
  // The names are taken one after another, each over the text the last one left, so the order can
  // matter: what one removal joins or exposes, the next one sees.
  for (const char* name : {"width", "height", "viewBox", "preserveAspectRatio", "version", "data-vxm-color-mode"}) {
    // A name counts only at the start or after white space, so stroke-width is not taken for
    // width, and only with a quoted value.
    const QRegularExpression attribute(QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(QString::fromLatin1(name)) +
                                       QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    // A space takes the place of each attribute, so its neighbours do not run together.
    cleaned.replace(attribute, QStringLiteral(" "));
  }
  return cleaned.toStdString();
}

std::string vector_random_text(std::mt19937& random, const std::vector<std::string>& pieces, int most) {
  std::string text;
  // The length is 0 to most - 1 pieces, so empty texts are tried too. Plain remainders of mt19937
  // give the same texts with every standard library, which the standard distributions do not
  // promise.
  const int length = int(random() % most);
  for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
  return text;
}

TEST(ConvertedSvg, TheScansReadRulesAndAttributesAsThePatternsDid) {
  using VXMPDFVectorImporter::EmbeddedFace;
  const auto same = [](const std::vector<EmbeddedFace>& a, const std::vector<EmbeddedFace>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].family != b[i].family || a[i].base64 != b[i].base64) return false;
    return true;
  };
  // Each text sits on an edge of the pattern: a rule closed before its src (x gives nothing, y is
  // found), a payload of blanks (found) beside an empty one (not found), a character outside the
  // base64 alphabet, an opening inside an opening (one face, n), and a closing brace inside the
  // family or the media type, which does not end the rule.
  const std::vector<std::string> rules = {
      vectorFaceRule("g_d0_f1", "QUJD"),
      "@font-face {font-family:\"g_d0_f2\";src:url(data:font/opentype;base64,QUJD);}",
      "@font-face{ font-family: 'a b' ; font-weight: 400; src: url( data:;base64,  Q U\n ) }",
      "@font-face {font-family:\"x\"}; @font-face {font-family:\"y\";src:url(data:t;base64,AA==)}",
      "@font-face {font-family:\"x\";src:url(data:t;base64,  )}",
      "@font-face {font-family:\"x\";src:url(data:t;base64,)}",
      "@font-face {font-family:\"x\";src:url(data:t;base64,A?)} @font-face {font-family:\"z\";src:url(data:t;base64,B)}",
      "@font-face { junk @font-face {font-family:\"n\";src:url(data:t;base64,C)}",
      "@font-face {font-family:\"a}b\";src:url(data:t}u;base64,D)}",
  };
  for (const std::string& text : rules)
    EXPECT_TRUE(same(VXMPDFVectorImporter::embeddedFontFaces(text), vector_faces_by_pattern(text))) << text;
  // These are fragments of a rule rather than random bytes, so the joined texts have a chance of
  // coming close to one.
  const std::vector<std::string> pieces = {"@font-face", " ", "{", "}", "font-family:", "\"", "'", "f", "src:",
                                           "url(", "data:", "t", ";base64,", "QU", "=", ")", "\n", ";", ",", "?"};
  // No piece holds a closing bracket or a slash, so the root built below ends where the test ends
  // it and the attributes cannot cut it short.
  const std::vector<std::string> attributes = {" ", "\t", "width", "height", "viewBox", "=", "\"", "'", "1", "x",
                                               "version", "data-vxm-color-mode"};
  // The seed is fixed, so a failing round fails again on the next run.
  std::mt19937 random(172);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = vector_random_text(random, pieces, 24);
    ASSERT_TRUE(same(VXMPDFVectorImporter::embeddedFontFaces(text), vector_faces_by_pattern(text))) << text;
    const std::string attrs = vector_random_text(random, attributes, 12);
    // No space is put after the element's name, so an attribute can stand right at the start,
    // which the pattern allows as well.
    const std::string root = "<svg" + attrs + ">";
    const std::string normal = VXMPDFVectorImporter::normalizeRootElement(root, "rgb", 1, 1);
    const std::string kept = vector_without_attributes_by_pattern(attrs);
    // Only the front is compared: the 4 characters that open the root and the cleaned attributes.
    // Behind them normalizeRootElement adds attributes of its own.
    ASSERT_EQ(normal.substr(0, 4 + kept.size()), "<svg" + kept) << attrs;
  }
}

TEST(ConvertedSvg, AMegabyteOfOneCharacterIsReadInOnePass) {
  const auto repeated = [](const std::string& unit) {
    std::string text;
    while (text.size() < (1u << 20)) text += unit;
    return text;
  };
  const std::string open = "@font-face{font-family:\"f\";src:url(data:t;base64,";
  // Only the second text is a whole rule, as a payload of blanks counts. The others fill about a
  // million characters with blanks or openings and never finish a rule; a scan that searched on to
  // the end from each opening would need time growing with the square of the length.
  struct Case {
    std::string text;
    size_t faces;
  } const cases[] = {
      {open + std::string(1 << 20, ' ') + "}", 0},
      {open + std::string(1 << 20, ' ') + ")}", 1},
      {repeated("@font-face{") + "}", 0},
      {repeated("@font-face{font-family:\"f\";") + "}", 0},
      {"@font-face{font-family:\"f\";" + repeated("src:url(data:") + "}", 0},
      {"@font-face{" + repeated("font-family:'") + "}", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VXMPDFVectorImporter::embeddedFontFaces(c.text).size(), c.faces) << c.text.substr(0, 60);
  // Half-written attributes, bare blanks and bare equals signs put the same strain on the
  // attribute removal. The size check only shows that a root came back; its text is compared in
  // the tests before and after this one.
  for (const std::string& unit : {std::string(" width=\""), std::string(" width='"), std::string(" "), std::string("=")}) {
    const std::string root = "<svg" + repeated(unit) + ">";
    EXPECT_GT(VXMPDFVectorImporter::normalizeRootElement(root, "rgb", 1, 1).size(), 20u) << unit;
  }
}

TEST(ConvertedSvg, TheRootGetsThePageSizeColourModeAndNamespaces) {
  const std::string se(svgscene::kSeNamespaceUri);
  struct Case {
    const char* name;
    std::string in;
    double width, height;
    std::string out;
  };
  // Each removed attribute leaves one space, so width and version before xmlns give the three
  // spaces of the first result. Sizes are rounded to two decimals: 595.276 becomes 595.28, and 612
  // stays 612. A namespace the root already has is not added again. Without a complete svg tag the
  // text comes back as it was.
  const std::vector<Case> cases = {
      {"its own size, version and namespace",
       "<svg width=\"10cm\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>", 612, 792,
       "<svg   xmlns=\"http://www.w3.org/2000/svg\" width=\"612\" height=\"792\" viewBox=\"0 0 612 792\" "
       "data-vxm-color-mode=\"rgb\" xmlns:se=\"" +
           se + "\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><g/></svg>"},
      {"self-closing, no namespaces", "<svg viewBox='0 0 1 1' data-vxm-color-mode=\"cmyk\"/>", 595.276, 841.89,
       "<svg   width=\"595.28\" height=\"841.89\" viewBox=\"0 0 595.28 841.89\" data-vxm-color-mode=\"rgb\" "
       "xmlns:se=\"" +
           se + "\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"no root", "<g/>", 10, 10, "<g/>"},
      {"an unclosed root", "<svg width=\"1\"", 10, 10, "<svg width=\"1\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VXMPDFVectorImporter::normalizeRootElement(c.in, "rgb", c.width, c.height), c.out) << c.name;
}

// ---- the verdicts --------------------------------------------------------------------------------

QVariantMap vectorVerdict(QVariantMap stats = {{"paths", 2}, {"texts", 1}}) {
  // This verdict passes; the failures below start from it and spoil an entry or two. Its page 2 of
  // 3 differs from the page 1 that the success test asks for, so the two can be told apart.
  return {{"ok", true},           {"svg", "<svg width=\"1cm\"><path d=\"M0 0h1\"/></svg>"},
          {"width", 612.0},       {"height", 792.0},
          {"stats", stats},       {"page", 2.0},
          {"pages", 3.0}};
}

TEST(VectorVerdicts, EachFailureAnswersNothingWithItsWarning) {
  const std::string pdf = docwin::pages_pdf(1, 612, 792, 0xFF2050C0u);
  struct Case {
    const char* name;
    QVariant verdict;
    std::string line;
  };
  QVariantMap failed = vectorVerdict();
  failed["ok"] = false;
  failed["error"] = "Invalid PDF structure.";
  QVariantMap empty = vectorVerdict();
  // ok is still true, so an empty svg fails by itself; with no error text given, the reason reads
  // unknown error.
  empty["svg"] = "";
  QVariantMap flat = vectorVerdict();
  flat["width"] = 0;
  // Gradients, patterns and clips draw nothing by themselves, so these 7 entries count as 0
  // drawable elements.
  QVariantMap undrawable = vectorVerdict({{"gradients", 4}, {"patterns", 1}, {"clips", 2}});
  QVariantMap noStats = vectorVerdict();
  noStats.remove("stats");
  const std::vector<Case> cases = {
      {"no verdict", QVariant(),
       "PDF vector import: no verdict from the converter (timeout after 90s, or a dead web content process)"},
      {"not an object", QVariant(QVariantList{1, 2}), "PDF vector import: no verdict from the converter"},
      {"ok false", failed, "PDF vector import: pdf.js could not convert this page \u2014 Invalid PDF structure."},
      {"empty svg", empty, "PDF vector import: pdf.js could not convert this page \u2014 unknown error"},
      {"no width", flat, "PDF vector import: the converted page has no usable size (0.0\u00D7792.0)"},
      {"gradients only", undrawable,
       "PDF vector import: the page converted to 0 drawable elements \u2014 falling back"},
      {"no stats", noStats, "PDF vector import: the page converted to 0 drawable elements \u2014 falling back"},
  };
  for (const Case& c : cases) {
    // The mark is set anew for each case, because some cases expect the same text or the same
    // beginning of a line.
    const size_t mark = logMark();
    std::set<std::string> faces;
    EXPECT_FALSE(VXMPDFVectorImporter::interpretVerdict(c.verdict, pdf, 1, faces)) << c.name;
    EXPECT_EQ(logLinesWith(c.line, mark), 1) << c.name;
  }
}

TEST(VectorVerdicts, ASuccessCarriesTheSizeCoverageAndPages) {
  const std::string rgb = docwin::pages_pdf(1, 612, 792, 0xFF2050C0u);
  std::set<std::string> faces;
  const size_t mark = logMark();
  // Counts are read leniently: 2.7 is cut to 2 and the text x counts as 0. blobRefs has no place
  // in the coverage line and brings a warning, but the conversion still succeeds.
  QVariantMap stats{{"paths", 5},     {"texts", 2.7},   {"images", 1}, {"gradients", 1},
                    {"patterns", "x"}, {"clips", 3},    {"uses", 0},   {"blobRefs", 3}};
  std::optional<VXMPDFVectorImporter::Outcome> out =
      VXMPDFVectorImporter::interpretVerdict(vectorVerdict(stats), rgb, 1, faces);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->coverage, "paths=5 texts=2 images=1 gradients=1 patterns=0 clips=3 uses=0 fonts=0/0");
  EXPECT_EQ(out->page, 2);
  EXPECT_EQ(out->pages, 3);
  EXPECT_EQ(out->width, 612);
  EXPECT_NE(out->svg.find("width=\"612\" height=\"792\" viewBox=\"0 0 612 792\" data-vxm-color-mode=\"rgb\""),
            std::string::npos)
      << out->svg;
  EXPECT_EQ(logLinesWith("PDF vector import: 3 blob: reference(s) survived the conversion \u2014 those resources "
                         "will not render",
                         mark),
            1);
  // Without page and pages: the requested page, one page; an unreadable PDF votes CMYK.
  QVariantMap bare = vectorVerdict();
  bare.remove("page");
  bare.remove("pages");
  // The colour mode is voted from the PDF's bytes and not from the SVG, so bytes that are no PDF
  // change the mode while the conversion still succeeds.
  out = VXMPDFVectorImporter::interpretVerdict(bare, "not a pdf", 4, faces);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->page, 4);
  EXPECT_EQ(out->pages, 1);
  EXPECT_NE(out->svg.find("data-vxm-color-mode=\"cmyk\""), std::string::npos);
}

// ---- the converter page --------------------------------------------------------------------------

// The importer pointed at a converter folder of the test's own for the scope's life.
struct ConverterFolder {
  // The importer is one shared object, so whatever a test sets on it would reach the next test
  // unless it is put back.
  VXMPDFVectorImporter::Importer& importer = VXMPDFVectorImporter::Importer::shared();
  // Members are initialised in this order before the constructor's body runs, so the saved values
  // are those from before the changes; dir has to come before folder, which is built from its
  // path.
  decltype(importer.resourceFolder) saved = importer.resourceFolder;
  const double savedLoadLimit = importer.loadLimitSeconds, savedConversionLimit = importer.conversionLimitSeconds;
  docwin::TempDir dir;
  fs::path folder = dir.path / "plimbard";
  ConverterFolder() {
    fs::create_directories(folder);
    // Drops a converter page left warm by an earlier test, which would otherwise go on serving
    // from the old folder.
    importer.tearDown();
    importer.resourceFolder = [f = folder] { return std::optional<fs::path>(f); };
    // The web engine's first page starts processes of its own: on a loaded
    // machine that takes longer than a user's limits allow.
    importer.loadLimitSeconds = 150;
    importer.conversionLimitSeconds = 150;
  }
  // The project's own converter page.
  void copyConverterPage() {
    fs::copy_file(fs::path(VXM_FIXTURES_DIR).parent_path().parent_path() / "resources/plimbard/pdfconvert.html",
                  folder / "pdfconvert.html");
  }
  ~ConverterFolder() {
    // The page goes first, while its folder is still there; the members, dir among them, are
    // destroyed only after this body.
    importer.tearDown();
    importer.resourceFolder = saved;
    importer.loadLimitSeconds = savedLoadLimit;
    importer.conversionLimitSeconds = savedConversionLimit;
  }
};

// Runs the event loop and the main queue, moving the test clock on about as
// fast as time passes, until `done` holds or `seconds` of test clock passed.
bool vectorPump(const std::function<bool()>& done, double seconds = 200) {
  // done is asked before each wait, so an answer that is already there costs no time. Every turn
  // spends about 20 ms of real time and moves the test clock by 0.02 s, which keeps the web
  // processes and the importer's timers roughly in step. The default of 200 seconds lies beyond
  // the 150 of either limit in ConverterFolder, so a stage that times out can still answer before
  // the pump gives up.
  for (double passed = 0; !done(); passed += 0.02) {
    if (passed > seconds) return false;
    QTest::qWait(20);
    ctltest::advance(0.02);
  }
  return true;
}

TEST(VectorConverter, TheNavigationDelegateResumesOnceAfterTheFirstFinishedLoad) {
  // Declared before the page and so destroyed after it, as Qt requires of a profile.
  QWebEngineProfile profile;
  QWebEnginePage page(&profile);
  auto* delegate = new VXMExportNavDelegate(&page);
  int resumed = 0;
  delegate->waitForLoad([&] { ++resumed; });
  Q_EMIT page.loadFinished(false);
  EXPECT_EQ(resumed, 0) << "a failed navigation never resumes the wait";
  Q_EMIT page.loadFinished(true);
  Q_EMIT page.loadFinished(true);
  EXPECT_EQ(resumed, 1);
  EXPECT_TRUE(delegate->finished());
  // Adding 10 rather than 1 tells this wait from the first one: 1 + 10 = 11.
  delegate->waitForLoad([&] { resumed += 10; });
  EXPECT_EQ(resumed, 11) << "a wait after the load returns at once";
}

TEST(VectorConverter, APageThatNeverGetsReadyIsGivenUpAfterSixtyProbes) {
  ConverterFolder converter;
  // The page would be ready if it could load a script from outside its folder.
  docwin::spit(converter.dir.path / "outside.js", "window.vxm_pdf_convert = async function () {}; "
                                                  "window.pdfjsLib = {};");
  docwin::spit(converter.folder / "pdfconvert.html",
               "<!DOCTYPE html><html><head><script src=\"../outside.js\"></script></head><body></body></html>");
  const size_t mark = logMark();
  const int64_t built = converter.importer.pagesBuilt();
  // The outer optional says whether the callback ran, the inner one whether it brought an outcome,
  // so giving up and not answering stay apart.
  std::optional<std::optional<VXMPDFVectorImporter::Outcome>> answer;
  converter.importer.convertPage(docwin::pages_pdf(1, 100, 100, 0xFF000000u), 1,
                                 [&](std::optional<VXMPDFVectorImporter::Outcome> out) { answer = std::move(out); });
  ASSERT_TRUE(vectorPump([&] { return answer.has_value(); })) << "no answer";
  EXPECT_FALSE(*answer);
  // The page was built and then dropped: the count goes up, yet no converter is left for a later
  // call to reuse.
  EXPECT_EQ(converter.importer.pagesBuilt(), built + 1);
  EXPECT_FALSE(converter.importer.hasConverter());
  EXPECT_EQ(logLinesWith("PDF vector import: the converter page may not load file://", mark), 1);
  EXPECT_EQ(logLinesWith("PDF vector import: pdf.js never became ready in the converter page", mark), 1);
  EXPECT_EQ(logLinesWith("PDF vector import: the offscreen converter could not be started", mark), 1);
}

TEST(VectorConverter, AMissingPageOrFolderAndEmptyDataAnswerNothing) {
  ConverterFolder converter;
  const std::string pdf = docwin::pages_pdf(1, 100, 100, 0xFF000000u);
  struct Case {
    const char* name;
    std::function<std::optional<fs::path>()> folder;
    std::string pdf, line;
  };
  // In the first case the folder exists but holds no pdfconvert.html, as copyConverterPage is not
  // called. An exception thrown by resourceFolder must end as a log line and an empty answer and
  // not reach the caller.
  const std::vector<Case> cases = {
      {"no page file", [&] { return std::optional<fs::path>(converter.folder); }, pdf,
       "PDF vector import: pdfconvert.html missing from the copied plimbard"},
      {"no folder", [] { return std::optional<fs::path>(); }, pdf,
       "PDF vector import: the converter resource directory is unavailable"},
      {"a failing copy", []() -> std::optional<fs::path> { throw std::runtime_error("disk full"); }, pdf,
       "PDF vector import: preparing plimbard failed \u2014 disk full"},
      {"empty data", [&] { return std::optional<fs::path>(converter.folder); }, "", ""},
  };
  for (const Case& c : cases) {
    converter.importer.resourceFolder = c.folder;
    const size_t mark = logMark();
    bool answered = false, vectors = true;
    converter.importer.convertPage(c.pdf, 1, [&](std::optional<VXMPDFVectorImporter::Outcome> out) {
      answered = true;
      vectors = out.has_value();
    });
    // No event loop runs between the call and this check, so these refusals have to answer before
    // convertPage returns.
    EXPECT_TRUE(answered) << c.name;
    EXPECT_FALSE(vectors) << c.name;
    if (c.line.empty())
      EXPECT_EQ(logLinesWith("PDF vector import", mark), 0) << c.name;
    else
      EXPECT_EQ(logLinesWith(c.line, mark), 1) << c.name;
  }
}

bool vectorPdfJsInstalled() { return fs::exists("/usr/share/javascript/pdf/build/pdf.js"); }

TEST(VectorConverter, RealPdfJsConvertsTheChosenPageAndStaysWarm) {
  if (!vectorPdfJsInstalled()) GTEST_SKIP() << "no pdf.js (libjs-pdf)";
  ConverterFolder converter;
  converter.copyConverterPage();
  const std::string pdf = docwin::slurp(fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/three-pages.pdf");
  const int64_t built = converter.importer.pagesBuilt();
  std::optional<std::optional<VXMPDFVectorImporter::Outcome>> answer;
  auto convert = [&](int64_t page) {
    // Without the reset the second conversion would find the first answer and stop waiting at
    // once.
    answer.reset();
    converter.importer.convertPage(pdf, page,
                                   [&](std::optional<VXMPDFVectorImporter::Outcome> out) { answer = std::move(out); });
    return vectorPump([&] { return answer.has_value(); });
  };
  ASSERT_TRUE(convert(2));
  ASSERT_TRUE(*answer);
  const VXMPDFVectorImporter::Outcome& out = **answer;
  EXPECT_EQ(out.page, 2);
  EXPECT_EQ(out.pages, 3);
  // The fixture's 300 × 200 CSS pixels are 225 × 150 points.
  EXPECT_EQ(out.width, 225);
  EXPECT_EQ(out.height, 150);
  EXPECT_NE(out.coverage.find(" fonts=1/1"), std::string::npos) << out.coverage;
  EXPECT_EQ(out.coverage.find("texts=0"), std::string::npos) << out.coverage;
  EXPECT_NE(out.svg.find("data-vxm-color-mode=\"rgb\""), std::string::npos);
  // The embedded subset is the text's face, under its PostScript name.
  EXPECT_NE(out.svg.find("+DejaVuSans\""), std::string::npos) << out.svg.substr(0, 2000);

  // Ten seconds later the warm page converts again; 121 idle seconds drop it.
  ctltest::advance(10);
  // Page 0 is below the first page and is taken as page 1.
  ASSERT_TRUE(convert(0));
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->page, 1);
  // The count is still one above the start, so the second conversion used the page of the first.
  EXPECT_EQ(converter.importer.pagesBuilt(), built + 1);
  EXPECT_TRUE(converter.importer.hasConverter());
  ctltest::advance(121);
  EXPECT_FALSE(converter.importer.hasConverter());
}

// ---- a drawing's File ▸ Place… -------------------------------------------------------------------

TEST(VectorImportWindow, APlacedPdfPageArrivesAsPathsAndTextInOneStep) {
  if (!vectorPdfJsInstalled()) GTEST_SKIP() << "no pdf.js (libjs-pdf)";
  vxm::pdfui::registerPdfUi();
  ConverterFolder converter;
  converter.copyConverterPage();
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  w.activate();
  const std::string opened = docwin::drawingText(w);
  // The panel gives the fixture; the picker picks page 2.
  const fs::path fixture = fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/three-pages.pdf";
  // Both hooks outlive this test and are kept here to be put back, as the replacements refer to
  // its local variables.
  auto savedChooser = VXMDocManager::imageFileChooser();
  auto savedPicker = VXMDocManager::pageChoiceRunner();
  std::vector<std::string> titles;
  VXMDocManager::imageFileChooser() = [&](const std::string&, const std::vector<std::string>& patterns, QWidget*) {
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*.pdf"), patterns.end());
    return std::optional<std::string>(fixture.string());
  };
  VXMDocManager::pageChoiceRunner() = [&](QDialog& alert, VXMPDFPagePicker& picker) -> std::optional<int64_t> {
    titles.push_back(alert.windowTitle().toStdString());
    EXPECT_EQ(picker.pageCount(), 3);
    // The choice is an index from 0, so 1 is page 2.
    return 1;
  };
  const size_t mark = logMark();
  w.choose({"File", "Place\u2026"});
  // The conversion needs the event loop, so the test pumps until the page's text or its log line
  // turns up.
  const bool arrived = vectorPump([&] { return docwin::drawingText(w).find("Page two") != std::string::npos ||
                                               logLinesWith("PDF import: page 2 arrives", mark) > 0; });
  docwin::settle();
  // Put back before the assertion below, which on failure leaves the test at once and would keep
  // hooks that refer to dead variables.
  VXMDocManager::imageFileChooser() = savedChooser;
  VXMDocManager::pageChoiceRunner() = savedPicker;
  ASSERT_TRUE(arrived);
  EXPECT_EQ(titles, std::vector<std::string>{"Import PDF"});
  EXPECT_EQ(logLinesWith("PDF import: page 2 arrives as vectors (detected colour mode rgb)", mark), 1);
  EXPECT_EQ(logLinesWith("native PDF import: page 2/3 reconstructed as VECTORS", mark), 1);
  const std::string text = docwin::drawingText(w);
  EXPECT_NE(text.find("+DejaVuSans"), std::string::npos) << "the text keeps its adopted face";
  EXPECT_NE(text.find("<path"), std::string::npos);
  // Saved, it is well-formed and rsvg-convert draws it.
  w.trigger("saveDocument:");
  docwin::settle();
  EXPECT_TRUE(pdfuitest::peerOK({"xmllint", "--noout", w.file.string()}));
  EXPECT_FALSE(pdfuitest::peer({"rsvg-convert", "-f", "png", w.file.string()}).empty());
  // One undo step gives the drawing back.
  w.doc->doc_gui->documentUndo();
  docwin::settle();
  // The text compared with was taken before Place, so whatever the import added to it has to go in
  // this one step.
  EXPECT_EQ(docwin::drawingText(w), opened);
}

}  // namespace
