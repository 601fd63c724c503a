// The PDF page tools in the document window as a user meets them: a file
// opened through the shared controller, the tool picked on the window's
// PDF tools bar, the gesture made with the mouse and keys on the
// window's canvas. Save writes the opened bytes and one revision that qpdf
// accepts and that shows the change; the Edit menu's Undo, chosen until it is
// disabled, then Save, writes the opened bytes again. Links clicked on the
// page: a go-to link brings its page into view, a web link reaches the opener
// only with a web address and is otherwise only logged.
#include <QKeyEvent>
#include <QToolButton>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>
#include <functional>

#include "app/controller/pdf_link_follow.h"
#include "app/controller/pdf_page_gesture_slots.h"
#include "app/controller/doc_manager.h"
#include "app/controller/pdf_model_calls.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/action_bar.h"
#include "app/window/pdf_tools_bar.h"
#include "app/toolbox/tools_palette.h"
#include "document_window_util.h"
#include "engines/core/pdf_page_navigation.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"

namespace docwin {
namespace {

// Three letter pages. Page 1: "Hello world Zebra" in 24-point Helvetica at
// (72, 700), a blue rectangle at (300, 300) 100 x 80, a note at (450, 600),
// three links along y 100..130: to page 3, to a javascript: address and to
// an http address, and above the middle one a link to a file: address.
std::string pdf_tools_window_file() {
  // Glyph indices used by the tests count along this string from 0: "Hello" is 0-4, the space 5,
  // "world" 6-10, the next space 11 and "Zebra" 12-16. Changing the text shifts the arguments of
  // glyph().
  const std::string content =
      "BT /F1 24 Tf 72 700 Td (Hello world Zebra) Tj ET\n0 0 1 rg 300 300 100 80 re f\n";
  // Shared by objects 3, 10 and 11. The last two add no /Contents, so pages 2 and 3 are blank.
  const std::string page = "/Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]";
  // The references inside the strings go by position in this list, counted from 1: page 1 is
  // object 3, its content 4, the font 5, page 3 is object 11. A new object belongs at the end, as
  // the file: link (12) does; one put in the middle would shift the references after it.
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 10 0 R 11 0 R] /Count 3 >>",
      "<< " + page + " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R 8 0 R 9 0 R 12 0 R] >>",
      pdftest::stream_obj("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Annot /Subtype /Text /Rect [450 600 470 620] /Contents (A note) /Name /Note /C [1 1 0] >>",
      "<< /Type /Annot /Subtype /Link /Rect [72 100 200 130] /Border [0 0 0] /Dest [11 0 R /XYZ 0 792 0] >>",
      "<< /Type /Annot /Subtype /Link /Rect [250 100 380 130] /Border [0 0 0]"
      " /A << /S /URI /URI (javascript:alert\\(1\\)) >> >>",
      "<< /Type /Annot /Subtype /Link /Rect [420 100 560 130] /Border [0 0 0]"
      " /A << /S /URI /URI (http://example.org/a) >> >>",
      "<< " + page + " >>",
      "<< " + page + " >>",
      "<< /Type /Annot /Subtype /Link /Rect [250 140 380 170] /Border [0 0 0]"
      " /A << /S /URI /URI (file:///etc/passwd) >> >>",
  });
}

// One letter page with a red square annotation at (400, 400) 100 x 60.
std::string pdf_tools_window_square_file() {
  // The appearance strokes a 4-point red line along a rectangle inset by 2, so the ink's outer
  // side falls on the annotation's /Rect: the left edge covers x 400 to 404 and the inside stays
  // unpainted.
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Square /F 4 /Rect [400 400 500 460] /C [1 0 0] /BS << /W 4 >> /AP << /N 5 0 R >> >>",
      pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 60]", "1 0 0 RG 4 w 2 2 96 56 re S"),
  });
}

// Gives null when the document has no PDF model or its pdf_model is of another class, so callers
// have to test the result before using it.
std::shared_ptr<VXMPdfModel> pdf_tools_window_model(const Document& doc) {
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.doc_gui->pdf_model.get());
  return calls ? calls->model() : nullptr;
}

// The first settle() handles what the gesture has posted, so that work already waits when the time
// moves on; the second handles what the passed time set off.
void pdf_tools_window_settle(double seconds = 0.5) {
  settle();
  ctltest::advance(seconds);
  settle();
}

// Runs qpdf from the search path, so the calling test has to be skipped where the tool is missing.
bool pdf_tools_window_checks(const fs::path& file) {
  platform::RunOptions o;
  o.argv = {"qpdf", "--check", file.string()};
  return platform::run_program(o).ok();
}

// The user defaults the tests change (the page display, the band's tab and
// the tools each tab remembers), restored when the test is over: a tab left
// behind would open the next test's windows on it.
struct PdfToolsWindowDefaults {
  // A nullopt value marks a key that was absent when the test began, which is different from a key
  // holding an empty string: the destructor removes the first and writes back the second.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  PdfToolsWindowDefaults() {
    platform::UserDefaults& d = platform::UserDefaults::standard();
    // A default that a test or the window changes has to be listed here, since the destructor puts
    // back just these keys.
    std::vector<std::string> keys = {"VXMPdfPageDisplay", "VXMActionBarTab"};
    for (VXMActionBarTab tab : {VXMActionBarTab::annotate, VXMActionBarTab::edit, VXMActionBarTab::fillSign,
                                VXMActionBarTab::exportTab, VXMActionBarTab::zoom})
      keys.push_back(VXMPdfToolsBarModel::kToolKeyPrefix + std::string(vxmRawValue(tab)));
    // The values are read at construction, so the object has to exist before the first change to
    // the defaults; what was changed earlier is taken for the original value.
    for (const std::string& k : keys) saved.emplace_back(k, d.contains(k) ? d.string(k) : std::nullopt);
  }
  ~PdfToolsWindowDefaults() {
    platform::UserDefaults& d = platform::UserDefaults::standard();
    for (const auto& [k, v] : saved) v ? d.set_string(k, *v) : d.remove(k);
  }
};

// A PDF document in its window, driven with the mouse and keys on its canvas.
struct PdfToolsWindow {
  // Declared before the window on purpose: members are built in this order and destroyed in
  // reverse, so the defaults are recorded before the window opens and put back after it has gone,
  // including anything written while it closes.
  PdfToolsWindowDefaults defaults;
  // The exact bytes of the file before any edit. A save has to begin with them, and a save after
  // undoing everything has to equal them.
  std::string opened;
  OpenWindow w;
  std::shared_ptr<VXMPdfModel> model;
  // Top left corner of page 1 in the model's world coordinates, read once by the constructor.
  // page() and glyph() rely on the page staying at that place.
  double ox = 0, oy = 0;
  // Time in milliseconds stamped on the mouse events. mouse() advances it, so the timing of clicks
  // doesn't depend on how fast the test runs.
  double clock = 0;

