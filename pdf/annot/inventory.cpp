// The page inventory: one walk over the page's annotations, each read by its
// class's own row reader, then merged in the fixed class order.

#include <array>

#include "pdf/annot/annot.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/sounds.h"
#include "pdf/annot/stamps.h"
#include "pdf/annot/text_boxes.h"
#include "pdf/annot/text_markups.h"

namespace pdfm {

using namespace annot_detail;

namespace {

// Position of each class in the inventory's order.
int order_of(AnnotClass cls)
{
    // The results index the six buckets of page_annotations, so they must stay within 0 to 5; a
    // new class needs a case here, a larger array and a case in the reader switch.
    switch (cls) {
    case AnnotClass::note: return 0;
    case AnnotClass::sound: return 1;
    case AnnotClass::stamp: return 2;
    case AnnotClass::markup: return 3;
    case AnnotClass::text_box: return 4;
    case AnnotClass::text_markup: return 5;
    }
    return 0;
}

} // namespace

// Collects rows into one bucket per class and then joins the buckets. A stored text markup, a
// stored note and a session note come out as stored note, session note, text markup. A page out of
// range gives an empty list, because the walk visits nothing.
std::vector<AnnotRow> page_annotations(Doc& doc, int page)
{
    // Stored rows come before session rows within each class; the walk
    // visits all stored entries first, so appending per class keeps that.
    std::array<std::vector<AnnotRow>, 6> by_class;
    // A reader that throws costs only its own annotation: walk_page skips it, and the row is added
    // to its bucket as the last act of the visit, so no half-filled row is listed.
    walk_page(doc, page, kAllClasses, "pdfm::annot", [&](const Found& f) {
        AnnotRow a;
        a.cls = f.cls;
        a.minted = f.minted;
        a.obj_num = f.obj_num;
        a.annot_ref = f.ref;
        // Looked up from the object number for every class; a note then replaces it with the index
        // its own reader found.
        a.minted_index = f.minted ? doc.minted_index_of(f.obj_num) : -1;
        switch (f.cls) {
        case AnnotClass::note: {
            NoteRow n = read_note(f);
            a.subtype = "/Text";
            a.author = std::move(n.author);
            a.contents = std::move(n.contents);
            a.date = std::move(n.date);
            a.rect = n.rect;
            a.minted_index = n.minted_index;
            a.popup_ref = n.popup_ref;
            break;
        }
        case AnnotClass::sound: {
            SoundRow s = sound_row(f.body);
            a.subtype = "/Sound";
            a.author = std::move(s.author);
            a.date = std::move(s.date);
            a.rect = s.rect;
            break;
        }
        case AnnotClass::stamp: {
            StampRow s = stamp_row(f.body);
            a.subtype = "/Stamp";
            a.author = std::move(s.author);
            a.contents = std::move(s.contents);
            a.date = std::move(s.date);
            a.rect = s.rect;
            break;
        }
        case AnnotClass::markup: {
            MarkupRow m = read_markup_row(f.body);
            a.subtype = std::move(m.subtype);
            a.rect = m.rect;
            // Set even when the dictionary has no usable colour, in which case the colour is
            // whatever the class's reader reports.
            a.has_color = true;
            a.color = m.color;
            break;
        }
        case AnnotClass::text_box: {
            // This reader takes the document and the whole Found, since it reads the appearance as
            // well as the dictionary.
            TextBoxRow t = read_text_box(doc, f);
            a.subtype = "/FreeText";
            a.contents = std::move(t.contents);
            a.rect = t.rect;
            break;
        }
        case AnnotClass::text_markup: {
            TextMarkupRow t = read_text_markup_row(f.body);
            a.subtype = std::move(t.subtype);
            a.rect = t.rect;
            a.has_color = true;
            a.color = t.color;
            break;
        }
        }
        by_class[static_cast<size_t>(order_of(f.cls))].push_back(std::move(a));
    });
    std::vector<AnnotRow> out;
    size_t total = 0;
    for (const auto& v : by_class)
        total += v.size();
    out.reserve(total);
    for (auto& v : by_class)
        for (AnnotRow& a : v)
            out.push_back(std::move(a));
    return out;
}

} // namespace pdfm
