// The annotation pass: stored annotations in /Annots order, then the page's
// session annotations (materialised from minted objects into a private
// scratch document); appearance streams placed on their rectangles, stateless
// toggles redrawn, and generated appearances for annotations without one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/glyph_run.h"
#include "gfx/typeface.h"
#include "pdf/core/pdf_chars.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_names.h"
#include "pdf/render/annots.h"
#include "pdf/render/buttons.h"
#include "pdf/render/field_values.h"
#include "pdf/render/interp.h"

namespace pdfi::detail {

namespace {

// An appearance stream whose content is nothing but white space (or that
// does not decode): it draws nothing.
bool appearance_is_empty(QPDFObjectHandle appearance)
{
    try {
        if (!appearance.isStream())
            return false;
        // getStreamData throws when a filter lies outside the generalized level (Flate, LZW and
        // the ASCII filters), and the catch below then reports the stream as empty.
        std::shared_ptr<Buffer> data = appearance.getStreamData(qpdf_dl_generalized);
        const unsigned char* b = data->getBuffer();
        for (size_t i = 0, n = data->getSize(); i < n; ++i)
            if (!(b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n' || b[i] == '\f' || b[i] == 0))
                return false;
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

// Decides whether a widget's look is to come from its field value. That is so when preparation
// left the status at 4, the value callers set beforehand, or when it succeeded with a stream that
// paints nothing. A widget hidden by its flags has status 1 and is left alone. The stream is
// decoded only when ready is true, so a null appearance does not reach the test.
bool made_from_value(const AnnotInfo& info, bool ready, int status, QPDFObjectHandle appearance)
{
    return info.subtype == "/Widget" && (ready || status == 4) && (!ready || appearance_is_empty(appearance));
}

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

QPDFObjectHandle page_annots(const pdfm::Doc& doc, const pdfm::PageRow& row)
{
    try {
        // An indirect page goes through effective_object, a direct one is read as the row holds
        // it. A page that cannot be read gives null, which callers, testing for an array, treat as
        // a page without annotations.
        QPDFObjectHandle page = row.page.isIndirect() ? pdfm::effective_object(doc, row.page) : row.page;
        return page.isDictionary() ? page.getKey("/Annots") : QPDFObjectHandle::newNull();
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

// Finds the index in doc.minted of the object an /Annots entry refers to, or -1. Minted objects
// have generation 0 and numbers above the file's highest, which the early tests rely on. A minted
// object that is no longer live also gives -1.
int32_t minted_entry_row(const pdfm::Doc& doc, QPDFObjectHandle entry)
{
    try {
        // Nothing minted, nothing to find (and the highest number of the file
        // is not asked for: that finishes a deferred open).
        if (doc.minted.empty() || !entry.isIndirect() || entry.getGeneration() != 0 ||
            entry.getObjectID() <= doc.highest_source_object())
            return -1;
        const int32_t m = doc.minted_index_of(entry.getObjectID());
        return m >= 0 && static_cast<size_t>(m) < doc.minted.size() && doc.minted[static_cast<size_t>(m)].live ? m
                                                                                                                : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

// The name keeps its slash, so comparisons are with "/Popup" and the like. Anything without a
// usable /Subtype gives the empty string, which matches none of them.
std::string annotation_subtype(QPDFObjectHandle annot)
{
    if (!annot.isDictionary())
        return {};
    QPDFObjectHandle s = annot.getKey("/Subtype");
    return s.isName() ? s.getName() : std::string();
}

// Reads /Rect with its corners put in order: [100 200 50 20] gives 50, 20, 100, 200, so later code
// can take rect[0], rect[1] as lower left. All four numbers are read before the first is stored,
// and on failure the caller's array is untouched.
bool annot_rect(QPDFObjectHandle annot, double* rect)
{
    QPDFObjectHandle r = annot.isDictionary() ? annot.getKey("/Rect") : QPDFObjectHandle::newNull();
    if (!r.isArray() || r.getArrayNItems() != 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (!number_of(r.getArrayItem(i), v[i]))
            return false;
    rect[0] = std::min(v[0], v[2]);
    rect[1] = std::min(v[1], v[3]);
    rect[2] = std::max(v[0], v[2]);
    rect[3] = std::max(v[1], v[3]);
    return true;
}

// Takes a grey, RGB or CMYK array according to its length of 1, 3 or 4. On any other length, the
// empty array included, it returns false without touching the output, so a caller can put its
// default colour there first and ignore the result.
bool annot_colour(QPDFObjectHandle annot, const char* key, gfx::Color4f& out)
{
    if (!annot.isDictionary())
        return false;
    QPDFObjectHandle a = annot.getKey(key);
    if (!a.isArray())
        return false;
    const int n = a.getArrayNItems();
    if (n != 1 && n != 3 && n != 4)
        return false;
    double v[4];
    for (int i = 0; i < n; ++i)
        if (!number_of(a.getArrayItem(i), v[i]))
            return false;
    for (int i = 0; i < n; ++i)
        v[i] = clamp_unit(v[i]);
    // CMYK is converted by scaling each complement by that of black: 0 1 1 0.5 gives red
    // (1-0)*(1-0.5) = 0.5 and green and blue 0. Clamping above keeps the products between 0 and 1.
    if (n == 1)
        out = {static_cast<float>(v[0]), static_cast<float>(v[0]), static_cast<float>(v[0]), 1};
    else if (n == 3)
        out = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 1};
    else
        out = {static_cast<float>((1 - v[0]) * (1 - v[3])), static_cast<float>((1 - v[1]) * (1 - v[3])),
               static_cast<float>((1 - v[2]) * (1 - v[3])), 1};
    return true;
}

// /BS /W is preferred, then the third number of /Border, then a width of 1. Negative widths become
// 0, which the square and circle drawing takes as no border at all.
double annot_border_width(QPDFObjectHandle annot)
{
    try {
        double w;
        QPDFObjectHandle bs = annot.getKey("/BS");
        if (bs.isDictionary() && number_of(bs.getKey("/W"), w))
            return std::max(0.0, w);
        QPDFObjectHandle border = annot.getKey("/Border");
        if (border.isArray() && border.getArrayNItems() >= 3 && number_of(border.getArrayItem(2), w))
            return std::max(0.0, w);
        return 1;
    } catch (const std::exception&) {
        return 1;
    }
}

// Finds the scale and shift that bring the appearance's box, once turned by its own /Matrix, onto
// the rectangle. A box of 0 0 10 20 with an identity matrix on the rectangle 100 100 120 140 gives
// scales of 2 and 2 and a shift of 100, 100. The result leaves the /Matrix itself out, so whoever
// draws the form has to apply both.
bool appearance_matrix(const double* box, const gfx::Matrix& matrix, const double* rect, gfx::Matrix& out)
{
    const double rw = rect[2] - rect[0], rh = rect[3] - rect[1];
    // Written as negations so that a NaN side is refused along with an empty one.
    if (!(rw > 0) || !(rh > 0))
        return false;
    gfx::Rect b;
    bool first = true;
    for (int i = 0; i < 4; ++i) {
        // The two low bits of i pick the corner: bit 0 chooses left or right, bit 1 bottom or top.
        // All four are needed, since under a rotation or skew the extremes can come from any of
        // them.
        const gfx::Point p = matrix.mapPoint({box[(i & 1) ? 2 : 0], box[(i & 2) ? 3 : 1]});
        if (!p.isFinite())
            return false;
        if (first) {
            b = gfx::Rect::LTRB(p.x, p.y, p.x, p.y);
            first = false;
        } else {
            b.joinPoint(p);
        }
    }
    // A box without width or height would divide by zero; that axis keeps its scale and is just
    // moved.
    const double sx = b.width() != 0 ? rw / b.width() : 1, sy = b.height() != 0 ? rh / b.height() : 1;
    out = gfx::Matrix{sx, 0, 0, sy, rect[0] - b.left * sx, rect[1] - b.top * sy};
    return true;
}

// Returns true when there is an appearance stream and a placement for it. Otherwise it returns
// false and the status gives the reason: 1 hidden by flags, 2 closed popup, 3 open popup that
// cannot be generated, 5 an appearance may be generated. In other failures the status keeps what
// the caller put there, so it has to be set beforehand, as callers do with 4. info.prepared is set
// for 5 as well as for success, so it is not the same as the return value.
bool prepare_annotation(QPDFObjectHandle annot, AnnotInfo& info, QPDFObjectHandle& appearance,
                        gfx::Matrix& placement, int& status, QPDFObjectHandle popup_parent)
{
    if (!annot.isDictionary())
        return false;
    info.subtype = annotation_subtype(annot);
    info.highlight = info.subtype == "/Highlight";
    QPDFObjectHandle f = annot.getKey("/F");
    // A missing or non-integer /F counts as no flags. Bit value 8 is NoZoom and 16 NoRotate; the
    // test below looks at 2 (Hidden) and 32 (NoView), and /F 36 is therefore hidden through its
    // 32.
    const long long flags = f.isInteger() ? f.getIntValue() : 0;
    info.no_zoom = (flags & 8) != 0;
    info.no_rotate = (flags & 16) != 0;
    if (flags & (2 | 32)) {
        status = 1;
        return false;
    }
    if (info.subtype == "/Popup") {
        bool open = false;
        // The parent's /Open decides if it is a boolean, whatever the popup says; the popup's own
        // /Open is asked next, and with neither the popup is closed.
        QPDFObjectHandle po = popup_parent.isDictionary() ? popup_parent.getKey("/Open") : QPDFObjectHandle::newNull();
        if (po.isBool())
            open = po.getBoolValue();
        else if (annot.getKey("/Open").isBool())
            open = annot.getKey("/Open").getBoolValue();
        if (!open) {
            status = 2;
            return false;
        }
    }
    QPDFObjectHandle ap = annot.getKey("/AP");
    QPDFObjectHandle n = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
    QPDFObjectHandle stream = QPDFObjectHandle::newNull();
    if (n.isStream()) {
        stream = n;
    } else if (n.isDictionary()) {
        QPDFObjectHandle as = annot.getKey("/AS");
        if (as.isName()) {
            // A state that /AS names but /N does not hold gives null here, and the annotation then
            // goes on as one without a stream.
            stream = n.getKey(as.getName());
        } else {
            // Without /AS a lone state is the obvious choice; with several there is no way to tell
            // which applies, so no stream is taken.
            std::set<std::string> keys = n.getKeys();
            if (keys.size() == 1)
                stream = n.getKey(*keys.begin());
        }
    }
    if (stream.isStream()) {
        double rect[4];
        if (!annot_rect(annot, rect))
            return false;
        std::copy(rect, rect + 4, info.rect);
        QPDFObjectHandle sd = stream.getDict();
        std::vector<double> box = array_numbers(sd.getKey("/BBox"));
        // Both the numbers read and the items in the array must come to four, so neither a short
        // box nor one with extra items is accepted.
        if (box.size() != 4 || sd.getKey("/BBox").getArrayNItems() != 4)
            return false;
        gfx::Matrix m;
        QPDFObjectHandle mo = sd.getKey("/Matrix");
        // An absent /Matrix leaves m as the identity; one that is present but cannot be read makes
        // the appearance unusable.
        if (!mo.isNull() && !read_matrix(mo, m))
            return false;
        if (!appearance_matrix(box.data(), m, rect, placement))
            return false;
        appearance = stream;
        status = 0;
        info.prepared = true;
        return true;
    }
    const std::string& s = info.subtype;
    // These are the subtypes draw_synthesised_appearance has a branch for. A popup qualifies only
    // with a parent, because its title and text are taken from there.
    const bool synthesisable = s == "/Text" || s == "/Square" || s == "/Circle" || s == "/Line" ||
                               s == "/Highlight" || (s == "/Popup" && popup_parent.isDictionary());
    double rect[4];
    if (synthesisable && annot_rect(annot, rect)) {
        std::copy(rect, rect + 4, info.rect);
        status = 5;
        info.prepared = true;
    } else if (s == "/Popup") {
        status = 3;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Session annotations
// ---------------------------------------------------------------------------

std::vector<int32_t> session_annotation_rows(const pdfm::Doc& doc, int row)
{
    // The result holds indexes into doc.minted, not object numbers, in the order of the row's
    // list. Entries that are out of range or no longer live are dropped, so positions in this list
    // shift when an annotation is deleted and should not be kept across edits.
    std::vector<int32_t> out;
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return out;
    for (int32_t i : doc.rows[static_cast<size_t>(row)].session_annots)
        if (i >= 0 && static_cast<size_t>(i) < doc.minted.size() && doc.minted[static_cast<size_t>(i)].live)
            out.push_back(i);
    return out;
}

// Counts each item of /Annots, hidden and malformed ones included, so hiding an annotation does
// not shift the indexes of those after it. The queries by index start the session annotations at
// this number.
int32_t stored_annotation_count(const pdfm::Doc& doc, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return 0;
    QPDFObjectHandle a = page_annots(doc, doc.rows[static_cast<size_t>(row)]);
    return a.isArray() ? a.getArrayNItems() : 0;
}

// Puts an empty dictionary into the scratch under each live minted number. This has to come before
// stored objects are copied in: qpdf numbers new objects above the highest it holds, so the copies
// cannot land on a number by which some text refers to a minted object.
void reserve_minted_numbers(const pdfm::Doc& doc, QPDF& scratch)
{
    // Reserved all at once: when the highest is there, so are the rest (a
    // pass loads every annotation of a page into one scratch, and must not
    // pay for every minted object at each).
    int32_t highest = 0;
    for (const pdfm::MintedObject& m : doc.minted)
        if (m.live && m.number > doc.highest_source_object())
            highest = std::max(highest, m.number);
    if (highest == 0)
        return;
    try {
        // A number that is already there, whether from an earlier call or not, ends the work; with
        // live minted objects 40 to 45, only 45 is looked up.
        if (!scratch.getObject(highest, 0).isNull())
            return;
    } catch (const std::exception&) {
    }
    for (const pdfm::MintedObject& m : doc.minted) {
        if (!m.live || m.number <= doc.highest_source_object())
            continue;
        try {
            // Slots already filled are left as they are, and a number that fails does not stop the
            // rest.
            if (scratch.getObject(m.number, 0).isNull())
                scratch.replaceObject(QPDFObjGen(m.number, 0), QPDFObjectHandle::newDictionary());
        } catch (const std::exception&) {
        }
    }
}

// Declared ahead because this function and resolve_minted_refs call each other.
QPDFObjectHandle resolve_minted_ref(pdfm::Doc& doc, int number, QPDF& scratch,
                                    std::map<int, QPDFObjectHandle>& cache, int depth);
static std::string name_stored_copies(pdfm::Doc& doc, const std::string& text, QPDF& scratch);

// Walks a dictionary or array in place and puts the loaded object where a reference names a live
// minted one. Direct containers are descended into, and the depth limit ends chains that go on too
// long. An exception stops the walk at this level and leaves the replacements already made.
void resolve_minted_refs(pdfm::Doc& doc, QPDFObjectHandle object, QPDF& scratch,
                         std::map<int, QPDFObjectHandle>& cache, int depth)
{
    if (depth > 8)
        return;
    try {
        auto replace = [&](QPDFObjectHandle v, auto&& set) {
            if (v.isIndirect()) {
                // Null means the number is not that of a live minted object, as for a copy of a
                // stored one; such a reference stays and resolves in the scratch.
                QPDFObjectHandle r = resolve_minted_ref(doc, v.getObjectID(), scratch, cache, depth);
                if (!r.isNull())
                    set(r);
            } else if (v.isDictionary() || v.isArray()) {
                resolve_minted_refs(doc, v, scratch, cache, depth + 1);
            }
        };
        if (object.isDictionary()) {
            // getKeys returns a set of its own, so replacing values during the loop does not
            // disturb it.
            for (const std::string& k : object.getKeys())
                replace(object.getKey(k), [&](QPDFObjectHandle r) { object.replaceKey(k, r); });
        } else if (object.isArray()) {
            for (int i = 0, n = object.getArrayNItems(); i < n; ++i)
                replace(object.getArrayItem(i), [&](QPDFObjectHandle r) { object.setArrayItem(i, r); });
        }
    } catch (const std::exception&) {
    }
}

// Loads one minted object into the scratch, with its own references resolved, or gives null when
// the number belongs to the file, is unknown or its text does not parse. The cache lasts for one
// walk by the caller and makes repeated references share one object.
QPDFObjectHandle resolve_minted_ref(pdfm::Doc& doc, int number, QPDF& scratch,
                                    std::map<int, QPDFObjectHandle>& cache, int depth)
{
    if (depth > 8 || number <= doc.highest_source_object())
        return QPDFObjectHandle::newNull();
    auto it = cache.find(number);
    if (it != cache.end())
        return it->second;
    const pdfm::MintedObject* m = nullptr;
    for (const pdfm::MintedObject& o : doc.minted)
        if (o.number == number && o.live) {
            m = &o;
            break;
        }
    if (!m)
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle result = QPDFObjectHandle::newNull();
    try {
        QPDFObjectHandle parsed =
            QPDFObjectHandle::parse(&scratch, name_stored_copies(doc, m->text, scratch), "pdfi::mintedref");
        if (m->is_stream) {
            // newStream sets the stream up with its bytes; the other keys of the text are then
            // added one by one, without /Length, which would otherwise replace the one that goes
            // with these bytes.
            result = QPDFObjectHandle::newStream(&scratch, m->bytes);
            if (parsed.isDictionary())
                for (const std::string& k : parsed.getKeys())
                    if (k != "/Length")
                        result.getDict().replaceKey(k, parsed.getKey(k));
        } else {
            result = parsed;
        }
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
    // Stored before descending, so that when A names B and B names A, the second visit to A finds
    // it here instead of parsing it again.
    cache[number] = result;
    resolve_minted_refs(doc, m->is_stream ? result.getDict() : result, scratch, cache, depth + 1);
    return result;
}

namespace {

// One reference "n g R" of a dictionary text, and where it stands.
struct TextRef {
    QPDFObjGen og;
    // Offset of the object number's first digit; the range up to end can be cut out and replaced
    // as a whole.
    size_t begin = 0;
    // Offset just past the R.
    size_t end = 0;
};

// The references of a dictionary text, outside strings and comments, at most
// `limit` of them.
std::vector<TextRef> text_references(const std::string& text, size_t limit)
{
    // A small scanner, not a parser: it steps over strings, comments and dictionary brackets and
    // remembers the integers seen in a row. An R right after at least two of them makes a
    // reference of the last two.
    std::vector<TextRef> out;
    // The integers just before, with where each begins.
    std::vector<std::pair<long long, size_t>> numbers;
    size_t i = 0;
    const size_t n = text.size();
    const auto is_space = pdfm::is_pdf_white;
    const auto is_delim = pdfm::is_pdf_delimiter;
    while (i < n && out.size() < limit) {
        const char c = text[i];
        if (is_space(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < n && text[i] != '\r' && text[i] != '\n')
                ++i;
        } else if (c == '(') {
            int depth = 0;
            for (; i < n; ++i) {
                if (text[i] == '\\') {
                    // Together with the loop's own step this passes the escaped character, so the
                    // \) in (a\)b) does not end the string.
                    ++i;
                } else if (text[i] == '(') {
                    ++depth;
                } else if (text[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
        } else if ((c == '<' || c == '>') && i + 1 < n && text[i + 1] == c) {
            // Taken as a pair, so that << is not mistaken for the start of a hexadecimal string,
            // which would swallow the text up to the next >.
            i += 2;
        } else if (c == '<') {
            while (i < n && text[i] != '>')
                ++i;
            // An unclosed string leaves i beyond n here, which the loop conditions allow for.
            ++i;
        } else {
            size_t j = i;
            while (j < n && !is_space(text[j]) && !is_delim(text[j]))
                ++j;
            // A delimiter standing alone, such as [ or /, becomes a one-character token, so the
            // scan moves on at each turn. It also clears the integers, which is why the name in
            // "/R" is no reference.
            if (j == i)
                j = i + 1;
            const std::string token = text.substr(i, j - i);
            const size_t at = i;
            i = j;
            if (token == "R" && numbers.size() >= 2) {
                // Only the last two integers count: in "[ 7 8 12 0 R ]" the reference is 12 0 and
                // begins at the 1 of 12, while 7 and 8 stay plain numbers.
                const long long num = numbers[numbers.size() - 2].first, gen = numbers.back().first;
                // Object numbers must be positive and fit an int, generations must lie within 0 to
                // 65535; otherwise the three tokens are passed over.
                if (num > 0 && num <= INT32_MAX && gen >= 0 && gen <= 65535)
                    out.push_back({QPDFObjGen(static_cast<int>(num), static_cast<int>(gen)),
                                   numbers[numbers.size() - 2].second, j});
                numbers.clear();
            } else if (token.size() < 12 && token.find_first_not_of("0123456789") == std::string::npos) {
                // The length test allows at most 11 digits, which stoll can hold without
                // overflowing.
                numbers.emplace_back(std::stoll(token), at);
            } else {
                numbers.clear();
            }
            continue;
        }
        // Reached after a comment, a string or a double bracket, while white space and plain
        // tokens continue above. Integers from before it no longer count towards a reference.
        numbers.clear();
    }
    return out;
}

}  // namespace

// A session annotation copied from a stored one names objects of the file
// (its appearance streams, a rectangle or border held apart), as do a
// re-authored widget's text and the minted appearances it names (fonts of
// /DR), which the scratch does not hold: each stored object the text names is copied into the
// scratch (taking along what it reaches) and the text names the copy instead,
// so that the annotation draws as it will once saved. At most 64 objects;
// pages are left named as they are.
static std::string name_stored_copies(pdfm::Doc& doc, const std::string& text, QPDF& scratch)
{
    if (!doc.qpdf)
        return text;
    std::string out;
    // Offset up to which the text has been carried over to out; it moves on only when a reference
    // is replaced, so skipped ones are taken along with the next stretch.
    size_t done = 0;
    // An object the text names twice is copied once, and both references get the same number.
    std::map<QPDFObjGen, QPDFObjGen> copies;
    for (const TextRef& ref : text_references(text, 64)) {
        // Minted objects are not in the file; their references keep their numbers for the
        // resolving step.
        if (ref.og.getObj() > doc.highest_source_object())
            continue;
        try {
            auto it = copies.find(ref.og);
            if (it == copies.end()) {
                QPDFObjectHandle stored = doc.qpdf->getObject(ref.og);
                if (stored.isNull() || stored.isPageObject() || stored.isPagesObject())
                    continue;
                it = copies.emplace(ref.og, scratch.copyForeignObject(stored).getObjGen()).first;
            }
            // With copy 57 for object 12, "/AP 12 0 R /F 4" becomes "/AP 57 0 R /F 4". The output
            // is touched only once the copy exists, so a copy that fails leaves its reference as
            // written.
            out.append(text, done, ref.begin - done);
            out += std::to_string(it->second.getObj()) + " " + std::to_string(it->second.getGen()) + " R";
            done = ref.end;
        } catch (const std::exception&) {
        }
    }
    if (done == 0)
        return text;
    out.append(text, done, std::string::npos);
    return out;
}

// Turns a minted annotation's text into an object of the scratch, with its normal appearance
// filled in when /N names a live minted stream. Text that does not parse gives null, which callers
// skip. The scratch owns the result and has to stay alive while the annotation is in use.
QPDFObjectHandle load_session_annotation(pdfm::Doc& doc, const pdfm::MintedObject& minted, QPDF& scratch)
{
    // Has to precede name_stored_copies, whose copies take new numbers in the scratch.
    reserve_minted_numbers(doc, scratch);
    QPDFObjectHandle annot = QPDFObjectHandle::newNull();
    try {
        annot = QPDFObjectHandle::parse(&scratch, name_stored_copies(doc, minted.text, scratch), "pdfi::sessionannot");
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
    try {
        QPDFObjectHandle ap = annot.isDictionary() ? annot.getKey("/AP") : QPDFObjectHandle::newNull();
        QPDFObjectHandle n = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
        // Only a reference is replaced; a direct dictionary of states stays as parsed.
        if (n.isIndirect()) {
            const int num = n.getObjectID();
            for (const pdfm::MintedObject& o : doc.minted) {
                if (o.number != num || !o.live || !o.is_stream)
                    continue;
                QPDFObjectHandle s = QPDFObjectHandle::newStream(&scratch, o.bytes);
                QPDFObjectHandle d = QPDFObjectHandle::parse(&scratch, o.text, "pdfi::sessionannotAP");
                if (d.isDictionary()) {
                    s.replaceDict(d);
                    // The text may carry a /Length of its own that does not fit the bytes handed
                    // over.
                    s.getDict().removeKey("/Length");
                }
                std::map<int, QPDFObjectHandle> cache;
                // The stream's dictionary can name further minted objects, for instance in its
                // /Resources, which in the scratch are just empty placeholders until this walk
                // puts the real ones in.
                resolve_minted_refs(doc, s.getDict(), scratch, cache, 0);
                ap.replaceKey("/N", s);
                break;
            }
        }
    } catch (const std::exception&) {
    }
    return annot;
}

// Rebuilds a stored annotation that has an override by parsing the override's text into the given
// scratch, so that what it refers to can be reached there. Anything without a usable override, or
// whose text fails to parse as a dictionary, comes back as effective_object gives it.
QPDFObjectHandle load_overridden_annotation(pdfm::Doc& doc, QPDFObjectHandle entry, QPDF& scratch)
{
    QPDFObjectHandle current = pdfm::effective_object(doc, entry);
    // An object still owned by the file's own QPDF is the stored one, and there is nothing to
    // rebuild.
    if (!entry.isIndirect() || !doc.qpdf || !current.isDictionary() || current.getOwningQPDF() == doc.qpdf.get())
        return current;
    auto it = doc.overrides.find(entry.getObjGen());
    if (it == doc.overrides.end() || it->second.text.empty())
        return current;
    try {
        reserve_minted_numbers(doc, scratch);
        QPDFObjectHandle annot = QPDFObjectHandle::parse(&scratch, name_stored_copies(doc, it->second.text, scratch),
                                                         "pdfi::overriddenannot");
        if (!annot.isDictionary())
            return current;
        QPDFObjectHandle ap = annot.getKey("/AP");
        if (ap.isDictionary()) {
            std::map<int, QPDFObjectHandle> cache;
            // Here the whole /AP is walked, so minted streams held under the states of /N are put
            // in as well as a plain /N.
            resolve_minted_refs(doc, ap, scratch, cache, 0);
        }
        return annot;
    } catch (const std::exception&) {
        return current;
    }
}

// Looks for the annotation a popup belongs to, first through the popup's /Parent, then by
// searching the page's /Annots for one whose /Popup refers to it. The search needs an indirect
// popup, since a direct one has no number to be named by. Null means no parent was found.
QPDFObjectHandle stored_popup_parent(QPDFObjectHandle popup, QPDFObjectHandle annots)
{
    try {
        if (!popup.isDictionary())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle parent = popup.getKey("/Parent");
        if (parent.isDictionary())
            return parent;
        if (popup.isIndirect() && annots.isArray()) {
            const QPDFObjGen og = popup.getObjGen();
            for (int i = 0, n = annots.getArrayNItems(); i < n; ++i) {
                QPDFObjectHandle a = annots.getArrayItem(i);
                if (!a.isDictionary())
                    continue;
                QPDFObjectHandle p = a.getKey("/Popup");
                if (p.isIndirect() && p.getObjGen() == og)
                    return a;
            }
        }
    } catch (const std::exception&) {
    }
    return QPDFObjectHandle::newNull();
}

// Does the same for a popup made in the session, searching the row's live session annotations and
// taking the first that names it. Comparing object numbers is enough, as minted objects have
// generation 0.
QPDFObjectHandle session_popup_parent(pdfm::Doc& doc, int row, const pdfm::MintedObject& popup, QPDF& scratch)
{
    if (popup.number < 1)
        return QPDFObjectHandle::newNull();
    try {
        for (int32_t i : session_annotation_rows(doc, row)) {
            const pdfm::MintedObject& m = doc.minted[static_cast<size_t>(i)];
            if (&m == &popup)
                continue;
            // The bare text is enough: a parent is asked for its /Open, /T, /Contents and /Rect,
            // so its appearance is not loaded.
            QPDFObjectHandle a = QPDFObjectHandle::parse(&scratch, m.text, "pdfi::sessionpopupparent");
            if (!a.isDictionary())
                continue;
            QPDFObjectHandle p = a.getKey("/Popup");
            if (p.isIndirect() && p.getObjectID() == popup.number)
                return a;
        }
    } catch (const std::exception&) {
    }
    return QPDFObjectHandle::newNull();
}

namespace {

// Makes an empty document that can own parsed objects and streams. The caller has to keep it for
// as long as it uses handles made in it, which is why the drawing code declares its scratches
// outside the blocks that fill them.
std::unique_ptr<QPDF> new_scratch()
{
    auto q = std::make_unique<QPDF>();
    q->setSuppressWarnings(true);
    q->emptyPDF();
    return q;
}

bool stored_hidden(const pdfm::PageRow& row, QPDFObjectHandle entry)
{
    // The hidden list holds object identifiers, so a direct entry, which has none, cannot be on
    // it.
    if (!entry.isIndirect())
        return false;
    return std::find(row.hidden_annots.begin(), row.hidden_annots.end(), entry.getObjGen()) !=
           row.hidden_annots.end();
}

}  // namespace

// ---------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------

ResScope annotation_parent_scope(const pdfm::PageRow& row) { return page_scope(row); }

// Draws the stored annotations first and the session ones after them, so later marks cover earlier
// ones. Each annotation has its own try block: one that fails is counted as malformed and the pass
// goes on, while a row outside the document throws at once.
void Interp::draw_annotations()
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        throw std::out_of_range("draw_annotations: no such page");
    const pdfm::PageRow& pr = doc.rows[static_cast<size_t>(row)];
    ResScope parent = annotation_parent_scope(pr);
    // One scratch for the pass: the copies it holds of the file's objects
    // that session annotations name are made once, under numbers no other
    // copy has (caches of this render know foreign objects by number).
    std::unique_ptr<QPDF> scratch;
    // Created on first use, so a page with neither kind of annotation makes none. It is declared
    // outside the loops because the loaded annotations live in it while they are drawn.
    auto session_scratch = [&]() -> QPDF& {
        if (!scratch)
            scratch = new_scratch();
        return *scratch;
    };
    QPDFObjectHandle annots = page_annots(doc, pr);
    if (annots.isArray()) {
        for (int i = 0, n = annots.getArrayNItems(); i < n; ++i) {
            QPDFObjectHandle entry = QPDFObjectHandle::newNull();
            try {
                entry = annots.getArrayItem(i);
                if (stored_hidden(pr, entry))
                    continue;
                // An /Annots entry can itself refer to a minted object, which the file does not
                // hold; it is then loaded from its minted text and identified by its minted
                // number.
                if (const int32_t m = minted_entry_row(doc, entry); m >= 0) {
                    const pdfm::MintedObject& minted = doc.minted[static_cast<size_t>(m)];
                    QPDFObjectHandle a = load_session_annotation(doc, minted, session_scratch());
                    if (!a.isNull())
                        draw_annotation(a, parent, QPDFObjectHandle::newNull(), QPDFObjGen(minted.number, 0));
                    continue;
                }
                QPDFObjectHandle popup_parent = QPDFObjectHandle::newNull();
                // The parent is looked up from the raw entry and the page's array, before any
                // override of the popup is loaded.
                if (annotation_subtype(entry) == "/Popup")
                    popup_parent = stored_popup_parent(entry, annots);
                // The identifier goes along separately because an annotation rebuilt in the
                // scratch no longer carries the number it has in the file. A direct entry passes
                // the empty one.
                draw_annotation(load_overridden_annotation(doc, entry, session_scratch()), parent, popup_parent,
                                entry.isIndirect() ? entry.getObjGen() : QPDFObjGen());
            } catch (const std::exception&) {
                stats.malformed_ops++;
            }
        }
    }
    for (int32_t i : session_annotation_rows(doc, row)) {
        try {
            const pdfm::MintedObject& m = doc.minted[static_cast<size_t>(i)];
            QPDFObjectHandle a = load_session_annotation(doc, m, session_scratch());
            if (a.isNull())
                continue;
            QPDFObjectHandle popup_parent = QPDFObjectHandle::newNull();
            if (annotation_subtype(a) == "/Popup")
                popup_parent = session_popup_parent(doc, row, m, session_scratch());
            // The minted number with generation 0 stands in for a file identifier here.
            draw_annotation(a, parent, popup_parent, QPDFObjGen(m.number, 0));
        } catch (const std::exception&) {
            stats.malformed_ops++;
        }
    }
}

namespace {

// An annotation flagged not to turn with the page (/F 16) stays upright on a
// turned page: the quarter turn about its upper-left corner that undoes the
// page's turn (identity on a page that is not turned), as readers draw it.
gfx::Matrix upright_turn(const gfx::Matrix& page_to_device, const double* rect)
{
    // Tries the three quarter turns about the upper-left corner and looks for the one after which
    // the annotation's x axis points straight to the right on the device.
    for (int q = 1; q < 4; ++q) {
        const gfx::Matrix turn = gfx::Matrix::RotateDeg(90.0 * q, {rect[0], rect[3]});
        const gfx::Point x = (page_to_device * turn).mapVector({1, 0});
        // The tolerance is relative to the vector's length, so the test gives the same answer at
        // any zoom.
        if (x.x > 0 && std::fabs(x.y) <= 1e-9 * x.x) {
            // Only when the page itself is turned: unturned, q = 0 would do.
            const gfx::Point plain = page_to_device.mapVector({1, 0});
            return plain.x > 0 && std::fabs(plain.y) <= 1e-9 * plain.x ? gfx::Matrix() : turn;
        }
    }
    // Also reached when the page is turned by something other than a quarter turn; the annotation
    // then turns with the page.
    return gfx::Matrix();
}

}  // namespace

// Draws one annotation, or counts why it was not drawn. The appearance prepare_annotation finds
// can be replaced in two ways for widgets: by one made from the field's value, or by a redrawn
// toggle. Whatever stream remains is painted as a form; without one, the status decides between
// generating marks and just counting.
void Interp::draw_annotation(QPDFObjectHandle annot, const ResScope& parent_scope, QPDFObjectHandle popup_parent,
                             QPDFObjGen stored)
{
    if (!canvas)
        return;
    // Stays at 4 when prepare_annotation finds no reason of its own, and made_from_value relies on
    // that.
    int status = 4;
    AnnotInfo info;
    QPDFObjectHandle appearance = QPDFObjectHandle::newNull();
    gfx::Matrix placement;
    bool ready = prepare_annotation(annot, info, appearance, placement, status, popup_parent);
    // Hidden by optional content (counted); else the flags this pass ignores are counted.
    auto hidden = [&] {
        // Both drawing paths call this just before they paint, and they exclude each other, so an
        // annotation is counted at most once. An ignored NoZoom flag is counted only for one that
        // is shown.
        QPDFObjectHandle oc = annot.getKey("/OC");
        if (oc.isDictionary() && oc_hidden_by(oc)) {
            stats.oc_annots_hidden++;
            return true;
        }
        if (info.no_zoom)
            stats.annots_flags_ignored++;
        return false;
    };
    // A text or choice field drawn from its value where the viewer is to
    // make its appearance.
    std::unique_ptr<QPDF> value_scratch;
    // Declared at this level because the stream, its scratch and its resources are still needed
    // when the form is drawn further down.
    ResScope value_scope;
    bool from_value = false;
    if (made_from_value(info, ready, status, appearance)) {
        double rect[4];
        FieldValueAppearance made;
        if (annot_rect(annot, rect) && field_value_appearance(doc, annot, stored, rect, ready, made)) {
            try {
                value_scratch = new_scratch();
                QPDFObjectHandle s = QPDFObjectHandle::newStream(value_scratch.get(), made.content);
                QPDFObjectHandle d = s.getDict();
                d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
                d.replaceKey("/BBox", QPDFObjectHandle::parse("[ 0 0 " + pdfc::format_number(made.w) + " " +
                                                              pdfc::format_number(made.h) + " ]"));
                // The same box as the /BBox written above, since the placement has to fit what the
                // form will be clipped to.
                const double box[4] = {0, 0, made.w, made.h};
                const double* m = made.matrix;
                // A widget turned by /MK /R: the form turns its content.
                if (m[0] != 1 || m[1] != 0 || m[2] != 0 || m[3] != 1 || m[4] != 0 || m[5] != 0) {
                    QPDFObjectHandle matrix = QPDFObjectHandle::newArray();
                    for (int i = 0; i < 6; ++i)
                        matrix.appendItem(QPDFObjectHandle::newReal(m[i], 6));
                    d.replaceKey("/Matrix", matrix);
                }
                gfx::Matrix placed;
                // An empty rectangle fails here, and the annotation goes on with whatever
                // prepare_annotation found.
                if (appearance_matrix(box, pdf_matrix(m[0], m[1], m[2], m[3], m[4], m[5]), rect, placed)) {
                    make_res_scope(field_value_resources(doc, made.resources), value_scope);
                    // This points at the caller's scope, which lives until this call returns.
                    value_scope.parent = &parent_scope;
                    // The outer variables change only from here on, after the steps that may
                    // throw, so a failure leaves an earlier appearance and its placement in force.
                    appearance = s;
                    placement = placed;
                    std::copy(rect, rect + 4, info.rect);
                    info.prepared = true;
                    ready = from_value = true;
                    stats.annots_synth_ap++;
                }
            } catch (const std::exception&) {
                from_value = false;
            }
        }
    }
    if (ready) {
        if (hidden())
            return;
        std::unique_ptr<QPDF> scratch;
        // A field drawn from its value already has its final stream, so the toggle check is for
        // the others.
        if (info.subtype == "/Widget" && !from_value) {
            // An empty result leaves the stored appearance in place.
            std::string content = stateless_toggle_appearance(doc, annot, info.rect);
            if (!content.empty()) {
                scratch = new_scratch();
                QPDFObjectHandle s = QPDFObjectHandle::newStream(scratch.get(), content);
                const double w = info.rect[2] - info.rect[0], h = info.rect[3] - info.rect[1];
                auto real = [](double v) {
                    // Rounds to thousandths before formatting: 17.23456 is written as 17.235.
                    std::string t = pdfc::format_number(std::round(v * 1000) / 1000);
                    return QPDFObjectHandle::parse(t);
                };
                QPDFObjectHandle d = s.getDict();
                d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
                QPDFObjectHandle bbox = QPDFObjectHandle::newArray();
                bbox.appendItem(real(0));
                bbox.appendItem(real(0));
                bbox.appendItem(real(w));
                bbox.appendItem(real(h));
                d.replaceKey("/BBox", bbox);
                const double box[4] = {0, 0, w, h};
                gfx::Matrix m;
                if (appearance_matrix(box, gfx::Matrix(), info.rect, m)) {
                    appearance = s;
                    placement = m;
                    stats.annots_synth_ap++;
                }
            }
        }
        const int saved = canvas->save();
        canvas->setMatrix(base);
        reset_state();
        // Read from the right: the placement brings the form onto the rectangle, the upright turn
        // acts in page space about the rectangle's corner, and the page's own matrix comes last.
        // Another order would turn about the wrong point.
        gs.ctm = initial_ctm * (info.no_rotate ? upright_turn(initial_ctm, info.rect) : gfx::Matrix()) * placement;
        // Patterns used inside the appearance take their origin from the placed form instead of
        // from the page.
        pattern_base = gs.ctm;
        // A form made from a field's value finds its fonts in the scope built with it; stored and
        // toggle streams use the page's.
        draw_form(appearance, from_value ? value_scope : parent_scope, 0);
        canvas->restoreToCount(saved);
        canvas->setMatrix(base);
        stats.annots_drawn++;
        return;
    }
    // Without a stream, status 5 is the one case that still paints; the others only add to a
    // counter, and the default takes in annotations whose rectangle or box was unusable.
    switch (status) {
    case 1: stats.annots_hidden++; break;
    case 2: stats.annots_popup_closed++; break;
    case 3: stats.annots_popup_open++; break;
    case 5: {
        if (hidden())
            return;
        draw_synthesised_appearance(annot, info, popup_parent);
        stats.annots_synth_ap++;
        break;
    }
    default: stats.annots_no_ap++; break;
    }
}

// ---------------------------------------------------------------------------
// Generated appearances
// ---------------------------------------------------------------------------

namespace {

gfx::Color4f hex(uint32_t rgb)
{
    // Takes 0xRRGGBB; the top byte is set to make the colour opaque.
    return gfx::Color4f::FromColor(0xFF000000u | rgb);
}

gfx::Paint solid(const gfx::Color4f& c, bool stroke, double width = 1)
{
    gfx::Paint p;
    p.setColor4f(c);
    p.setAntiAlias(true);
    if (stroke) {
        p.setStyle(gfx::PaintStyle::Stroke);
        p.setStrokeWidth(width);
    }
    return p;
}

}  // namespace

// Draws one line with its baseline starting at x, y, in a space where y points upwards. Glyphs are
// set side by side by their plain advances, and text from the first NUL onwards is dropped.
void draw_popup_line(gfx::Canvas* canvas, const gfx::TypefaceRef& tf, const std::string& text, double x, double y,
                     double size)
{
    if (text.empty() || !(size > 0) || !tf || !canvas)
        return;
    const std::string line = text.substr(0, text.find('\0'));
    gfx::GlyphRun run;
    run.typeface = tf;
    run.size = size;
    std::vector<uint16_t> glyphs = tf->textToGlyphs(line);
    double pen = 0;
    for (uint16_t g : glyphs) {
        run.glyphs.push_back(g);
        run.positions.push_back({pen, 0});
        pen += tf->glyphAdvance(g, size);
    }
    canvas->save();
    canvas->translate(x, y);
    // Glyph runs are laid out with y downwards, so the axis is turned over about the baseline;
    // otherwise the text would be upside down.
    canvas->scale(1, -1);
    canvas->drawGlyphRun(run, solid(hex(0x000000), false));
    canvas->restore();
}

// Fills lines greedily at size 9 and moves y down past each, so that the caller can go on with the
// next paragraph from there.
void wrap_popup_paragraph(gfx::Canvas* canvas, const gfx::TypefaceRef& tf, const std::string& paragraph,
                          double x, double& y, double bottom, double width)
{
    std::vector<std::string> words;
    std::string w;
    for (char c : paragraph) {
        // Runs of spaces and tabs separate words without making empty ones, so lines are joined
        // again with single spaces.
        if (c == ' ' || c == '\t') {
            if (!w.empty())
                words.push_back(std::move(w));
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        words.push_back(std::move(w));
    auto emit = [&](const std::string& line) {
        // A line is drawn as long as its baseline is at most 6 below the bottom: with bottom 100,
        // one at 94 still is and one at 93 is not. The part that hangs over is cut by the caller's
        // clip. Once below, y stops moving, so the remaining lines are skipped too.
        if (y >= bottom + 3 - 9) {
            draw_popup_line(canvas, tf, line, x, y, 9);
            // The line spacing is 1.25 times the text size of 9.
            y -= 11.25;
        }
    };
    std::string line;
    for (const std::string& word : words) {
        std::string candidate = line.empty() ? word : line + " " + word;
        // A word wider than the line is not broken: with the line still empty, it is taken whole
        // and runs past the edge. Without a typeface or with no width left, everything goes on one
        // line.
        if (width > 0 && tf && !line.empty() && tf->measureText(candidate, 9) > width) {
            emit(line);
            line = word;
        } else {
            line = std::move(candidate);
        }
    }
    // A paragraph of nothing but spaces arrives here with an empty line, which paints nothing but
    // still takes up its height.
    emit(line);
}

void Interp::draw_synthesised_appearance(QPDFObjectHandle annot, const AnnotInfo& info,
                                         QPDFObjectHandle popup_parent)
{
    if (!canvas)
        return;
    const int saved = canvas->save();
    // Unlike the stream path, which goes through gs.ctm, the marks below are drawn straight on the
    // canvas, so the page's matrix is set on it and coordinates can be those of /Rect.
    canvas->setMatrix(base * initial_ctm * (info.no_rotate ? upright_turn(initial_ctm, info.rect) : gfx::Matrix()));
    const double x0 = info.rect[0], y0 = info.rect[1], x1 = info.rect[2], y1 = info.rect[3];
    const std::string& s = info.subtype;
    // The annotation's constant opacity (/CA) is that of each mark the
    // appearance made here paints, as if its content stream set it; a
    // popup window keeps its own.
    double opacity = 1;
    if (number_of(annot.getKey("/CA"), opacity))
        opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    auto faded = [opacity](const gfx::Color4f& c, bool stroke, double width = 1) {
        gfx::Paint p = solid(c, stroke, width);
        // Multiplies instead of setting, so an alpha the colour already has is kept in proportion.
        p.setAlphaf(p.alphaf() * opacity);
        return p;
    };
    gfx::TypefaceRef helvetica = match_system_typeface("Helvetica", QPDFObjectHandle::newNull());
    if (s == "/Square" || s == "/Circle") {
        const double w = annot_border_width(annot);
        // A stroke lies half on each side of its path, so the shape is drawn in by half the width:
        // on a rectangle from 0 to 100 with width 4, the path runs from 2 to 98 and the border
        // ends exactly at the edges.
        const gfx::Rect r = gfx::Rect::LTRB(x0 + w / 2, y0 + w / 2, x1 - w / 2, y1 - w / 2);
        gfx::Color4f interior;
        // The fill is optional and goes first, so that the border is painted over its edge.
        if (annot_colour(annot, "/IC", interior)) {
            if (s == "/Circle")
                canvas->drawOval(r, faded(interior, false));
            else
                canvas->drawRect(r, faded(interior, false));
        }
        if (w > 0) {
            gfx::Color4f c = hex(0x000000);
            // The result is not needed: without a usable /C the black set above remains.
            annot_colour(annot, "/C", c);
            if (s == "/Circle")
                canvas->drawOval(r, faded(c, true, w));
            else
                canvas->drawRect(r, faded(c, true, w));
        }
    } else if (s == "/Line") {
        std::vector<double> l;
        try {
            l = array_numbers(annot.getKey("/L"));
        } catch (const std::exception&) {
        }
        if (l.size() == 4 && annot.getKey("/L").getArrayNItems() == 4) {
            gfx::Color4f c = hex(0x000000);
            annot_colour(annot, "/C", c);
            // The minimum keeps a line visible even when its border width is 0.
            gfx::Paint p = faded(c, true, std::max(annot_border_width(annot), 0.4));
            p.setStrokeCap(gfx::StrokeCap::Round);
            gfx::Path path;
            path.moveTo(l[0], l[1]);
            path.lineTo(l[2], l[3]);
            canvas->drawPath(path, p);
        }
    } else if (s == "/Highlight") {
        gfx::Color4f c = hex(0xFFFF00);
        annot_colour(annot, "/C", c);
        gfx::Paint p = faded(c, false);
        // Multiplying darkens instead of covering, so the text under the highlight stays readable.
        p.setBlendMode(gfx::BlendMode::Multiply);
        std::vector<double> q;
        try {
            q = array_numbers(annot.getKey("/QuadPoints"));
        } catch (const std::exception&) {
        }
        // Each quadrilateral takes eight numbers; an incomplete one at the end is ignored.
        for (size_t i = 0; i + 8 <= q.size(); i += 8) {
            gfx::Path path;
            path.moveTo(q[i], q[i + 1]);
            path.lineTo(q[i + 2], q[i + 3]);
            // The last two points are taken in swapped order. Quads usually list upper left, upper
            // right, lower left, lower right, so (0,10) (50,10) (0,0) (50,0) has to be walked as
            // first, second, fourth, third; in stored order the outline would cross itself.
            path.lineTo(q[i + 6], q[i + 7]);
            path.lineTo(q[i + 4], q[i + 5]);
            path.close();
            canvas->drawPath(path, p);
        }
    } else if (s == "/Text") {
        // The margin, and the stroke width below, follow the shorter side, so the sheet's line
        // weight does not grow with a long rectangle. On 20 by 20 the margin is 2.4 and the sheet
        // 15.2 wide and high, with a corner fold of about 5.17.
        const double sz = std::min(x1 - x0, y1 - y0);
        const double m = 0.12 * sz;
        const double L = x0 + m, R = x1 - m, B = y0 + m, T = y1 - m, W = R - L, H = T - B;
        // A rectangle too small or empty leaves no room for the sheet, and nothing is painted.
        if (W > 0 && H > 0) {
            const double fold = 0.34 * std::min(W, H);
            gfx::Path sheet;
            sheet.moveTo(L, B);
            sheet.lineTo(L, T);
            sheet.lineTo(R - fold, T);
            sheet.lineTo(R, T - fold);
            sheet.lineTo(R, B);
            sheet.close();
            gfx::Color4f c = hex(0xFFFF00);
            annot_colour(annot, "/C", c);
            canvas->drawPath(sheet, faded(c, false));
            const double sw = std::max(0.045 * sz, 0.4);
            gfx::Paint outline = faded(hex(0x40330D), true, sw);
            outline.setStrokeJoin(gfx::StrokeJoin::Round);
            outline.setStrokeCap(gfx::StrokeCap::Round);
            canvas->drawPath(sheet, outline);
            gfx::Path f;
            f.moveTo(R - fold, T);
            f.lineTo(R - fold, T - fold);
            f.lineTo(R, T - fold);
            canvas->drawPath(f, outline);
            gfx::Paint lines = outline;
            lines.setStrokeWidth(std::max(0.8 * sw, 0.4));
            for (int i = 0; i < 3; ++i) {
                const double y = B + H * (0.32 + 0.2 * i);
                // The lines rise from the bottom, so i = 2 is the uppermost and may meet the
                // folded corner; it ends where the fold begins if that comes first. On the 20 by
                // 20 icon it stops at about 12.43, the other two at about 14.86.
                const double end = i == 2 ? std::min(R - fold, R - 0.18 * W) : R - 0.18 * W;
                canvas->drawLine({L + 0.18 * W, y}, {end, y}, lines);
            }
        }
    } else if (s == "/Popup") {
        std::string title, contents;
        double pr[4];
        bool have_parent_rect = false;
        // What the window shows comes from the parent annotation; if a string cannot be read, the
        // window is still drawn, without what is missing.
        if (popup_parent.isDictionary()) {
            try {
                if (popup_parent.getKey("/T").isString())
                    title = popup_parent.getKey("/T").getUTF8Value();
                if (popup_parent.getKey("/Contents").isString())
                    contents = popup_parent.getKey("/Contents").getUTF8Value();
            } catch (const std::exception&) {
            }
            have_parent_rect = annot_rect(popup_parent, pr);
        }
        if (have_parent_rect) {
            gfx::Paint p = solid(hex(0x8C783C), true, 0.75);
            // Joins the middle of the parent's rectangle to the window's upper-left corner. It is
            // drawn first, so the window covers it where they overlap.
            canvas->drawLine({(pr[0] + pr[2]) / 2, (pr[1] + pr[3]) / 2}, {x0, y1}, p);
        }
        const gfx::Rect body = gfx::Rect::LTRB(x0, y0, x1, y1);
        canvas->drawRect(body, solid(hex(0xFFFCD6), false));
        // The title bar takes 28 percent of the height, up to 16: a window 50 high gets 14, one
        // 100 high gets 16.
        const double t = std::min(0.28 * (y1 - y0), 16.0);
        canvas->drawRect(gfx::Rect::LTRB(x0, y1 - t, x1, y1), solid(hex(0xFFE47A), false));
        // Outlined after both fills, which would otherwise cover the inner half of the line.
        canvas->drawRect(body, solid(hex(0x8C783C), true, 0.75));
        canvas->save();
        // Long titles, unbroken words and the lowest text line can reach beyond the window, and
        // the clip cuts them at its edge.
        canvas->clipRect(body, false);
        if (!title.empty()) {
            // The title's size follows the bar but stays between 6 and 10; a bar of 16 gives 9.92.
            const double ts = std::min(std::max(0.62 * t, 6.0), 10.0);
            draw_popup_line(canvas, helvetica, title, x0 + 3, (y1 - t) + (t - ts) / 2 + 0.18 * ts, ts);
        }
        // The first baseline lies a gap of 3 and one text size of 9 below the title bar.
        double y = y1 - t - 3 - 9;
        const double width = (x1 - x0) - 6;
        size_t start = 0;
        // Runs one step past the last character, so that a final paragraph without a line break is
        // also written.
        for (size_t i = 0; i <= contents.size(); ++i) {
            const bool end = i == contents.size();
            if (!end && contents[i] != '\r' && contents[i] != '\n')
                continue;
            const std::string para = contents.substr(start, i - start);
            // A blank line moves down by one line height; the empty rest after a final line break
            // does not.
            if (para.empty() && !end)
                y -= 11.25;
            else if (!para.empty())
                wrap_popup_paragraph(canvas, helvetica, para, x0 + 3, y, y0, width);
            // A CR followed by LF is one break; counted twice it would add a blank line.
            if (!end && contents[i] == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        canvas->restore();
    }
    canvas->restoreToCount(saved);
    canvas->setMatrix(base);
}

}  // namespace pdfi::detail

// ---------------------------------------------------------------------------
// Queries by index
// ---------------------------------------------------------------------------

namespace pdfi {

namespace {

// Fetches annotation `index` of a row; the scratch keeps session objects alive.
bool fetch_annotation(pdfm::Doc& doc, int row, int index, QPDFObjectHandle& annot, QPDFObjectHandle& popup_parent,
                      std::unique_ptr<QPDF>& scratch, QPDFObjGen* stored_ref = nullptr)
{
    // Indexes cover the page's /Annots items first and the live session annotations after them, in
    // the order annotation_count adds them up. With 3 stored and 2 session annotations, index 4 is
    // the second session one.
    if (!doc.is_open() || row < 0 || static_cast<size_t>(row) >= doc.rows.size() || index < 0)
        return false;
    const pdfm::PageRow& pr = doc.rows[static_cast<size_t>(row)];
    const int stored = detail::stored_annotation_count(doc, row);
    try {
        if (index < stored) {
            QPDFObjectHandle annots = detail::page_annots(doc, pr);
            QPDFObjectHandle entry = annots.getArrayItem(index);
            // Handled as in the drawing pass: an entry naming a minted object is loaded from its
            // minted text and gets no popup parent.
            if (const int32_t m = detail::minted_entry_row(doc, entry); m >= 0) {
                scratch = std::make_unique<QPDF>();
                scratch->setSuppressWarnings(true);
                scratch->emptyPDF();
                const pdfm::MintedObject& minted = doc.minted[static_cast<size_t>(m)];
                annot = detail::load_session_annotation(doc, minted, *scratch);
                if (stored_ref)
                    *stored_ref = QPDFObjGen(minted.number, 0);
                return !annot.isNull();
            }
            if (detail::annotation_subtype(entry) == "/Popup")
                popup_parent = detail::stored_popup_parent(entry, annots);
            if (stored_ref && entry.isIndirect())
                *stored_ref = entry.getObjGen();
            annot = pdfm::effective_object(doc, entry);
            // Other stored annotations are read as they are and leave the caller's scratch empty.
            if (entry.isIndirect() && doc.overrides.count(entry.getObjGen()) != 0) {
                // As the page's pass draws it: the override's text names the
                // file's objects, which its parse in the document's scratch
                // does not reach (a toggled checkbox would show no state).
                scratch = std::make_unique<QPDF>();
                scratch->setSuppressWarnings(true);
                scratch->emptyPDF();
                annot = detail::load_overridden_annotation(doc, entry, *scratch);
            }
            return true;
        }
        std::vector<int32_t> rows = detail::session_annotation_rows(doc, row);
        // Position among the session annotations, not an index into doc.minted; rows translates
        // it.
        const size_t k = static_cast<size_t>(index - stored);
        if (k >= rows.size())
            return false;
        const pdfm::MintedObject& m = doc.minted[static_cast<size_t>(rows[k])];
        scratch = std::make_unique<QPDF>();
        scratch->setSuppressWarnings(true);
        scratch->emptyPDF();
        annot = detail::load_session_annotation(doc, m, *scratch);
        if (annot.isNull())
            return false;
        if (stored_ref)
            *stored_ref = QPDFObjGen(m.number, 0);
        if (detail::annotation_subtype(annot) == "/Popup")
            popup_parent = detail::session_popup_parent(doc, row, m, *scratch);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Gives the upper bound for the index taken by the other queries. Hidden entries are included, so
// a valid index does not mean that something will be drawn.
int32_t annotation_count(pdfm::Doc& doc, int row)
{
    if (!doc.is_open() || row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return 0;
    return detail::stored_annotation_count(doc, row) +
           static_cast<int32_t>(detail::session_annotation_rows(doc, row).size());
}

// Describes one annotation without drawing it. An index out of range, a failed fetch or an
// exception gives a default record, while an annotation that merely cannot be drawn still reports
// its subtype and flags. A negative index is refused by fetch_annotation.
AnnotInfo annotation_info(pdfm::Doc& doc, int row, int index)
{
    AnnotInfo info;
    if (index >= annotation_count(doc, row))
        return info;
    QPDFObjectHandle annot = QPDFObjectHandle::newNull(), parent = QPDFObjectHandle::newNull();
    std::unique_ptr<QPDF> scratch;
    QPDFObjGen stored;
    if (!fetch_annotation(doc, row, index, annot, parent, scratch, &stored))
        return info;
    QPDFObjectHandle ap = QPDFObjectHandle::newNull();
    gfx::Matrix m;
    int status = 4;
    try {
        detail::prepare_annotation(annot, info, ap, m, status, parent);
        // A text or choice field without appearance is drawn from its value.
        double rect[4];
        detail::FieldValueAppearance made;
        // The condition matches the no-appearance case of made_from_value, so that the record
        // calls such a field prepared when the pass would draw it from its value.
        if (!info.prepared && status == 4 && info.subtype == "/Widget" && detail::annot_rect(annot, rect) &&
            detail::field_value_appearance(doc, annot, stored, rect, false, made)) {
            std::copy(rect, rect + 4, info.rect);
            info.prepared = true;
        }
    } catch (const std::exception&) {
        return AnnotInfo();
    }
    return info;
}

namespace {

// What a session annotation's own text says that its record depends on,
// read once per distinct text.
struct SessionFacts {
    bool popup = false;           // its /Subtype is /Popup
    int32_t popup_ref = 0;        // the object its /Popup names, 0 for none
    std::vector<int32_t> refs;    // every object number its text names
};

// Remembered by text (a page's notes repeat nothing but are read again at
// every edit); the table starts again once it holds this many.
constexpr size_t kMemoEntries = 1 << 15;

std::mutex& memo_lock()
{
    // One mutex guards both memo tables, that of session_facts and that of annotation_infos. It is
    // not recursive, so session_facts must not be called while it is held.
    static std::mutex m;
    return m;
}

QPDF& memo_scratch()
{
    // Only direct objects are parsed into it, never kept.
    thread_local std::unique_ptr<QPDF> q = [] {
        auto made = std::make_unique<QPDF>();
        made->setSuppressWarnings(true);
        made->emptyPDF();
        return made;
    }();
    return *q;
}

SessionFacts session_facts(const std::string& text)
{
    static std::unordered_map<std::string, SessionFacts> memo;
    {
        std::lock_guard<std::mutex> lock(memo_lock());
        if (auto it = memo.find(text); it != memo.end())
            return it->second;
    }
    SessionFacts facts;
    // Collected before the parse below, so the object numbers are known even for a text that does
    // not parse.
    for (const detail::TextRef& r : detail::text_references(text, 256))
        facts.refs.push_back(r.og.getObj());
    try {
        QPDFObjectHandle a = QPDFObjectHandle::parse(&memo_scratch(), text, "pdfi::sessionfacts");
        if (a.isDictionary()) {
            facts.popup = detail::annotation_subtype(a) == "/Popup";
            QPDFObjectHandle p = a.getKey("/Popup");
            if (p.isIndirect())
                facts.popup_ref = p.getObjectID();
        }
    } catch (const std::exception&) {
    }
    // The lock was let go during the parse, so two threads may have worked on the same text;
    // emplace keeps the first entry, and both hold equal facts.
    std::lock_guard<std::mutex> lock(memo_lock());
    if (memo.size() >= kMemoEntries)
        memo.clear();
    memo.emplace(text, facts);
    return facts;
}

// The record of a session annotation that names only minted objects, from
// its text and theirs: the annotation parsed, its appearance stream built
// from the minted one it names, and its popup parent's text parsed.
AnnotInfo lean_session_info(pdfm::Doc& doc, const pdfm::MintedObject& m, const pdfm::MintedObject* parent)
{
    AnnotInfo info;
    try {
        // The record is returned by value, so this scratch can end with the call, together with
        // the objects parsed into it.
        auto scratch = std::make_unique<QPDF>();
        scratch->setSuppressWarnings(true);
        scratch->emptyPDF();
        QPDFObjectHandle annot = QPDFObjectHandle::parse(scratch.get(), m.text, "pdfi::leanannot");
        if (!annot.isDictionary())
            return info;
        QPDFObjectHandle ap = annot.getKey("/AP");
        if (ap.isDictionary()) {
            const auto minted_stream = [&](QPDFObjectHandle ref) -> QPDFObjectHandle {
                if (!ref.isIndirect())
                    return ref;
                const int32_t k = doc.minted_index_of(ref.getObjectID());
                // A reference to an object that is not minted, not live or not a stream gives
                // null, and the test at the call leaves /N as it was.
                if (k < 0 || static_cast<size_t>(k) >= doc.minted.size())
                    return QPDFObjectHandle::newNull();
                const pdfm::MintedObject& o = doc.minted[static_cast<size_t>(k)];
                if (!o.live || !o.is_stream)
                    return QPDFObjectHandle::newNull();
                QPDFObjectHandle s = QPDFObjectHandle::newStream(scratch.get(), o.bytes);
                QPDFObjectHandle d = QPDFObjectHandle::parse(scratch.get(), o.text, "pdfi::leanannotAP");
                if (d.isDictionary()) {
                    s.replaceDict(d);
                    s.getDict().removeKey("/Length");
                }
                return s;
            };
            // As load_session_annotation: a /N that names a minted stream
            // is that stream.
            QPDFObjectHandle n = ap.getKey("/N");
            if (n.isIndirect())
                if (QPDFObjectHandle stream = minted_stream(n); stream.isStream())
                    ap.replaceKey("/N", stream);
        }
        QPDFObjectHandle popup_parent = QPDFObjectHandle::newNull();
        if (parent)
            popup_parent = QPDFObjectHandle::parse(scratch.get(), parent->text, "pdfi::leanparent");
        QPDFObjectHandle appearance = QPDFObjectHandle::newNull();
        gfx::Matrix placement;
        int status = 4;
        // Only info is wanted; the stream and its placement are dropped.
        detail::prepare_annotation(annot, info, appearance, placement, status, popup_parent);
    } catch (const std::exception&) {
        return AnnotInfo();
    }
    return info;
}

}  // namespace

// Gives the records of all annotations of a row, in index order, so that out[i] belongs to index
// i. Stored ones are read one at a time; session ones that name nothing in the file are remembered
// between calls by a key made of the text they depend on.
std::vector<AnnotInfo> annotation_infos(pdfm::Doc& doc, int row)
{
    std::vector<AnnotInfo> out;
    const int32_t count = annotation_count(doc, row);
    if (count <= 0)
        return out;
    out.reserve(static_cast<size_t>(count));
    const int stored = detail::stored_annotation_count(doc, row);
    for (int i = 0; i < stored && i < count; ++i)
        out.push_back(annotation_info(doc, row, i));
    const std::vector<int32_t> rows = detail::session_annotation_rows(doc, row);
    // (Asking for the file's highest object number finishes a deferred open:
    // only a page with session annotations asks.)
    if (rows.empty())
        return out;
    // The page's session annotations by the popup each names: a popup's
    // parent is the annotation that names it.
    std::vector<SessionFacts> facts;
    facts.reserve(rows.size());
    std::unordered_map<int32_t, int32_t> parent_of;
    for (int32_t r : rows) {
        facts.push_back(session_facts(doc.minted[static_cast<size_t>(r)].text));
        // emplace keeps the first annotation that names a popup, in the row's order, which is also
        // the order session_popup_parent searches in.
        if (facts.back().popup_ref > 0)
            parent_of.emplace(facts.back().popup_ref, r);
    }
    // Shared by all documents and rows, so the key has to hold whatever the record depends on;
    // object numbers alone would mix up documents.
    static std::unordered_map<std::string, AnnotInfo> memo;
    const int32_t highest = doc.highest_source_object();
    for (size_t k = 0; k < rows.size(); ++k) {
        const pdfm::MintedObject& m = doc.minted[static_cast<size_t>(rows[k])];
        const SessionFacts& f = facts[k];
        // One that names an object of the file reads it there: the long way.
        bool lean = true;
        // Starts with the annotation's own text. For each reference follows a separator and, if
        // the object is live, its text and a hash of its stream bytes. Editing or removing a
        // referenced object therefore changes the key, and an outdated record is not found again.
        std::string key = m.text;
        for (int32_t number : f.refs) {
            if (number <= highest) {
                lean = false;
                break;
            }
            const int32_t at = doc.minted_index_of(number);
            key += '\x01';
            if (at >= 0 && static_cast<size_t>(at) < doc.minted.size() && doc.minted[static_cast<size_t>(at)].live) {
                const pdfm::MintedObject& o = doc.minted[static_cast<size_t>(at)];
                key += o.text;
                if (o.is_stream)
                    key += '\x03' + std::to_string(std::hash<std::string>{}(o.bytes));
            }
        }
        const pdfm::MintedObject* parent = nullptr;
        // Only a popup needs its parent, and an annotation that names itself is not its own
        // parent.
        if (f.popup)
            if (auto it = parent_of.find(m.number); it != parent_of.end() && rows[k] != it->second)
                parent = &doc.minted[static_cast<size_t>(it->second)];
        if (!lean) {
            // The query by index numbers session annotations from the end of the stored ones. This
            // path copies what the text names from the file, and its result is not remembered.
            out.push_back(annotation_info(doc, row, stored + static_cast<int>(k)));
            continue;
        }
        // The parent's text is part of the key as well, since changing its /Open changes a popup's
        // record.
        key += '\x02';
        if (parent)
            key += parent->text;
        {
            // Held for the lookup alone: the inner block ends before the record is built, and the
            // same mutex is locked again after it, which would block forever if this guard were
            // still there.
            std::lock_guard<std::mutex> lock(memo_lock());
            if (auto it = memo.find(key); it != memo.end()) {
                out.push_back(it->second);
                continue;
            }
        }
        AnnotInfo info = lean_session_info(doc, m, parent);
        std::lock_guard<std::mutex> lock(memo_lock());
        if (memo.size() >= kMemoEntries)
            memo.clear();
        // The table gets a copy, which is why info can still be moved into the output on the next
        // line.
        memo.emplace(std::move(key), info);
        out.push_back(std::move(info));
    }
    return out;
}

void draw_annotation_at(pdfm::Doc& doc, int row, int index, gfx::Canvas* canvas, const RenderOptions& options,
                        RenderStats* stats)
{
    // On this and the next early return the caller's statistics are left untouched.
    if (index < 0 || !canvas || index >= annotation_count(doc, row))
        return;
    detail::Interp in(doc, canvas, options);
    if (!in.prepare_page(row))
        return;
    QPDFObjectHandle annot = QPDFObjectHandle::newNull(), parent = QPDFObjectHandle::newNull();
    // Owns a session annotation's objects and so has to outlast the drawing below.
    std::unique_ptr<QPDF> scratch;
    QPDFObjGen stored;
    if (fetch_annotation(doc, row, index, annot, parent, scratch, &stored)) {
        detail::ResScope scope = detail::page_scope(doc.rows[static_cast<size_t>(row)]);
        // Restoring to this count also undoes saves left open when drawing throws, so the caller
        // gets its canvas back as it was.
        const int saved = canvas->save();
        try {
            in.draw_annotation(annot, scope, parent, stored);
        } catch (const std::exception&) {
            in.stats.malformed_ops++;
        }
        canvas->restoreToCount(saved);
    }
    // Replaces the caller's numbers instead of adding to them; they cover this one drawing, a
    // failed one included.
    if (stats)
        *stats = in.stats;
}

}  // namespace pdfi
