// The page every projection road is checked against: a filled path, a
// clipped path, a line of Helvetica text, an image, a form drawn twice, a
// soft-masked fill, a /Square without an appearance and a highlight, on a
// page of 300 x 200 points (header only).
#pragma once

#include <string>
#include <vector>

#include "pdf/project/project_test_util.h"

namespace projtest {

// The page, naming its objects from number `first` on: font, image, form,
// soft-mask group form, ExtGState, the two annotations (fixture_objects).
inline Page fixture_page(int first = 5)
{
    auto ref = [first](int k) { return std::to_string(first + k) + " 0 R"; };
    Page p;
    p.width = 300;
    p.height = 200;
    p.content =
        "1 0 0 rg 10 20 30 40 re f\n"
        "q 50 20 40 40 re W n 0 0 1 rg 40 10 60 60 re f Q\n"
        "BT /F1 12 Tf 20 150 Td (Hello) Tj ET\n"
        "q 40 0 0 30 120 20 cm /Im1 Do Q\n"
        "q 1 0 0 1 180 20 cm /Fm1 Do Q\n"
        "q 1 0 0 1 220 20 cm /Fm1 Do Q\n"
        "q /GS1 gs 0 1 0 rg 200 100 50 50 re f Q\n";
    p.resources = "<< /Font << /F1 " + ref(0) + " >> /XObject << /Im1 " + ref(1) + " /Fm1 " + ref(2) +
                  " >> /ExtGState << /GS1 " + ref(4) + " >> >>";
    p.extra = "/Annots [" + ref(5) + " " + ref(6) + "]";
    return p;
}

inline std::vector<std::string> fixture_objects(int first = 5)
{
    const std::string pixels = std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12);
    return {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8",
                            pixels),
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 30 30]", "0 0.5 0 rg 0 0 20 20 re f"),
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Group << /S /Transparency >>",
                            "0.5 g 0 0 300 200 re f"),
        "<< /Type /ExtGState /SMask << /S /Luminosity /G " + std::to_string(first + 3) + " 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 120 160 180] /C [1 0 0] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [20 140 80 165] /C [1 1 0] "
        "/QuadPoints [20 165 80 165 20 140 80 140] >>",
    };
}

// A file of the fixture page alone.
inline std::string fixture_pdf() { return pages_pdf({fixture_page()}, fixture_objects()); }

// The fixture page and two plain pages after it.
inline std::string fixture_three_pages_pdf()
{
    const int first = first_extra_object(3);
    Page two, three;
    two.width = three.width = 300;
    two.height = three.height = 200;
    two.content = "0 0 1 RG 4 w 20 20 m 280 180 l S";
    three.content = "0.2 0.6 0.2 rg 50 50 100 100 re f";
    return pages_pdf({fixture_page(first), two, three}, fixture_objects(first));
}

}  // namespace projtest
