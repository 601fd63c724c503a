// Writes the sample documents of the resource folder with the project's own
// writers: pages drawn through the gfx PDF writer, notes, highlights, stamps
// and the internal link through the annotation core, and the form fields and
// the signature field as qpdf objects. The output is deterministic (no dates,
// deterministic file identifiers), so a sample only changes when this
// program or the installed faces it draws with change.
//
//   vxm_make_samples OUTPUT_FOLDER
//
// writes SampleDocument.pdf (eight pages: text, illustrations, charts, a
// review round and a live form), TrailSignage.pdf (pictograms and a distance
// table, approved, with a field to sign), VisitorGuide.pdf (five illustrated
// pages with highlights, notes and an internal link) and the legacy drawing
// SampleDocument.svg.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/pdf_document.h"
#include "pdf/annot/links.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/stamps.h"
#include "pdf/annot/text_markups.h"
#include "pdf/core/doc.h"
#include "pdf/fonts/std14_widths.h"
#include "pdf/save/save.h"

namespace fs = std::filesystem;

namespace {

// US Letter in points. Drawing counts y from the top of the page and PDF from the bottom, so
// kPageH - y turns one into the other: a baseline at 110 becomes 682.
constexpr double kPageW = 612, kPageH = 792;

// ---- Drawing --------------------------------------------------------------------------

// One line of text (page points, y down), written later as PDF text in a
// standard face, so the samples carry real, selectable text.
struct TextLine {
  // Bytes in WinAnsi, not UTF-8; they go into the PDF string as they are, apart from the escapes
  // draw_pages adds.
  std::string text;
  // `baseline` stays y down here and is turned over when the text is written. `width` is measured
  // once, when the line is recorded, and reused for highlight quads and the link's rectangle.
  double x = 0, baseline = 0, width = 0, size = 0;
  // Laid out as 0xAARRGGBB, but the text writer reads the lower 24 bits only, so an alpha below FF
  // would change nothing in a text line.
  gfx::Color colour = 0xFF222222u;
  bool bold = false;
};

// The table gives widths in ems, so the product is in points. The faces must be the two that
// draw_pages puts into the file, or wrapping, highlights and the link would no longer fit the text
// a reader sees. Each table is looked up once.
double text_width(const std::string& s, double size, bool bold) {
  static const pdfm::WidthEm regular = pdfm::width_em_for("Helvetica");
  static const pdfm::WidthEm heavy = pdfm::width_em_for("Helvetica-Bold");
  return (bold ? heavy : regular)(s) * size;
}

// Shapes go to the canvas at once, while text is only collected in `lines` and written after all
// the page's drawing. Text therefore lies on top of every shape of its page, whatever the order of
// the calls.
class PageWriter {
 public:
  // The canvas is borrowed, and draw_pages makes a new writer for each page, used between
  // beginPage and endPage.
  PageWriter(gfx::Canvas* canvas) : c_(canvas) {}

  gfx::Canvas* canvas() { return c_; }

  // One line of text (WinAnsi bytes) with its baseline at (x, y); answers its width.
  double text(double x, double y, const std::string& s, double size, gfx::Color colour = 0xFF222222u,
              bool bold = false) {
    const double width = text_width(s, size, bold);
    // The order of the calls on a page is the index in `lines`. The annotation steps pick lines by
    // that index, so a text call added or moved on a page shifts what they mark.
    lines.push_back({s, x, y, width, size, colour, bold});
    return width;
  }

  // A paragraph wrapped to the width; answers the baseline after it.
  double paragraph(double x, double y, double width, const std::string& s, double size = 11) {
    // Greedy wrapping: words join `line` while it still fits. At size 11 the baselines are 15.95
    // apart, so three lines from y = 140 end with 140 + 47.85 + 6.6 = 194.45 as the answer.
    std::string line, word;
    // Does nothing for an empty line, so a first word that is too wide leaves no blank line above
    // itself.
    auto flush = [&] {
      if (line.empty()) return;
      text(x, y, line, size);
      y += size * 1.45;
      line.clear();
    };
    // Runs one step past the end on purpose: that step acts as a closing space and puts the last
    // word into the line.
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i < s.size() && s[i] != ' ') {
        word += s[i];
        continue;
      }
      const std::string candidate = line.empty() ? word : line + " " + word;
      // A single word wider than the paragraph is not split; it gets a line of its own and sticks
      // out on the right.
      if (text_width(candidate, size, false) > width) {
        flush();
        line = word;
      } else {
        line = candidate;
      }
      word.clear();
    }
    flush();
    return y + size * 0.6;
  }

  void rect(double x, double y, double w, double h, gfx::Color fill) {
    c_->drawRect(gfx::Rect::XYWH(x, y, w, h), gfx::Paint(fill));
  }
  void frame(double x, double y, double w, double h, gfx::Color colour, double width = 1) {
    gfx::Paint p(colour);
    p.setStroke(true);
    p.setStrokeWidth(width);
    c_->drawRect(gfx::Rect::XYWH(x, y, w, h), p);
  }
  void line(double x0, double y0, double x1, double y1, gfx::Color colour, double width = 1) {
    gfx::Paint p(colour);
    p.setStroke(true);
    p.setStrokeWidth(width);
    c_->drawLine({x0, y0}, {x1, y1}, p);
  }
  // The path is closed here, so callers leave out the return to the first point.
  void polygon(const std::vector<gfx::Point>& points, gfx::Color fill) {
    gfx::Path path;
    for (size_t i = 0; i < points.size(); ++i) i == 0 ? path.moveTo(points[i]) : path.lineTo(points[i]);
    path.close();
    c_->drawPath(path, gfx::Paint(fill));
  }
  void circle(double cx, double cy, double r, gfx::Color fill) { c_->drawCircle({cx, cy}, r, gfx::Paint(fill)); }

  // Filled by text() and moved out by draw_pages once the page is done.
  std::vector<TextLine> lines;

 private:
  gfx::Canvas* c_;
};

