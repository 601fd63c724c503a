// Inserting pages of another PDF file.
//
// The pages' objects are copied from the source as PDF text: every object
// reachable from an inserted page (page-tree links, other pages and
// structure-tree keys left out) becomes a minted object of the document, and
// the inserted page's dictionary refers to them by their minted numbers. An
// object whose kind, text and stream bytes equal a live minted object, or
// one this import already copied, is shared instead of copied. The new
// objects are also created under those same numbers in the document's
// scratch qpdf object (never in the file's own, so they never pass for
// stored objects), so that the inserted pages can be read while the session
// lasts: their content, resources and annotations resolve.

#include "pdf/import/import.h"

#include "pdf/content/pdfc.h"
#include "pdf/import/source.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace pdfm {

namespace {

// Deepest chain of indirect references followed from a page.
constexpr int kMaxDepth = 1000;

struct Pending {
    int32_t number = 0;
    std::string text;
    std::string bytes;
    bool is_stream = false;
};

// x' = s x + tx, y' = s y + ty
struct Fit {
    double s = 1, tx = 0, ty = 0;
    double x(double v) const { return s * v + tx; }
    double y(double v) const { return s * v + ty; }
};

std::string num(double v) { return pdfc::format_number(v); }

std::string buffer_string(const std::shared_ptr<Buffer>& b) {
    if (!b) return {};
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

size_t object_hash(bool is_stream, std::string_view text, std::string_view bytes) {
    size_t h = std::hash<std::string_view>()(text);
    h ^= std::hash<std::string_view>()(bytes) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (is_stream ? 0x51ed27u : 0u);
}

class Copier {
public:
    Copier(Doc& doc, std::set<QPDFObjGen> pages, int32_t first_number)
        : doc_(doc), pages_(std::move(pages)), next_(first_number) {
        for (size_t i = 0; i < doc.minted.size(); ++i) {
            const MintedObject& m = doc.minted[i];
            if (!m.live) continue;
            shared_.emplace(object_hash(m.is_stream, m.text, m.bytes),
                            Slot{false, static_cast<int32_t>(i)});
        }
    }

    std::vector<Pending> pending;
    int32_t added = 0;
    int32_t shared = 0;
    // Annotations whose /Rect and /QuadPoints are written through a fit.
    std::map<QPDFObjGen, Fit> annot_fits;

    // Starts a page: its annotations belong to this page alone, so each is
    // copied anew for it (a page inserted twice gets two sets) and never
    // shared with an equal object.
    void begin_page(QPDFObjectHandle annots) {
        if (!annots.isArray()) return;
        for (QPDFObjectHandle a : annots.aitems()) {
            if (!a.isIndirect()) continue;
            memo_.erase(a.getObjGen());
            own_.insert(a.getObjGen());
        }
    }

    // The number an indirect source object gets, or -1 when it is written
    // as null (pages, the page tree, missing objects).
    int32_t ref(QPDFObjectHandle h, int depth) {
        QPDFObjGen og = h.getObjGen();
        if (pages_.count(og)) return -1;
        auto it = memo_.find(og);
        if (it != memo_.end()) {
            Memo& m = it->second;
            if (!m.done && m.number < 0) {
                // A cycle: the object needs its number before its text is
                // known, so it cannot be shared.
                m.number = next_++;
            }
            return m.number;
        }
        if (h.isNull() || h.isPageObject() || h.isPagesObject()) {
            memo_[og] = Memo{true, -1};
            return -1;
        }
        if (depth > kMaxDepth) throw std::runtime_error("the file's objects nest too deeply");
        memo_[og] = Memo{false, -1};
        std::string text, bytes;
        const bool is_stream = h.isStream();
        const Fit* fit = nullptr;
        auto f = annot_fits.find(og);
        if (f != annot_fits.end()) fit = &f->second;
        if (is_stream) {
            write_dict(h.getDict(), text, depth + 1, true, fit);
            bytes = buffer_string(h.getRawStreamData());
        } else {
            write_value(h, text, depth + 1, true, fit);
        }
        Memo& m = memo_[og];
        m.done = true;
        if (m.number < 0 && own_.count(og)) m.number = next_++;
        if (m.number >= 0) {
            remember(Pending{m.number, std::move(text), std::move(bytes), is_stream});
            ++added;
        } else {
            m.number = add(std::move(text), std::move(bytes), is_stream);
        }
        return m.number;
    }

    // A new object (or a shared equal one): its number.
    int32_t add(std::string text, std::string bytes, bool is_stream) {
        size_t h = object_hash(is_stream, text, bytes);
        auto range = shared_.equal_range(h);
        for (auto it = range.first; it != range.second; ++it) {
            const Slot& s = it->second;
            if (s.pending) {
                const Pending& p = pending[s.index];
                if (p.is_stream == is_stream && p.text == text && p.bytes == bytes) {
                    ++shared;
                    return p.number;
                }
            } else {
                const MintedObject& m = doc_.minted[s.index];
                if (m.live && m.is_stream == is_stream && m.text == text && m.bytes == bytes) {
                    ++shared;
                    return m.number;
                }
            }
        }
        int32_t number = next_++;
        remember(Pending{number, std::move(text), std::move(bytes), is_stream});
        ++added;
        return number;
    }

    // Writes a value: a direct object's text, or a reference for an indirect
    // one (unless `top`, which writes the indirect object's own value).
    void write_value(QPDFObjectHandle h, std::string& out, int depth, bool top,
                     const Fit* fit = nullptr) {
        if (depth > kMaxDepth) throw std::runtime_error("the file's objects nest too deeply");
        if (h.isIndirect() && !top) {
            int32_t n = ref(h, depth);
            out += n < 0 ? std::string("null") : std::to_string(n) + " 0 R";
            return;
        }
        if (h.isDictionary()) {
            write_dict(h, out, depth, false, fit);
        } else if (h.isArray()) {
            out += "[";
            bool first = true;
            for (QPDFObjectHandle item : h.aitems()) {
                if (!first) out += " ";
                first = false;
                write_value(item, out, depth + 1, false);
            }
            out += "]";
        } else if (h.isStream()) {
            // A stream can only be referenced.
            out += "null";
        } else if (h.isName()) {
            out += pdfc::format_name(h.getName());
        } else {
            out += top && h.isIndirect() ? h.unparseResolved() : h.unparse();
        }
    }

    // Writes a dictionary ("<<" ... " >>"), leaving out structure-tree keys,
    // a stream's /Length and, through a fit, moving /Rect and /QuadPoints.
    void write_dict(QPDFObjectHandle dict, std::string& out, int depth, bool is_stream_dict,
                    const Fit* fit) {
        out += "<<";
        // A go-to of an annotation leads to a page of the file the pages
        // come from (its page is written as null, a name names the file's
        // own destinations): the copy leads nowhere rather than to no page.
        const bool annotation = !is_stream_dict && dict.getKey("/Subtype").isName() && dict.hasKey("/Rect");
        for (auto& [key, value] : dict.ditems()) {
            if (key == "/StructParent" || key == "/StructParents") continue;
            if (is_stream_dict && key == "/Length") continue;
            if (annotation && key == "/Dest") continue;
            if (annotation && key == "/A" && value.isDictionary() && value.getKey("/S").isNameAndEquals("/GoTo"))
                continue;
            out += " ";
            out += pdfc::format_name(key);
            out += " ";
            if (fit && (key == "/Rect" || key == "/QuadPoints") && value.isArray()) {
                write_fitted_points(value, out, *fit);
                continue;
            }
            write_value(value, out, depth + 1, false);
        }
        out += " >>";
    }

    static void write_fitted_points(QPDFObjectHandle array, std::string& out, const Fit& fit) {
        std::vector<double> v;
        for (QPDFObjectHandle item : array.aitems()) {
            double d = 0;
            if (!item.getValueAsNumber(d)) d = 0;
            v.push_back(d);
        }
        out += "[";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) out += " ";
            out += num(i % 2 == 0 ? fit.x(v[i]) : fit.y(v[i]));
        }
        out += "]";
    }

private:
    struct Memo {
        bool done = false;
        int32_t number = -1;
    };
    struct Slot {
        bool pending = false;
        int32_t index = 0;
    };

