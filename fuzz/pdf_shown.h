// What the editor shows of a document's annotations and form, as text the
// fuzz targets compare before and after a save (header only).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "pdf/annot/annot.h"
#include "pdf/core/doc.h"
#include "pdf/forms/form.h"

namespace vxmfuzz {

// A number by its bits, so that a save that moves it by any amount shows.
inline std::string shown_bits(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return std::to_string(bits);
}

// A page's annotations: class, subtype, author, contents, date, rectangle and colour.
inline std::string shown_annotations(pdfm::Doc& doc, int32_t r) {
  std::string out;
  for (const pdfm::AnnotRow& a : pdfm::page_annotations(doc, r)) {
    out += std::to_string(static_cast<int>(a.cls)) + a.subtype + " " + a.author + "|" + a.contents + "|" + a.date;
    for (double v : a.rect) out += " " + shown_bits(v);
    out += a.has_color ? " c" : " -";
    if (a.has_color)
      for (double v : a.color) out += " " + shown_bits(v);
    out += "\n";
  }
  return out;
}

// The form's fields: name, kind, value, selected options and widgets' pages.
inline std::string shown_form(pdfm::Doc& doc) {
  std::string out;
  for (const pdfform::Field& f : pdfform::read(doc).fields) {
    out += f.name + " " + std::to_string(static_cast<int>(f.kind)) + " " + std::to_string(f.has_value) + f.value;
    for (int32_t s : f.selected) out += " s" + std::to_string(s);
    for (const pdfform::Widget& w : f.widgets) out += " w" + std::to_string(w.page);
    out += "\n";
  }
  return out;
}

}  // namespace vxmfuzz
