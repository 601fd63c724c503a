#pragma once
// Tagged documents built in code for the structure tests.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

namespace structtest {

inline std::unique_ptr<pdfm::Doc> open_doc(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    pdfm::OpenResult r = pdfm::Doc::open(*doc, bytes, "");
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

// Catalog 1 (marked, /Lang en-GB, /ViewerPreferences 5 0 R saying false),
// pages 2, page 3, tree root 4, and the elements: 6 Document with kids 7
// (a Heading role-mapped to H1, two marked-content leaves) and 8 (a Figure
// with alternate text and an object leaf naming 9).
inline std::string tagged_file()
{
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> /Lang (en-GB)"
        " /ViewerPreferences 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 >>",
        "<< /Type /StructTreeRoot /K [6 0 R] /RoleMap << /Heading /H1 /H1 /H1 >> >>",
        "<< /DisplayDocTitle false >>",
        "<< /Type /StructElem /S /Document /P 4 0 R /K [7 0 R 8 0 R] >>",
        "<< /Type /StructElem /S /Heading /P 6 0 R /Pg 3 0 R /T (Intro) /Lang (fr) /E (ex)"
        " /K [0 << /Type /MCR /MCID 1 >>] >>",
        "<< /Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /Alt (A \"chart\") /K << /Type /OBJR /Obj 9 0 R >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>",
    });
}

// Catalog 1 with /StructTreeRoot 4 (holding `root_extra`, /K 5 0 R), pages
// 2, page 3, and `elements` as objects 5, 6, ...
inline std::string tree_file(const std::vector<std::string>& elements, const std::string& root_extra)
{
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /StructTreeRoot /K 5 0 R " + root_extra + " >>",
    };
    objs.insert(objs.end(), elements.begin(), elements.end());
    return pdftest::raw_pdf(objs);
}

}  // namespace structtest
