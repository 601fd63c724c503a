// Identity and session bookkeeping shared by every annotation class: the
// page walk, switching session annotations off, stored-annotation overrides.

#include "pdf/annot/annot.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include <qpdf/QUtil.hh>

#include "pdf/annot/body.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/writers.h"
#include "pdf/core/unparse.h"
#include "pdf/save/plan.h"

namespace pdfm {

namespace annot_detail {

namespace {

// Packs the object number into the high 32 bits and the generation into the low 32, so the sets in
// walk_page can compare one integer. Object 12, generation 0 gives 12 × 2^32 = 51539607552. Going
// through uint32_t first keeps a negative value from spreading its sign bits into the other half.
uint64_t key_of(QPDFObjGen og)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(og.getObj())) << 32) |
           static_cast<uint32_t>(og.getGen());
}

struct SubtypeClass {
    const char* name;
    AnnotClass cls;
};

// Subtypes missing from this table, such as /Popup, /Link and /Widget, have no class, and that is
// what keeps them out of walk_page. A new subtype needs a row here to be listed.
constexpr SubtypeClass kSubtypes[] = {
    {"/Text", AnnotClass::note},          {"/Sound", AnnotClass::sound},
    {"/Stamp", AnnotClass::stamp},        {"/Square", AnnotClass::markup},
    {"/Circle", AnnotClass::markup},      {"/Line", AnnotClass::markup},
    {"/Ink", AnnotClass::markup},         {"/Highlight", AnnotClass::text_markup},
    {"/Underline", AnnotClass::text_markup}, {"/StrikeOut", AnnotClass::text_markup},
    {"/FreeText", AnnotClass::text_box},
};

// A stored annotation as the session shows it. An override that another
// part parsed apart from the document (a form fill's, in the scratch, so
// that it can hold the appearance stream it draws) is read again in the
// document's own reading: the references it keeps (a colour or border held
// apart, the page) name the file's objects, as they will once saved.
QPDFObjectHandle overridden_body(Doc& doc, QPDFObjectHandle element, const char* description)
{
    QPDFObjectHandle body = effective_object(doc, element);
    // Without an override the effective body is the element itself. A direct entry has no object
    // number to look an override up by, so it also returns here.
    if (!doc.qpdf || body.isSameObjectAs(element) || !element.isIndirect())
        return body;
    auto it = doc.overrides.find(element.getObjGen());
    if (it == doc.overrides.end())
        return body;
    try {
        Doc::finish_open(doc);
        QPDFObjectHandle again = pdfm::detail::parse_text(*doc.qpdf, it->second.text, description, false);
        if (again.isDictionary())
            return again;
    } catch (const std::exception&) {
    }
    // Reached when the override's text throws or does not give a dictionary; the body from
    // effective_object then stands in.
    return body;
}

} // namespace

// On false, cls keeps whatever the caller had in it, so it may be read only after a true result.
bool class_of(QPDFObjectHandle dict, AnnotClass& cls)
{
    if (!dict.isDictionary())
        return false;
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    if (!subtype.isName())
        return false;
    const std::string name = subtype.getName();
    for (const SubtypeClass& s : kSubtypes) {
        if (name == s.name) {
            cls = s.cls;
            return true;
        }
    }
    return false;
}