    void remember(Pending p) {
        size_t h = object_hash(p.is_stream, p.text, p.bytes);
        shared_.emplace(h, Slot{true, static_cast<int32_t>(pending.size())});
        pending.push_back(std::move(p));
    }

    Doc& doc_;
    std::set<QPDFObjGen> pages_;
    int32_t next_;
    std::map<QPDFObjGen, Memo> memo_;
    std::set<QPDFObjGen> own_;
    std::unordered_multimap<size_t, Slot> shared_;
};

ImportResult refuse(std::string reason) {
    ImportResult r;
    r.error = "insert pages: " + std::move(reason);
    return r;
}

const char* kMoved = "the object numbering moved under the import — nothing was changed";

// The displayed size of a source page and its unrotated media box.
struct SourceGeometry {
    Box media = kLetterBox;
    int32_t rotation = 0;
};

SourceGeometry source_geometry(QPDFObjectHandle page) {
    SourceGeometry g;
    Box b;
    if (read_box(page.getKey("/MediaBox"), b) && b.width() > 0 && b.height() > 0) g.media = b;
    g.rotation = normalise_rotation(page.getKey("/Rotate"));
    return g;
}

// Writes the page dictionary of an inserted page; with `fit`, its boxes are
// mapped through the fit (the media box becomes `target`) and its content is
// wrapped in the fit's transformation.
std::string write_page(Copier& c, QPDFObjectHandle page, const Fit* fit, const Box& target,
                       int32_t pre, int32_t post) {
    std::string out = "<<";
    bool has_type = false, has_media = false;
    for (auto& [key, value] : page.ditems()) {
        if (key == "/Parent" || key == "/B" || key == "/StructParents") continue;
        if (key == "/Type") has_type = true;
        out += " " + pdfc::format_name(key) + " ";
        if (key == "/Type") {
            out += "/Page";
            continue;
        }
        if (fit && key == "/MediaBox") {
            has_media = true;
            out += "[0 0 " + num(target.x1) + " " + num(target.y1) + "]";
            continue;
        }
        if (fit && (key == "/CropBox" || key == "/BleedBox" || key == "/TrimBox" ||
                    key == "/ArtBox")) {
            Box b;
            if (read_box(value, b)) {
                Box m{fit->x(b.x0), fit->y(b.y0), fit->x(b.x1), fit->y(b.y1)};
                out += "[" + num(m.x0) + " " + num(m.y0) + " " + num(m.x1) + " " + num(m.y1) + "]";
            } else {
                out += "null";
            }
            continue;
        }
        if (fit && key == "/Contents") {
            out += "[" + std::to_string(pre) + " 0 R";
            std::vector<QPDFObjectHandle> parts;
            if (value.isArray())
                for (QPDFObjectHandle item : value.aitems()) parts.push_back(item);
            else
                parts.push_back(value);
            for (QPDFObjectHandle& part : parts) {
                if (!part.isIndirect() || !part.isStream()) continue;
                int32_t n = c.ref(part, 1);
                if (n >= 0) out += " " + std::to_string(n) + " 0 R";
            }
            out += " " + std::to_string(post) + " 0 R]";
            continue;
        }
        c.write_value(value, out, 1, false);
    }
    if (!has_type) out += " /Type /Page";
    if (fit && !has_media) out += " /MediaBox [0 0 " + num(target.x1) + " " + num(target.y1) + "]";
    if (fit && !page.hasKey("/Contents"))
        out += " /Contents [" + std::to_string(pre) + " 0 R " + std::to_string(post) + " 0 R]";
    out += " >>";
    return out;
}

}  // namespace