  // googletest's ASSERT_ macros can't be used in a constructor, so a failed opening just returns
  // early and leaves model null. Each test therefore asserts t.w.doc and t.model before it goes
  // on.
  explicit PdfToolsWindow(const std::string& bytes) : opened(bytes), w("tools.pdf", bytes) {
    if (!w.doc) return;
    w.activate();
    settle();
    ctltest::advance(2.5);  // past the boot's quiet period, after which edits mark the window
    settle();
    model = pdf_tools_window_model(*w.doc);
    if (!model) return;
    const pdfp::PageBand& band = model->bands()[0];
    ox = band.page.x, oy = band.page.y;
  }
  // Picks a tool as a user does: its tab of the window's PDF tools bar, then its button.
  void tool(const char* raw) {
    // A failed ASSERT_ leaves this helper alone; the gesture that called it runs on, with the
    // failure recorded.
    auto* bar = w.doc->windowController()->findChild<VXMPdfToolsOverlaySUI*>();
    ASSERT_TRUE(bar) << "the window shows the PDF tools bar";
    for (VXMActionBarTab tab : {VXMActionBarTab::annotate, VXMActionBarTab::edit, VXMActionBarTab::fillSign,
                                VXMActionBarTab::exportTab, VXMActionBarTab::zoom}) {
      const std::vector<std::string> tools = vxmToolsForTab(tab);
      // There is no break, so when several tabs offer the tool the last one in the list above ends
      // up shown. Any of them will do, because the button is looked up in the bar afterwards.
      if (std::find(tools.begin(), tools.end(), raw) != tools.end()) bar->setTab(tab);
    }
    settle();
    // Widgets given to deleteLater() remain children until this event is delivered, and
    // findChild() could otherwise return a button of the previous tab with the same name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the buttons of the tab before
    auto* button = bar->findChild<QToolButton*>(QString("tool:") + raw);
    ASSERT_TRUE(button) << raw;
    ASSERT_TRUE(button->isEnabled()) << raw;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // Shows that the click went all the way from the bar to the canvas; without this, the mouse
    // events that follow could be handled by the tool picked before.
    ASSERT_EQ(w.canvas()->activeTool, raw);
  }
  // Clicks the Edit tab of the window's action bar, then a command button of its tools row.
  void editCommand(const char* action) {
    // Two widgets take part: the action bar holds the tabs, found by their visible text, and the
    // tools bar holds the command buttons, found by the object name "command:" plus the action.
    auto* actions = w.doc->windowController()->findChild<VXMPdfActionBarSUI*>();
    ASSERT_TRUE(actions) << "the window shows the action bar";
    QToolButton* tab = nullptr;
    for (QToolButton* b : actions->findChildren<QToolButton*>())
      if (b->text() == "Edit") tab = b;
    ASSERT_TRUE(tab) << "the Edit tab";
    QTest::mouseClick(tab, Qt::LeftButton);
    settle();
    auto* bar = w.doc->windowController()->findChild<VXMPdfToolsOverlaySUI*>();
    ASSERT_TRUE(bar) << "the window shows the PDF tools bar";
    // As in tool(), buttons of the earlier tab that wait for deletion must go before the lookup by
    // name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* button = bar->findChild<QToolButton*>(QString("command:") + action);
    ASSERT_TRUE(button) << action;
    ASSERT_TRUE(button->isEnabled()) << action;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  // The view point showing a point of page 1 (PDF coordinates, y up).
  QPointF page(double x, double y) const {
    // World y grows downwards from the page's top while PDF y grows upwards, hence 792 - y: the
    // point (72, 700) lies at world (ox + 72, oy + 92). The camera then gives device pixels, and
    // the division by the backing scale turns them into widget coordinates, so device x 400 at
    // scale 2 is widget x 200.
    const gfx::Point d = w.canvas()->cameraMatrix().mapPoint({ox + x, oy + 792 - y});
    const double bs = w.canvas()->backingScale();
    return {d.x / bs, d.y / bs};
  }
  // View point at the centre of glyph i of page 1, counted from 0. An index without a rectangle
  // gives (0, 0), the corner of the canvas, so the gesture misses and the test's later checks fail
  // instead of the lookup crashing.
  QPointF glyph(uint64_t i) const {
    // The range is a start and a length, so {i, 1} asks for the box of one glyph.
    const std::vector<pdfp::LayoutRect> r = model->highlightRectsForPageIndex(0, {i, 1});
    if (r.empty()) return {};
    // The rectangle is already in world coordinates. It is converted to PDF coordinates here just
    // so that page() can convert it back: the 792 and the origin cancel out, which is why this
    // also works on a page turned by /Rotate, where page() with plain PDF coordinates would not.
    return page(r[0].x + r[0].width / 2 - ox, 792 - (r[0].y + r[0].height / 2 - oy));
  }
  // A left-button event; presses come a second apart unless ms is given.
  void mouse(QEvent::Type type, QPointF p, double ms = -1) {
    const bool press = type == QEvent::MouseButtonPress, release = type == QEvent::MouseButtonRelease;
    // An explicit ms sets the time, a press without one adds 1000, and moves and releases keep the
    // time of their press. Two plain clicks are thus stamped 1000 and 2000, too far apart to be
    // taken for a double click.
    clock = ms >= 0 ? ms : press ? clock + 1000 : clock;
    // Qt's convention: a press or release names the button that changed, a move names none. The
    // held buttons are the left one during press and move, and none on release, because the button
    // is already up by then.
    QMouseEvent e(type, p, w.canvas()->mapToGlobal(p), press || release ? Qt::LeftButton : Qt::NoButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    e.setTimestamp(quint64(clock));
    QCoreApplication::sendEvent(w.canvas(), &e);
  }
  // The move to the midpoint gives the canvas an intermediate position, so the drag doesn't jump
  // from a to b in one event. All four events carry the same timestamp.
  void drag(QPointF a, QPointF b) {
    mouse(QEvent::MouseButtonPress, a);
    mouse(QEvent::MouseMove, (a + b) / 2);
    mouse(QEvent::MouseMove, b);
    mouse(QEvent::MouseButtonRelease, b);
  }
  void click(QPointF p) {
    mouse(QEvent::MouseButtonPress, p);
    mouse(QEvent::MouseButtonRelease, p);
  }
  // The second press is sent as an ordinary MouseButtonPress at the same point, 50 ms after the
  // first: presses at 1000 and 1050. No MouseButtonDblClick event is made, so the canvas has to
  // tell the double click from the press events themselves.
  void doubleClick(QPointF p) {
    click(p);
    mouse(QEvent::MouseButtonPress, p, clock + 50);
    mouse(QEvent::MouseButtonRelease, p);
  }
  // Delivered straight to the canvas whichever widget has the focus, and without a key release.
  // The shortcut override that Qt offers before a real key press is not sent; a test that needs it
  // makes that event itself.
  void key(int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, mods, text);
    QCoreApplication::sendEvent(w.canvas(), &e);
  }
  // Sends one key press per byte with key code 0, so just the text identifies the character. It
  // suits ASCII: a multi-byte UTF-8 character would arrive as several separate ones.
  void type(const std::string& text) {
    for (char ch : text) key(0, QString(QChar(ch)));
  }
};

// The square selected with the annotation selection tool, then `key` pressed on the canvas.
void pdf_tools_window_delete_square(PdfToolsWindow& t, int key) {
  t.tool("pdfannotselect");
  // The centre of the square, whose rectangle spans x 400 to 500 and y 400 to 460.
  t.click(t.page(450, 430));
  ASSERT_TRUE(t.w.canvas()->pdfAnnots().pdfAnnotSelValid) << "the click selects the square";
  t.key(key);
  EXPECT_FALSE(t.w.canvas()->pdfAnnots().pdfAnnotSelValid) << "the deleted square is no longer selected";
  // The square is the file's one annotation, so deleting it leaves an empty list. This is read
  // before any save, hence "at once".
  EXPECT_EQ(t.model->annotationsJSON(), "[]") << "the key deletes it at once";
}

// What the saved file shows when the square is gone: no annotation, no red edge.
void pdf_tools_window_square_gone(const std::string& saved, VXMPdfModel& reread, VXMPdfModel& opened) {
  // Guards the check below: if the model didn't list the square to begin with, an empty list after
  // the save would prove nothing.
  EXPECT_NE(opened.annotationsJSON().find("/Square"), std::string::npos);
  EXPECT_EQ(reread.annotationsJSON(), "[]");
  const pdftest::Picture p = pdftest::render_page("pdftoppm", saved, 72);
  ASSERT_TRUE(p.ok());
  // At 72 dpi a pixel is a point, with rows counted from the top, so y 430 is row 362. Column 402
  // is the middle of the square's left edge, which would be red if it were still drawn.
  const unsigned char* edge = p.at(402, 792 - 430);
  EXPECT_TRUE(edge[0] > 240 && edge[1] > 240 && edge[2] > 240) << "the square's edge is not drawn";
}

// One row of the table that the test below runs: a file, a gesture on it, and what has to be true
// of the menu, the undo stack and the saved bytes afterwards.
struct PdfToolsWindowCase {
  const char* name;
  const char* undoTitle;  // the Edit menu's Undo item after the gesture
  // Counts how often Undo has to be chosen to get back to the opened state. A gesture that made an
  // extra step, even an invisible one, fails on this number.
  int steps;              // the gesture's undo steps
  std::function<std::string()> file;
  // Runs on a freshly opened window and has to leave the edit committed, because the save follows
  // without any further key or click.
  std::function<void(PdfToolsWindow&)> gesture;
  // What the saved file shows of the gesture (its bytes, and the model reading them).
  std::function<void(const std::string& saved, VXMPdfModel& reread, VXMPdfModel& opened)> shows;
};

std::string pdf_tools_window_annots(VXMPdfModel& m) { return m.annotationsJSON(); }

// A 100 x 50 PNG of opaque red (no resolution: 100 x 50 points) in the folder.
fs::path pdf_tools_window_red_png(const fs::path& dir) {
  // Pixels are 32-bit values with alpha in the top byte, then red, green and blue: 0xFFFF0000 is
  // opaque red.
  std::vector<uint32_t> pixels(100 * 50, 0xFFFF0000u);
  std::vector<uint8_t> png;
  // The last argument is the row length in bytes, 100 pixels of 4 bytes. EXPECT_ is used since
  // ASSERT_ can't return from a function that yields a value.
  EXPECT_TRUE(gfx::encodePNG(gfx::PixmapView{pixels.data(), 100, 50, 100 * 4}, &png));
  const fs::path file = dir / "red.png";
  spit(file, std::string(png.begin(), png.end()));
  return file;
}

// Whether the picture's pixel at (x, y) from the top left is the placed red.
bool pdf_tools_window_red(const unsigned char* c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }

// The table is built on the first call and kept. Files are stored as functions rather than bytes,
// so a PDF is made when its case runs.
const std::vector<PdfToolsWindowCase>& pdf_tools_window_cases() {
  static const std::vector<PdfToolsWindowCase> cases = {
      {"a highlight drag over \"world\"", "Undo Highlight Text", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdfhighlight");
         // From "w" to "d" of "world", glyphs 6 to 10.
         t.drag(t.glyph(6), t.glyph(10));
       },
       [](const std::string& saved, VXMPdfModel& reread, VXMPdfModel&) {
         // Leaves out the first letter so that both "Highlight" and "highlight" match.
         EXPECT_NE(pdf_tools_window_annots(reread).find("ighlight"), std::string::npos)
             << pdf_tools_window_annots(reread);
         const pdftest::Picture p = pdftest::render_page("pdftoppm", saved, 72);
         ASSERT_TRUE(p.ok());
         // Glyph 8 is the "r" in the middle of "world", well inside the dragged range, so the
         // result doesn't hang on how the highlight's ends are drawn.
         const std::vector<pdfp::LayoutRect> r = reread.highlightRectsForPageIndex(0, {8, 1});
         ASSERT_FALSE(r.empty());
         const pdfp::PageBand& band = reread.bands()[0];
         int yellow = 0;
         // The loop stays 1 point inside the glyph's box to keep clear of blended border pixels.
         for (double x = r[0].x + 1; x < r[0].x + r[0].width - 1; x += 1)
           for (double y = r[0].y + 1; y < r[0].y + r[0].height - 1; y += 1) {
             // Subtracting the page's origin turns world coordinates into pixels of the 72 dpi
             // picture. Yellow means strong red and green with little blue; the pixels are counted
             // instead of all being required, as the black letter covers some of them.
             const unsigned char* c = p.at(int(x - band.page.x), int(y - band.page.y));
             if (c[0] > 200 && c[1] > 200 && c[2] < 120) ++yellow;
           }
         EXPECT_GT(yellow, 10) << "the highlight's colour inside the word's glyph box";
       }},
      {"\"Zebra\" typed over \"world\"", "Undo Typing", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("text");
         // Glyph 7 is the "o" of "world". The double click selects the whole word, so the typed
         // text replaces it instead of being inserted: "Hello world Zebra" becomes "Hello Zebra
         // Zebra".
         t.doubleClick(t.glyph(7));
         t.type("Zebra");
         // Return ends the edit, so that it is recorded as a single undo step before the save.
         t.key(Qt::Key_Return);
       },
       [](const std::string& saved, VXMPdfModel&, VXMPdfModel&) {
         EXPECT_NE(pdftest::pdftotext(saved).find("Hello Zebra Zebra"), std::string::npos) << pdftest::pdftotext(saved);
       }},
      {"an object dragged by (10, 0)", "Undo Move Object", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdfobject");
         // Takes hold of the blue rectangle at its centre, (350, 340). Its x range goes from
         // 300..400 to 310..410.
         t.drag(t.page(350, 340), t.page(360, 340));
       },
       [](const std::string& saved, VXMPdfModel&, VXMPdfModel&) {
         const pdftest::Picture p = pdftest::render_page("pdftoppm", saved, 72);
         ASSERT_TRUE(p.ok());
         // x 305 was blue, with no red in it, and is bare page after the move, so a high red value
         // shows that it was uncovered.
         EXPECT_GT(p.at(305, 792 - 340)[0], 200) << "the left strip is uncovered";
         // x 405 lies in the newly covered strip 400..410. White also has a high blue value, which
         // is why the next check wants the red to be low too.
         EXPECT_GT(p.at(405, 792 - 340)[2], 200) << "the rectangle reaches past its old right edge";
         EXPECT_LT(p.at(405, 792 - 340)[0], 60);
       }},
      {"the note moved by an annotation drag", "Undo Move Annotation", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdfannotselect");
         // From the centre of the note's rectangle, 450..470 by 600..620, to a point 50 to the
         // right.
         t.drag(t.page(460, 610), t.page(510, 610));
       },
       [](const std::string&, VXMPdfModel& reread, VXMPdfModel& opened) {
         // The list has to differ from that of the opened file, while the next check makes sure
         // that the difference is not the loss of the note.
         EXPECT_NE(pdf_tools_window_annots(reread), pdf_tools_window_annots(opened));
         EXPECT_NE(pdf_tools_window_annots(reread).find("\"cls\":\"note\""), std::string::npos) << "moved, kept";
       }},
      {"the note erased with a click", "Undo Delete Note", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdferaser");
         t.click(t.page(460, 610));
       },
       [](const std::string& saved, VXMPdfModel& reread, VXMPdfModel&) {
         EXPECT_EQ(pdf_tools_window_annots(reread).find("\"cls\":\"note\""), std::string::npos);
         const pdftest::Picture p = pdftest::render_page("pdftoppm", saved, 72);
         ASSERT_TRUE(p.ok());
         // The former centre of the note: y 610 is row 182 of the picture, and nothing else is
         // drawn there.
         const unsigned char* c = p.at(460, 792 - 610);
         EXPECT_TRUE(c[0] > 240 && c[1] > 240 && c[2] > 240) << "the note is gone";
       }},
      {"\"Hello\" typed where the page has no text", "Undo Insert Text", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("text");
         // Far from the line at y 700 and left of the blue rectangle, so the click finds no text
         // to edit and starts a new insertion.
         t.click(t.page(72, 400));
         t.type("Hello");
         t.key(Qt::Key_Return);
       },
       [](const std::string& saved, VXMPdfModel&, VXMPdfModel&) {
         const std::string text = pdftest::pdftotext(saved);
         EXPECT_NE(text.find("Hello world Zebra"), std::string::npos) << text;
         // The page already holds one "Hello". The first and last occurrence differ when a second
         // one is there.
         EXPECT_NE(text.rfind("Hello"), text.find("Hello")) << "the inserted Hello: " << text;
       }},
      {"a pencil stroke and a square", "Undo Draw Square", 2, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdfpencil");
         t.mouse(QEvent::MouseButtonPress, t.page(100, 200));
         // Ten moves, x 110 to 200 at the same height, so the stroke is a straight line and the
         // check can sample it at x 150.
         for (double x = 110; x <= 200; x += 10) t.mouse(QEvent::MouseMove, t.page(x, 200));
         t.mouse(QEvent::MouseButtonRelease, t.page(200, 200));
         t.tool("pdfsquare");
         // The second of the two edits: Undo names the square because it came last, and two undo
         // steps lead back to the opened file.
         t.drag(t.page(100, 100), t.page(200, 150));
       },
       [](const std::string& saved, VXMPdfModel&, VXMPdfModel&) {
         const pdftest::Picture p = pdftest::render_page("pdftoppm", saved, 72);
         ASSERT_TRUE(p.ok());
         // Rows are 792 - y: the stroke at y 200 is row 592, and halfway up the square, y 125, is
         // row 667. x 100 is its left edge, x 150 its middle.
         const unsigned char *ink = p.at(150, 792 - 200), *edge = p.at(100, 792 - 125), *inside = p.at(150, 792 - 125);
         EXPECT_TRUE(ink[0] > 150 && ink[1] < 100) << "the pencil's red line";
         EXPECT_TRUE(edge[0] > 150 && edge[1] < 100) << "the square's red edge";
         // Green alone is enough here: it is high on white paper and would be low under a red
         // fill.
         EXPECT_GT(inside[1], 200) << "an unfilled square";
       }},
      {"a text box left with Escape keeps its text", "Undo Add Text Box", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdftextbox");
         t.drag(t.page(100, 560), t.page(300, 500));
         t.type("Kept");
         // Escape leaves the box but doesn't throw away typed text; the check after the save looks
         // for "Kept" in the file.
         t.key(Qt::Key_Escape);
         EXPECT_FALSE(t.w.canvas()->pdfTextBoxSession);
       },
       [](const std::string&, VXMPdfModel& reread, VXMPdfModel&) {
         EXPECT_NE(pdf_tools_window_annots(reread).find("FreeText"), std::string::npos);
         EXPECT_NE(pdf_tools_window_annots(reread).find("Kept"), std::string::npos) << "the box's text is saved";
       }},
      {"a click beside a text box commits it and opens no other", "Undo Add Text Box", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdftextbox");
         t.drag(t.page(100, 560), t.page(300, 500));
         t.type("Kept");
         // With a box open, the click outside it is used up by the commit. The same point opens a
         // new box further down, when no session is active.
         t.click(t.page(400, 200));
         EXPECT_FALSE(t.w.canvas()->pdfTextBoxSession) << "the commit click starts no box";
         // Beside the pages a click opens no box either.
         t.click(t.page(300, 850));
         // The page ends at y 792, so the click at 850 was 58 points above its top edge.
         EXPECT_FALSE(t.w.canvas()->pdfTextBoxSession) << "no box off the page";
         // An empty box left with Escape is dropped.
         t.click(t.page(400, 200));
         ASSERT_TRUE(t.w.canvas()->pdfTextBoxSession);
         // Nothing was typed into this second box, so Escape leaves neither an annotation nor an
         // undo step: the case still expects one step in total.
         t.key(Qt::Key_Escape);
         EXPECT_FALSE(t.w.canvas()->pdfTextBoxSession);
       },
       [](const std::string&, VXMPdfModel& reread, VXMPdfModel&) {
         const std::string annots = pdf_tools_window_annots(reread);
         // First and last occurrence agree when there is one match, but also when there is none;
         // the "Kept" check on the next line rules out the latter.
         EXPECT_EQ(annots.find("FreeText"), annots.rfind("FreeText")) << "one text box: " << annots;
         EXPECT_NE(annots.find("Kept"), std::string::npos) << annots;
       }},
      {"a text box typed and committed", "Undo Add Text Box", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         t.tool("pdftextbox");
         t.drag(t.page(100, 560), t.page(300, 500));
         ASSERT_TRUE(t.w.canvas()->pdfTextBoxSession);
         t.type("Boxed");
         // Ctrl+Return is the third way out of a box tried here, next to Escape and a click
         // outside it.
         t.key(Qt::Key_Return, {}, Qt::ControlModifier);
         EXPECT_FALSE(t.w.canvas()->pdfTextBoxSession);
       },
       [](const std::string& saved, VXMPdfModel& reread, VXMPdfModel&) {
         EXPECT_NE(pdf_tools_window_annots(reread).find("FreeText"), std::string::npos);
         const pdftest::Picture p = pdftest::render_page("pdftoppm", saved, 72);
         ASSERT_TRUE(p.ok());
         int dark = 0;
         // Goes over the dragged box, x 100 to 299 and y 500 to 559, and counts the dark pixels. A
         // small total is enough, since the exact shape of the letters depends on the renderer.
         for (int x = 100; x < 300; ++x)
           for (int y = 500; y < 560; ++y)
             if (p.at(x, 792 - y)[0] < 90) ++dark;
         EXPECT_GT(dark, 20) << "the box's text is drawn";
       }},
      {"a picture placed with Place Image\u2026", "Undo Place Image", 1, pdf_tools_window_file,
       [](PdfToolsWindow& t) {
         const fs::path png = pdf_tools_window_red_png(t.w.dir.path);
         auto saved = VXMDocManager::imageFileChooser();
         // Answers the file question without a dialog, which would block the test. The function
         // refers to the local png path, so the former chooser is put back before this gesture
         // returns.
         VXMDocManager::imageFileChooser() = [&](const std::string&, const std::vector<std::string>&, QWidget*) {
           return std::optional<std::string>(png.string());
         };
         t.editCommand("x_place_image");
         VXMDocManager::imageFileChooser() = saved;
         pdf_tools_window_settle();
         // The placed picture is the selected page object.
         const std::optional<VXMPdfObjectInfo>& picked = t.w.canvas()->pdfObjects().pdfObjInfo;
         ASSERT_TRUE(picked);
         EXPECT_EQ(picked->kind, "ImageXObject");
         // Centred on the page: (612 - 100) / 2 = 256 from the left and (792 - 50) / 2 = 371 from
         // the top, measured from the page's top left corner.
         EXPECT_NEAR(picked->art.x - t.ox, 256, 0.5);
         EXPECT_NEAR(picked->art.y - t.oy, 371, 0.5);
         EXPECT_NEAR(picked->art.width, 100, 0.5);
         // The window's page: the picture in the middle of the page, at its own size.
         const std::optional<std::string> shown = t.model->pageExportPNG(0, 72);
         ASSERT_TRUE(shown);
         std::unique_ptr<gfx::Codec> codec =
             gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(shown->data(), shown->size()));
         ASSERT_TRUE(codec);
         ASSERT_EQ(codec->width(), 612);
         std::vector<uint32_t> px(size_t(codec->width()) * codec->height());
         ASSERT_NE(codec->decode(px.data(), size_t(codec->width()) * 4), gfx::DecodeResult::Error);
         auto red = [&](int x, int y) {
           const uint32_t c = px[size_t(y) * codec->width() + x];
           // Takes the colour bytes out of the 32-bit pixel, red in bits 16 to 23, and puts them
           // in the r, g, b order that pdf_tools_window_red reads.
           const unsigned char rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
           return pdf_tools_window_red(rgb);
         };
         // The centre and two points near opposite corners, all inside the picture.
         EXPECT_TRUE(red(306, 396) && red(258, 373) && red(353, 418)) << "the picture fills 256..356 x 371..421";
         // One point 4 or more beyond each side: 252 left of 256, 360 right of 356, 367 above 371
         // and 425 below 421. A picture drawn too large or shifted would colour at least one of
         // them.
         EXPECT_FALSE(red(252, 396) || red(360, 396) || red(306, 367) || red(306, 425)) << "and no more";
       },
       [](const std::string& saved, VXMPdfModel&, VXMPdfModel&) {
         // The same sample points as on screen, read from the saved file by two separate
         // renderers. mutool is optional; pdftoppm is required by the test that runs this table.
         for (const char* tool : {"mutool", "pdftoppm"}) {
           if (!pdftest::have_tool(tool)) continue;
           const pdftest::Picture p = pdftest::render_page(tool, saved, 72);
           ASSERT_TRUE(p.ok()) << tool;
           EXPECT_TRUE(pdf_tools_window_red(p.at(306, 396)) && pdf_tools_window_red(p.at(258, 373)) &&
                       pdf_tools_window_red(p.at(353, 418)))
               << tool << " draws the picture where the window shows it";
           EXPECT_FALSE(pdf_tools_window_red(p.at(252, 396)) || pdf_tools_window_red(p.at(360, 396)) ||
                        pdf_tools_window_red(p.at(306, 367)) || pdf_tools_window_red(p.at(306, 425)))
               << tool;
         }
       }},
      {"a selected square deleted with Delete", "Undo Delete Annotation", 1, pdf_tools_window_square_file,
       [](PdfToolsWindow& t) { pdf_tools_window_delete_square(t, Qt::Key_Delete); }, pdf_tools_window_square_gone},
      {"a selected square deleted with Backspace", "Undo Delete Annotation", 1, pdf_tools_window_square_file,
       [](PdfToolsWindow& t) { pdf_tools_window_delete_square(t, Qt::Key_Backspace); }, pdf_tools_window_square_gone},
      {"a checkbox clicked", "Undo Check Box", 1, [] { return pdftest::fixture_form(); },
       [](PdfToolsWindow& t) {
         t.tool("pdffillselect");
         t.click(t.page(58, 578));
       },
       [](const std::string& saved, VXMPdfModel& reread, VXMPdfModel&) {
         EXPECT_TRUE(reread.formFieldNamed("agree")->checked);
         // Looks at the raw bytes as well as the model: the field's value in the file has to name
         // the box's "Yes" state.
         EXPECT_NE(saved.find("/V /Yes"), std::string::npos);
       }},
      {"a form field typed into, then Tab", "Undo Fill Form Field", 1, [] { return pdftest::fixture_form(); },
       [](PdfToolsWindow& t) {
         t.tool("pdffillselect");
         t.click(t.page(150, 710));
         ASSERT_TRUE(t.w.canvas()->pdfFormSessionActive());
         // The caret goes behind the existing text first, so that the "e" is appended and the
         // value ends as "Anne".
         t.key(Qt::Key_End);
         t.type("e");
         t.key(Qt::Key_Tab);
         // Tab also commits the field it leaves; the case sends no other key before saving.
         EXPECT_EQ(t.w.canvas()->pdfForms().pdfFormSessionField, "zip") << "Tab went on to the next field";
       },
       [](const std::string& saved, VXMPdfModel& reread, VXMPdfModel&) {
         EXPECT_EQ(reread.formFieldNamed("name")->value, "Anne");
         EXPECT_NE(saved.find("(Anne)"), std::string::npos);
       }},
  };
  return cases;
}

