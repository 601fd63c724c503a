// Takes one PDF file down every save road of the engine, each road from the
// file as opened, and writes what each road saves, for the outside readers
// (tests/tools/pdf_save_roads.py reads them).
//
//   pdf_save_roads [--password P] [--roads a,b,...] FILE OUTDIR
//
// Writes OUTDIR/<road>.pdf for each road that saved, and one line per road
// on standard output: "<road>\tsaved\t<tier>\t<from>\t<report>", where <from>
// names, for each page of the save in order, the page of the source it
// shows (1-based, comma-separated; 0 for a page that is not one of the
// source's: a blank or an imported page), "<road>\trefused\t
// <reason>" (the road's edit or its save refused, which is no fault: a page
// that cannot be redacted, a form without fields) or "<road>\tfailed\t
// <reason>" (a save that answered ok with no bytes). `--roads` names the
// roads to take (all when absent). Exits 0 when the file opened.
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/core/doc.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/form.h"
#include "pdf/forms/text_fill.h"
#include "pdf/import/import.h"
#include "pdf/pages/page_ops.h"
#include "pdf/redact/redact.h"
#include "pdf/save/save.h"
#include "pdf/security/security.h"
#include "pdf/stamp/bates.h"
#include "pdf/stamp/header_footer.h"
#include "pdf/stamp/watermark.h"