// A mountain scene in the box: sky, sun, granite walls, pines.
void landscape(PageWriter& p, double x, double y, double w, double h, int variant) {
  p.rect(x, y, w, h, variant % 2 ? 0xFFE8F1FAu : 0xFFDCE9F5u);
  // Each variant moves the sun a tenth of the width to the left: variants 0 to 4, the ones in use,
  // put it from 0.75 down to 0.35 of the box.
  p.circle(x + w * (0.75 - 0.1 * variant), y + h * 0.25, h * 0.09, 0xFFF2C14Eu);
  p.polygon({{x, y + h}, {x + w * 0.18, y + h * 0.42}, {x + w * 0.32, y + h * 0.55}, {x + w * 0.5, y + h * 0.2},
             {x + w * 0.62, y + h * 0.48}, {x + w * 0.8, y + h * 0.35}, {x + w, y + h * 0.6}, {x + w, y + h}},
            0xFF8A8F99u);
  // The shaded face shares its peak (0.5, 0.2) with the wall before it and must be painted after
  // it to show.
  p.polygon({{x + w * 0.4, y + h}, {x + w * 0.5, y + h * 0.2}, {x + w * 0.52, y + h * 0.6}, {x + w * 0.6, y + h}},
            0xFF6E737Cu);
  // Painted over the feet of the walls, which reach the bottom of the box; the pines come last so
  // that they stand on the meadow.
  p.rect(x, y + h * 0.85, w, h * 0.15, 0xFF5E7D4Fu);
  for (int i = 0; i < 9; ++i) {
    // Tree heights cycle through 0.16, 0.19 and 0.22 of the box, and the variant shifts where the
    // cycle starts. In a box 300 high that is 48, 57 and 66 points.
    const double tx = x + w * (0.05 + 0.11 * i), base = y + h * 0.9, th = h * (0.16 + 0.03 * ((i + variant) % 3));
    p.polygon({{tx - th * 0.22, base}, {tx, base - th}, {tx + th * 0.22, base}}, 0xFF2F5233u);
  }
}

// A bar chart with its axis and labels.
void bar_chart(PageWriter& p, double x, double y, double w, double h, const std::vector<std::string>& labels,
               const std::vector<double>& values, const std::string& title) {
  p.text(x, y - 10, title, 12, 0xFF222222u, true);
  // The largest value sets the scale and is divided by below, so `values` needs at least one
  // positive number. `labels` needs an entry for each value.
  double top = 0;
  for (double v : values) top = std::max(top, v);
  const double slot = w / double(values.size());
  p.line(x, y + h, x + w, y + h, 0xFF444444u);
  p.line(x, y, x, y + h, 0xFF444444u);
  for (size_t i = 0; i < values.size(); ++i) {
    // The largest value fills the full height. With a top of 720 and h = 260, a value of 120 gives
    // a bar of 43.3 points. Each bar takes the middle 60% of its slot.
    const double bh = h * values[i] / top;
    p.rect(x + slot * i + slot * 0.2, y + h - bh, slot * 0.6, bh, i % 2 ? 0xFF4F80FFu : 0xFF2E5CB8u);
    p.text(x + slot * i + slot * 0.2, y + h + 14, labels[i], 9);
  }
}

// A line chart of one series.
void line_chart(PageWriter& p, double x, double y, double w, double h, const std::vector<double>& values,
                const std::string& title) {
  p.text(x, y - 10, title, 12, 0xFF222222u, true);
  p.frame(x, y, w, h, 0xFFBBBBBBu, 0.5);
  double top = 0;
  for (double v : values) top = std::max(top, v);
  gfx::Path path;
  for (size_t i = 0; i < values.size(); ++i) {
    // The points split the width into size - 1 steps, so the first and last lie on the frame's
    // sides and two values are the least it takes; twelve values over 470 points are 42.7 apart.
    // The factor 0.9 keeps the peak a tenth of the height below the frame's top.
    const gfx::Point pt{x + w * double(i) / double(values.size() - 1), y + h - h * values[i] / top * 0.9};
    i == 0 ? path.moveTo(pt) : path.lineTo(pt);
  }
  gfx::Paint stroke(0xFFD9480Fu);
  stroke.setStroke(true);
  stroke.setStrokeWidth(2);
  p.canvas()->drawPath(path, stroke);
}