TEST(PdfToolsWindow, EachGestureSavesARevisionAndEditUndoThenSaveWritesTheOpenedBytes) {
  // The qpdf, rendering and text helpers run these programs, so without them the cases would fail
  // for a reason that has nothing to do with the gestures.
  if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("pdftoppm") || !pdftest::have_tool("pdftotext"))
    GTEST_SKIP() << "needs qpdf and poppler's tools";
  for (const PdfToolsWindowCase& c : pdf_tools_window_cases()) {
    SCOPED_TRACE(c.name);
    // A new window and file for every case, so that no undo step or tool is carried over. A failed
    // ASSERT_ in this loop ends the whole test, and the cases after it don't run.
    PdfToolsWindow t(c.file());
    ASSERT_TRUE(t.w.doc);
    ASSERT_TRUE(t.model);
    c.gesture(t);
    pdf_tools_window_settle();
    EXPECT_TRUE(t.w.doc->windowController()->isWindowModified());
    QAction* undo = menu().item("undo:");
    ASSERT_TRUE(undo);
    // The menu is not opened here, so its item has to be brought up to date by hand before its
    // title or enabled state is read.
    VXMResponderChain::validate(undo);
    EXPECT_EQ(undo->text().toStdString(), c.undoTitle);

    t.w.trigger("saveDocument:");
    pdf_tools_window_settle();
    const std::string saved = slurp(t.w.file);
    ASSERT_GT(saved.size(), t.opened.size());
    // The save appends: the new file is longer and starts with the opened bytes unchanged.
    EXPECT_EQ(saved.compare(0, t.opened.size(), t.opened), 0) << "the opened bytes, then a revision";
    EXPECT_TRUE(pdf_tools_window_checks(t.w.file));
    VXMPdfModelError error;
    // Read afresh from the saved bytes, so the checks see what reached the file and not the state
    // of the window's model.
    std::shared_ptr<VXMPdfModel> reread = VXMPdfModel::initWithData(saved, &error);
    ASSERT_TRUE(reread) << error.description;
    std::shared_ptr<VXMPdfModel> opened = VXMPdfModel::initWithData(t.opened, &error);
    ASSERT_TRUE(opened);
    c.shows(saved, *reread, *opened);

    // The Edit menu's Undo until there is nothing left to undo, then Save.
    int undone = 0;
    // The bound stops the loop if Undo never becomes disabled. The counter counts the undos that
    // were carried out: with two steps, the third round finds the item disabled and leaves with 2.
    for (; undone < 20; ++undone) {
      // Needed in every round, as the item's enabled state is from before the previous undo.
      VXMResponderChain::validate(undo);
      if (!undo->isEnabled()) break;
      undo->trigger();
      pdf_tools_window_settle();
    }
    EXPECT_EQ(undone, c.steps) << "the gesture's steps, undone from the Edit menu";
    EXPECT_FALSE(t.model->canUndo());
    t.w.trigger("saveDocument:");
    pdf_tools_window_settle();
    // With nothing left to undo, no revision may be appended, not even an empty one: the file is
    // byte for byte what was opened.
    EXPECT_EQ(slurp(t.w.file), t.opened) << "undo to the start, then save: the opened bytes";
    EXPECT_FALSE(t.w.doc->windowController()->isWindowModified());
  }
}

