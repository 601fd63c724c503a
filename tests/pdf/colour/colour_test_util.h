#pragma once
// Documents built in code for the colour tests.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

namespace colourtest {

struct Page {
    std::string content;
    std::string resources;  // entries inside << >>
};

// A document of the given pages. `extra` objects follow the pages and are
// numbered from first_extra(pages) on; `catalog_extra` goes into the catalog.
inline int first_extra(size_t pages) { return 3 + 2 * static_cast<int>(pages); }

inline std::string build(const std::vector<Page>& pages, const std::vector<std::string>& extra = {},
                         const std::string& catalog_extra = "")
{
    // 1 catalog, 2 pages node, then per page: page, content; then extras.
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>", ""};
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const int page = 3 + 2 * static_cast<int>(i);
        kids += std::to_string(page) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " +
                       std::to_string(page + 1) + " 0 R /Resources << " + pages[i].resources + " >> >>");
        objs.push_back(pdftest::stream_obj("", pages[i].content));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    objs.insert(objs.end(), extra.begin(), extra.end());
    return pdftest::raw_pdf(objs);
}

inline void open_ok(pdfm::Doc& doc, const std::string& bytes)
{
    pdfm::OpenResult r = pdfm::Doc::open(doc, bytes, "");
    ASSERT_TRUE(r.ok) << r.message;
}

}  // namespace colourtest
