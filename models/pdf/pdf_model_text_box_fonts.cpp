// Whether a family can be used for a text box, asked by the text-box user
// interface before it offers the family.

#include "models/pdf/pdf_model.h"
#include "pdf/annot/text_box_fonts.h"
#include "pdf/fonts/system_font.h"

std::optional<std::string> VXMPdfModel::textBoxFontRefusalForFamily(const std::string& family) {
  vxm_install_pdf_font_lookup();
  std::string refusal = pdfm::text_box_font_refusal(family);
  if (refusal.empty()) return std::nullopt;
  return refusal;
}