TEST(PdfToolsWindow, AGoToLinkShowsItsPageAndOnlyAWebAddressReachesTheOpener) {
  // Has to come before the next line. The window's own PdfToolsWindowDefaults is built after the
  // change and would take "continuous" for the original value; this one is destroyed last and puts
  // back the real one.
  const PdfToolsWindowDefaults kept;
  platform::UserDefaults::standard().set_string("VXMPdfPageDisplay", "continuous");
  PdfToolsWindow t(pdf_tools_window_file());
  ASSERT_TRUE(t.w.doc);
  ASSERT_TRUE(t.model);
  std::vector<std::string> opened;
  const std::function<bool(const QUrl&)> opener = vxmPdfLinkOpener();
  // Records the addresses instead of opening a browser. It refers to the local vector, so the
  // former opener is restored at the end of the test.
  vxmPdfLinkOpener() = [&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  };
  t.w.canvas()->setZoomPercent(100);
  settle();
  t.tool("pdfannotselect");
  VXMPdfPageNavigation* pages = dynamic_cast<VXMPdfPageNavigation*>(t.w.doc->doc_gui->current_pdf_engine.get());
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->current_page_index(), 0);

  // Lines logged before this point are left out of the counts below.
  const size_t mark = ctltest::logMark();
  // The click points are inside the links' rectangles: 320 in 250..380 with y 115 in 100..130, y
  // 155 in 140..170 for the link above, and 490 in 420..560.
  t.click(t.page(320, 115));  // javascript:
  t.click(t.page(320, 155));  // file:
  t.click(t.page(490, 115));  // http:
  settle();
  // Comparing the whole list checks two things at once: the http address arrived once, and the
  // other two didn't arrive.
  EXPECT_EQ(opened, std::vector<std::string>{"http://example.org/a"});
  EXPECT_EQ(ctltest::logLinesWith("Link: a web link carried no usable URL \u2014 javascript:", mark), 1);
  EXPECT_EQ(ctltest::logLinesWith("Link: a web link carried no usable URL \u2014 file:", mark), 1);
  EXPECT_EQ(pages->current_page_index(), 0);

  t.click(t.page(136, 115));  // to page 3
  pdf_tools_window_settle();
  // The link's destination is object 11, the third page, and indices count from 0.
  EXPECT_EQ(pages->current_page_index(), 2) << "page 3 comes into view";
  // And the canvas shows it: the visible area's centre lies on page 3.
  gfx::Rect pageRect, visible;
  double ppu = 0;
  ASSERT_TRUE(t.w.canvas()->navigatorPageRect(&pageRect, &visible, &ppu));
  // Entry 2 of the list is page 3. The centre of the visible area has to fall between its top and
  // bottom, so the view really moved and not just the page number.
  const VXMPdfPageChromeEntry third = (*t.model->pageChromeList())[2];
  EXPECT_GT(visible.center().y, third.y);
  EXPECT_LT(visible.center().y, third.y + third.h);
  EXPECT_TRUE(opened.size() == 1u && !t.model->canUndo()) << "following links edits nothing";
  vxmPdfLinkOpener() = opener;
}