ImportResult import(Doc& doc, const std::string& bytes, const std::string& password,
                    const std::vector<int32_t>& pages, int32_t index, bool fit) {
    if (!doc.is_open() || doc.page_order.empty()) return refuse("the document is not open");
    const int32_t count = static_cast<int32_t>(doc.page_order.size());
    if (index < 0 || index > count) return refuse("the insertion point is out of range");

    detail::SourceFile src = detail::open_source(bytes, password);
    switch (src.status) {
    case detail::SourceStatus::ok: break;
    case detail::SourceStatus::empty: return refuse("the file is empty");
    case detail::SourceStatus::needs_password: {
        ImportResult r = refuse("the file is encrypted and needs a password to open");
        r.needs_password = true;
        return r;
    }
    case detail::SourceStatus::does_not_open: return refuse("the file does not open: " + src.reason);
    case detail::SourceStatus::bad_page_tree:
        return refuse("the page tree cannot be read: " + src.reason);
    case detail::SourceStatus::no_pages: return refuse("the file has no pages");
    }

    const int32_t source_count = static_cast<int32_t>(src.pages.size());
    std::vector<int32_t> wanted;
    if (pages.empty()) {
        for (int32_t i = 0; i < source_count; ++i) wanted.push_back(i);
    } else {
        for (int32_t n : pages) {
            if (n < 1 || n > source_count) {
                char text[128];
                std::snprintf(text, sizeof text, "page %d does not exist in that file (it has %d)",
                              n, source_count);
                return refuse(text);
            }
            wanted.push_back(n - 1);
        }
    }

    // The size the fitted pages take: the page before the insertion point
    // (the first page when inserting at 0), as displayed.
    double target_w = 0, target_h = 0;
    if (fit) {
        int32_t neighbour = doc.page_order[index == 0 ? 0 : index - 1];
        if (neighbour < 0 || neighbour >= static_cast<int32_t>(doc.rows.size()))
            return refuse("the insertion point is out of range");
        target_w = doc.rows[neighbour].width;
        target_h = doc.rows[neighbour].height;
    }

    ImportResult result;
    const int32_t first_number = doc.minted_number(static_cast<int32_t>(doc.minted.size()));
    std::set<QPDFObjGen> page_set;
    try {
        QPDFPageDocumentHelper(*src.qpdf).pushInheritedAttributesToPage();
        src.pages = src.qpdf->getAllPages();
        for (QPDFObjectHandle p : src.pages) page_set.insert(p.getObjGen());
    } catch (const std::exception& e) {
        return refuse(std::string("the page tree cannot be read: ") + e.what());
    }
    std::vector<std::string> page_texts;
    Copier copier(doc, std::move(page_set), first_number);
    try {
        for (size_t k = 0; k < wanted.size(); ++k) {
            QPDFObjectHandle page = src.pages[wanted[k]];
            QPDFObjectHandle annots = page.getKey("/Annots");
            copier.begin_page(annots);
            if (annots.isArray())
                for (QPDFObjectHandle a : annots.aitems())
                    if (a.isDictionary() && a.getKey("/Subtype").isNameAndEquals("/Widget"))
                        ++result.widgets;

            Fit f;
            bool fitted = false;
            Box target;
            int32_t pre = -1, post = -1;
            if (fit) {
                SourceGeometry g = source_geometry(page);
                const bool turned = g.rotation == 90 || g.rotation == 270;
                const double tw = turned ? target_h : target_w;
                const double th = turned ? target_w : target_h;
                const double mw = g.media.width(), mh = g.media.height();
                if (std::fabs(mw - tw) > 0.01 || std::fabs(mh - th) > 0.01) {
                    fitted = true;
                    f.s = std::min(tw / mw, th / mh);
                    f.tx = (tw - f.s * mw) / 2 - f.s * g.media.x0;
                    f.ty = (th - f.s * mh) / 2 - f.s * g.media.y0;
                    target = Box{0, 0, tw, th};
                    pre = copier.add("<< >>", "q " + num(f.s) + " 0 0 " + num(f.s) + " " +
                                                  num(f.tx) + " " + num(f.ty) + " cm\n",
                                     true);
                    post = copier.add("<< >>", "\nQ\n", true);
                    if (annots.isArray())
                        for (QPDFObjectHandle a : annots.aitems())
                            if (a.isIndirect()) copier.annot_fits[a.getObjGen()] = f;
                    char note[160];
                    std::snprintf(note, sizeof note,
                                  "page %zu: scaled by %.3f to match the %.0fx%.0f pt page it was "
                                  "inserted next to",
                                  static_cast<size_t>(index) + k + 1, f.s, target_w, target_h);
                    result.notes.push_back(note);
                }
            }
            page_texts.push_back(write_page(copier, page, fitted ? &f : nullptr, target, pre, post));
        }
    } catch (const std::exception& e) {
        return refuse(std::string("the file cannot be read: ") + e.what());
    }

    // Every number handed out belongs to one pending object; they follow on
    // from the minted table.
    std::vector<Pending>& objects = copier.pending;
    std::sort(objects.begin(), objects.end(),
              [](const Pending& a, const Pending& b) { return a.number < b.number; });
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].number != first_number + static_cast<int32_t>(i)) return refuse(kMoved);

    // Create the objects in the scratch qpdf object under their minted
    // numbers. Nothing but a null may sit there yet: session texts parsed in
    // the scratch leave nulls behind for the numbers they refer to, and those
    // names are meant for the objects minted under them.
    QPDF& q = doc.scratch();
    std::vector<int32_t> minted_rows;
    std::vector<QPDFObjectHandle> made;
    // A failure from here on takes back the rows this call appended (nothing
    // else has seen them yet), so that a refusal leaves the document as it was.
    const size_t minted_before = doc.minted.size();
    const size_t rows_before = doc.rows.size();
    auto abandon = [&](std::string reason) {
        for (size_t i = minted_before; i < doc.minted.size(); ++i) {
            try {
                q.replaceObject(QPDFObjGen(doc.minted[i].number, 0), QPDFObjectHandle::newNull());
            } catch (const std::exception&) {
            }
        }
        doc.minted.erase(doc.minted.begin() + static_cast<std::ptrdiff_t>(minted_before), doc.minted.end());
        doc.rows.erase(doc.rows.begin() + static_cast<std::ptrdiff_t>(rows_before), doc.rows.end());
        return refuse(std::move(reason));
    };
    try {
        for (const Pending& p : objects)
            if (!q.getObject(p.number, 0).isNull()) return refuse(kMoved);
        for (const Pending& p : objects)
            q.replaceObject(QPDFObjGen(p.number, 0), QPDFObjectHandle::newNull());
        for (const Pending& p : objects) {
            const QPDFObjGen want(p.number, 0);
            if (p.is_stream) {
                // A new stream takes the next free number: move it into place.
                QPDFObjGen fresh = q.newStream().getObjGen();
                if (fresh != want) {
                    q.swapObjects(fresh, want);
                    q.replaceObject(fresh, QPDFObjectHandle::newNull());
                }
            }
            QPDFObjectHandle h = q.getObject(want);
            if (p.is_stream != h.isStream()) return abandon(kMoved);
            int32_t row = Doc::mint_object(doc, p.text, p.bytes, p.is_stream);
            if (doc.minted[row].number != p.number) return abandon(kMoved);
            minted_rows.push_back(row);
            made.push_back(h);
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            const Pending& p = objects[i];
            QPDFObjectHandle value = QPDFObjectHandle::parse(&q, p.text, "pdfm::import");
            if (p.is_stream) {
                if (!value.isDictionary()) value = QPDFObjectHandle::newDictionary();
                made[i].replaceDict(value);
                made[i].replaceStreamData(p.bytes, value.getKey("/Filter"),
                                          value.getKey("/DecodeParms"));
            } else {
                if (value.isIndirect()) value = QPDFObjectHandle::newNull();
                q.replaceObject(QPDFObjGen(p.number, 0), value);
            }
        }
    } catch (const std::exception& e) {
        return abandon(std::string("the pages could not be copied: ") + e.what());
    }

    // The new page rows, deleted until the step puts them in the page order.
    std::vector<PageRow> new_rows;
    try {
        for (size_t k = 0; k < page_texts.size(); ++k) {
            PageRow row;
            row.page = QPDFObjectHandle::parse(&q, page_texts[k], "pdfm::import");
            row.obj_num = 0;
            row.obj_gen = 0;
            read_page_geometry(row);
            read_page_names(row);
            row.added_in_session = true;
            row.deleted = true;
            row.import_ref = wanted[k];
            new_rows.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        return abandon(std::string("the pages could not be copied: ") + e.what());
    }

    Step step;
    step.label = new_rows.size() == 1 ? "Insert Page" : "Insert Pages";
    for (int32_t row : minted_rows) {
        Change c;
        c.kind = show_minted;
        c.minted_index = row;
        step.changes.push_back(std::move(c));
    }
    for (size_t k = 0; k < new_rows.size(); ++k) {
        doc.rows.push_back(std::move(new_rows[k]));
        Change c;
        c.kind = page_insert;
        c.page_row = static_cast<int32_t>(doc.rows.size()) - 1;
        c.page_position = index + static_cast<int32_t>(k);
        step.changes.push_back(std::move(c));
    }
    try {
        Doc::history(doc).commit(doc, std::move(step));
    } catch (const std::exception& e) {
        return abandon(std::string("the pages could not be inserted: ") + e.what());
    }

    result.ok = true;
    result.undo_label = new_rows.size() == 1 ? "Insert Page" : "Insert Pages";
    result.pages_inserted = static_cast<int32_t>(new_rows.size());
    result.objects_added = copier.added;
    result.objects_shared = copier.shared;
    if (src.repaired) {
        char note[128];
        std::snprintf(note, sizeof note,
                      "the source file was damaged and qpdf repaired it to read it (%zu warning(s))",
                      src.warnings);
        result.notes.push_back(note);
    }
    if (src.encrypted)
        result.notes.push_back(
            "the source file was encrypted; its pages arrive decrypted, as the password allowed");
    if (result.widgets > 0)
        result.notes.push_back(
            std::to_string(result.widgets) +
            " form field widget(s) came with the imported pages: they draw from their own "
            "appearance streams but are NOT registered in this document's /AcroForm (field names "
            "collide across documents)");
    return result;
}

}  // namespace pdfm
