// The navigation palettes' PDF files made in code, for their tests and
// benchmarks: an outline with every kind of destination, a tagged document,
// a page with spot inks.
#pragma once

#include <string>
#include <vector>

#include "tests/pdf/pdf_test_util.h"

namespace navtest {

// Five pages of 612 × 792, "Page N" on each. The outline: "Intro" (page 1,
// XYZ 72 700 zoom 2), "Fit page" (page 2, Fit), "Chapter A" (page 3, FitH
// 500; open, with "Section A.1" (page 3, FitV 100) and "Section A.2" (page
// 4, FitR 100 200 400 500)), "Ending" (page 5, XYZ null null 0) and
// "Nowhere" (no destination).
inline std::string outlinePdf() {
  std::vector<std::string> o(21);
  o[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>";
  o[1] = "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 5 >>";
  o[2] = "<< /Type /Outlines /First 9 0 R /Last 13 0 R /Count 7 >>";
  for (int p = 0; p < 5; ++p)
    o[size_t(3 + p)] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 14 0 R >> >>"
                       " /Contents " + std::to_string(17 + p) + " 0 R >>";
  o[8] = "<< /Title (Intro) /Parent 3 0 R /Dest [4 0 R /XYZ 72 700 2] /Next 10 0 R >>";
  o[9] = "<< /Title (Fit page) /Parent 3 0 R /Dest [5 0 R /Fit] /Prev 9 0 R /Next 11 0 R >>";
  o[10] = "<< /Title (Chapter A) /Parent 3 0 R /Dest [6 0 R /FitH 500] /First 15 0 R /Last 16 0 R /Count 2"
          " /Prev 10 0 R /Next 12 0 R >>";
  o[11] = "<< /Title (Ending) /Parent 3 0 R /Dest [8 0 R /XYZ null null 0] /Prev 11 0 R /Next 13 0 R >>";
  o[12] = "<< /Title (Nowhere) /Parent 3 0 R /Prev 12 0 R >>";
  o[13] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  o[14] = "<< /Title (Section A.1) /Parent 11 0 R /Dest [6 0 R /FitV 100] /Next 16 0 R >>";
  o[15] = "<< /Title (Section A.2) /Parent 11 0 R /Dest [7 0 R /FitR 100 200 400 500] /Prev 15 0 R >>";
  for (int p = 0; p < 5; ++p)
    o[size_t(16 + p)] = pdftest::stream_obj("", "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(p + 1) + ") Tj ET");
  return pdftest::raw_pdf(o);
}

// Two pages, marked and in "en-GB", with a role map (Fig to Figure): a
// Document holding a heading with two marked-content items on page 1, a
// figure without alternate text on page 1, and a paragraph on page 2
// whose alternate text is empty.
inline std::string taggedPdf() {
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> /Lang (en-GB) >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 1 >>",
      "<< /Type /StructTreeRoot /K [6 0 R] /RoleMap << /Fig /Figure >> >>",
      "<< /Type /StructElem /S /Document /P 5 0 R /K [7 0 R 8 0 R 9 0 R] >>",
      "<< /Type /StructElem /S /H1 /P 6 0 R /Pg 3 0 R /T (Intro) /K [0 1] >>",
      "<< /Type /StructElem /S /Fig /P 6 0 R /Pg 3 0 R /K [2] >>",
      "<< /Type /StructElem /S /P /P 6 0 R /Pg 4 0 R /Alt () /Lang (fr) /K [0] >>",
  });
}

// One page filled with a process colour and two spot inks ("Spot Orange",
// "Spot Green"), so the model finds plates for both.
inline std::string separationsPdf() {
  const std::string content =
      "0.1 0.6 0.2 0 k 50 450 250 250 re f "
      "/CS0 cs 1 scn 320 450 250 250 re f "
      "/CS1 cs 0.8 scn 50 100 520 300 re f";
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ColorSpace << /CS0 5 0 R /CS1 6 0 R >> >>"
      " /Contents 4 0 R >>",
      pdftest::stream_obj("", content),
      "[/Separation /SpotOrange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 1 0] /N 1 >>]",
      "[/Separation /SpotGreen /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.6 0.2] /N 1 >>]",
  });
}

}  // namespace navtest
