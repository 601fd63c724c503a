#include "pdfui/imports/office_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/core/folders.h"

namespace VXMOfficeImport {

namespace {

// Device units a point on the PDF writer: fine enough that text layout never
// rounds glyph positions to whole points.
constexpr int kLayoutDpi = 720;
constexpr double kUnitsPerPoint = kLayoutDpi / 72.0;
// Tables wider than this many grid columns fold their last columns together.
constexpr int kMaxTableColumns = 63;

QTextCharFormat layoutCharFormat(const VXMTextAttributes& a) {
  QTextCharFormat f;
  if (!a.font.family.empty()) f.setFontFamilies({QString::fromStdString(a.font.family)});
  f.setFontPointSize(a.font.size > 0 && std::isfinite(a.font.size) ? std::min(a.font.size, 1638.0) : 12);
  f.setFontWeight(a.font.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(a.font.italic);
  f.setFontUnderline(a.underline);
  f.setFontStrikeOut(a.strike);
  // Word sets text without pair kerning unless a run asks for it.
  f.setFontKerning(false);
  if (a.color) f.setForeground(QColor::fromRgbF(float(a.color->red), float(a.color->green), float(a.color->blue),
                                                float(a.color->alpha)));
  else f.setForeground(Qt::black);
  return f;
}

double layoutFinite(double v) { return std::isfinite(v) ? std::clamp(v, -1e5, 1e5) : 0; }

// The units Qt's layout takes lengths in: paragraph side margins, the
// first-line indent and the page in the paint device's units; the space
// between paragraphs, tab positions and a table's margins, border, padding
// and spacing in pixels of 96 an inch, which it scales to the paint device
// itself.
struct LayoutUnits {
  double device = 1;  // device units a point
  double scaled = 1;  // units a point of the lengths Qt scales
};

QTextBlockFormat layoutBlockFormat(const VXMParagraphStyle& s, const LayoutUnits& u) {
  const double k = u.device;
  QTextBlockFormat f;
  switch (s.alignment) {
    case VXMTextAlignment::natural: f.setAlignment(Qt::AlignLeft); break;
    case VXMTextAlignment::left: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case VXMTextAlignment::center: f.setAlignment(Qt::AlignHCenter); break;
    case VXMTextAlignment::right: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case VXMTextAlignment::justified: f.setAlignment(Qt::AlignJustify); break;
  }
  // Between two paragraphs the larger of the one's space after and the
  // other's space before stands, as the office suite sets Word documents.
  f.setTopMargin(std::max(0.0, layoutFinite(s.spaceBefore)) * u.scaled);
  f.setBottomMargin(std::max(0.0, layoutFinite(s.paragraphSpacing)) * u.scaled);
  const double head = std::max(0.0, layoutFinite(s.headIndent));
  f.setLeftMargin(head * k);
  f.setTextIndent((std::max(0.0, layoutFinite(s.firstLineHeadIndent)) - head) * k);
  // Qt measures tab stops from where a line begins, the text system from the
  // text's edge: the stops as the first line (the one a marker's tab is on)
  // meets them.
  const double firstLine = std::max(0.0, layoutFinite(s.firstLineHeadIndent));
  QList<QTextOption::Tab> tabs;
  for (double stop : s.tabStops)
    if (layoutFinite(stop) > firstLine)
      tabs << QTextOption::Tab((layoutFinite(stop) - firstLine) * u.scaled, QTextOption::LeftTab);
  f.setTabPositions(tabs);
  return f;
}

// The paragraphs of the piece: each line feed ends one.
struct LayoutParagraph {
  size_t start, end;  // without the line feed
  const VXMParagraphStyle* style;
};

std::vector<LayoutParagraph> layoutParagraphs(const VXMStyledText& t) {
  std::vector<LayoutParagraph> out;
  static const VXMParagraphStyle plain;
  size_t start = 0;
  size_t styleIndex = 0;
  auto styleAt = [&](size_t at) -> const VXMParagraphStyle* {
    while (styleIndex < t.paragraphs.size() && t.paragraphs[styleIndex].end <= at) ++styleIndex;
    if (styleIndex < t.paragraphs.size() && t.paragraphs[styleIndex].start <= at) return &t.paragraphs[styleIndex].style;
    return &plain;
  };
  while (start < t.text.size()) {
    size_t end = t.text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = t.text.size();
    out.push_back({start, end, styleAt(start)});
    start = end + 1;
  }
  return out;
}

void layoutInsertText(QTextCursor& cursor, const VXMStyledText& t, size_t start, size_t end) {
  for (const VXMStyledText::Run& r : t.runs) {
    if (r.end <= start || r.start >= end) continue;
    const size_t a = std::max(r.start, start), b = std::min(r.end, end);
    QString piece = QString::fromUtf8(t.text.data() + a, qsizetype(b - a));
    // An attachment's place stays empty; a paragraph separator inside a run
    // would begin a block of its own.
    piece.replace(QChar(0xFFFC), QString()).replace(QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator));
    cursor.insertText(piece, layoutCharFormat(r.attributes));
  }
}

}  // namespace

void keepParagraphLinesTogether(QTextDocument& doc, double pageHeight) {
  if (pageHeight <= 0) return;
  // One paragraph is moved at a time, the earliest first, since moving it
  // moves every page break after it (and none before it: the next search
  // starts after it); each paragraph moves at most once.
  QTextBlock from = doc.firstBlock();
  for (int moved = 0; moved < 10000 && from.isValid(); ++moved) {
    QTextBlock broken;
    for (QTextBlock b = from; b.isValid(); b = b.next()) {
      const QTextLayout* layout = b.layout();
      const int lines = layout ? layout->lineCount() : 0;
      if (lines < 2 || QTextCursor(b).currentTable() ||
          (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
        continue;
      const double top = layout->position().y();
      auto pageOf = [&](int line) { return int(std::floor((top + layout->lineAt(line).y()) / pageHeight)); };
      int firstOnNext = 1;
      while (firstOnNext < lines && pageOf(firstOnNext) == pageOf(0)) ++firstOnNext;
      if (firstOnNext == lines) continue;
      // Its first line alone at the foot of a page, or its last alone at the
      // top of the next of a paragraph too short to leave two lines on each.
      if (firstOnNext == 1 || (lines - firstOnNext == 1 && lines <= 3)) {
        broken = b;
        break;
      }
    }
    if (!broken.isValid()) return;
    QTextBlockFormat f = broken.blockFormat();
    f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(broken).setBlockFormat(f);
    doc.documentLayout()->documentSize();  // lays the document out again
    from = broken.next();
  }
}

void buildTextDocument(QTextDocument& doc, const VXMStyledText& t, double k) {
  doc.clear();
  doc.setDocumentMargin(0);
  doc.setUseDesignMetrics(true);
  LayoutUnits u;
  u.device = k;
  const QPaintDevice* device = doc.documentLayout()->paintDevice();
  u.scaled = device && device->logicalDpiY() > 0 ? k * 96.0 / device->logicalDpiY() : k;
  QTextOption option = doc.defaultTextOption();
  option.setTabStopDistance(36 * u.scaled);
  doc.setDefaultTextOption(option);
  QTextCursor cursor(&doc);
  const std::vector<LayoutParagraph> paragraphs = layoutParagraphs(t);
  auto before = [](const LayoutParagraph& p) { return std::max(0.0, layoutFinite(p.style->spaceBefore)); };
  auto after = [](const LayoutParagraph& p) { return std::max(0.0, layoutFinite(p.style->paragraphSpacing)); };
  // The document's first block, and the one Qt keeps after every table, take
  // the next paragraph. Qt sets no space below the paragraph before a table
  // nor above the one after it: the table's margins hold them. Nor above the
  // first paragraph: an empty line of that height stands in for it, as the
  // office suite keeps it at the top of the text.
  bool reuseBlock = true;
  double afterPrevious = 0;  // space after the paragraph before, in the same flow
  if (!paragraphs.empty() && !paragraphs[0].style->block && before(paragraphs[0]) > 0) {
    QTextBlockFormat spacer;
    spacer.setLineHeight(std::min(before(paragraphs[0]), 1000.0) * u.scaled, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(spacer);
    reuseBlock = false;
  }
  for (size_t i = 0; i < paragraphs.size();) {
    const LayoutParagraph& p = paragraphs[i];
    if (!p.style->block || p.style->block->table < 0 || size_t(p.style->block->table) >= t.tables.size()) {
      if (!reuseBlock) cursor.insertBlock();
      reuseBlock = false;
      QTextBlockFormat f = layoutBlockFormat(*p.style, u);
      if (i == 0) f.setTopMargin(0);  // the spacer holds it
      cursor.setBlockFormat(f);
      layoutInsertText(cursor, t, p.start, p.end);
      afterPrevious = after(p);
      ++i;
      continue;
    }
    // The run of paragraphs of one table becomes one table.
    const int table = p.style->block->table;
    size_t j = i;
    int rows = 0, columns = std::max(1, t.tables[size_t(table)].columns);
    while (j < paragraphs.size() && paragraphs[j].style->block && paragraphs[j].style->block->table == table) {
      const VXMTextTableBlock& b = *paragraphs[j].style->block;
      rows = std::max(rows, std::max(0, b.row) + 1);
      columns = std::max(columns, std::max(0, b.column) + std::max(1, b.columnSpan));
      ++j;
    }
    columns = std::min(columns, kMaxTableColumns);
    rows = std::min(rows, 100000);
    QTextTableFormat format;
    format.setBorder(p.style->block->borderWidth * u.scaled);
    format.setBorderCollapse(t.tables[size_t(table)].collapsesBorders);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    const VXMTextColor& bc = p.style->block->borderColor;
    format.setBorderBrush(QColor::fromRgbF(float(bc.red), float(bc.green), float(bc.blue), float(bc.alpha)));
    format.setCellPadding(p.style->block->padding * u.scaled);
    format.setCellSpacing(0);
    format.setAlignment(Qt::AlignLeft);
    // As wide as the text; the columns share the width by their content.
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // The space after the paragraph above and before the one below the table.
    format.setTopMargin(afterPrevious * u.scaled);
    const bool paragraphFollows = j < paragraphs.size() && !paragraphs[j].style->block;
    format.setBottomMargin(paragraphFollows ? before(paragraphs[j]) * u.scaled : 0);
    QTextTable* qtable = cursor.insertTable(rows, columns, format);
    // Collapsed borders are the cells' own: a grid line is drawn only for a
    // table border of a whole unit or more.
    QTextTableCellFormat cellFormat;
    cellFormat.setBorder(format.border());
    cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    cellFormat.setBorderBrush(format.borderBrush());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        QTextTableCell cell = qtable->cellAt(r, c);
        QTextCharFormat merged = cell.format();
        merged.merge(cellFormat);
        cell.setFormat(merged);
      }
    std::map<std::pair<int, int>, double> cellAfter;  // a used cell: its last paragraph's space after
    for (size_t m = i; m < j; ++m) {
      const VXMTextTableBlock& b = *paragraphs[m].style->block;
      const int row = std::clamp(b.row, 0, rows - 1), column = std::clamp(b.column, 0, columns - 1);
      const int span = std::clamp(b.columnSpan, 1, columns - column);
      if (span > 1 && qtable->cellAt(row, column).columnSpan() == 1) qtable->mergeCells(row, column, 1, span);
      QTextTableCell cell = qtable->cellAt(row, column);
      QTextCursor inCell = cell.lastCursorPosition();
      if (cellAfter.count({row, column})) inCell.insertBlock();
      cellAfter[{row, column}] = after(paragraphs[m]);
      inCell.setBlockFormat(layoutBlockFormat(*paragraphs[m].style, u));
      layoutInsertText(inCell, t, paragraphs[m].start, paragraphs[m].end);
    }
    // Qt sets no space below a cell's last paragraph: the cell's padding holds it.
    for (const auto& [at, spaceAfter] : cellAfter) {
      if (spaceAfter <= 0) continue;
      QTextTableCell cell = qtable->cellAt(at.first, at.second);
      QTextTableCellFormat f = cell.format().toTableCellFormat();
      f.setBottomPadding(p.style->block->padding * u.scaled + std::min(spaceAfter, 1000.0) * u.scaled);
      cell.setFormat(f);
    }
    cursor = QTextCursor(&doc);
    cursor.movePosition(QTextCursor::End);
    reuseBlock = true;
    afterPrevious = 0;
    i = j;
  }
}

namespace {

// Qt's text layout draws, for a paragraph that runs on from the page before,
// also the last of its lines above the area it is asked to draw, and a PDF
// keeps the text of a clipped line: a line at the top of a page would stand,
// hidden, at the foot of the page before too, and a reader would find it
// twice. The document is drawn through this device, which hands everything
// to the PDF painter but the text whose baseline lies outside the page's text
// area (the PDF painter's own clip keeps borders and pictures to the area).
class PageTextArea final : public QPaintDevice {
 public:
  PageTextArea(QPainter& target, const QPaintDevice& device) : engine_(target), device_(device) {}
  void setArea(const QRectF& deviceArea) { engine_.area = deviceArea; }
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return device_.width();
      case PdmHeight: return device_.height();
      case PdmWidthMM: return device_.widthMM();
      case PdmHeightMM: return device_.heightMM();
      case PdmNumColors: return device_.colorCount();
      case PdmDepth: return device_.depth();
      case PdmDpiX: return device_.logicalDpiX();
      case PdmDpiY: return device_.logicalDpiY();
      case PdmPhysicalDpiX: return device_.physicalDpiX();
      case PdmPhysicalDpiY: return device_.physicalDpiY();
      case PdmDevicePixelRatio: return int(device_.devicePixelRatio());
      case PdmDevicePixelRatioScaled: return int(device_.devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    explicit Engine(QPainter& target) : QPaintEngine(AllFeatures), target_(target) {}
    QRectF area;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& s) override {
      const DirtyFlags f = s.state();
      if (f & DirtyTransform) target_.setTransform(s.transform());
      if (f & DirtyPen) target_.setPen(s.pen());
      if (f & DirtyBrush) target_.setBrush(s.brush());
      if (f & DirtyBrushOrigin) target_.setBrushOrigin(s.brushOrigin());
      if (f & DirtyFont) target_.setFont(s.font());
      if (f & DirtyBackground) target_.setBackground(s.backgroundBrush());
      if (f & DirtyBackgroundMode) target_.setBackgroundMode(s.backgroundMode());
      if (f & DirtyHints) target_.setRenderHints(s.renderHints());
      if (f & DirtyCompositionMode) target_.setCompositionMode(s.compositionMode());
      if (f & DirtyOpacity) target_.setOpacity(s.opacity());
      // The painter's clip is left to the PDF painter's page clip.
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const double baseline = target_.transform().map(p).y();
      if (baseline < area.top() || baseline > area.bottom()) return;
      target_.drawTextItem(p, item);
    }
    void drawRects(const QRectF* rects, int n) override { target_.drawRects(rects, n); }
    void drawLines(const QLineF* lines, int n) override { target_.drawLines(lines, n); }
    void drawEllipse(const QRectF& r) override { target_.drawEllipse(r); }
    void drawPath(const QPainterPath& path) override { target_.drawPath(path); }
    void drawPoints(const QPointF* points, int n) override { target_.drawPoints(points, n); }
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode mode) override {
      if (mode == PolylineMode) target_.drawPolyline(points, n);
      else target_.drawPolygon(points, n, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override { target_.drawPixmap(r, pm, sr); }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& s) override {
      target_.drawTiledPixmap(r, pm, s);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override {
      target_.drawImage(r, image, sr, flags);
    }

   private:
    QPainter& target_;
  };
  mutable Engine engine_;
  const QPaintDevice& device_;
};

}  // namespace

std::string printPiece(const VXMStyledText& piece, const PageSetup& setup) {
  const double textWidth = std::max(setup.paperWidth - setup.left - setup.right, 72.0);
  const double textHeight = std::max(setup.paperHeight - setup.top - setup.bottom, 72.0);
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::optional<fs::path> made = platform::make_private_temp_folder("OfficeImport", ec);
  if (!made)
    throw Failure(Failure::Kind::layoutFailed, "No private folder could be made for the layout: " + ec.message() + ".");
  const fs::path folder = *made;
  const fs::path file = folder / "import.pdf";
  std::string bytes;
  bool printed = false;
  {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(kLayoutDpi);
    writer.setCreator(QStringLiteral("vxm"));
    // The page is the whole paper; the margins are the painter's offset.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(setup.paperWidth, setup.paperHeight), QPageSize::Point,
                                               QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (painter.begin(&writer)) {
      QTextDocument doc;
      doc.documentLayout()->setPaintDevice(&writer);
      buildTextDocument(doc, piece, kUnitsPerPoint);
      const QSizeF page(textWidth * kUnitsPerPoint, textHeight * kUnitsPerPoint);
      doc.setPageSize(page);
      keepParagraphLinesTogether(doc, page.height());
      const int pages = std::max(1, doc.pageCount());
      PageTextArea filtered(painter, writer);
      for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        const QRectF area(0, i * page.height(), page.width(), page.height());
        const QPointF origin(setup.left * kUnitsPerPoint, setup.top * kUnitsPerPoint - i * page.height());
        painter.save();
        painter.translate(origin);
        painter.setClipRect(area);
        // A line's baseline may sit a hair past the area's foot (the line's
        // descent is the last of it); half a point of slack either way.
        filtered.setArea(area.translated(origin).adjusted(0, -kUnitsPerPoint / 2, 0, kUnitsPerPoint / 2));
        QPainter through(&filtered);
        through.translate(origin);
        QAbstractTextDocumentLayout::PaintContext context;
        // The lines drawn are those on this page: Qt draws every line that
        // touches the clip (and, of a paragraph that began on a page before,
        // one line more: the device above takes that one off).
        context.clip = area.adjusted(0, 1, 0, -1);
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&through, context);
        through.end();
        painter.restore();
      }
      printed = painter.end();
    }
  }
  if (printed) {
    QFile f(QString::fromStdString(file.string()));
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll().toStdString();
  }
  fs::remove_all(folder, ec);
  if (!printed) throw Failure(Failure::Kind::layoutFailed, "The system print engine reported a failure.");
  if (bytes.empty()) throw Failure(Failure::Kind::layoutFailed, "The system print engine wrote no PDF.");
  return bytes;
}

}  // namespace VXMOfficeImport