// Tab in a form field being filled goes on to the next field, also while the
// palette manager watches the keys (elsewhere on the canvas Tab hides and
// shows the palettes).
TEST(PdfToolsWindow, TabInAFormFieldHopsToTheNextFieldAndLeavesThePalettes) {
  PdfToolsWindow t(pdftest::fixture_form());
  ASSERT_TRUE(t.w.doc);
  ASSERT_TRUE(t.model);
  // The palettes get defaults of their own, apart from the standard ones that
  // PdfToolsWindowDefaults guards.
  platform::UserDefaults paletteDefaults{""};
  auto palettes = std::make_shared<vxm::palettes::PaletteWindowManager>(paletteDefaults);
  VXMPaletteManager::setShared(palettes);
  // Takes the shared manager away again even when an ASSERT_ returns early. It is declared after
  // the manager and the window, so it runs before either is destroyed.
  struct RestorePalettes {
    ~RestorePalettes() { VXMPaletteManager::setShared(nullptr); }
  } restore;
  palettes->setActiveDoc(t.w.doc->doc_gui);
  // At least one palette has to be visible, or a Tab that wrongly hides the palettes would go
  // unnoticed.
  palettes->setPaletteVisible("Info", nullptr, QRect());
  t.w.activate();
  settle();
  ASSERT_TRUE(palettes->isPaletteVisible("Info"));

  // The band's Fill & Sign tab, then its Fill tool.
  auto* band = t.w.doc->windowController()->findChild<VXMPdfActionBarSUI*>();
  ASSERT_TRUE(band);
  QTest::mouseClick(band->tabButton(VXMActionBarTab::fillSign), Qt::LeftButton);
  settle();
  t.tool("pdffillselect");
  t.click(t.page(150, 710));
  ASSERT_TRUE(t.w.canvas()->pdfFormSessionActive());
  t.key(Qt::Key_End);
  t.type("e");
  t.key(Qt::Key_Tab);
  settle();
  EXPECT_EQ(t.w.canvas()->pdfForms().pdfFormSessionField, "zip") << "Tab went on to the next field";
  // Both effects are checked because Tab has two meanings here: while a field is being filled it
  // belongs to the field, and the palette manager must let it pass.
  EXPECT_TRUE(palettes->isPaletteVisible("Info")) << "Tab toggled the palettes instead";
  EXPECT_EQ(t.model->formFieldNamed("name")->value, "Anne");

  // Without a field being filled, Tab hides the palettes.
  t.key(Qt::Key_Escape);
  settle();
  ASSERT_FALSE(t.w.canvas()->pdfFormSessionActive());
  t.key(Qt::Key_Tab);
  settle();
  EXPECT_FALSE(palettes->isPaletteVisible("Info"));
}

