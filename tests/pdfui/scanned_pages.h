// PDF files of scanned pages for text recognition: each page a greyscale
// JPEG picture of lines of words (drawn with DejaVu Sans) and no text of its
// own, then optionally one page of real text in Helvetica. Made in code; the
// tests and the benchmarks share it.
#pragma once

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <string>
#include <vector>

#include "tests/pdf/pdf_test_util.h"

namespace pdfuitest {

inline std::string scannedPagesPDF(int scanned, const QStringList& lines, const std::string& textPage = {}) {
  const int height = 100 + 200 * int(lines.size());
  QImage scan(1600, height, QImage::Format_Grayscale8);
  scan.fill(Qt::white);
  {
    QPainter p(&scan);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(100);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) p.drawText(QRect(40, 50 + 200 * i, 1560, 200), Qt::AlignVCenter, lines[i]);
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  scan.save(&buffer, "JPEG", 95);
  // 1 catalog, 2 pages, 3 the picture, 4 the font, then a page and its content each.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1600 /Height " +
                                                           std::to_string(height) +
                                                           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                                                       std::string(jpeg.constData(), size_t(jpeg.size()))),
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  auto page = [&](const std::string& resources, const std::string& content) {
    const int at = int(objs.size()) + 1;
    kids += std::to_string(at) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(at + 1) +
                   " 0 R /Resources " + resources + " >>");
    objs.push_back(pdftest::stream_obj("", content));
  };
  const std::string placed = "q 480 0 0 " + std::to_string(480 * height / 1600) + " 60 500 cm /Im1 Do Q";
  for (int i = 0; i < scanned; ++i) page("<< /XObject << /Im1 3 0 R >> >>", placed);
  if (!textPage.empty()) page("<< /Font << /F1 4 0 R >> >>", "BT /F1 24 Tf 72 700 Td (" + textPage + ") Tj ET");
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(scanned + (textPage.empty() ? 0 : 1)) + " >>";
  return pdftest::raw_pdf(objs);
}

}  // namespace pdfuitest
