#include "pdfui/imports/office_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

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
  if (a.color) f.setForeground(QColor::fromRgbF(float(a.color->red), float(a.color->green), float(a.color->blue),
                                                float(a.color->alpha)));
  else f.setForeground(Qt::black);
  return f;
}

double layoutFinite(double v) { return std::isfinite(v) ? std::clamp(v, -1e5, 1e5) : 0; }

QTextBlockFormat layoutBlockFormat(const VXMParagraphStyle& s, double k) {
  QTextBlockFormat f;
  switch (s.alignment) {
    case VXMTextAlignment::natural: f.setAlignment(Qt::AlignLeft); break;
    case VXMTextAlignment::left: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case VXMTextAlignment::center: f.setAlignment(Qt::AlignHCenter); break;
    case VXMTextAlignment::right: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case VXMTextAlignment::justified: f.setAlignment(Qt::AlignJustify); break;
  }
  f.setTopMargin(std::max(0.0, layoutFinite(s.spaceBefore)) * k);
  f.setBottomMargin(std::max(0.0, layoutFinite(s.paragraphSpacing)) * k);
  const double head = std::max(0.0, layoutFinite(s.headIndent));
  f.setLeftMargin(head * k);
  f.setTextIndent((std::max(0.0, layoutFinite(s.firstLineHeadIndent)) - head) * k);
  QList<QTextOption::Tab> tabs;
  for (double stop : s.tabStops) tabs << QTextOption::Tab(std::max(0.0, layoutFinite(stop)) * k, QTextOption::LeftTab);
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

void buildTextDocument(QTextDocument& doc, const VXMStyledText& t, double k) {
  doc.clear();
  doc.setDocumentMargin(0);
  doc.setUseDesignMetrics(true);
  QTextOption option = doc.defaultTextOption();
  option.setTabStopDistance(36 * k);
  doc.setDefaultTextOption(option);
  QTextCursor cursor(&doc);
  const std::vector<LayoutParagraph> paragraphs = layoutParagraphs(t);
  bool firstBlock = true;
  for (size_t i = 0; i < paragraphs.size();) {
    const LayoutParagraph& p = paragraphs[i];
    if (!p.style->block || p.style->block->table < 0 || size_t(p.style->block->table) >= t.tables.size()) {
      if (!firstBlock) cursor.insertBlock();
      cursor.setBlockFormat(layoutBlockFormat(*p.style, k));
      layoutInsertText(cursor, t, p.start, p.end);
      firstBlock = false;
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
    format.setBorder(p.style->block->borderWidth * k);
    format.setBorderCollapse(t.tables[size_t(table)].collapsesBorders);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    const VXMTextColor& bc = p.style->block->borderColor;
    format.setBorderBrush(QColor::fromRgbF(float(bc.red), float(bc.green), float(bc.blue), float(bc.alpha)));
    format.setCellPadding(p.style->block->padding * k);
    format.setCellSpacing(0);
    format.setAlignment(Qt::AlignLeft);
    if (!firstBlock) cursor.insertBlock();
    QTextTable* qtable = cursor.insertTable(rows, columns, format);
    std::map<std::pair<int, int>, bool> cellUsed;
    for (size_t m = i; m < j; ++m) {
      const VXMTextTableBlock& b = *paragraphs[m].style->block;
      const int row = std::clamp(b.row, 0, rows - 1), column = std::clamp(b.column, 0, columns - 1);
      const int span = std::clamp(b.columnSpan, 1, columns - column);
      if (span > 1 && qtable->cellAt(row, column).columnSpan() == 1) qtable->mergeCells(row, column, 1, span);
      QTextTableCell cell = qtable->cellAt(row, column);
      QTextCursor inCell = cell.lastCursorPosition();
      if (cellUsed[{row, column}]) inCell.insertBlock();
      cellUsed[{row, column}] = true;
      inCell.setBlockFormat(layoutBlockFormat(*paragraphs[m].style, k));
      layoutInsertText(inCell, t, paragraphs[m].start, paragraphs[m].end);
    }
    cursor = QTextCursor(&doc);
    cursor.movePosition(QTextCursor::End);
    firstBlock = false;
    i = j;
  }
}

std::string printPiece(const VXMStyledText& piece, const PageSetup& setup) {
  const double textWidth = std::max(setup.paperWidth - setup.left - setup.right, 72.0);
  const double textHeight = std::max(setup.paperHeight - setup.top - setup.bottom, 72.0);
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder =
      fs::temp_directory_path(ec) /
      ("VXMOfficeImport-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
  fs::create_directories(folder, ec);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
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
      const int pages = std::max(1, doc.pageCount());
      for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        painter.save();
        painter.translate(setup.left * kUnitsPerPoint, setup.top * kUnitsPerPoint - i * page.height());
        const QRectF area(0, i * page.height(), page.width(), page.height());
        painter.setClipRect(area);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = area;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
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