// The Layout menu's page moves and the page keys go from page to page of a
// three-page document; at the last page Next Page and Last Page are disabled.
TEST(PdfToolsWindow, LayoutPageMovesAndPageKeysGoToTheirPages) {
  PdfToolsWindow t(pdf_tools_window_file());
  ASSERT_TRUE(t.w.doc);
  ASSERT_TRUE(t.model);
  auto* nav = dynamic_cast<VXMPdfPageNavigation*>(t.w.doc->doc_gui->current_pdf_engine.get());
  ASSERT_TRUE(nav);
  ASSERT_EQ(nav->current_page_index(), 0);
  // With key 0 the step chooses the Layout menu item called move; otherwise it sends the key and
  // move is just the label in the failure message.
  struct Step {
    const char* move;  // a Layout menu item, or a key's name
    int key;
    Qt::KeyboardModifiers mods;
    int64_t page;  // the current page after it
  } const steps[] = {
      {"Next Page", 0, {}, 1},
      {"Last Page", 0, {}, 2},
      {"Previous Page", 0, {}, 1},
      {"First Page", 0, {}, 0},
      {"End", Qt::Key_End, {}, 2},
      {"Home", Qt::Key_Home, {}, 0},
      {"Shift+Page Down", Qt::Key_PageDown, Qt::ShiftModifier, 1},
      {"Ctrl+Shift+Page Down", Qt::Key_PageDown, Qt::ShiftModifier | Qt::ControlModifier, 2},
  };
  // The steps depend on their order, as each starts on the page where the one before ended: 0, 1,
  // 2, 1, 0, 2, 0, 1, 2. The last one has to end on the last page for the checks after the loop.
  for (const Step& s : steps) {
    if (s.key) {
      // Follows Qt's order for a real key: the canvas is first offered the chord as a shortcut
      // override, and the plain key press is sent just when it declines. Sending both
      // unconditionally could turn two pages.
      QKeyEvent over(QEvent::ShortcutOverride, s.key, s.mods);
      if (!t.w.canvas()->performKeyEquivalent(&over)) t.key(s.key, {}, s.mods);
    } else {
      t.w.choose({"Layout", s.move});
    }
    pdf_tools_window_settle();
    EXPECT_EQ(nav->current_page_index(), s.page) << s.move;
  }
  for (const char* move : {"Next Page", "Last Page"}) {
    QAction* item = menuItem({"Layout", move});
    ASSERT_TRUE(item) << move;
    VXMResponderChain::validate(item);
    EXPECT_FALSE(item->isEnabled()) << move << " at the last page";
  }
}

}  // namespace
}  // namespace docwin