// Visits stored entries in /Annots order, then session rows in listing order. The mask holds one
// bit per wanted class. Each entry has its own try block, so one that throws, even from inside
// visit, is skipped and the walk goes on with the next.
void walk_page(Doc& doc, int page, unsigned mask, const char* description,
               const std::function<void(const Found&)>& visit)
{
    if (!row_exists(doc, page))
        return;
    PageRow& row = doc.rows[static_cast<size_t>(page)];

    // Stored entries.
    try {
        QPDFObjectHandle annots =
            row.page.isDictionary() ? row.page.getKey("/Annots") : QPDFObjectHandle::newNull();
        if (annots.isArray()) {
            std::unordered_set<uint64_t> hidden;
            for (QPDFObjGen og : row.hidden_annots)
                hidden.insert(key_of(og));
            std::unordered_set<uint64_t> seen;
            const int n = annots.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                try {
                    QPDFObjectHandle element = annots.getArrayItem(i);
                    const bool indirect = element.isIndirect();
                    const QPDFObjGen og = indirect ? element.getObjGen() : QPDFObjGen();
                    // The insert into seen doubles as the repeat test: with /Annots [ 5 0 R 5 0 R
                    // ] the second insert fails and the entry is skipped. Direct entries have no
                    // number, so they can be neither hidden nor matched as repeats.
                    if (indirect && (hidden.count(key_of(og)) || !seen.insert(key_of(og)).second))
                        continue;
                    Found f;
                    // The class is read from the stored dictionary, not from its override, and
                    // unwanted classes leave before the costlier override parsing.
                    if (!class_of(element, f.cls) || !(mask & bit(f.cls)))
                        continue;
                    f.body = overridden_body(doc, element, description);
                    f.ref = og;
                    f.obj_num = og.getObj();
                    visit(f);
                } catch (const std::exception&) {
                    // An entry qpdf cannot load is passed over like one of
                    // another class.
                }
            }
        }
    } catch (const std::exception&) {
        // A page whose /Annots cannot be loaded lists no stored entries.
    }

    // Session rows.
    for (int32_t index : row.session_annots) {
        // A row can stay in session_annots while it is switched off, so being listed is not
        // enough; it must also be live.
        if (!live_row(doc, index))
            continue;
        try {
            const MintedObject& m = doc.minted[static_cast<size_t>(index)];
            Found f;
            f.body = parse_session(doc, m.text, description);
            if (!class_of(f.body, f.cls) || !(mask & bit(f.cls)))
                continue;
            read_stored_values(doc, f.body);
            f.minted = true;
            f.obj_num = m.number;
            f.minted_index = index;
            visit(f);
        } catch (const std::exception&) {
        }
    }
}

// Gives (0, 0) when there is no /AP dictionary or when /N is written directly, since only an
// indirect /N has an identity.
QPDFObjGen appearance_ref(QPDFObjectHandle dict)
{
    QPDFObjectHandle ap = dict.getKey("/AP");
    if (!ap.isDictionary())
        return {};
    QPDFObjectHandle n = ap.getKey("/N");
    return n.isIndirect() ? n.getObjGen() : QPDFObjGen();
}

// The byte order mark decides the encoding: UTF-16 first, then UTF-8, whose three marker bytes are
// cut off, and PDFDocEncoding for unmarked strings. Anything but a string gives empty text.
std::string text_of(QPDFObjectHandle value)
{
    if (!value.isString())
        return {};
    std::string raw = value.getStringValue();
    if (QUtil::is_utf16(raw))
        return QUtil::utf16_to_utf8(raw);
    if (QUtil::is_explicit_utf8(raw))
        return raw.substr(3);
    return QUtil::pdf_doc_to_utf8(raw);
}

// An array of the wrong length leaves all four numbers at 0, which rect_has_area then refuses. One
// bad element only zeroes its own place: [ 10 /X 30 40 ] reads as 10, 0, 30, 40.
AnnotRect rect_of(QPDFObjectHandle dict)
{
    AnnotRect r{0, 0, 0, 0};
    QPDFObjectHandle a = dict.getKey("/Rect");
    if (a.isArray() && a.getArrayNItems() == 4) {
        for (int i = 0; i < 4; ++i) {
            QPDFObjectHandle v = a.getArrayItem(i);
            if (v.isNumber())
                r[static_cast<size_t>(i)] = v.getNumericValue();
        }
    }
    return r;
}

// Accepts exactly three components, so a grey (one) or CMYK (four) colour returns false with out
// set to black. A component that is not a number counts as 0, and values are not clamped to 0..1.
bool rgb_of(QPDFObjectHandle a, Rgb& out)
{
    out = {0, 0, 0};
    if (!a.isArray() || a.getArrayNItems() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        QPDFObjectHandle v = a.getArrayItem(i);
        if (v.isNumber())
            out[static_cast<size_t>(i)] = v.getNumericValue();
    }
    return true;
}