// A pictogram in a rounded square: a hiker, a tent, water, a viewpoint.
void pictogram(PageWriter& p, double x, double y, double s, int kind, const std::string& caption) {
  p.canvas()->drawRoundRect(gfx::Rect::XYWH(x, y, s, s), s * 0.15, s * 0.15, gfx::Paint(0xFF5A3E1Bu));
  const gfx::Color white = 0xFFFFFFFFu;
  // Kinds 0, 1 and 2 have their own drawing; any other number gives the viewpoint.
  switch (kind) {
    case 0:  // hiker
      p.circle(x + s * 0.5, y + s * 0.22, s * 0.08, white);
      p.polygon({{x + s * 0.42, y + s * 0.32}, {x + s * 0.58, y + s * 0.32}, {x + s * 0.62, y + s * 0.6},
                 {x + s * 0.38, y + s * 0.6}},
                white);
      p.line(x + s * 0.45, y + s * 0.6, x + s * 0.35, y + s * 0.85, white, s * 0.06);
      p.line(x + s * 0.55, y + s * 0.6, x + s * 0.65, y + s * 0.85, white, s * 0.06);
      break;
    case 1:  // tent
      p.polygon({{x + s * 0.15, y + s * 0.8}, {x + s * 0.5, y + s * 0.2}, {x + s * 0.85, y + s * 0.8}}, white);
      // The doorway is painted in the brown of the sign itself, so it looks cut out of the white
      // tent.
      p.polygon({{x + s * 0.42, y + s * 0.8}, {x + s * 0.5, y + s * 0.55}, {x + s * 0.58, y + s * 0.8}},
                0xFF5A3E1Bu);
      break;
    case 2:  // water
      // The triangle's base is 0.44 wide, the same as the diameter of the circle below it, so the
      // two shapes join into one drop.
      p.polygon({{x + s * 0.5, y + s * 0.15}, {x + s * 0.72, y + s * 0.55}, {x + s * 0.28, y + s * 0.55}}, white);
      p.circle(x + s * 0.5, y + s * 0.6, s * 0.22, white);
      break;
    default:  // viewpoint
      p.polygon({{x + s * 0.1, y + s * 0.8}, {x + s * 0.4, y + s * 0.35}, {x + s * 0.6, y + s * 0.6},
                 {x + s * 0.75, y + s * 0.45}, {x + s * 0.9, y + s * 0.8}},
                white);
      break;
  }
  p.text(x, y + s + 14, caption, 10);
}

// Pages choose these by index, and their length decides how many lines a page records. Rewording
// one can move both the layout below it and the lines that annotations pick by number.
const std::string kLorem[] = {
    "Granite domes rise three thousand feet above the valley floor, polished by glaciers that retreated ten "
    "thousand years ago. Climbers, painters and photographers have come here for more than a century.",
    "The valley's walls are made of plutons: great bodies of magma that cooled slowly deep underground and were "
    "later lifted and laid bare by erosion. Their joints decide where waterfalls leap and where rock falls.",
    "Visitors should plan their trips early in the season, carry water on every trail and store food in the "
    "lockers provided at each campground. Rangers lead walks every morning from the visitor centre.",
    "Spring brings the highest waterfalls; autumn the quietest trails. In winter the high roads close and the "
    "valley becomes a place of snow, silence and long blue shadows across the meadows.",
};

// ---- Documents ----------------------------------------------------------------------------

struct Drawn {
  std::string bytes;
  // Kept after the drawing so that the annotation steps can find where each line landed. Positions
  // are still y down.
  std::vector<std::vector<TextLine>> lines;  // per page
};