namespace docwin {
namespace {

// Each of a PDF document's toolbox cells, clicked in the toolbox over the
// window, makes its tool the document's, the canvas's and the band's (the band
// moves to a tab that has it), and a gesture on the page then does what the
// tool does. Links and notes are reported as the rectangle the user made.
TEST(PdfToolsWindow, EveryToolboxCellMakesItsToolCurrentAndTheToolActs) {
  // One toolbox cell with its gesture and the test of its effect. An empty tab skips the check of
  // the band; an empty acted is for the hand and the zoom, which are judged by the view, since
  // calling an empty std::function throws.
  struct Cell {
    vxm_tool tool;
    std::optional<VXMActionBarTab> tab;  // the band's tab once the cell is clicked
    std::function<void(PdfToolsWindow&)> gesture;
    std::function<bool(PdfToolsWindow&)> acted;
  };
  // Lives outside the loop and gathers over all the cells, so the final checks can tell that the
  // link and the note reported once each and no other tool did.
  std::vector<std::pair<std::string, gfx::Rect>> reported;
  const std::vector<Cell> cells = {
      {vxm_tool::tool_pdf_annot_select, VXMActionBarTab::annotate, [](PdfToolsWindow& t) { t.click(t.page(460, 610)); },
       [](PdfToolsWindow& t) { return t.w.canvas()->pdfAnnots().pdfAnnotSelValid; }},
      {vxm_tool::tool_pdf_object, VXMActionBarTab::edit,
       [](PdfToolsWindow& t) { t.drag(t.page(350, 340), t.page(360, 340)); },
       [](PdfToolsWindow& t) { return t.model->canUndo(); }},
      {vxm_tool::tool_pdf_fill_select, VXMActionBarTab::fillSign, [](PdfToolsWindow&) {},
       [](PdfToolsWindow& t) { return t.w.canvas()->pdfFillSignMode; }},
      {vxm_tool::tool_pdf_read_select, VXMActionBarTab::exportTab,
       [](PdfToolsWindow& t) { t.drag(t.glyph(0), t.glyph(4)); },
       [](PdfToolsWindow& t) { return t.model->hasTextSelection(); }},
      {vxm_tool::tool_text, VXMActionBarTab::edit,
       [](PdfToolsWindow& t) {
         t.doubleClick(t.glyph(7));
         t.type("Z");
         t.key(Qt::Key_Return);
       },
       [](PdfToolsWindow& t) { return t.model->canUndo(); }},
      // The hand and the zoom are judged by the view below.
      {vxm_tool::tool_hand, VXMActionBarTab::zoom, [](PdfToolsWindow& t) { t.drag(t.page(200, 500), t.page(260, 500)); },
       {}},
      {vxm_tool::tool_zoom, VXMActionBarTab::zoom, [](PdfToolsWindow& t) { t.click(t.page(300, 400)); }, {}},
      {vxm_tool::tool_pdf_pen, std::nullopt, [](PdfToolsWindow& t) { t.drag(t.page(100, 500), t.page(200, 520)); },
       [](PdfToolsWindow& t) { return t.model->canUndo() && t.model->undoLabel() == "Draw Freehand"; }},
      {vxm_tool::tool_link, VXMActionBarTab::edit, [](PdfToolsWindow& t) { t.drag(t.page(100, 450), t.page(200, 420)); },
       [&reported](PdfToolsWindow&) { return !reported.empty() && reported.back().first == "pdflink"; }},
      {vxm_tool::tool_note, VXMActionBarTab::fillSign, [](PdfToolsWindow& t) { t.click(t.page(300, 200)); },
       [&reported](PdfToolsWindow&) { return !reported.empty() && reported.back().first == "pdfnote"; }},
  };
  // Receives the tool's name and the rectangle for the link and note gestures. It refers to the
  // local list and is cleared after the loop.
  vxmPdfAnnotGestureSlot() = [&](VXMDocManager&, const std::string& tool, const gfx::Rect& r) {
    reported.emplace_back(tool, r);
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::string(vxm_tool_raw_value(c.tool)));
    PdfToolsWindow t(pdf_tools_window_file());
    ASSERT_TRUE(t.w.doc);
    ASSERT_TRUE(t.model);
    auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    manager->setActiveDoc(t.w.doc->doc_gui);
    auto root = std::make_unique<vxm::toolbox::VXMToolsPaletteRoot>(*manager);
    root->show();
    settle();
    QToolButton* cell = root->cell(c.tool);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->isEnabled());
    // Zoom and origin are taken before the tool is chosen, as the values that the hand and the
    // zoom are compared with.
    const double zoom = t.w.canvas()->zoomPercent();
    const gfx::Point origin = t.w.canvas()->cameraMatrix().mapPoint({0, 0});
    QTest::mouseClick(cell, Qt::LeftButton);
    pdf_tools_window_settle();
    const std::string raw(vxm_tool_raw_value(c.tool));
    EXPECT_EQ(t.w.canvas()->activeTool, raw) << "the canvas's tool";
    EXPECT_EQ(t.w.doc->doc_gui->current_tool, c.tool) << "the document's tool";
    EXPECT_TRUE(cell->isChecked());
    auto* band = t.w.doc->windowController()->findChild<VXMPdfToolsOverlaySUI*>();
    ASSERT_TRUE(band);
    if (c.tab) {
      EXPECT_EQ(band->tab(), *c.tab) << "the band shows a tab with the tool";
    }
    c.gesture(t);
    pdf_tools_window_settle();
    EXPECT_EQ(t.w.canvas()->activeTool, raw) << "the tool stays after its gesture";
    if (c.tool == vxm_tool::tool_hand) {
      // The drag goes 60 points sideways, so the point where the world's origin is shown has to
      // change in x.
      EXPECT_NE(t.w.canvas()->cameraMatrix().mapPoint({0, 0}).x, origin.x) << "the drag pans the view";
    } else if (c.tool == vxm_tool::tool_zoom) {
      EXPECT_GT(t.w.canvas()->zoomPercent(), zoom) << "the click zooms in";
    } else {
      EXPECT_TRUE(c.acted(t)) << "the tool's gesture did nothing";
    }
    // The palette was built on the manager by reference, so it goes first.
    root.reset();
    VXMPaletteManager::setShared(nullptr);
  }
  vxmPdfAnnotGestureSlot() = nullptr;
  // Cells run in the order of the table, so entry 0 is the link and entry 1 the note.
  ASSERT_EQ(reported.size(), 2u);
  // The drag was 100 points wide; the loose bound allows for rounding on the way through view
  // coordinates.
  EXPECT_GT(reported[0].second.width(), 50) << "the link's dragged rectangle";
  EXPECT_EQ(reported[1].second.width(), 0) << "the note's click";
}

}  // namespace
}  // namespace docwin

