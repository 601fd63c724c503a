// Text boxes typed on PDF pages: a new box goes to the page under its centre
// (in the page's own coordinates), an edited box keeps its place, colours are
// read strictly, and every refusal (an off-page box included) is one alert.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/controller/pdf_text_box_commit.h"
#include "controller_test_util.h"

namespace ctltest {
namespace {

// Two pages 100 x 100 one above the other, 20 apart, then one without a size.
struct TextBoxFakeModel : FakePdfModel {
  // Both calls add to this one list, refused calls included, so comparing it with an expected list
  // checks the number of calls, their order and their arguments. After the colours each entry also
  // holds the font family, the size and the text.
  std::vector<std::string> boxes;  // "add <page> <x> <y> <w> <h> <rgb> <stroke>" or "set <page> <obj>"
  bool accept = true;
  std::string reason;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeEntries() override {
    auto pages = std::make_shared<std::vector<VXMPdfPageChromeEntry>>();
    // The pages cover y 0 to 100, 120 to 220 and 300 to 400. That leaves a gap from 100 to 120,
    // and a third page whose width of 0 gives it no area although it has a height.
    for (const auto& [y, w] : {std::pair{0.0, 100.0}, std::pair{120.0, 100.0}, std::pair{300.0, 0.0}}) {
      VXMPdfPageChromeEntry page;
      page.y = y;
      page.w = w;
      page.h = 100;
      pages->push_back(page);
    }
    return pages;
  }
  static std::string style_of(const VXMPdfTypedTextBox& b) {
    // Turns a channel from 0..1 into the nearest of 0..255: 1.0 gives 255.5, cut to 255, and 0.5
    // gives 128.
    auto n = [](double v) { return std::to_string(int(v * 255 + 0.5)); };
    std::string s = n(b.red) + "," + n(b.green) + "," + n(b.blue);
    // The stroke channels are read only when strokeSet is true, so a box without a border is told
    // apart from one with a black border.
    s += b.strokeSet ? " " + n(b.strokeRed) + "," + n(b.strokeGreen) + "," + n(b.strokeBlue) : " none";
    return s + " " + b.fontFamily.value_or("-") + " " + std::to_string(int(b.sizePt)) + " " + b.text;
  }
  // The rectangle is recorded relative to the page and cut to whole numbers, so the cases below
  // use whole coordinates.
  bool addTextBoxAtPageIndex(int64_t page, const gfx::Rect& r, const VXMPdfTypedTextBox& b,
                             std::string* refusal) override {
    boxes.push_back("add " + std::to_string(page) + " " + std::to_string(int(r.left)) + " " +
                    std::to_string(int(r.top)) + " " + std::to_string(int(r.width())) + " " +
                    std::to_string(int(r.height())) + " " + style_of(b));
    // The caller may pass no refusal string, hence the null test. On success the string is left
    // untouched.
    if (!accept && refusal) *refusal = reason;
    return accept;
  }
  // This call gets no rectangle, so an edit cannot move the box. That is how an edited box keeps
  // its place.
  bool setTextBoxAtPageIndex(int64_t page, int64_t obj, const VXMPdfTypedTextBox& b, std::string* refusal) override {
    boxes.push_back("set " + std::to_string(page) + " " + std::to_string(obj) + " " + style_of(b));
    if (!accept && refusal) *refusal = reason;
    return accept;
  }
};

// Records and dismisses each modal alert ("title | text").
struct TextBoxAlerts {
  std::vector<std::string> seen;
  QTimer timer;
  // Must exist before the commit that may raise an alert: the box is modal, and only this timer
  // closes it.
  TextBoxAlerts() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box->property("textBoxSeen").toBool()) return;
      box->setProperty("textBoxSeen", true);
      seen.push_back(box->text().toStdString() + " | " + box->informativeText().toStdString());
      // Accepted only after its texts are recorded, since this ends the modal state and the box
      // may not outlive it for long.
      box->accept();
    });
    timer.start();
  }
};

// The coordinates belong to the whole stack of pages, not to one page. Fields not set here keep
// their defaults, which the cases below see as a new box with grey text, no border, no family and
// size 12.
VXMPdfTextBoxCommit text_box_at(double x, double y, double w, double h) {
  VXMPdfTextBoxCommit c;
  c.text = "Hi";
  c.x = x, c.y = y, c.w = w, c.h = h;
  return c;
}