// Works in two passes. The page callback, given the page's index from 0, draws shapes through gfx
// and records its text; then qpdf opens the finished file and appends the recorded text to each
// page as real text operators.
Drawn draw_pages(int count, const std::string& title, const std::function<void(PageWriter&, int)>& page) {
  gfx::PdfMetadata meta;
  meta.title = title;
  meta.creator = "vxm sample generator";
  auto doc = gfx::PdfDocument::Make(nullptr, meta);
  Drawn out;
  for (int i = 0; i < count; ++i) {
    PageWriter p(doc->beginPage(kPageW, kPageH));
    page(p, i);
    doc->endPage();
    out.lines.push_back(std::move(p.lines));
  }
  // Closed before its bytes are read: a PDF ends with its cross-reference table, which can only be
  // written last.
  doc->close();
  const std::string drawn(doc->bytes().begin(), doc->bytes().end());
  // The text of each page after its drawing, in Helvetica and Helvetica-Bold.
  QPDF q;
  // qpdf reads from this memory without copying it, so `drawn` has to outlive `q`; being declared
  // first, it is destroyed after it.
  q.processMemoryFile("pages", drawn.data(), drawn.size());
  // An indirect object, so that all pages refer to one font instead of each carrying its own.
  // Helvetica is one of the standard PDF faces, so no font file is embedded.
  QPDFObjectHandle regular = q.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFObjectHandle bold = q.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
  for (size_t i = 0; i < pages.size() && i < out.lines.size(); ++i) {
    // The leading Q matches the q put before the page's drawing further down. It restores the
    // initial graphics state, so that no scale, clip or colour left by the drawing reaches the
    // text.
    std::string content = "Q\nBT\n";
    for (const TextLine& l : out.lines[i]) {
      char head[160];
      // Tm sets an absolute position, so no line depends on the one before. The title colour
      // 0xFF1E3A5F at baseline 110 gives "0.1176 0.2275 0.3725 rg" and y = 682.000. Only this
      // short head goes through the fixed buffer; the text itself is appended afterwards and may
      // have any length.
      std::snprintf(head, sizeof head, "%s %.3f Tf %.4f %.4f %.4f rg 1 0 0 1 %.3f %.3f Tm (",
                    l.bold ? "/VxB" : "/VxR", l.size, ((l.colour >> 16) & 0xFF) / 255.0,
                    ((l.colour >> 8) & 0xFF) / 255.0, (l.colour & 0xFF) / 255.0, l.x, kPageH - l.baseline);
      content += head;
      for (char c : l.text) {
        // Parentheses and backslashes delimit or escape in a PDF string, so "Climb (ft)" is
        // written as "Climb \(ft\)".
        if (c == '(' || c == ')' || c == '\\') content += '\\';
        content += c;
      }
      content += ") Tj\n";
    }
    content += "ET\n";
    QPDFPageObjectHelper& page = pages[i];
    // `true` puts the stream before the page's contents and `false` after them. The two calls
    // belong together: without this q the Q in `content` would have nothing to restore.
    page.addPageContents(QPDFObjectHandle::newStream(&q, "q\n"), true);
    page.addPageContents(QPDFObjectHandle::newStream(&q, content), false);
    QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
    if (!resources.isDictionary()) {
      resources = QPDFObjectHandle::newDictionary();
      page.getObjectHandle().replaceKey("/Resources", resources);
    }
    // An existing font dictionary is kept and only gains two names, which must be the ones the Tf
    // operators above use.
    if (!resources.getKey("/Font").isDictionary()) resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
    resources.getKey("/Font").replaceKey("/VxR", regular);
    resources.getKey("/Font").replaceKey("/VxB", bold);
  }
  QPDFWriter w(q);
  w.setOutputMemory();
  // Derives the file's /ID from its contents instead of the time, so the same pages give the same
  // bytes. It must be set before write().
  w.setDeterministicID(true);
  w.write();
  std::shared_ptr<Buffer> buffer = w.getBufferSharedPointer();
  // Copied with its length, because PDF data can hold zero bytes.
  out.bytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  return out;
}

// A highlight over a drawn line (its quad in PDF user space, y up).
std::vector<double> quad_of(const TextLine& l) {
  // From 0.9 of the size above the baseline to 0.25 below it, to cover ascenders and descenders.
  // For baseline 140 at size 11 that is 661.9 down to 649.25. The corners go top left, top right,
  // bottom left, bottom right.
  const double top = kPageH - (l.baseline - l.size * 0.9), bottom = kPageH - (l.baseline + l.size * 0.25);
  return {l.x, top, l.x + l.width, top, l.x, bottom, l.x + l.width, bottom};
}

// Hands back r.ok so that calls can be chained with &&: the first refusal is reported and the
// edits after it are not tried.
bool must(const pdfm::AnnotEditResult& r, const char* what) {
  if (!r.ok) std::cerr << "make_samples: " << what << " refused: " << r.refusal << "\n";
  return r.ok;
}

// The annotation core's steps over the drawn pages, saved as one appended revision.
std::string annotate(const std::string& bytes, const std::function<bool(pdfm::Doc&)>& edits) {
  pdfm::Doc doc;
  pdfm::OpenResult open = pdfm::Doc::open(doc, bytes, "");
  // An empty string is the sign of failure from here on: the document functions pass it up and
  // write() turns it into an error.
  if (!open.ok || !edits(doc)) return {};
  pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 1);
  if (!saved.ok) std::cerr << "make_samples: " << saved.message << "\n";
  return saved.ok ? saved.bytes : std::string();
}

