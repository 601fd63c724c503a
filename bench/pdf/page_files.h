// Generated PDF files for the benchmarks, each made once per size, and the
// smallest edit of an open file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "tests/pdf/pdf_test_util.h"

namespace benchpdf {

// Content of a heavy vector page: `paths` filled paths, each in its own
// q ... Q with a colour and a translation (nine operators a path).
inline std::string vector_page(int paths) {
    std::string s;
    for (int i = 0; i < paths; ++i) {
        s += "q 0.5 0.25 0.125 rg 1 0 0 1 " + std::to_string(i % 500) + " " + std::to_string(i / 500) + " cm\n";
        s += "10.5 20.25 m 30 40 50.125 60 70 80 c 90 100 l h f Q\n";
    }
    return s;
}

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

// A file of about `mb` megabytes: 1,000 pages, each with a small content
// stream and its own uncompressed image.
inline const std::string& image_pages_file(int mb) {
    static std::map<int, std::string> files;
    auto it = files.find(mb);
    if (it != files.end()) return it->second;
    const int pages = 1000;
    const size_t image_bytes = static_cast<size_t>(mb) * 1000 * 1000 / pages;
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    std::string image(image_bytes, '\0');
    // Noise, so that no writer can shrink the samples by compressing them.
    uint64_t x = 88172645463325252ull;
    for (char& c : image) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 32);
    }
    for (int i = 0; i < pages; ++i) {
        int page = static_cast<int>(objs.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                       std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im0 " +
                       std::to_string(page + 2) + " 0 R >> >> >>");
        objs.push_back(pdftest::stream_obj("", "q 500 0 0 500 50 150 cm /Im0 Do Q BT /F1 12 Tf 72 72 Td (Page " +
                                                   std::to_string(i) + ") Tj ET"));
        size_t side = 1;
        while ((side + 1) * (side + 1) * 3 <= image_bytes) ++side;
        objs.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Image /Width " + std::to_string(side) +
                                               " /Height " + std::to_string(side) +
                                               " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                           image.substr(0, side * side * 3)));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return files.emplace(mb, pdftest::raw_pdf(objs)).first->second;
}

// An open document of `bytes` with one minted annotation listed on its
// middle page, as one step; null when the bytes do not open.
inline std::unique_ptr<pdfm::Doc> doc_with_one_annotation(const std::string& bytes) {
    auto doc = std::make_unique<pdfm::Doc>();
    if (!pdfm::Doc::open(*doc, bytes, "").ok) return nullptr;
    int32_t m = pdfm::Doc::mint_object(*doc, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>", "", false);
    pdfm::Step step;
    step.label = "Add Square";
    pdfm::Change show;
    show.kind = pdfm::show_minted;
    show.minted_index = m;
    pdfm::Change attach;
    attach.kind = pdfm::page_annotation;
    attach.annot_page = static_cast<int32_t>(doc->rows.size() / 2);
    attach.annot_minted = m;
    step.changes = {show, attach};
    pdfm::Doc::history(*doc).commit(*doc, std::move(step));
    return doc;
}

}  // namespace benchpdf
