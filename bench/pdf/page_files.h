// Generated PDF files for the benchmarks, made once per page count.
#pragma once

#include <map>
#include <string>

#include "tests/pdf/pdf_test_util.h"

namespace benchpdf {

// A file of `pages` pages, each with 40 small vector paths and a line of text.
inline const std::string& vector_pages_file(int pages) {
    static std::map<int, std::string> files;
    auto it = files.find(pages);
    if (it == files.end()) {
        pdftest::Options o;
        o.pages = pages;
        std::string content;
        for (int i = 0; i < 40; ++i)
            content += "q 1 0 0 1 " + std::to_string(i) + " 0 cm 0 0 m 100 100 l 50 20 l h S Q\n";
        o.content = content + "BT /F1 12 Tf 72 720 Td (Page %d) Tj ET";
        it = files.emplace(pages, pdftest::make_pdf(o)).first;
    }
    return it->second;
}

}  // namespace benchpdf