// Rewrites the file through qpdf with `add` run on it first, with
// deterministic identifiers.
std::string rewrite(const std::string& bytes, const std::function<void(QPDF&)>& add) {
  QPDF q;
  // The bytes are not copied, so they have to stay alive until the writer is done; the caller's
  // string does.
  q.processMemoryFile("sample", bytes.data(), bytes.size());
  // An empty function is allowed and means a plain rewrite, as visitor_guide asks for with
  // nullptr.
  if (add) add(q);
  QPDFWriter w(q);
  w.setOutputMemory();
  w.setDeterministicID(true);
  w.setCompressStreams(true);
  // Writes the whole file anew, so the revision that annotate appended is merged into a single
  // one.
  w.write();
  std::shared_ptr<Buffer> out = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

QPDFObjectHandle parse(QPDF& q, const std::string& text) { return QPDFObjectHandle::parse(&q, text); }

QPDFObjectHandle stream(QPDF& q, const std::string& dict, const std::string& data) {
  QPDFObjectHandle s = QPDFObjectHandle::newStream(&q, data);
  QPDFObjectHandle d = parse(q, dict);
  // Copied key by key rather than replacing the dictionary, so that entries the stream already has
  // stay.
  for (const std::string& key : d.getKeys()) s.getDict().replaceKey(key, d.getKey(key));
  return s;
}

// Adds form fields (widgets on their pages) to the document's /AcroForm.
void add_fields(QPDF& q, const std::vector<std::pair<int, QPDFObjectHandle>>& widgets, bool signatures) {
  QPDFObjectHandle root = q.getRoot();
  QPDFObjectHandle helv = q.makeIndirectObject(
      parse(q, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  // The default appearance names /Helv, which a viewer looks up in the /DR resources set below;
  // the two names must agree. The text fields use the same name in their own /DA.
  QPDFObjectHandle form = q.makeIndirectObject(parse(q, "<< /Fields [] /DA (/Helv 10 Tf 0 g) >>"));
  QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/Helv", helv);
  dr.replaceKey("/Font", fonts);
  form.replaceKey("/DR", dr);
  // Bit 1 tells viewers that the form has a signature field.
  if (signatures) form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(1));
  // Replaces any form the document had, so all fields of a document go into one call.
  root.replaceKey("/AcroForm", form);
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
  for (const auto& [pageIndex, field] : widgets) {
    QPDFObjectHandle page = pages[size_t(pageIndex)].getObjectHandle();
    // Field and widget are one object, listed both in the page's /Annots and in the form's
    // /Fields. It has to be indirect for both lists to mean the same object.
    QPDFObjectHandle f = q.makeIndirectObject(field);
    f.replaceKey("/P", page);
    // Annotations already on the page are kept, such as the stamp that shares its page with the
    // signature field.
    if (!page.hasKey("/Annots")) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
    page.getKey("/Annots").appendItem(f);
    form.getKey("/Fields").appendItem(f);
  }
}

// A text field's widget with an empty appearance (a light box).
QPDFObjectHandle text_field(QPDF& q, const std::string& name, double x0, double y0, double x1, double y1,
                            const std::string& tooltip) {
  // The corners are in PDF user space, y up, unlike PageWriter's. The box drawn below has the size
  // of /Rect, so it is shown unscaled, and its 0.5 point outline is inset by 0.25 to lie wholly
  // inside.
  const std::string w = std::to_string(x1 - x0), h = std::to_string(y1 - y0);
  QPDFObjectHandle ap = stream(q, "<< /Type /XObject /Subtype /Form /BBox [0 0 " + w + " " + h + "] >>",
                               "0.96 0.97 1 rg 0 0 " + w + " " + h + " re f 0.6 G 0.5 w 0.25 0.25 " +
                                   std::to_string(x1 - x0 - 0.5) + " " + std::to_string(y1 - y0 - 0.5) + " re S");
  // Name and tooltip go into PDF strings unescaped, so they must hold no backslash or unpaired
  // parenthesis. /F 4 is the print flag: the field also appears on paper.
  QPDFObjectHandle f = parse(q, "<< /FT /Tx /T (" + name + ") /TU (" + tooltip +
                                    ") /DA (/Helv 11 Tf 0 g) /Type /Annot /Subtype /Widget /F 4 /Rect [" +
                                    std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
                                    std::to_string(y1) + "] >>");
  QPDFObjectHandle aps = QPDFObjectHandle::newDictionary();
  aps.replaceKey("/N", ap);
  f.replaceKey("/AP", aps);
  return f;
}

QPDFObjectHandle checkbox(QPDF& q, const std::string& name, double x, double y) {
  QPDFObjectHandle on = stream(q, "<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] >>",
                               "1 g 0 0 14 14 re f 0.3 G 1 w 0.5 0.5 13 13 re S 0 g 1.5 w 3 7 m 6 3.5 l 11 11 l S");
  QPDFObjectHandle off = stream(q, "<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] >>",
                                "1 g 0 0 14 14 re f 0.3 G 1 w 0.5 0.5 13 13 re S");
  // Starts unticked. /V and /AS name one of the appearance states, so their value has to be a key
  // of the /N dictionary built below, /Yes or /Off.
  QPDFObjectHandle f = parse(q, "<< /FT /Btn /T (" + name + ") /V /Off /AS /Off /Type /Annot /Subtype /Widget /F 4 "
                                    "/Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                                    std::to_string(x + 14) + " " + std::to_string(y + 14) + "] /MK << /CA (4) >> >>");
  QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
  states.replaceKey("/Yes", on);
  states.replaceKey("/Off", off);
  QPDFObjectHandle aps = QPDFObjectHandle::newDictionary();
  aps.replaceKey("/N", states);
  f.replaceKey("/AP", aps);
  return f;
}

// Three steps in a fixed order: the pages are drawn, the annotations are placed from the recorded
// lines, and the form fields are added in the final rewrite. The page numbers in the later steps
// (5, 6 and 7) refer to the cases of the switch. Answers an empty string if a step fails.
std::string granite_cathedral() {
  Drawn d = draw_pages(8, "The Granite Cathedral", [](PageWriter& p, int i) {
    // \xb7 is the middle dot in WinAnsi. The space after it also ends the escape, which would
    // otherwise take in any hex digits that follow.
    p.text(54, 40, "Yosemite \xb7 The Granite Cathedral", 9, 0xFF777777u);
    p.text(540, 40, std::to_string(i + 1) + " / 8", 9, 0xFF777777u);
    switch (i) {
      case 0:
        p.text(54, 110, "The Granite Cathedral", 32, 0xFF1E3A5Fu, true);
        p.text(54, 140, "A short guide to the valley, its rock and its seasons", 14, 0xFF555555u);
        landscape(p, 54, 170, 504, 300, 0);
        p.paragraph(54, 510, 504, kLorem[0] + " " + kLorem[1]);
        break;
      case 1:
        p.text(54, 100, "Walls of stone", 22, 0xFF1E3A5Fu, true);
        // Blocks start at fixed places and paragraph's answer is not used. 110 points hold six
        // lines of 15.95; a much longer text would run into the next block.
        for (int k = 0; k < 4; ++k) p.paragraph(54, 140 + k * 110, 504, kLorem[k]);
        break;
      case 2:
        p.text(54, 100, "Three views", 22, 0xFF1E3A5Fu, true);
        landscape(p, 54, 130, 240, 170, 1);
        landscape(p, 318, 130, 240, 170, 2);
        landscape(p, 54, 330, 504, 260, 3);
        p.paragraph(54, 630, 504, kLorem[3]);
        break;
      case 3:
        p.text(54, 100, "Visitors by month", 22, 0xFF1E3A5Fu, true);
        bar_chart(p, 70, 160, 470, 260, {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                  {120, 130, 210, 320, 480, 610, 720, 700, 540, 380, 190, 140}, "Thousands of visitors, last year");
        p.paragraph(54, 480, 504, kLorem[2]);
        break;
      case 4:
        p.text(54, 100, "Snow and water", 22, 0xFF1E3A5Fu, true);
        line_chart(p, 70, 150, 470, 220, {4, 9, 16, 28, 41, 36, 18, 8, 4, 3, 3, 4},
                   "Waterfall flow through the year");
        p.paragraph(54, 430, 504, kLorem[3] + " " + kLorem[1]);
        break;
      case 5:
        p.text(54, 100, "Review round", 22, 0xFF1E3A5Fu, true);
        p.paragraph(54, 140, 504, kLorem[0]);
        p.paragraph(54, 230, 504, kLorem[2]);
        p.paragraph(54, 320, 504, kLorem[1]);
        break;
      case 6:
        p.text(54, 100, "Before you go", 22, 0xFF1E3A5Fu, true);
        p.paragraph(54, 140, 504, kLorem[2] + " " + kLorem[3]);
        landscape(p, 54, 300, 504, 220, 4);
        break;
      // The last page, index 7. The labels' baselines are tied to the field rectangles at the end
      // of this function; move them together.
      default:
        p.text(54, 100, "Plan your visit", 22, 0xFF1E3A5Fu, true);
        p.paragraph(54, 135, 504, "Fill in this form and hand it in at the visitor centre, or save it and send it "
                                  "to the park office.");
        p.text(54, 205, "Name", 11, 0xFF222222u, true);
        p.text(54, 255, "E-mail", 11, 0xFF222222u, true);
        p.text(54, 305, "Arrival date", 11, 0xFF222222u, true);
        p.text(54, 355, "Party size", 11, 0xFF222222u, true);
        p.text(76, 405, "Send me the seasonal newsletter", 11);
        break;
    }
  });
  const std::string annotated = annotate(d.bytes, [&](pdfm::Doc& doc) {
    const auto& review = d.lines[5];
    // page_order turns a page's place in the document into the number the annotation calls take.
    const int page = doc.page_order[5];
    // The size is tested first because lines up to index 6 are read. One refusal makes the whole
    // edit false, and then no document is made.
    return review.size() > 6 &&
           must(pdfm::add_text_markup(doc, page, pdfm::TextMarkupKind::highlight, quad_of(review[1]), {1, 0.9, 0.2}),
                "highlight") &&
           must(pdfm::add_text_markup(doc, page, pdfm::TextMarkupKind::highlight, quad_of(review[5]), {0.6, 1, 0.6}),
                "highlight") &&
           must(pdfm::add_text_markup(doc, page, pdfm::TextMarkupKind::underline, quad_of(review[6]), {0.9, 0.1, 0.1}),
                "underline") &&
           must(pdfm::add_note(doc, page, {520, 650, 540, 670}, "Reviewer", "Check the glacier dates with the park "
                               "geologist.", "", false),
                "note") &&
           must(pdfm::add_note(doc, page, {520, 520, 540, 540}, "Editor", "Shorter, please: two sentences at most.", "",
                               false, {0.6, 0.8, 1}),
                "note") &&
           must(pdfm::add_stamp(doc, doc.page_order[6], {400, 700, 560, 750}, "/Approved", "Approved", "Editor", "",
                                {0.1, 0.5, 0.2}),
                "stamp");
  });
  if (annotated.empty()) return {};
  return rewrite(annotated, [](QPDF& q) {
    // Rectangles are y up: the label "Name" at baseline 205 lies at 792 - 205 = 587, inside its
    // field's 580 to 600, and each next row is 50 lower. The checkbox spans x 54 to 68, left of
    // its label at 76.
    add_fields(q,
               {{7, text_field(q, "Name", 160, 580, 558, 600, "Your full name")},
                {7, text_field(q, "Email", 160, 530, 558, 550, "Where we can reach you")},
                {7, text_field(q, "Arrival", 160, 480, 300, 500, "The day you arrive")},
                {7, text_field(q, "PartySize", 160, 430, 220, 450, "How many of you come")},
                {7, checkbox(q, "Newsletter", 54, 383)}},
               false);
  });
}

// Drawn, stamped and given its signature field in that order; the stamp and the field both go on
// the second page, index 1.
std::string trail_signage() {
  Drawn d = draw_pages(2, "Trail Signage", [](PageWriter& p, int i) {
    if (i == 0) {
      p.text(54, 100, "Trail signage", 26, 0xFF5A3E1Bu, true);
      p.text(54, 130, "Pictograms for the new valley trailheads", 13, 0xFF555555u);
      const char* captions[] = {"Trailhead", "Campground", "Drinking water", "Viewpoint"};
      // Signs 100 wide at steps of 130 start at 54, 184, 314 and 444, so the last ends at 544,
      // inside the right margin at 558.
      for (int k = 0; k < 4; ++k) pictogram(p, 54 + k * 130, 170, 100, k, captions[k]);
      p.text(54, 360, "Distances from the valley floor", 16, 0xFF222222u, true);
      const std::vector<std::array<std::string, 3>> rows = {{"Destination", "Miles", "Climb (ft)"},
                                                           {"Mirror Lake", "2.0", "100"},
                                                           {"Vernal Fall", "2.4", "1,000"},
                                                           {"Nevada Fall", "5.4", "2,000"},
                                                           {"Glacier Point", "9.6", "3,200"},
                                                           {"Half Dome", "16.4", "4,800"}};
      for (size_t r = 0; r < rows.size(); ++r) {
        // Rows are 26 high with the text 17 below their top. Row 0 is the heading, shaded and
        // bold; the shade is drawn first so that the rule stays visible.
        const double y = 390 + r * 26;
        if (r == 0) p.rect(54, y, 504, 26, 0xFFEFE6D8u);
        p.line(54, y + 26, 558, y + 26, 0xFFBBA68Au, 0.6);
        for (int col = 0; col < 3; ++col) p.text(64 + col * 170, y + 17, rows[r][size_t(col)], 11, 0xFF222222u, r == 0);
      }
    } else {
      p.text(54, 100, "Approval", 26, 0xFF5A3E1Bu, true);
      p.paragraph(54, 140, 504, "The pictograms and distances above were checked on the trails in May and are "
                                "approved for production. Sign below to release the order to the sign shop.");
      p.text(54, 640, "Signature", 11, 0xFF222222u, true);
      // This line lies at 792 - 640 = 152 in PDF space, from x 120 to 340. The signature field's
      // /Rect uses the same numbers as its bottom edge and sides, so a signature stands on the
      // line.
      p.line(120, 640, 340, 640, 0xFF444444u, 0.6);
      p.text(370, 640, "Date", 11, 0xFF222222u, true);
      p.line(400, 640, 520, 640, 0xFF444444u, 0.6);
    }
  });
  const std::string annotated = annotate(d.bytes, [](pdfm::Doc& doc) {
    return must(pdfm::add_stamp(doc, doc.page_order[1], {380, 560, 558, 610}, "/Approved", "Approved", "Trail office",
                                "", {0.1, 0.5, 0.2}),
                "stamp");
  });
  if (annotated.empty()) return {};
  return rewrite(annotated, [](QPDF& q) {
    // An empty field to sign beside the printed line (no signature yet).
    QPDFObjectHandle sig = parse(q, "<< /FT /Sig /T (Approver) /TU (Sign to approve) /Type /Annot /Subtype /Widget "
                                    "/F 4 /Rect [120 152 340 182] >>");
    add_fields(q, {{1, sig}}, true);
  });
}

std::string visitor_guide() {
  Drawn d = draw_pages(5, "Visitor Guide", [](PageWriter& p, int i) {
    p.text(54, 40, "Yosemite \xb7 Visitor Guide", 9, 0xFF777777u);
    static const char* titles[] = {"Welcome", "The valley loop", "High country", "Waterfalls", "Practical notes"};
    p.text(54, 100, titles[i], 24, 0xFF2F5233u, true);
    // The page index serves as the variant, so the five scenes differ.
    landscape(p, 54, 130, 504, 260, i);
    // There are four texts for five pages; the last page takes the first text again.
    p.paragraph(54, 430, 504, kLorem[size_t(i % 4)]);
    // Has to stay the last text drawn on the first page, because the link below is placed over
    // that page's last recorded line.
    if (i == 0) p.text(54, 560, "Practical notes: see the last page", 12, 0xFF1B4F9Cu, true);
  });
  const std::string annotated = annotate(d.bytes, [&](pdfm::Doc& doc) {
    bool ok = true;
    for (int i = 1; i < 4 && ok; ++i) {
      const auto& lines = d.lines[size_t(i)];
      ok = lines.size() > 2 &&
           must(pdfm::add_text_markup(doc, doc.page_order[size_t(i)], pdfm::TextMarkupKind::highlight,
                                      quad_of(lines[2]), {1, 0.9, 0.2}),
                "highlight");
    }
    ok = ok && must(pdfm::add_note(doc, doc.page_order[2], {500, 420, 520, 440}, "Ranger",
                                   "Tioga Road opens in late May in most years.", "", false),
                    "note");
    ok = ok && must(pdfm::add_note(doc, doc.page_order[3], {500, 420, 520, 440}, "Ranger",
                                   "Best seen in the morning light.", "", false, {0.6, 0.8, 1}),
                    "note");
    // The line on the first page leads to the last page.
    const auto& first = d.lines[0];
    const TextLine& link = first.back();
    // Left, bottom, right, top in PDF space. With the baseline at 560 the link reaches from 228 to
    // 246, 4 points below the baseline to 14 above it.
    const double rect[4] = {link.x, kPageH - link.baseline - 4, link.x + link.width, kPageH - link.baseline + 14};
    pdfl::LinkSpec spec;
    spec.border = 1;
    spec.action = 0;
    // Counted from 0, so 4 is the last of the five pages.
    spec.page = 4;
    spec.magnification = 1;
    return ok && must(pdfl::add_link(doc, doc.page_order[0], rect, spec), "link");
  });
  // Nothing is left to add, but the rewrite still gives the file its deterministic identifier and
  // compressed streams.
  return annotated.empty() ? std::string() : rewrite(annotated, nullptr);
}

// The text starts right after the opening parenthesis because an XML declaration must be the very
// first thing in a file. The groups are painted in order, so the sky has to come first and the
// text last.
const char* kLegacySVG = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="612" height="792" viewBox="0 0 612 792">
  <title>The Granite Cathedral</title>
  <g id="sky"><rect x="0" y="0" width="612" height="792" fill="#dce9f5"/></g>
  <g id="sun"><circle cx="460" cy="180" r="48" fill="#f2c14e"/></g>
  <g id="granite">
    <polygon points="0,620 110,330 190,400 306,150 380,380 490,290 612,470 612,620" fill="#8a8f99"/>
    <polygon points="245,620 306,150 318,460 370,620" fill="#6e737c"/>
  </g>
  <g id="meadow"><rect x="0" y="600" width="612" height="192" fill="#5e7d4f"/></g>
  <g id="pines">
    <polygon points="40,700 60,610 80,700" fill="#2f5233"/>
    <polygon points="110,705 135,600 160,705" fill="#2f5233"/>
    <polygon points="470,700 495,595 520,700" fill="#2f5233"/>
  </g>
  <g id="text">
    <text x="40" y="100" font-family="sans-serif" font-size="36" font-weight="bold" fill="#1e3a5f">The Granite Cathedral</text>
    <text x="40" y="760" font-family="sans-serif" font-size="16" fill="#ffffff">Select, move, recolour and save this drawing.</text>
  </g>
</svg>
)";

bool write(const fs::path& path, const std::string& bytes) {
  // Tested before the file is opened, so a sample that could not be made leaves an earlier one in
  // the folder untouched.
  if (bytes.empty()) {
    std::cerr << "make_samples: nothing made for " << path << "\n";
    return false;
  }
  // Binary mode keeps line ends as they are; translating them would shift the byte offsets a PDF's
  // cross-reference table relies on.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 2 for wrong usage, 1 when a sample could not be made or written, 0 when all four
  // were.
  if (argc != 2) {
    std::cerr << "usage: vxm_make_samples OUTPUT_FOLDER\n";
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  // A folder that already exists is no error. Any real failure is left to the first write, which
  // then cannot open its file.
  fs::create_directories(out, ec);
  // Runs from left to right and stops at the first failure: samples written before it stay, and
  // later ones are not made.
  const bool ok = write(out / "SampleDocument.pdf", granite_cathedral()) &&
                  write(out / "TrailSignage.pdf", trail_signage()) && write(out / "VisitorGuide.pdf", visitor_guide()) &&
                  write(out / "SampleDocument.svg", kLegacySVG);
  return ok ? 0 : 1;
}
