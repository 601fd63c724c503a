#include "pdf/save/plan.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string_view>

#include <qpdf/QPDFExc.hh>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/page_entries.h"
#include "pdf/core/page_row.h"
#include "pdf/core/unparse.h"

namespace pdfm::detail {

namespace {

// Inheritable page attributes.
const char* const kInherited[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
// Deepest page tree walked when looking for inherited values.
constexpr int kMaxTreeLevels = 64;

std::string box_text(const Box& b) {
    return "[" + pdfc::format_number(b.x0) + " " + pdfc::format_number(b.y0) + " " +
           pdfc::format_number(b.x1) + " " + pdfc::format_number(b.y1) + "]";
}

// The text of an inheritable key as the page row shows it: its boxes, its
// rotation, and no resources.
std::string shown_value(const PageRow& row, const std::string& key) {
    if (key == "/MediaBox") return box_text(row.media_box);
    if (key == "/CropBox") return box_text(row.has_crop && row.crop_in_use ? row.crop_box : row.media_box);
    if (key == "/Rotate") return std::to_string(row.rotation);
    return "<< >>";
}

// Value of an inheritable key on the page or the nearest ancestor.
QPDFObjectHandle inherited_value(QPDFObjectHandle page, const std::string& key) {
    QPDFObjectHandle node = page;
    std::set<QPDFObjGen> seen;
    for (int level = 0; level < kMaxTreeLevels && node.isDictionary(); ++level) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
        QPDFObjectHandle v = node.getKey(key);
        if (!v.isNull()) return v;
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

// The resources a page reads: the nearest /Resources dictionary along its
// /Parent entries (a value of another form is passed over, as the page's
// names are read); null if none.
QPDFObjectHandle nearest_resources(QPDFObjectHandle page) {
    QPDFObjectHandle node = page;
    std::set<QPDFObjGen> seen;
    for (int level = 0; level < kMaxTreeLevels && node.isDictionary(); ++level) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
        QPDFObjectHandle v = node.getKey("/Resources");
        if (v.isDictionary()) return v;
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

const char* category_key(int32_t category) {
    switch (category) {
        case res_extgstate: return "/ExtGState";
        case res_font: return "/Font";
        case res_xobject: return "/XObject";
        default: return "/ColorSpace";
    }
}

// The direct /Resources of a page with session resources: the base's other
// keys in byte order (values as qpdf writes them), then each touched category
// in the order /ColorSpace, /ExtGState, /Font, /XObject with its base entries
// that no session entry replaces or removes, then the session entries.
std::string session_resources_text(const Doc& doc, QPDFObjectHandle page_dict,
                                   const SessionResourceList& list) {
    QPDFObjectHandle base = page_dict.getKey("/Resources");
    if (!base.isDictionary()) base = inherited_value(page_dict.getKey("/Parent"), "/Resources");
    std::set<std::string> touched;
    for (const SessionResource& r : list) touched.insert(category_key(r.category));
    std::string out = "<<";
    std::map<std::string, QPDFObjectHandle> base_items;
    if (base.isDictionary()) base_items = base.getDictAsMap();
    for (auto& [key, value] : base_items) {
        if (touched.count(key)) continue;
        if (!value.isIndirect() && value.isNull()) continue;
        out += " " + pdfc::format_name(key) + " " + pdfm::unparse_whole(value);
    }
    for (const char* cat : {"/ColorSpace", "/ExtGState", "/Font", "/XObject"}) {
        if (!touched.count(cat)) continue;
        out += " " + std::string(cat) + " <<";
        std::set<std::string> replaced;
        for (const SessionResource& r : list)
            if (std::string(category_key(r.category)) == cat) replaced.insert(r.name);
        auto it = base_items.find(cat);
        if (it != base_items.end() && it->second.isDictionary()) {
            for (auto& [name, value] : it->second.getDictAsMap()) {
                if (replaced.count(name)) continue;
                if (!value.isIndirect() && value.isNull()) continue;
                out += " " + pdfc::format_name(name) + " " + pdfm::unparse_whole(value);
            }
        }
        for (const SessionResource& r : list) {
            if (std::string(category_key(r.category)) != cat || r.removed) continue;
            std::string ref;
            if (r.minted_row >= 0)
                ref = std::to_string(doc.minted_number(r.minted_row)) + " 0 R";
            else
                ref = ref_text(r.existing);
            out += " " + pdfc::format_name(r.name) + " " + ref;
        }
        out += " >>";
    }
    out += " >>";
    return out;
}

bool minted_live(const Doc& doc, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < doc.minted.size() && doc.minted[index].live;
}

// A session annotation names the page that lists it: its planned /P, when
// it has one, becomes that page's reference (a copied annotation still
// names the page it was copied from until the save numbers the copy's page).
// The object parsed for the plan stands for its text while the plan still
// holds that text.
void name_listing_page(Plan& plan, QPDF& scratch, std::map<int32_t, ParsedMinted>& parsed, int32_t number,
                       QPDFObjGen page) {
    auto it = plan.objects.find(number);
    if (it == plan.objects.end() || it->second.kind != PlannedObject::Text) return;
    QPDFObjectHandle h;
    if (auto p = parsed.find(number); p != parsed.end() && !p->second.stream && p->second.text == it->second.text)
        h = p->second.object;
    else
        h = parse_text(scratch, it->second.text, "pdfm::annotation", false);
    if (!h.isDictionary()) return;
    // (A reference is only looked at, never resolved: the scratch document
    // does not hold the objects it names.)
    QPDFObjectHandle p = h.getKey("/P");
    if (!p.isIndirect() || p.getObjGen() == page) return;
    DictText d = DictText::from(h);
    d.set("/P", ref_text(page));
    it->second.text = d.str();
    parsed.erase(number);
}

// Parses every live minted object (a failed parse is a pre-write check).
std::shared_ptr<MintedReading> read_minted(const Doc& doc) {
    auto reading = std::make_shared<MintedReading>();
    reading->scratch = std::make_unique<QPDF>();
    QPDF& scratch = *reading->scratch;
    scratch.emptyPDF();
    scratch.setSuppressWarnings(true);
    for (size_t i = 0; i < doc.minted.size(); ++i) {
        const MintedObject& m = doc.minted[i];
        if (!m.live) continue;
        QPDFObjectHandle h;
        try {
            h = parse_text(scratch, m.text, "pdfm::minted " + std::to_string(m.number));
        } catch (const std::exception& e) {
            throw PrewriteError("minted object " + std::to_string(m.number) + " does not parse: " + e.what());
        }
        PlannedObject o;
        o.og = QPDFObjGen(m.number, 0);
        if (m.is_stream) {
            if (!h.isDictionary())
                throw PrewriteError("minted stream " + std::to_string(m.number) +
                                    " does not have a dictionary");
            DictText d = DictText::from(h);
            d.erase("/Length");
            o.kind = PlannedObject::NewStream;
            o.text = d.str();
            o.data = m.bytes;
            o.encoded = d.has("/Filter");
            reading->parsed[m.number] = {h, o.text, true};
        } else {
            if (h.isIndirect())
                throw PrewriteError("minted object " + std::to_string(m.number) + " is only a reference");
            o.text = object_text(h);
            if (h.isDictionary()) reading->parsed[m.number] = {h, o.text};
        }
        reading->objects.push_back(std::move(o));
    }
    return reading;
}

}  // namespace

std::string ref_text(QPDFObjGen og) {
    return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
}

std::string object_text(QPDFObjectHandle h, bool top) {
    if (!h.isInitialized()) return "null";
    if (!top && h.isIndirect()) return ref_text(h.getObjGen());
    if (h.isStream()) return DictText::from(h.getDict()).str();
    if (h.isDictionary()) return DictText::from(h).str();
    if (h.isArray()) {
        std::string out = "[";
        bool first = true;
        for (QPDFObjectHandle item : h.getArrayAsVector()) {
            if (!first) out += ' ';
            first = false;
            out += object_text(item, false);
        }
        out += ']';
        return out;
    }
    if (h.isName()) return pdfc::format_name(h.getName());
    return h.unparse();
}

DictText DictText::from(QPDFObjectHandle dict) {
    DictText d;
    if (dict.isStream()) dict = dict.getDict();
    if (!dict.isDictionary()) return d;
    for (auto& [key, value] : dict.getDictAsMap()) {
        if (!value.isIndirect() && value.isNull()) continue;
        d.items_[key] = object_text(value, false);
    }
    return d;
}

bool DictText::has(const std::string& key) const { return items_.count(key) != 0; }

const std::string* DictText::get(const std::string& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
}

void DictText::set(const std::string& key, std::string value_text) { items_[key] = std::move(value_text); }

void DictText::erase(const std::string& key) { items_.erase(key); }

std::string DictText::body() const {
    std::string out;
    for (const auto& [key, value] : items_) {
        out += ' ';
        out += pdfc::format_name(key);
        out += ' ';
        out += value;
    }
    return out;
}

std::string DictText::str() const { return "<<" + body() + " >>"; }

QPDFObjectHandle parse_text(QPDF& scratch, const std::string& text, const std::string& description,
                            bool strict) {
    scratch.getWarnings();  // clears earlier ones
    QPDFObjectHandle h = QPDFObjectHandle::parse(&scratch, text, description);
    if (!strict) return h;
    for (const QPDFExc& w : scratch.getWarnings()) {
        // A damaged name's stray "#" is how such a name is written back (see
        // pdfc::format_name): it reads as the very name the document holds,
        // so a text re-authored from a damaged object keeps it.
        if (w.getMessageDetail().find("name with stray #") != std::string::npos) continue;
        throw std::runtime_error(w.what());
    }
    return h;
}

bool page_written_anew(const Doc& doc, const PageRow& row) {
    if (row.added_in_session || row.obj_num <= 0) return true;
    QPDFObjectHandle page = row.page;
    return !page.isDictionary() || (doc.qpdf && row.objgen() == doc.qpdf->getRoot().getObjGen());
}

bool page_renumbered(const Doc& doc, const PageRow& row) {
    return !row.added_in_session && row.obj_num > 0 && page_written_anew(doc, row);
}

void beside_stream_data(const PageRow& row, std::vector<std::string>& before, std::vector<std::string>& after) {
    before.clear();
    after.clear();
    if (!row.content) return;
    const std::vector<pdfc::Op>& ops = row.content->ops;
    const size_t n = ops.size();
    const size_t head = std::min(static_cast<size_t>(std::max(row.beside_head, 0)), n);
    const size_t tail = std::min(static_cast<size_t>(std::max(row.beside_tail, 0)), n - head);
    auto spans = [&](size_t from, size_t to) {
        std::string data;
        pdfc::append_spans(ops, from, to, data);
        return data;
    };
    auto followed = [](std::string data) {
        if (!data.empty() && data.back() == '\n') data.pop_back();
        return data;
    };
    if (head > 1) before.push_back(followed(spans(0, head - 1)));
    if (head > 0) before.push_back(followed(spans(head - 1, head)));
    if (tail > 0) {
        // The Q's span starts with what the stored content left after its
        // last operator and a line feed, which the stored streams and the
        // readers' line feed give.
        std::string close = spans(n - tail, n - tail + 1);
        const size_t q = close.rfind("\nQ");
        if (q != std::string::npos) close.erase(0, q + 1);
        after.push_back(tail > 1 ? followed(std::move(close)) : std::move(close));
    }
    if (tail > 1) after.push_back(spans(n - tail + 1, n));
}

Plan build_plan(Doc& doc, bool force_flatten, const Plan* same_state) {
    Plan plan;
    plan.force_flatten = force_flatten || doc.pages_written_flat();
    QPDF& q = *doc.qpdf;
    const int32_t highest = doc.highest_source_object();

    // --- pre-write checks ---
    for (size_t i = 0; i < doc.minted.size(); ++i) {
        if (doc.minted[i].number != doc.minted_number(static_cast<int32_t>(i)))
            throw PrewriteError("the minted-object table is inconsistent (row " + std::to_string(i) +
                                " carries object number " + std::to_string(doc.minted[i].number) + ")");
    }
    for (int32_t r : doc.page_order) {
        if (r < 0 || static_cast<size_t>(r) >= doc.rows.size() || doc.rows[r].deleted) continue;
        plan.pages.push_back(r);
    }
    if (plan.pages.empty()) throw PrewriteError("the document has no pages");
    for (int32_t r : plan.pages) {
        for (int32_t idx : doc.rows[r].session_annots)
            if (idx < 0 || static_cast<size_t>(idx) >= doc.minted.size())
                throw PrewriteError("a page lists session annotation " + std::to_string(idx) +
                                    ", which is not a minted object");
    }

    long long next = static_cast<long long>(highest) + static_cast<long long>(doc.minted.size()) + 1;
    // A /Size the document ignored (far beyond the objects the file holds)
    // reserves no numbers.
    QPDFObjectHandle size = q.getTrailer().getKey("/Size");
    if (size.isInteger() && size.getIntValue() - 1 <= doc.limits.max_declared_size)
        next = std::max(next, size.getIntValue());
    if (next >= std::numeric_limits<int32_t>::max() - 1000000)
        throw PrewriteError("object numbers would overflow");
    plan.next_number = static_cast<int32_t>(next);

    // --- minted objects ---
    // A plan of the same state has read them already: the page tree's form
    // does not change what they are.
    std::shared_ptr<MintedReading> reading = same_state ? same_state->minted : nullptr;
    if (!reading) reading = read_minted(doc);
    plan.minted = reading;
    for (const PlannedObject& o : reading->objects) plan.put(o);
    plan.report.objects_minted = static_cast<int32_t>(reading->objects.size());
    QPDF& scratch = *reading->scratch;
    std::map<int32_t, ParsedMinted> parsed_minted = reading->parsed;

    // --- overrides (the catalog's and the pages' are merged below) ---
    QPDFObjectHandle catalog = q.getRoot();
    plan.catalog = catalog.getObjGen();
    std::map<QPDFObjGen, QPDFObjectHandle> parsed_overrides;
    for (const auto& [og, ov] : doc.overrides) {
        QPDFObjectHandle h;
        std::string error;
        try {
            h = parse_text(scratch, ov.text, "pdfm::override");
            if (!h.isDictionary()) error = "not a dictionary";
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (og == plan.catalog) {
            if (!error.empty()) {
                plan.catalog_override_error =
                    error == "not a dictionary"
                        ? "tier 2: the re-authored catalog is not a dictionary"
                        : "tier 2: the re-authored catalog does not re-parse: " + error;
                continue;
            }
        } else if (!error.empty()) {
            plan.report.notes.push_back("the replacement of object " + std::to_string(og.getObj()) +
                                        " does not parse (" + error + "); the stored object was kept");
            continue;
        }
        parsed_overrides[og] = h;
        ++plan.report.objects_overridden;
        if (og == plan.catalog) continue;
        QPDFObjectHandle stored = q.getObject(og);
        PlannedObject o;
        o.og = og;
        DictText d = DictText::from(h);
        if (stored.isStream()) {
            d.erase("/Length");
            o.kind = PlannedObject::StoredStream;
        }
        o.text = d.str();
        plan.put(std::move(o));
    }
    auto effective = [&](QPDFObjectHandle h) {
        if (h.isIndirect()) {
            auto it = parsed_overrides.find(h.getObjGen());
            if (it != parsed_overrides.end()) return it->second;
        }
        return h;
    };

    // --- pages ---
    // A root qpdf borrowed (see Doc::pages_root_borrowed) is no node of ours
    // to write over: the pages go under a new one.
    QPDFObjectHandle pages_root =
        doc.pages_root_borrowed() ? QPDFObjectHandle::newDictionary() : catalog.getKey("/Pages");
    QPDFObjGen root_og = pages_root.isIndirect() ? pages_root.getObjGen() : QPDFObjGen();
    std::vector<int32_t> stored_order;
    for (size_t r = 0; r < doc.rows.size(); ++r)
        if (!page_written_anew(doc, doc.rows[r])) stored_order.push_back(static_cast<int32_t>(r));
    bool tree_changed = plan.pages != stored_order || plan.force_flatten;
    bool catalog_changed = false;
    if (tree_changed && root_og.getObj() == 0) {
        root_og = QPDFObjGen(plan.new_number(), 0);
        catalog_changed = true;
    }
    if (plan.force_flatten) catalog_changed = true;

    // Object numbers of pages added in this session.
    for (int32_t r : plan.pages) {
        const PageRow& row = doc.rows[r];
        if (page_written_anew(doc, row))
            plan.page_refs[r] = QPDFObjGen(plan.new_number(), 0);
        else
            plan.page_refs[r] = row.objgen();
    }

    for (int32_t r : plan.pages) {
        const PageRow& row = doc.rows[r];
        const bool added = page_written_anew(doc, row);
        // A stored page written anew (the catalog listed as a page) is
        // written as the session shows its object (the annotations a copy
        // of it split off a field list the field's new widget there).
        QPDFObjectHandle base = added && !page_renumbered(doc, row) ? row.page : effective(row.page);
        if (!base.isDictionary()) base = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle parent = base.getKey("/Parent");
        const bool reparent =
            tree_changed && (added || plan.force_flatten || !parent.isIndirect() || parent.getObjGen() != root_og);
        // A stored page whose file states no media box a reader can use
        // (none of its own or inherited, or one with no area) is written with
        // the one the editor shows it in, which readers need.
        Box stated;
        const bool unstated_box = !added && !(read_box(inherited_value(base, "/MediaBox"), stated) &&
                                              stated.width() > 0 && stated.height() > 0);
        const bool new_content = row.content && (row.content_edited || added);
        const bool beside = row.content && !new_content && (row.beside_head > 0 || row.beside_tail > 0);
        const bool annots = !row.hidden_annots.empty() || !row.session_annots.empty();
        const bool write = added || reparent || new_content || beside || annots || !row.session_resources.empty() ||
                           row.box_edits != 0 || row.rotate_edits != 0 || unstated_box ||
                           parsed_overrides.count(row.objgen());
        if (!write) continue;

        DictText d = DictText::from(base);
        // The catalog listed as a page, written apart from it: the page
        // holds only a page's entries (the catalog keeps its own).
        if (added && !row.added_in_session && row.obj_num > 0 && row.objgen() == plan.catalog)
            for (const auto& [key, value] : base.getDictAsMap())
                if (!is_page_entry(key)) d.erase(key);
        d.set("/Type", "/Page");
        if (reparent) {
            // Values inherited from the nodes the page leaves behind; where
            // it inherited nothing, the root it joins lends it nothing either.
            for (const char* key : kInherited) {
                const bool resources = std::string_view(key) == "/Resources";
                // Resources of another form than a dictionary are none: the
                // page reads those of the levels above.
                if (d.has(key) && !(resources && !added && !base.getKey(key).isDictionary())) continue;
                QPDFObjectHandle v = added      ? QPDFObjectHandle::newNull()
                                     : resources ? nearest_resources(parent)
                                                 : inherited_value(parent, key);
                if (!v.isNull())
                    d.set(key, object_text(v, false));
                else if (!pages_root.getKey(key).isNull())
                    d.set(key, shown_value(row, key));
            }
            if (!added) ++plan.report.pages_reparented;
            d.set("/Parent", ref_text(root_og));
        }
        if (new_content) {
            PlannedObject c;
            c.kind = PlannedObject::NewStream;
            c.og = QPDFObjGen(plan.new_number(), 0);
            c.text = "<< >>";
            c.data = pdfc::join_spans(*row.content);
            d.set("/Contents", ref_text(c.og));
            plan.put(std::move(c));
            if (row.content_edited) ++plan.report.pages_content;
        }
        if (beside) {
            // The stored streams stay as they are, the session's operators
            // around them in streams of their own: the underlays, the q, the
            // stored streams, the Q, the overlays.
            std::vector<std::string> before, after;
            beside_stream_data(row, before, after);
            std::string list = "[";
            auto add = [&](const std::string& item) { list += (list.size() > 1 ? " " : "") + item; };
            auto add_stream = [&](std::string data) {
                PlannedObject c;
                c.kind = PlannedObject::NewStream;
                c.og = QPDFObjGen(plan.new_number(), 0);
                c.text = "<< >>";
                c.data = std::move(data);
                add(ref_text(c.og));
                plan.put(std::move(c));
            };
            for (std::string& data : before) add_stream(std::move(data));
            QPDFObjectHandle stored = base.getKey("/Contents");
            if (stored.isArray()) {
                for (QPDFObjectHandle part : stored.getArrayAsVector()) add(object_text(part, false));
            } else if (!stored.isNull()) {
                add(object_text(stored, false));
            }
            for (std::string& data : after) add_stream(std::move(data));
            d.set("/Contents", list + "]");
            ++plan.report.pages_content;
        }
        if (!row.session_resources.empty()) {
            d.set("/Resources", session_resources_text(doc, base, row.session_resources));
            ++plan.report.pages_resources;
        }
        if (annots) {
            std::set<QPDFObjGen> hidden(row.hidden_annots.begin(), row.hidden_annots.end());
            std::string list = "[";
            bool any = false;
            QPDFObjectHandle stored = base.getKey("/Annots");
            if (stored.isArray()) {
                for (QPDFObjectHandle a : stored.getArrayAsVector()) {
                    if (a.isIndirect() && hidden.count(a.getObjGen())) continue;
                    if (!a.isIndirect() && a.isNull()) continue;
                    list += (any ? " " : "") + object_text(a, false);
                    any = true;
                }
            }
            for (int32_t idx : row.session_annots) {
                if (!minted_live(doc, idx)) continue;
                list += (any ? " " : "") + std::to_string(doc.minted_number(idx)) + " 0 R";
                any = true;
                name_listing_page(plan, scratch, parsed_minted, doc.minted_number(idx), plan.page_refs[r]);
            }
            list += "]";
            if (any)
                d.set("/Annots", list);
            else
                d.erase("/Annots");
            ++plan.report.pages_annots;
        }
        if (unstated_box && row.box_edits == 0) d.set("/MediaBox", box_text(row.media_box));
        if (row.box_edits != 0 || added) {
            d.set("/MediaBox", box_text(row.media_box));
            if (row.has_crop && row.crop_in_use)
                d.set("/CropBox", box_text(row.crop_box));
            else if (!pages_root.getKey("/CropBox").isNull())
                d.set("/CropBox", box_text(row.media_box));  // not the root's
            else
                d.erase("/CropBox");
            if (row.box_edits != 0) ++plan.report.pages_cropped;
        }
        if (row.rotate_edits != 0 || added) {
            d.set("/Rotate", std::to_string(row.rotation));
            if (row.rotate_edits != 0) ++plan.report.pages_rotated;
        }
        if (added && row.import_ref >= 0) ++plan.report.pages_imported;
        // A stored page written at a number of its own (it was the catalog
        // itself, which stays as stored): its annotations that name it by /P
        // name the page's new object, not the catalog.
        if (added && !row.added_in_session && row.obj_num > 0) {
            QPDFObjectHandle stored = base.getKey("/Annots");
            if (stored.isArray()) {
                for (QPDFObjectHandle a : stored.getArrayAsVector()) {
                    if (!a.isIndirect()) continue;
                    QPDFObjectHandle annot = effective(a);
                    if (!annot.isDictionary()) continue;
                    QPDFObjectHandle p = annot.getKey("/P");
                    if (!p.isIndirect() || p.getObjGen() != row.objgen()) continue;
                    DictText t = DictText::from(annot);
                    t.set("/P", ref_text(plan.page_refs[r]));
                    PlannedObject named;
                    named.og = a.getObjGen();
                    named.text = t.str();
                    plan.put(std::move(named));
                }
            }
        }
        PlannedObject o;
        o.og = plan.page_refs[r];
        o.text = d.str();
        plan.put(std::move(o));
    }

    if (tree_changed) {
        DictText d = DictText::from(pages_root);
        d.erase("/Parent");
        d.set("/Type", "/Pages");
        std::string kids = "[";
        for (size_t k = 0; k < plan.pages.size(); ++k) {
            if (k) kids += ' ';
            kids += ref_text(plan.page_refs[plan.pages[k]]);
        }
        kids += "]";
        d.set("/Kids", kids);
        d.set("/Count", std::to_string(plan.pages.size()));
        PlannedObject o;
        o.og = root_og;
        o.text = d.str();
        plan.put(std::move(o));
        plan.report.tree_flattened = true;
    }

    // --- outline ---
    QPDFObjectHandle catalog_base = catalog;
    if (auto it = parsed_overrides.find(plan.catalog); it != parsed_overrides.end()) catalog_base = it->second;
    QPDFObjGen outlines = pdfm::save_outline(doc, plan, catalog_base);
    QPDFObjectHandle old_outlines = catalog_base.getKey("/Outlines");
    if (outlines.getObj() != 0 && !(old_outlines.isIndirect() && old_outlines.getObjGen() == outlines))
        catalog_changed = true;

    // --- destinations of the pages the file no longer holds ---
    const std::map<std::string, std::string> catalog_entries =
        pdfm::save_destinations(doc, plan, catalog_base, outlines);
    if (!catalog_entries.empty()) catalog_changed = true;

    // --- catalog ---
    if (catalog_changed || parsed_overrides.count(plan.catalog)) {
        DictText d = DictText::from(catalog_base);
        if (tree_changed) d.set("/Pages", ref_text(root_og));
        if (outlines.getObj() != 0) d.set("/Outlines", ref_text(outlines));
        for (const auto& [key, value] : catalog_entries) {
            if (value.empty())
                d.erase(key);
            else
                d.set(key, value);
        }
        PlannedObject o;
        o.og = plan.catalog;
        o.text = d.str();
        plan.put(std::move(o));
    }
    return plan;
}

}  // namespace pdfm::detail
