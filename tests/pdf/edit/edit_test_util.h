#pragma once
// Shared helpers of the content-edit tests: small documents built in code,
// the page's bytes, and a snapshot of everything a refused edit must leave
// as it was.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/edit/result.h"
#include "pdf/edit/segment.h"
#include "pdf/pdf_test_util.h"

namespace edittest {

// A document of one page per entry of `contents` (612 x 792). Objects: 1
// catalog, 2 pages, 3 font /F1, then `extra` as 4, 5, ..., then per page its
// dictionary and content. Every page's /Resources is `resources` (the text
// inside << >>; /Font << /F1 3 0 R >> is added), or, with `inherit`, the
// /Pages node holds it.
inline std::string pages_pdf(const std::vector<std::string>& contents, const std::string& resources = "",
                             const std::vector<std::string>& extra = {}, bool inherit = false,
                             const std::string& page_extra = "")
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (const std::string& e : extra)
        objs.push_back(e);
    const std::string res = "<< /Font << /F1 3 0 R >> " + resources + " >>";
    std::string kids;
    for (const std::string& c : contents) {
        const int page = static_cast<int>(objs.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                       " 0 R" + (inherit ? "" : " /Resources " + res) + (page_extra.empty() ? "" : " " + page_extra) +
                       " >>");
        objs.push_back(pdftest::stream_obj("", c));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
              (inherit ? " /Resources " + res : "") + " >>";
    return pdftest::raw_pdf(objs);
}

inline std::string one_page(const std::string& content, const std::string& resources = "",
                            const std::vector<std::string>& extra = {})
{
    return pages_pdf({content}, resources, extra);
}

inline std::unique_ptr<pdfm::Doc> open(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    pdfm::OpenResult r = pdfm::Doc::open(*doc, bytes, "");
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

// The page's current content bytes.
inline std::string page_bytes(pdfm::Doc& doc, int32_t row)
{
    std::string error;
    if (!pdfm::parse_page(doc, row, &error))
        return "<" + error + ">";
    return pdfc::join_spans(*doc.rows[static_cast<size_t>(row)].content);
}

// Everything a refused edit must leave unchanged.
struct Snapshot {
    std::vector<std::string> pages;
    std::vector<bool> edited;
    std::vector<std::string> labels;
    int32_t cursor = 0;
    int32_t saved_mark = 0;
    // Minted rows that are live (a refused edit may mint rows; they stay off).
    std::vector<size_t> live;
    std::vector<std::vector<std::string>> names;
    std::vector<size_t> session_resources;

    // Of every page row, or of row `only` alone.
    static Snapshot of(pdfm::Doc& doc, int32_t only = -1)
    {
        Snapshot s;
        for (size_t r = 0; r < doc.rows.size(); ++r) {
            if (only >= 0 && r != static_cast<size_t>(only))
                continue;
            s.pages.push_back(page_bytes(doc, static_cast<int32_t>(r)));
            s.edited.push_back(doc.rows[r].content_edited);
            std::vector<std::string> keys;
            for (int32_t cat = 0; cat < 4; ++cat)
                for (const auto& [name, entry] : doc.rows[r].names.of_category(cat))
                    keys.push_back(std::to_string(cat) + name);
            s.names.push_back(keys);
            s.session_resources.push_back(doc.rows[r].session_resources.size());
        }
        pdfm::History& h = pdfm::Doc::history(doc);
        for (const pdfm::Step& step : h.steps)
            s.labels.push_back(step.label);
        s.cursor = h.cursor;
        s.saved_mark = h.saved_mark;
        for (size_t i = 0; i < doc.minted.size(); ++i)
            if (doc.minted[i].live)
                s.live.push_back(i);
        return s;
    }

    bool operator==(const Snapshot&) const = default;
};

// Runs one edit and checks what every edit promises: a refusal names its
// kind and leaves the document as it was; an acceptance is one step whose
// undo gives the page's bytes back and whose redo gives the edited bytes.
// The accepted step is undone again (and dropped) unless `keep`.
inline pdfw::WbResult check_edit(pdfm::Doc& doc, int32_t row, const std::function<pdfw::WbResult()>& edit,
                                 bool keep = false)
{
    const bool valid = row >= 0 && static_cast<size_t>(row) < doc.rows.size();
    const Snapshot before = Snapshot::of(doc, valid ? row : -1);
    pdfw::WbResult r = edit();
    if (!r.ok) {
        EXPECT_EQ(r.message.rfind(pdfw::wb_kind_name(r.kind), 0), 0u) << r.message;
        EXPECT_NE(r.kind, pdfw::WbKind::none);
        EXPECT_TRUE(Snapshot::of(doc, valid ? row : -1) == before) << r.message;
        return r;
    }
    pdfm::History& h = pdfm::Doc::history(doc);
    EXPECT_EQ(h.cursor, before.cursor + 1);
    const std::string edited = page_bytes(doc, row);
    EXPECT_TRUE(h.undo(doc));
    EXPECT_EQ(page_bytes(doc, row), before.pages.at(0));
    EXPECT_EQ(doc.rows[static_cast<size_t>(row)].content_edited, before.edited.at(0));
    EXPECT_TRUE(h.redo(doc));
    EXPECT_EQ(page_bytes(doc, row), edited);
    if (!keep) {
        h.undo(doc);
        h.drop_redo();
    }
    return r;
}

// A content object's key and kind name, "p0/3 Path".
inline std::vector<std::string> keys_and_kinds(const pdfc::Segmentation& s)
{
    std::vector<std::string> out;
    for (const pdfc::CObj& o : s.objects)
        out.push_back(o.key + " " + pdfc::cobj_kind_name(o.kind));
    return out;
}

}  // namespace edittest
