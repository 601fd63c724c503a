// Documents built in code for the projection tests (header only).
//
//   projtest::Page{w, h, content, resources, extra}   one page of a document
//   projtest::pages_pdf(pages, objects)               the file: 1 catalog,
//       2 pages, then per page its dictionary and content; `objects` follow,
//       numbered from 3 + 2 * pages
//   projtest::open(pdf)                               an open document
//   projtest::lines_of(text, prefix), attr(line, name) reading projected text
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

namespace projtest {

struct Page {
    double width = 612;
    double height = 792;
    std::string content = "0 0 m 10 10 l S";
    std::string resources = "<< >>";
    std::string extra;  // more entries of the page dictionary
};

inline Page sized(double width, double height, std::string extra = "")
{
    Page p;
    p.width = width;
    p.height = height;
    p.extra = std::move(extra);
    return p;
}

// Number of the first object after the pages of a file of `pages` pages.
inline int first_extra_object(size_t pages) { return 3 + 2 * static_cast<int>(pages); }

inline std::string pages_pdf(const std::vector<Page>& pages, const std::vector<std::string>& objects = {})
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const int num = 3 + 2 * static_cast<int>(i);
        kids += std::to_string(num) + " 0 R ";
        char media[96];
        std::snprintf(media, sizeof media, "[0 0 %g %g]", pages[i].width, pages[i].height);
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(media) + " /Contents " +
                       std::to_string(num + 1) + " 0 R /Resources " + pages[i].resources +
                       (pages[i].extra.empty() ? "" : " " + pages[i].extra) + " >>");
        objs.push_back(pdftest::stream_obj("", pages[i].content));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    objs.insert(objs.end(), objects.begin(), objects.end());
    return pdftest::raw_pdf(objs);
}

inline std::unique_ptr<pdfm::Doc> open(const std::string& pdf)
{
    auto doc = std::make_unique<pdfm::Doc>();
    const pdfm::OpenResult r = pdfm::Doc::open(*doc, pdf, "");
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

inline std::unique_ptr<pdfm::Doc> open_pages(const std::vector<Page>& pages,
                                             const std::vector<std::string>& objects = {})
{
    return open(pages_pdf(pages, objects));
}

// The lines of projected text (no empty last line); with a prefix, only the
// lines that start with it.
inline std::vector<std::string> lines_of(const std::string& text, const std::string& prefix = "")
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// The value of attribute `name` on an element's line; "<none>" without it.
inline std::string attr(const std::string& line, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return "<none>";
    const size_t from = at + key.size();
    return line.substr(from, line.find('"', from) - from);
}

}  // namespace projtest