namespace {

// What a road did: its refusal, or the bytes it saved.
struct RoadOutcome {
    // Starts false and is set only once a save answers ok, so a road that throws or returns early
    // is reported as refused. The reason is printed only in that case.
    bool saved = false;
    std::string reason;
    std::string bytes;
    // Copied from the save's report. A road that does not go through save_with leaves it at 0, as
    // extract does.
    int32_t tier = 0;
    std::string report;
    // The source's page (1-based, 0 for none) each page of the save shows;
    // empty: the document's page order after the road tells.
    std::vector<int32_t> from;
};

// An edit's refusal, carried out of the road.
struct Refused {
    std::string reason;
};

// Ends the road at once by throwing, so the save after a refused edit never runs; main catches it
// and prints the reason. The reason is evaluated on success too, so it must be readable then.
void need(bool ok, const std::string& reason) {
    if (!ok) throw Refused{reason};
}

// The last step of the roads that save the document itself. It leaves from empty, which makes
// page_map read the page order the edit left behind. An ok save counts as saved here even with no
// bytes; main tells the two apart.
RoadOutcome save_with(pdfm::Doc& doc, int32_t mode, const pdfm::SaveOptions& options = {}) {
    RoadOutcome out;
    pdfm::SaveResult r = pdfm::Doc::assemble(doc, mode, options);
    if (!r.ok) {
        out.reason = r.message;
        return out;
    }
    out.saved = true;
    out.bytes = std::move(r.bytes);
    out.tier = r.report.tier;
    out.report = pdfm::format_save_report(r.report);
    return out;
}

pdfm::SaveOptions rewrite() {
    pdfm::SaveOptions o;
    o.rewrite = true;
    return o;
}

// The first page's shown box, for marks placed on it.
pdfm::AnnotRect page_box(const pdfm::Doc& doc) {
    // page_order holds indexes into rows, not page numbers, so the first page is found through it.
    // front() needs at least one page, which main checks before it runs a road.
    const pdfm::PageRow& row = doc.rows[static_cast<size_t>(doc.page_order.front())];
    const pdfm::Box b = row.has_crop ? row.crop_box : row.media_box;
    // The roads index this as b[0], b[1], b[2], b[3] for x0, y0, x1, y1. In PDF space y grows
    // upwards, so subtracting from b[3] moves down from the top edge.
    return {b.x0, b.y0, b.x1, b.y1};
}

// Gives a row index, as the annotation and redaction calls take it. The page operations below are
// given positions in the page order instead, such as 0 for the first page; the two differ once
// pages have moved.
int32_t first_row(const pdfm::Doc& doc) { return doc.page_order.front(); }

// The page of the source (1-based) a row shows, 0 for none: a duplicate
// shows what its original does, a blank or imported page none. Rows past
// those made at open are added ones.
int32_t source_page(const pdfm::Doc& doc, int32_t row) {
    // Follows source_row from copy to copy until it meets a row made at open. If row 7 was added
    // from row 2, and row 2 was there at open, the answer is 3. A negative source_row ends the
    // walk with 0, and the limit of 64 hops stops it if rows refer to each other in a circle.
    for (int hops = 0; row >= 0 && row < static_cast<int32_t>(doc.rows.size()) && hops < 64; ++hops) {
        const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
        if (!r.added_in_session) return row + 1;
        row = r.source_row;
    }
    return 0;
}

// A list the road filled itself wins; otherwise the pages come from the document as the road left
// it. With page_order 2, 0, 1 and all rows from the open, the result is "3,1,2".
std::string page_map(const pdfm::Doc& doc, const std::vector<int32_t>& from) {
    std::vector<int32_t> pages = from;
    if (pages.empty()) {
        for (const int32_t row : doc.page_order) {
            // The range test must come before the lookup. Rows marked deleted are left out, so the
            // map is right whether a delete removes the entry from the order or only marks its
            // row.
            if (row < 0 || row >= static_cast<int32_t>(doc.rows.size()) || doc.rows[static_cast<size_t>(row)].deleted)
                continue;
            pages.push_back(source_page(doc, row));
        }
    }
    std::string out;
    for (const int32_t p : pages) out += (out.empty() ? "" : ",") + std::to_string(p);
    return out;
}

using Road = std::function<RoadOutcome(pdfm::Doc& doc, const std::string& bytes, const std::string& password)>;

// Built on the first call and shared afterwards. Each name serves as the --roads key, the output
// file's name and the first column of the printed line, and the list's order is the order of the
// lines.
const std::vector<std::pair<std::string, Road>>& roads() {
    static const std::vector<std::pair<std::string, Road>> list = {
        {"export", [](pdfm::Doc& d, const std::string&, const std::string&) { return save_with(d, 2, rewrite()); }},
        {"export-optimised",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::SaveOptions o = rewrite();
             // The streams and objectStreams values are the reverse of those in
             // export-uncompressed: 1 and 2 here, 2 and 1 there.
             o.streams = 1;
             o.objectStreams = 2;
             o.recompressImages = true;
             o.imageTargetDPI = 150;
             return save_with(d, 2, o);
         }},
        {"export-uncompressed",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::SaveOptions o = rewrite();
             o.streams = 2;
             o.objectStreams = 1;
             return save_with(d, 2, o);
         }},
        {"note",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             const pdfm::AnnotRect b = page_box(d);
             // A 20 by 20 square near the top left corner. On a box of 0 0 612 792 it is 20, 752,
             // 40, 772.
             pdfm::AnnotEditResult r = pdfm::add_note(d, first_row(d), {b[0] + 20, b[3] - 40, b[0] + 40, b[3] - 20},
                                                      "Roads", "A note", "D:20240101000000Z", false, {1, 1, 0});
             need(r.ok, r.refusal);
             return save_with(d, 0);
         }},
        {"square",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             const pdfm::AnnotRect b = page_box(d);
             pdfm::AnnotEditResult r =
                 pdfm::add_square(d, first_row(d), {b[0] + 10, b[1] + 10, b[0] + 60, b[1] + 40}, {1, 0, 0}, 2);
             need(r.ok, r.refusal);
             return save_with(d, 2, rewrite());
         }},
        {"delete-first",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             // Checked before the delete so that at least one page remains. A three-page file then
             // maps to "2,3".
             need(d.page_order.size() > 1, "one page only");
             pdfm::PageOpResult r = pdfm::page_delete(d, {0});
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"delete-first-rebuilt",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             need(d.page_order.size() > 1, "one page only");
             pdfm::PageOpResult r = pdfm::page_delete(d, {0});
             need(r.ok, r.error);
             return save_with(d, 2, rewrite());
         }},
        {"move-last-first",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             need(d.page_order.size() > 1, "one page only");
             // Moves the last position to position 0; three pages then map to "3,1,2".
             pdfm::PageOpResult r = pdfm::page_move(d, static_cast<int32_t>(d.page_order.size()) - 1, 0);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"duplicate-first",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::PageOpResult r = pdfm::page_duplicate(d, 0);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"add-blank-page",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::PageOpResult r = pdfm::page_add(d, 0, 0, 0);
             // A second try with an explicit size, 612 by 792 points (US Letter), when the call
             // with zero sizes is refused. Only the last answer decides whether the road goes on.
             if (!r.ok) r = pdfm::page_add(d, 0, 612, 792);
             need(r.ok, r.error);
             return save_with(d, 2, rewrite());
         }},
        {"rotate-crop",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::PageOpResult r = pdfm::page_rotate(d, {0}, 90);
             need(r.ok, r.error);
             // The result variable is reused, so the rotation has to be checked before this call
             // overwrites it.
             r = pdfm::crop_pages(d, {0}, 5, 5, 5, 5);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"insert-own-pages",
         [](pdfm::Doc& d, const std::string& bytes, const std::string& password) {
             // The one road that uses the bytes and password: the file is imported into the
             // document opened from it, so the same password goes along to open it again.
             pdfm::ImportResult r = pdfm::import(d, bytes, password, {1}, 0, false);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"redact",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             const pdfm::AnnotRect b = page_box(d);
             const double h = b[3] - b[1];
             // A band across the full width, from a third to a sixth of the height below the top
             // edge. On a box of 0 0 612 792 it covers y 528 to 660.
             pdfm::RedactReport r = pdfm::redact_rect(d, first_row(d), {b[0], b[3] - h / 3, b[2], b[3] - h / 6}, 0, 0, 0);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"bates",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::BatesSpec spec;
             pdfm::BatchResult r = pdfm::apply_bates(d, {}, spec);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"header-footer",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::HeaderFooterSpec spec;
             spec.boxes[1] = "Report";
             spec.boxes[4] = "Page {page} of {pages}";
             pdfm::BatchResult r = pdfm::apply_header_footer(d, {}, spec);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"watermark",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::WatermarkSpec spec;
             spec.text = "DRAFT";
             spec.style.size = 48;
             spec.style.opacity = 0.25;
             pdfm::BatchResult r = pdfm::apply_watermark(d, {}, spec);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"form-fill",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             const pdfform::Form form = pdfform::read(d);
             // One field that fills is enough. A field that refuses does not stop the road, so the
             // single results are gathered here instead of going through need.
             bool any = false;
             for (const pdfform::Field& f : form.fields) {
                 if (!f.fillable) continue;
                 pdfform::FillResult r;
                 if (f.kind == pdfform::FieldKind::text)
                     r = pdfform::set_text(d, f.name, "Filled (1)");
                 else if (f.kind == pdfform::FieldKind::checkbox)
                     r = pdfform::toggle_checkbox(d, f.name);
                 else if (f.kind == pdfform::FieldKind::radio)
                     r = pdfform::set_radio(d, f.name, 0);
                 else
                     continue;
                 any = any || r.ok;
             }
             need(any, "no field that fills");
             return save_with(d, 0);
         }},
        {"encrypt",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             pdfm::SecurityRequest s;
             s.encrypt = true;
             s.ownerPassword = "roads-owner";
             s.allowCopy = false;
             pdfm::PageOpResult r = pdfm::set_security(d, s);
             need(r.ok, r.error);
             return save_with(d, 0);
         }},
        {"extract",
         [](pdfm::Doc& d, const std::string&, const std::string&) {
             // Positions in the page order: the first page and, with three or more pages, the
             // third, which leaves a gap between them. Shorter files give the first page alone.
             std::vector<int32_t> pages{0};
             if (d.page_order.size() > 2) pages.push_back(2);
             pdfm::ExtractPagesResult r = pdfm::extract_pages(d, pages, true);
             // Filled by hand because extract_pages returns finished bytes itself, with no
             // save_with call after it.
             RoadOutcome out;
             if (!r.ok) {
                 out.reason = r.message;
                 return out;
             }
             out.saved = true;
             out.bytes = std::move(r.bytes);
             out.report = "extracted";
             // The document still lists all its pages after the extraction, so the map must be
             // given here. Each position is turned into a row and then a source page, which gives
             // "1,3" for a file opened with three pages.
             for (const int32_t i : pages) out.from.push_back(source_page(d, d.page_order[static_cast<size_t>(i)]));
             return out;
         }},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    std::string password;
    std::set<std::string> chosen;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option counts only when a value follows it. As the last argument it falls through to
        // the positional ones and is counted with them.
        if (a == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else if (a == "--roads" && i + 1 < argc) {
            std::stringstream list(argv[++i]);
            for (std::string road; std::getline(list, road, ',');) chosen.insert(road);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: pdf_save_roads [--password P] [--roads a,b] FILE OUTDIR\n");
        return 2;
    }
    std::ifstream in(positional[0], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    {
        // Opened once in its own scope, so a file that does not open ends the run with code 1
        // before any road prints a line.
        pdfm::Doc probe;
        const pdfm::OpenResult opened = pdfm::Doc::open(probe, bytes, password);
        if (!opened.ok) {
            std::fprintf(stderr, "pdf_save_roads: %s does not open: %s\n", positional[0].c_str(),
                         opened.message.c_str());
            return 1;
        }
    }
    for (const auto& [name, road] : roads()) {
        if (!chosen.empty() && !chosen.count(name)) continue;
        RoadOutcome out;
        // A new document for each road keeps one road's edits out of the next. It is declared
        // outside the try block because page_map reads it after the road has returned.
        pdfm::Doc doc;
        try {
            // The page order is read only after a successful open. Refusing an empty one here is
            // what lets the roads call page_order.front() unchecked.
            if (!pdfm::Doc::open(doc, bytes, password).ok || doc.page_order.empty()) {
                out.reason = "the file does not open";
            } else {
                out = road(doc, bytes, password);
            }
        } catch (const Refused& r) {
            // Refused does not derive from std::exception and needs its own handler. After either
            // throw, out was never assigned, so saved is still false.
            out.reason = r.reason;
        } catch (const std::exception& e) {
            out.reason = std::string("threw: ") + e.what();
        }
        if (!out.saved) {
            std::printf("%s\trefused\t%s\n", name.c_str(), out.reason.c_str());
            continue;
        }
        if (out.bytes.empty()) {
            std::printf("%s\tfailed\tthe save answered ok with no bytes\n", name.c_str());
            continue;
        }
        // The temporary stream is closed at the end of this statement, so the file is written out
        // before its line is printed.
        std::ofstream(positional[1] + "/" + name + ".pdf", std::ios::binary) << out.bytes;
        std::printf("%s\tsaved\t%d\t%s\t%s\n", name.c_str(), out.tier, page_map(doc, out.from).c_str(),
                    out.report.c_str());
    }
    return 0;
}