namespace docwin {
namespace {

// Edit Text on a page turned by /Rotate 90 (its text upright on screen):
// typing over the last word of a line keeps the edit frame on that line, and
// Home and End move the caret to the line's ends instead of paging the view.
TEST(PdfToolsWindow, EditTextOnATurnedPageKeepsItsFrameAndItsKeys) {
  if (!pdftest::have_tool("pdftotext")) GTEST_SKIP() << "needs poppler's pdftotext";
  // The text matrix 0 1 -1 0 turns the text a quarter turn anticlockwise, so it runs up the
  // unturned page. /Rotate 90 turns the page clockwise and makes it level again, with the line at
  // x 200 shown above the one at x 400.
  const std::string content =
      "BT /F1 24 Tf 0 1 -1 0 200 100 Tm (First line here) Tj ET\nBT /F1 24 Tf 0 1 -1 0 400 100 Tm (Second line there) Tj ET\n";
  const std::string page = "/Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90";
  PdfToolsWindow t(pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      "<< " + page + " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      pdftest::stream_obj("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< " + page + " >>",
  }));
  ASSERT_TRUE(t.w.doc);
  ASSERT_TRUE(t.model);
  VXMUndoGatedCanvasView* canvas = t.w.canvas();
  // Line 1 holds glyphs 0-14 ("First line here"), line 2 the rest.
  const pdfp::LayoutRect line1 = t.model->textFrameRectInWorldForPageIndex(0, 0);
  // "First line here" has 15 glyphs, 0 to 14, so index 15 is the "S" of the second line.
  const pdfp::LayoutRect line2 = t.model->textFrameRectInWorldForPageIndex(0, 15);
  ASSERT_GT(line1.width, 0);
  // The lines have to differ in y, or telling them apart by height below would mean nothing.
  ASSERT_NE(line1.y, line2.y);
  auto frameOnLine1 = [&] {
    canvas->renderNow();
    const gfx::Rect f = canvas->pdfTextFrameMemo.frame;
    return f.top < line1.y + line1.height && f.bottom > line1.y && !(f.top < line2.y + line2.height && f.bottom > line2.y);
  };
  t.tool("text");
  // Glyph 12 is the first "e" of "here". The double click selects that word, the last on its line.
  t.doubleClick(t.glyph(12));  // "here"
  pdf_tools_window_settle();
  ASSERT_TRUE(frameOnLine1());
  t.type("Z");
  pdf_tools_window_settle();
  ASSERT_TRUE(canvas->pdfTextSession);
  // Typing "Z" over "here" leaves "First line Z", 12 characters, with the caret at 12. That index
  // is also the first glyph of the second line, so a frame looked up by the caret's index alone
  // would jump there.
  EXPECT_TRUE(frameOnLine1()) << "the frame stays on the line being edited, also at its end";

  // Where the view stands before Home and End. Outside text editing these keys go to the first and
  // last page, which would change this value.
  const gfx::Point view = canvas->cameraMatrix().mapPoint({0, 0});
  t.key(Qt::Key_Home);
  pdf_tools_window_settle();
  EXPECT_EQ(t.model->textCaretIndex(), 0) << "Home: the line's start";
  EXPECT_EQ(canvas->cameraMatrix().mapPoint({0, 0}).y, view.y) << "the view stays";
  EXPECT_TRUE(frameOnLine1());
  t.type("A");
  t.key(Qt::Key_End);
  pdf_tools_window_settle();
  // One "A", the 11 characters of "First line " and one "Z" make 13. The caret stops there even
  // though the second line's glyphs follow directly.
  EXPECT_EQ(t.model->textCaretIndex(), 13) << "End: after \"AFirst line Z\"";
  EXPECT_EQ(canvas->cameraMatrix().mapPoint({0, 0}).y, view.y) << "End does not go to the last page";
  EXPECT_TRUE(frameOnLine1());
  t.type("!");
  t.key(Qt::Key_Return);
  pdf_tools_window_settle();
  t.w.trigger("saveDocument:");
  pdf_tools_window_settle();
  const std::string text = pdftest::pdftotext(slurp(t.w.file));
  // The "!" directly after the "Z" shows that End had put the caret at the end of the first line;
  // the check after this one shows that the second line was left as it was.
  EXPECT_NE(text.find("AFirst line Z!"), std::string::npos) << text;
  EXPECT_NE(text.find("Second line there"), std::string::npos) << text;
}

}  // namespace
}  // namespace docwin