// Both number and generation must match. Hidden entries still count as on the page, because hiding
// leaves the stored /Annots alone; current_text tests for hiding separately.
bool stored_on_page(Doc& doc, int page, QPDFObjGen ref)
{
    if (!row_exists(doc, page))
        return false;
    try {
        QPDFObjectHandle pd = doc.rows[static_cast<size_t>(page)].page;
        QPDFObjectHandle annots = pd.isDictionary() ? pd.getKey("/Annots") : QPDFObjectHandle::newNull();
        if (!annots.isArray())
            return false;
        const int n = annots.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle e = annots.getArrayItem(i);
            if (e.isIndirect() && e.getObjGen() == ref)
                return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Returns null on success and otherwise one of the caller's own messages from texts. A session
// annotation is found by obj_num and a stored one by ref. The page row must exist, since at()
// throws otherwise. minted_index is set only for a session annotation and is -1 in every other
// case.
const char* current_text(Doc& doc, int page, bool minted, int32_t obj_num, QPDFObjGen ref,
                         const LookupTexts& texts, std::string& text, int32_t& minted_index)
{
    const PageRow& row = doc.rows.at(static_cast<size_t>(page));
    minted_index = -1;
    if (minted) {
        for (int32_t i : row.session_annots) {
            if (live_row(doc, i) && doc.minted[static_cast<size_t>(i)].number == obj_num) {
                minted_index = i;
                text = doc.minted[static_cast<size_t>(i)].text;
                return nullptr;
            }
        }
        return texts.session_missing;
    }
    if (ref.getObj() == 0)
        return texts.no_identity;
    if (!stored_on_page(doc, page, ref))
        return texts.stored_missing;
    if (std::find(row.hidden_annots.begin(), row.hidden_annots.end(), ref) != row.hidden_annots.end())
        return texts.stored_hidden;
    text = annotation_text(doc, ref);
    return text.empty() ? texts.unreadable : nullptr;
}

// For a stored annotation the text argument is not used: an override with text supplies its
// already parsed object, and otherwise the file's object is loaded. An override whose text did not
// parse therefore gives null, not the older stored dictionary.
QPDFObjectHandle current_dict(Doc& doc, bool minted, QPDFObjGen ref, const std::string& text,
                              const char* description)
{
    if (!minted) {
        auto it = doc.overrides.find(ref);
        if (it != doc.overrides.end() && !it->second.text.empty()) {
            QPDFObjectHandle o = it->second.object;
            return o.isInitialized() ? o : QPDFObjectHandle::newNull();
        }
        try {
            return doc.qpdf->getObject(ref);
        } catch (const std::exception&) {
            return QPDFObjectHandle::newNull();
        }
    }
    return parse_session(doc, text, description);
}

// Parses in the scratch and turns a parse failure into a null object, so callers test the result's
// type instead of catching.
QPDFObjectHandle parse_session(Doc& doc, const std::string& text, const char* description)
{
    try {
        return pdfm::detail::parse_text(doc.scratch(), text, description);
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

namespace {

// The values of `keys` in the dictionary that are unresolved references of
// the scratch to objects of the file, put in from the file (one level).
void put_stored_values(Doc& doc, QPDFObjectHandle dict, const std::vector<const char*>& keys)
{
    for (const char* key : keys) {
        try {
            QPDFObjectHandle v = dict.getKey(key);
            // Picks only references the scratch cannot resolve and whose number lies in the file's
            // range. With a highest source object of 120, an unresolved 45 0 R is looked up in the
            // file and 130 0 R is left as it is.
            if (!v.isIndirect() || !v.isNull() || v.getObjectID() > doc.highest_source_object())
                continue;
            QPDFObjectHandle stored = doc.qpdf->getObject(v.getObjGen());
            // A stream cannot be written as a direct value inside a dictionary, so its reference
            // stays.
            if (stored.isNull() || stored.isStream())
                continue;
            // The value crosses as text because a qpdf object belongs to the document that made
            // it. The shallow copy is direct, so what gets written is the value and not its
            // reference again.
            dict.replaceKey(key, QPDFObjectHandle::parse(&doc.scratch(), pdfm::unparse_whole(stored.unsafeShallowCopy()),
                                                         "pdfm::storedvalue"));
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

// Changes only the parsed dictionary, not the session's text. /AP, /Popup and /Sound are not in
// the list, so their references stay as written.
void read_stored_values(Doc& doc, QPDFObjectHandle dict)
{
    if (!doc.qpdf || !dict.isDictionary())
        return;
    put_stored_values(doc, dict,
                      {"/Rect", "/C", "/IC", "/QuadPoints", "/InkList", "/Vertices", "/L", "/Border", "/BS", "/CA",
                       "/T", "/Contents", "/M", "/Subj", "/Name", "/A", "/Dest", "/DA", "/F", "/LE"});
    // An action's own values (a link's address, its destination).
    try {
        // This has to follow the first pass, which may have replaced a reference under /A with a
        // direct dictionary. An /A that is still indirect is left alone.
        QPDFObjectHandle a = dict.getKey("/A");
        if (a.isDictionary() && !a.isIndirect())
            put_stored_values(doc, a, {"/S", "/URI", "/D", "/F", "/N"});
    } catch (const std::exception&) {
    }
}

int32_t minted_row_of(const Doc& doc, QPDFObjectHandle ref)
{
    if (!ref.isIndirect())
        return -1;
    return doc.minted_index_of(ref.getObjectID());
}

// The number that goes with the row index just past the last one: with three minted rows, that of
// index 3. It is out of date as soon as anything is minted.
int32_t next_number(const Doc& doc)
{
    return doc.minted_number(static_cast<int32_t>(doc.minted.size()));
}

bool row_exists(const Doc& doc, int page)
{
    return page >= 0 && static_cast<size_t>(page) < doc.rows.size();
}

bool live_row(const Doc& doc, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < doc.minted.size() &&
           doc.minted[static_cast<size_t>(index)].live;
}

// A negative minted_index means the caller does not know the row, which is then derived from the
// object number.
int32_t index_or_derived(const Doc& doc, int32_t minted_index, int32_t obj_num)
{
    if (minted_index >= 0)
        return minted_index;
    return doc.minted_index_of(obj_num);
}

// The text must be a single name token and nothing more: /Help passes, while /Help /X 1 has three
// tokens and fails. This keeps a supplied name from bringing further keys into a dictionary.
bool is_one_name(const std::string& text)
{
    TokenList tokens;
    return tokenize_dict(text, tokens) && tokens.size() == 1 && tokens[0].kind == TokenKind::name;
}

// Corners must be in order, so 10 10 5 20 is refused although its corners span an area. The finite
// test comes first because an infinite far corner would pass the comparisons.
bool rect_has_area(const AnnotRect& r)
{
    for (double v : r)
        if (!std::isfinite(v))
            return false;
    return r[2] > r[0] && r[3] > r[1];
}

std::string rect_numbers(const AnnotRect& r)
{
    return number_text(r[0]) + " " + number_text(r[1]) + " " +
           number_text(r[2]) + " " + number_text(r[3]);
}

// Values other than the three turns, such as 450 or -90, count as unturned; nothing is reduced
// modulo 360.
int32_t quarter_turn(int32_t rotation)
{
    return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

int32_t page_turn(const Doc& doc, int page)
{
    if (page < 0 || static_cast<size_t>(page) >= doc.rows.size())
        return 0;
    return quarter_turn(doc.rows[static_cast<size_t>(page)].rotation);
}

// A quarter turn swaps the sides: a rectangle 100 wide and 40 high is shown as 40 by 100 at a turn
// of 90 or 270.
std::pair<double, double> shown_size(const AnnotRect& rect, int32_t turn)
{
    const double w = rect[2] - rect[0], h = rect[3] - rect[1];
    return turn == 90 || turn == 270 ? std::pair{h, w} : std::pair{w, h};
}

// For 90 the matrix takes (x, y) to (-y, x), a counterclockwise quarter turn that cancels the
// page's clockwise one. No offset is needed, because a viewer fits the transformed /BBox into
// /Rect. The leading space lets the result be appended to dictionary text, and an unturned page
// adds nothing.
const char* turned_back_matrix(int32_t turn)
{
    return turn == 90 ? " /Matrix [ 0 1 -1 0 0 0 ]"
           : turn == 180 ? " /Matrix [ -1 0 0 -1 0 0 ]"
           : turn == 270 ? " /Matrix [ 0 -1 1 0 0 0 ]"
                         : "";
}

std::string rgb_numbers(const Rgb& c)
{
    return number_text(c[0]) + " " + number_text(c[1]) + " " +
           number_text(c[2]);
}

// Like the other builders below, this only describes a change; the document is not touched until
// the step is committed.
Change show_change(int32_t index)
{
    Change c;
    c.kind = show_minted;
    c.minted_index = index;
    return c;
}

Change hide_change(int32_t index)
{
    Change c;
    c.kind = hide_minted;
    c.minted_index = index;
    return c;
}

Change list_change(int page, int32_t index)
{
    Change c;
    c.kind = page_annotation;
    c.annot_page = page;
    c.annot_hidden = false;
    c.annot_minted = index;
    return c;
}

// Shares its kind with list_change. annot_hidden tells them apart: true hides the stored
// annot_ref, false lists the minted row annot_minted.
Change hide_stored_change(int page, QPDFObjGen ref)
{
    Change c;
    c.kind = page_annotation;
    c.annot_page = page;
    c.annot_hidden = true;
    c.annot_ref = ref;
    return c;
}

// The old text is copied when the change is built, so build it from the state it will be committed
// on. Two changes to one row built before a commit would both record the same old text. The index
// is not checked here.
Change dictionary_change(const Doc& doc, int32_t index, std::string text)
{
    Change c;
    c.kind = minted_dictionary;
    c.dict_index = index;
    c.dict_old = doc.minted[static_cast<size_t>(index)].text;
    c.dict_new = std::move(text);
    return c;
}

Change stream_change(const Doc& doc, int32_t index, std::string text, std::string bytes)
{
    const MintedObject& m = doc.minted[static_cast<size_t>(index)];
    Change c;
    c.kind = minted_stream;
    c.stream_index = index;
    c.stream_old_dict = m.text;
    c.stream_new_dict = std::move(text);
    c.stream_old_bytes = m.bytes;
    c.stream_new_bytes = std::move(bytes);
    return c;
}

// All changes go into one Step, so they form a single entry in the history. The functions here
// that edit the document come through this call.
AnnotEditResult commit(Doc& doc, const std::string& label, std::vector<Change> changes,
                       int32_t obj_num)
{
    Step step;
    step.label = label;
    step.changes = std::move(changes);
    Doc::history(doc).commit(doc, std::move(step));
    AnnotEditResult r;
    r.ok = true;
    r.label = label;
    r.obj_num = obj_num;
    return r;
}

AnnotEditResult refuse(std::string why)
{
    AnnotEditResult r;
    r.refusal = std::move(why);
    return r;
}

// For callers that report a bool and a refusal text. Clearing the slot removes a message left by
// an earlier attempt.
bool commit_quiet(Doc& doc, const std::string& label, std::vector<Change> changes,
                  std::string* refusal)
{
    commit(doc, label, std::move(changes), 0);
    if (refusal)
        refusal->clear();
    return true;
}

// The stream is minted before the annotation, so annot_text must already name the number the
// stream is about to get, and nothing may be minted in between. The step shows both rows before it
// lists the annotation on the page.
AnnotEditResult mint_and_list(Doc& doc, int page, const std::string& label, std::string stream_text,
                              std::string stream_bytes, std::string annot_text)
{
    const int32_t stream = Doc::mint_object(doc, std::move(stream_text), std::move(stream_bytes), true);
    const int32_t annot = Doc::mint_object(doc, std::move(annot_text), std::string(), false);
    return commit(doc, label, {show_change(stream), show_change(annot), list_change(page, annot)},
                  doc.minted_number(annot));
}

std::string failure_text(const std::exception& e)
{
    return std::string("pdf: the annotation edit failed: ") + e.what();
}

} // namespace annot_detail

using namespace annot_detail;

// The switch has no default, so a compiler can warn when a new enumerator lacks a name. The final
// return serves values cast from other integers.
const char* annot_class_name(AnnotClass cls)
{
    switch (cls) {
    case AnnotClass::note: return "note";
    case AnnotClass::sound: return "sound";
    case AnnotClass::stamp: return "stamp";
    case AnnotClass::markup: return "markup";
    case AnnotClass::text_markup: return "textMarkup";
    case AnnotClass::text_box: return "textBox";
    }
    return "annotation";
}

// Works in two phases: every index is checked and its rows gathered first, and only then is
// anything appended, so a refusal leaves changes as it was. The page row must exist, because at()
// throws.
bool switch_off_session_annotations(Doc& doc, int page, const std::vector<int32_t>& minted_indices,
                                    std::vector<Change>* changes, std::string* refusal)
{
    struct Listed {
        size_t position;
        int32_t index;
    };
    std::vector<Listed> listed;
    std::vector<int32_t> off;
    const PageRow& row = doc.rows.at(static_cast<size_t>(page));
    for (int32_t i : minted_indices) {
        if (!live_row(doc, i)) {
            set_refusal(refusal, "pdf: the session annotation has no live minted object to switch off");
            return false;
        }
        // The annotation itself stays first in the set, which the resize to one element in the
        // catch block relies on: if reading the linked objects throws, they are dropped and the
        // annotation is still switched off.
        std::vector<int32_t> set{i};
        QPDFObjectHandle d = parse_session(doc, doc.minted[static_cast<size_t>(i)].text, "pdfm::annot");
        try {
            if (d.isDictionary()) {
                QPDFObjectHandle ap = d.getKey("/AP");
                QPDFObjectHandle linked[] = {d.getKey("/Popup"), d.getKey("/Sound"),
                                             ap.isDictionary() ? ap.getKey("/N")
                                                               : QPDFObjectHandle::newNull()};
                for (QPDFObjectHandle& ref : linked) {
                    int32_t r = minted_row_of(doc, ref);
                    if (r >= 0 && std::find(set.begin(), set.end(), r) == set.end())
                        set.push_back(r);
                }
            }
        } catch (const std::exception&) {
            set.resize(1);
        }
        bool any = false;
        for (size_t p = 0; p < row.session_annots.size(); ++p) {
            if (std::find(set.begin(), set.end(), row.session_annots[p]) != set.end()) {
                listed.push_back({p, row.session_annots[p]});
                any = true;
            }
        }
        // An entry for any object of the set is enough, so an annotation whose popup alone is
        // listed on this page is accepted.
        if (!any) {
            set_refusal(refusal, "pdf: the session annotation is not on this page's /Annots");
            return false;
        }
        off.insert(off.end(), set.begin(), set.end());
    }
    // Each removal moves later entries down by one, so positions are taken from the highest. For 1
    // and 3, removing 3 first leaves 1 correct, while removing 1 first would move the other entry
    // to 2.
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return a.position > b.position; });
    for (const Listed& l : listed) {
        Change c;
        c.kind = remove_page_annotation;
        c.unlist_page = page;
        c.unlist_minted = l.index;
        c.unlist_position = static_cast<int32_t>(l.position);
        changes->push_back(std::move(c));
    }
    // Annotations can share a linked object, so duplicates are removed to hide each row once.
    // Linked rows that are already off are passed over, since only the requested indices were
    // checked for being live.
    std::sort(off.begin(), off.end());
    off.erase(std::unique(off.begin(), off.end()), off.end());
    for (int32_t i : off)
        if (live_row(doc, i))
            changes->push_back(hide_change(i));
    return true;
}

// A page out of range also ends up as a refusal here, because the exception from at() is caught
// and worded by failure_text.
bool remove_session_annotation(Doc& doc, int page, int32_t minted_index, const std::string& label,
                               std::string* refusal)
{
    try {
        std::vector<Change> changes;
        if (!switch_off_session_annotations(doc, page, {minted_index}, &changes, refusal))
            return false;
        return commit_quiet(doc, label, std::move(changes), refusal);
    } catch (const std::exception& e) {
        set_refusal(refusal, failure_text(e));
        return false;
    }
}

std::string annotation_text(Doc& doc, QPDFObjGen ref)
{
    auto it = doc.overrides.find(ref);
    // An override with empty text counts as none, the same rule current_dict follows, so both read
    // the same source.
    if (it != doc.overrides.end() && !it->second.text.empty())
        return it->second.text;
    if (!doc.qpdf)
        return {};
    try {
        QPDFObjectHandle o = doc.qpdf->getObject(ref);
        if (o.isDictionary())
            return pdfm::unparse_resolved_whole(o);
    } catch (const std::exception&) {
    }
    return {};
}

Change annotation_override_change(Doc& doc, QPDFObjGen ref, std::string text)
{
    Change c;
    c.kind = object_override;
    c.override_ref = ref;
    auto it = doc.overrides.find(ref);
    // The flag records whether an override existed at all, which an empty previous text alone
    // could not tell.
    if (it != doc.overrides.end()) {
        c.override_had_previous = true;
        c.override_prev_text = it->second.text;
        c.override_prev_object = it->second.object;
    } else {
        c.override_prev_object = QPDFObjectHandle::newNull();
    }
    // Parsed in the document's own reading, as a copied field's override is:
    // the references the text keeps (a colour or border held apart, an
    // appearance stream, the page) name the file's objects, as they will once
    // saved, and not whatever the scratch holds under their numbers.
    c.override_new_object = QPDFObjectHandle::newNull();
    if (doc.qpdf) {
        Doc::finish_open(doc);
        try {
            c.override_new_object = pdfm::detail::parse_text(*doc.qpdf, text, "pdfm::annot-override");
        } catch (const std::exception&) {
        }
    }
    // The move has to come after the parse above, which still reads text. If that parse failed,
    // the change carries the text beside a null object.
    c.override_new_text = std::move(text);
    return c;
}

void set_refusal(std::string* slot, const std::string& message)
{
    if (slot)
        *slot = message;
}

} // namespace pdfm
