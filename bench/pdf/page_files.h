// Generated PDF files for the benchmarks, each made once per size (pages of
// vectors or images, a 50,000-bookmark outline, a 200,000-node tag tree), and the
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

// "n 0 R".
inline std::string objref(size_t n) { return std::to_string(n) + " 0 R"; }

// Ten pages; 500 top-level bookmarks with 99 kids each (50,000 in all),
// each going to a page with /XYZ.
inline const std::string& outline_file() {
    static const std::string file = [] {
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>", "", ""};
        std::string kids;
        for (int p = 0; p < 10; ++p) {
            kids += objref(objs.size() + 1) + " ";
            objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        }
        objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>";
        const size_t tops = 500, per = 99;
        const size_t first = objs.size() + 1;
        // Item numbers: top t is first + t * (per + 1), its kid k the next ones.
        auto top = [&](size_t t) { return first + t * (per + 1); };
        for (size_t t = 0; t < tops; ++t) {
            std::string item = "<< /Title (Chapter " + std::to_string(t) + ") /Parent 3 0 R /First " +
                               objref(top(t) + 1) +
                               " /Last " + objref(top(t) + per) + " /Count -" + std::to_string(per) + " /Dest [" +
                               objref(4 + t % 10) + " /XYZ 0 792 0]";
            if (t > 0)
                item += " /Prev " + objref(top(t - 1));
            if (t + 1 < tops)
                item += " /Next " + objref(top(t + 1));
            objs.push_back(item + " >>");
            for (size_t k = 0; k < per; ++k) {
                const size_t n = top(t) + 1 + k;
                std::string kid = "<< /Title (Section " + std::to_string(k) + ") /Parent " + objref(top(t)) +
                                  " /Dest [" +
                                  objref(4 + k % 10) + " /XYZ 72 " + std::to_string(700 - k) + " null]";
                if (k > 0)
                    kid += " /Prev " + objref(n - 1);
                if (k + 1 < per)
                    kid += " /Next " + objref(n + 1);
                objs.push_back(kid + " >>");
            }
        }
        objs[2] = "<< /Type /Outlines /First " + objref(top(0)) + " /Last " + objref(top(tops - 1)) + " /Count " +
                  std::to_string(tops) + " >>";
        return pdftest::raw_pdf(objs);
    }();
    return file;
}

// A tag tree of 40,000 indirect elements (400 sections of 99 paragraphs)
// each holding four marked-content leaves: about 200,000 nodes.
inline const std::string& tagged_file() {
    static const std::string file = [] {
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", ""};
        const size_t sections = 400, per = 99;
        const size_t first = objs.size() + 1;
        auto section = [&](size_t s) { return first + s * (per + 1); };
        std::string roots;
        for (size_t s = 0; s < sections; ++s) {
            roots += objref(section(s)) + " ";
            std::string kids;
            for (size_t k = 0; k < per; ++k)
                kids += objref(section(s) + 1 + k) + " ";
            objs.push_back("<< /Type /StructElem /S /Sect /P 4 0 R /T (Section " + std::to_string(s) + ") /K [" + kids +
                           "] >>");
            for (size_t k = 0; k < per; ++k)
                objs.push_back("<< /Type /StructElem /S /P /P " + objref(section(s)) + " /Pg 3 0 R /Alt (Paragraph " +
                               std::to_string(k) + ") /K [0 1 2 << /Type /MCR /MCID 3 >>] >>");
        }
        objs[3] = "<< /Type /StructTreeRoot /K [" + roots + "] /RoleMap << /Sect /Div >> >>";
        return pdftest::raw_pdf(objs);
    }();
    return file;
}

}  // namespace benchpdf
