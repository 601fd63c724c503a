/*
 * Turns a PDF date into header text and a note's rectangle into a bubble position, keeping no
 * state between calls. A date that cannot be read comes back as it was given. placeBeside reports
 * the tail height unclamped, and drawnTailCenter limits it separately for drawing.
 */
#include "pdfui/annotations/note_popup_model.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "pdfui/commands/command_text.h"

namespace vxm::pdfui {

std::string formatPdfNoteDate(const std::string& pdfDate) {
  const size_t start = pdfDate.rfind("D:", 0) == 0 ? 2 : 0;
  size_t end = start;
  while (end < pdfDate.size() && std::isdigit(static_cast<unsigned char>(pdfDate[end]))) ++end;
  const std::string digits = pdfDate.substr(start, end - start);
  if (digits.size() < 8) return pdfDate;
  // Gives 0 for a field the text is too short to hold: twelve digits "202503041405" become
  // 14:05:00.
  const auto part = [&](size_t at, size_t len, size_t need) {
    return digits.size() >= need ? std::stoi(digits.substr(at, len)) : 0;
  };
  std::tm when{};
  when.tm_year = part(0, 4, 8) - 1900;
  when.tm_mon = part(4, 2, 8) - 1;
  when.tm_mday = part(6, 2, 8);
  when.tm_hour = part(8, 2, 10);
  when.tm_min = part(10, 2, 12);
  when.tm_sec = part(12, 2, 14);
  when.tm_isdst = -1;
  const int month = when.tm_mon, day = when.tm_mday;
  // mktime also normalises `when` in place, hence the copies of month and day: 20250230 goes in as
  // day 30 of month 1 and comes back as 2 March, so the text is returned unchanged.
  const std::time_t t = std::mktime(&when);
  // mktime rolls impossible fields over (month 13, day 40): no such date.
  if (t == std::time_t(-1) || month < 0 || month > 11 || day < 1 || when.tm_mon != month || when.tm_mday != day)
    return pdfDate;
  return shortDateMediumTime(t);
}

std::string noteHeaderText(const std::string& author, const std::string& dateText) {
  if (author.empty()) return dateText;
  if (dateText.empty()) return author;
  return author + " \u00B7 " + dateText;
}

VXMNotePlacement placeBeside(const gfx::Rect& r, const gfx::Rect& v, double tailCenterY) {
  VXMNotePlacement p;
  double x = r.right + 2;
  p.tail = VXMNoteTail::left;
  if (x + kNoteBubbleWidth > v.right - 8) {
    x = r.left - 2 - kNoteBubbleWidth;
    p.tail = VXMNoteTail::right;
  }
  const double midY = (r.top + r.bottom) / 2;  // y up: top < bottom numerically is not assumed
  const double vTop = std::max(v.top, v.bottom), vBottom = std::min(v.top, v.bottom);
  // The top limit is applied last, so it wins over the bottom one in a frame too short for both.
  const double y = std::min(vTop - (kNoteBubbleHeight + 8), std::max(midY - tailCenterY, vBottom + 8));
  p.tailCenterY = midY - y;
  p.x = std::min(v.right - (kNoteBubbleWidth + 8), std::max(x, v.left + 8));
  p.y = y;
  return p;
}

double drawnTailCenter(double tailCenterY) { return std::clamp(tailCenterY, 20.0, 220.0); }

}  // namespace vxm::pdfui
