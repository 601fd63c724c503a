// The Office import's page layout: one piece of styled text laid out with
// Qt's text engine on pages of the given paper and margins (the text width
// is the paper less the side margins, at least 72 points; lines wrap at it,
// pages follow each other downwards) and written as PDF by QPdfWriter into
// "import.pdf" of a fresh private folder "VXMOfficeImport-<UUID>" in the
// temporary folder, read back and removed. Main thread.
#pragma once

#include <string>

#include "pdfui/imports/office_import.h"
#include "pdfui/imports/styled_text.h"

class QTextDocument;

namespace VXMOfficeImport {

// The piece's PDF; throws Failure(layoutFailed) when the print fails or
// writes nothing.
std::string printPiece(const VXMStyledText& piece, const PageSetup& setup);

// The piece as a Qt text document laid out at `unitsPerPoint` device units a
// point (tests read its blocks, formats and tables).
void buildTextDocument(QTextDocument& doc, const VXMStyledText& piece, double unitsPerPoint);

// Moves to the next page each paragraph that would leave its first line
// alone at the foot of a page, or (of two or three lines) its last line alone
// at the top of the next, as the office suite's widow and orphan control
// does; `pageHeight` in the layout's units.
void keepParagraphLinesTogether(QTextDocument& doc, double pageHeight);

}  // namespace VXMOfficeImport