TEST(PdfTextBox, ANewBoxGoesToThePageUnderItsCentre) {
  struct Case {
    const char* name;
    VXMPdfTextBoxCommit box;
    std::vector<std::string> boxes;
    std::vector<std::string> alerts;
  };
  VXMPdfTextBoxCommit edited = text_box_at(10, 130, 20, 10);
  // The object number makes this an edit. The page then comes from pageIndex, and the rectangle is
  // not passed on.
  edited.objNum = 7, edited.pageIndex = 1;
  VXMPdfTextBoxCommit noObject = text_box_at(10, 130, 20, 10);
  noObject.objNum = 0, noObject.pageIndex = 1;
  VXMPdfTextBoxCommit styled = text_box_at(10, 10, 20, 10);
  // One colour has the leading # and the other does not, and the digits differ in case: all of
  // these forms are read.
  styled.colourHex = "ff0000", styled.strokeHex = "#00FF00", styled.fontFamily = "DejaVu Sans", styled.sizePt = 18;
  VXMPdfTextBoxCommit badColours = text_box_at(10, 10, 20, 10);
  // Five and eight digits are both refused as a whole. The text falls back to grey and the border
  // is dropped, with no partial reading of the digits.
  badColours.colourHex = "#12345", badColours.strokeHex = "#11223344";
  VXMPdfTextBoxCommit empty = text_box_at(10, 10, 20, 10);
  empty.text.clear();
  const std::string grey = "26,26,26 none - 12 Hi";
  // The page is found by the centre. A box at y 130 with height 10 has its centre at 135, on the
  // second page, and its top becomes 130 - 120 = 10. At y 95 the centre is exactly 100, which
  // still counts as the first page. At y 105 it is 110, in the gap, and is refused.
  const std::vector<Case> cases = {
      {"inside the first page", text_box_at(10, 20, 30, 10), {"add 0 10 20 30 10 " + grey}, {}},
      {"on the second page, in its coordinates", text_box_at(10, 130, 20, 10), {"add 1 10 10 20 10 " + grey}, {}},
      {"centre on the first page's bottom edge", text_box_at(0, 95, 10, 10), {"add 0 0 95 10 10 " + grey}, {}},
      {"an edited box keeps its place", edited, {"set 1 7 " + grey}, {}},
      {"object 0 is a new box", noObject, {"add 1 10 10 20 10 " + grey}, {}},
      {"colours, border, family and size", styled, {"add 0 10 10 20 10 255,0,0 0,255,0 DejaVu Sans 18 Hi"}, {}},
      {"five or eight digits: grey, no border", badColours, {"add 0 10 10 20 10 " + grey}, {}},
      {"empty text", empty, {}, {}},
      {"in the gap between pages", text_box_at(10, 105, 20, 10), {},
       {"The text box could not be added | the text box lies outside every page"}},
      {"on the page without a size", text_box_at(-5, 340, 10, 10), {},
       {"The text box could not be added | the text box lies outside every page"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto model = std::make_shared<TextBoxFakeModel>();
    f.ctl->pdf_model = model;
    TextBoxAlerts alerts;
    // Log lines are counted from this mark, so those of earlier cases do not add to the count.
    const size_t mark = logMark();
    // The alerts are checked right after this returns, with no drain between, so a refusal has to
    // be shown and dismissed within the call itself.
    vxmCommitPdfTextBox(*f.ctl, c.box);
    EXPECT_EQ(model->boxes, c.boxes) << c.name;
    EXPECT_EQ(alerts.seen, c.alerts) << c.name;
    // The log line goes with the off-page alert. Empty text is the quiet case: no model call, no
    // alert and no log line.
    EXPECT_EQ(logLinesWith("PDF CO-1561: la casella e' caduta fuori da ogni pagina", mark), c.alerts.empty() ? 0 : 1)
        << c.name;
  }
}

TEST(PdfTextBox, ARefusalIsOneAlertWithoutThePrefix) {
  struct Case {
    bool edit;
    std::string reason, alert;
  };
  // The "pdf: " prefix is removed wherever it occurs, as in the first row, where it stands twice.
  // An empty reason is replaced by a general sentence, which differs between adding and changing.
  const std::vector<Case> cases = {
      {false, "pdf: no font: pdf: Foo cannot be embedded",
       "The text box could not be added | no font: Foo cannot be embedded"},
      {false, "", "The text box could not be added | the document refused the text box"},
      {true, "pdf: locked", "The text box could not be changed | locked"},
      {true, "", "The text box could not be changed | the document refused the change"},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto model = std::make_shared<TextBoxFakeModel>();
    model->accept = false;
    model->reason = c.reason;
    f.ctl->pdf_model = model;
    TextBoxAlerts alerts;
    VXMPdfTextBoxCommit box = text_box_at(10, 10, 20, 10);
    // An object number other than 0 sends the commit to setTextBoxAtPageIndex, and so to the
    // "could not be changed" wording.
    if (c.edit) box.objNum = 3, box.pageIndex = 0;
    vxmCommitPdfTextBox(*f.ctl, box);
    EXPECT_EQ(alerts.seen, std::vector<std::string>{c.alert});
  }
  Fixture none;
  TextBoxAlerts alerts;
  vxmCommitPdfTextBox(*none.ctl, text_box_at(10, 10, 20, 10));
  EXPECT_TRUE(alerts.seen.empty()) << "a drawing has no PDF model: nothing happens";
}

}  // namespace
}  // namespace ctltest
