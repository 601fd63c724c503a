/*
 * Turns AcroForm dictionaries into plain values and walks the field tree below /Fields. The walk
 * hands a merged record down the recursion: a node's own entries win over its parent's, the
 * visitor sees the result, and the kids then inherit from it. classify_field and read_choice
 * expect a Field whose ff (and, for the kind, ft) is already filled in. Session changes are
 * reached by object number, through effective_dict for overrides and resolve for minted objects;
 * the walk knows neither and leaves that to its resolver.
 */
#include "pdf/forms/form.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "pdf/annot/detail.h"
#include "pdf/core/doc.h"
#include "pdf/forms/da_font.h"

namespace pdfform {

using pdfm::annot_detail::text_of;

// The cases repeat the FieldKind numbers by hand, so a kind added to the enum reads "unknown" in
// refusals until it gets a case here.
const char* kind_name(int32_t kind)
{
    switch (kind) {
    case 1: return "text";
    case 2: return "checkbox";
    case 3: return "radio";
    case 4: return "pushbutton";
    case 5: return "combo";
    case 6: return "list";
    case 7: return "signature";
    default: return "unknown";
    }
}

std::vector<std::string> dict_keys(QPDFObjectHandle dict)
{
    std::vector<std::string> keys;
    if (!dict.isDictionary())
        return keys;
    // The reference test comes first because isNull resolves the handle: "/AP 12 0 R" stays even
    // if 12 0 is null in this dictionary's document, while a direct "/MK null" is dropped.
    for (auto [key, value] : dict.getDictAsMap())  // ascending byte order
        if (value.isIndirect() || !value.isNull())
            keys.push_back(key);
    return keys;
}

QPDFObjectHandle dict_key(QPDFObjectHandle dict, const std::string& key)
{
    // qpdf treats getKey on a non-dictionary as a type error, so a malformed parent is answered
    // with null before the call.
    if (!dict.isDictionary())
        return QPDFObjectHandle::newNull();
    return dict.getKey(key);
}

QPDFObjectHandle effective_dict(const std::map<QPDFObjGen, pdfm::Override>& overrides, QPDFObjectHandle object)
{
    if (overrides.empty() || !object.isIndirect())
        return object;
    // The lookup goes by object and generation number alone, so a handle from the scratch document
    // finds the override of the file's object with the same number.
    auto it = overrides.find(object.getObjGen());
    if (it == overrides.end())
        return object;
    QPDFObjectHandle replacement = it->second.object;
    // A null replacement stands for override text that did not parse; the object passed in is then
    // used instead.
    return replacement.isNull() ? object : replacement;
}

// Overrides are not consulted here: for a file number the result is the object as the file holds
// it, and effective_dict has to be applied separately to see a session's replacement.
QPDFObjectHandle resolve(pdfm::Doc& doc, QPDFObjectHandle object)
{
    // An appearance a fill shows before the save is taken as it is: its
    // number is its own document's, no reference to the file's objects.
    if (!object.isIndirect() || doc.holds_live(object))
        return object;
    try {
        QPDFObjGen og = object.getObjGen();
        if (og.getObj() <= doc.highest_source_object()) {
            if (!doc.qpdf)
                return QPDFObjectHandle::newNull();
            if (object.getOwningQPDF() == doc.qpdf.get())
                return object;
            // The handle belongs to another document, such as the scratch one, where the same
            // number would name something else; the number is looked up again in the file.
            return doc.qpdf->getObject(og);
        }
        int32_t row = doc.minted_index_of(og.getObj());
        // Minted objects are matched with generation 0 only; a reference such as "n 1 R" to one
        // gives null.
        if (row < 0 || og.getGen() != 0)
            return QPDFObjectHandle::newNull();
        const pdfm::MintedObject& m = doc.minted[static_cast<size_t>(row)];
        if (!m.live)
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle dict = QPDFObjectHandle::parse(&doc.scratch(), m.text, "pdfform::minted");
        if (!m.is_stream)
            return dict;
        if (!dict.isDictionary())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&doc.scratch(), m.bytes);
        // The skipped keys describe how stored bytes are encoded and measured. Carried over, a
        // /Filter would make readers decode m.bytes, which this stream takes as its data directly.
        for (const std::string& key : dict_keys(dict))
            if (key != "/Length" && key != "/Filter" && key != "/DecodeParms")
                stream.getDict().replaceKey(key, dict.getKey(key));
        return stream;
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

// has_value separates an empty value from none: an empty string gives "" with true, while null,
// arrays, numbers and a failed decode give "" with false.
std::string value_text(QPDFObjectHandle value, bool& has_value, uint64_t limit)
{
    has_value = false;
    try {
        if (value.isString()) {
            has_value = true;
            return text_of(value);
        }
        if (value.isName()) {
            has_value = true;
            return value.getName();
        }
        if (value.isStream()) {
            // The flag is set after decoding, so a stream that throws, for instance past the
            // limit, never counts as a value.
            std::string data = pdfm::decode_stream_bounded(value, qpdf_dl_generalized, limit);
            has_value = true;
            return data;
        }
    } catch (const std::exception&) {
        has_value = false;
    }
    return {};
}

// Flags are copied whatever the field type, so multiline can be true on a button; callers have to
// look at kind as well.
void classify_field(Field& f)
{
    const int64_t ff = f.ff;
    f.read_only = ff & kFfReadOnly;
    f.required = ff & kFfRequired;
    f.no_export = ff & kFfNoExport;
    f.multiline = ff & kFfMultiline;
    f.password = ff & kFfPassword;
    f.comb = ff & kFfComb;
    f.rich_text = ff & kFfRichText;
    f.file_select = ff & kFfFileSelect;
    if (f.ft == "/Tx")
        f.kind = FieldKind::text;
    else if (f.ft == "/Btn")
        f.kind = (ff & kFfPushbutton) ? FieldKind::pushbutton
                 : (ff & kFfRadio)    ? FieldKind::radio
                                      : FieldKind::checkbox;
    else if (f.ft == "/Ch")
        f.kind = (ff & kFfCombo) ? FieldKind::combo : FieldKind::list;
    else if (f.ft == "/Sig")
        f.kind = FieldKind::signature;
    else
        f.kind = FieldKind::unknown;
    f.editable = f.kind == FieldKind::combo && (ff & kFfEdit);
}

// Rebuilds the choice state from scratch, so it can be called again on the same Field. Options are
// read first because /TI, /I and the value are all checked against them.
void read_choice(Field& f, QPDFObjectHandle dict, QPDFObjectHandle value)
{
    f.options.clear();
    f.option_values.clear();
    f.selected.clear();
    QPDFObjectHandle opt = dict_key(dict, "/Opt");
    if (opt.isArray()) {
        const size_t n = std::min<size_t>(static_cast<size_t>(opt.getArrayNItems()), kMaxArrayElements);
        for (size_t i = 0; i < n; ++i) {
            QPDFObjectHandle e = opt.getArrayItem(static_cast<int>(i));
            std::string display, exported;
            if (e.isString()) {
                display = exported = text_of(e);
            } else if (e.isArray() && e.getArrayNItems() >= 2) {
                // A pair is export value, then display text: [(de) (Germany)] stores "de" in
                // option_values and shows "Germany". An empty display text falls back to the
                // export value.
                exported = text_of(e.getArrayItem(0));
                display = text_of(e.getArrayItem(1));
                if (display.empty())
                    display = exported;
            } else if (e.isArray() && e.getArrayNItems() == 1) {
                display = exported = text_of(e.getArrayItem(0));
            }
            // Malformed entries are pushed too, as empty texts. This keeps both lists the same
            // length and their positions equal to those in /Opt, which /I and /TI count by.
            f.options.push_back(std::move(display));
            f.option_values.push_back(std::move(exported));
        }
    }
    f.multi_select = f.ff & kFfMultiSelect;
    f.top_index = 0;
    QPDFObjectHandle ti = dict_key(dict, "/TI");
    if (ti.isInteger()) {
        long long t = ti.getIntValue();
        if (t > 0 && t < static_cast<long long>(f.options.size()))
            f.top_index = static_cast<int32_t>(t);
    }
    const auto count = static_cast<long long>(f.options.size());
    QPDFObjectHandle sel = dict_key(dict, "/I");
    // An array in /I decides the selection even when it is empty; the field's value is consulted
    // only when /I is no array.
    if (sel.isArray()) {
        const size_t n = std::min<size_t>(static_cast<size_t>(sel.getArrayNItems()), kMaxArrayElements);
        for (size_t i = 0; i < n; ++i) {
            QPDFObjectHandle e = sel.getArrayItem(static_cast<int>(i));
            if (e.isInteger() && e.getIntValue() >= 0 && e.getIntValue() < count)
                f.selected.push_back(static_cast<int32_t>(e.getIntValue()));
        }
    } else {
        std::vector<std::string> wanted;
        if (value.isString()) {
            wanted.push_back(text_of(value));
        } else if (value.isArray()) {
            const size_t n = std::min<size_t>(static_cast<size_t>(value.getArrayNItems()), kMaxArrayElements);
            for (size_t i = 0; i < n; ++i) {
                QPDFObjectHandle e = value.getArrayItem(static_cast<int>(i));
                if (e.isString())
                    wanted.push_back(text_of(e));
            }
        }
        for (const std::string& w : wanted) {
            if (w.empty())
                continue;
            // Values are compared with export values, not display texts, and the first match wins
            // when two options export the same text. Empty values were skipped above, so they
            // cannot select a blank option.
            for (size_t k = 0; k < f.option_values.size(); ++k) {
                if (f.option_values[k] == w) {
                    f.selected.push_back(static_cast<int32_t>(k));
                    break;
                }
            }
        }
    }
    // unique removes only neighbouring repeats, hence the sort. With five options, /I [3 1 3 9]
    // loses 9 to the range check and ends as 1, 3.
    std::sort(f.selected.begin(), f.selected.end());
    f.selected.erase(std::unique(f.selected.begin(), f.selected.end()), f.selected.end());
}

}  // namespace pdfform

namespace pdfd::detail {

namespace {

// State of one walk, shared by all its branches. It holds references to the visitor and resolver,
// so it must not outlive the walk_fields call that supplies them.
struct Walk {
    const FieldVisitor& visitor;
    const FieldResolver& resolver;
    std::set<QPDFObjGen> visited;
    int32_t count = 0;

    void visit(QPDFObjectHandle e, const FieldNode& p, int32_t depth)
    {
        if (depth > pdfform::kMaxFieldDepth)
            return;
        try {
            // Catching per node keeps the siblings going. An exception from the resolver or
            // visitor is caught here too and ends that branch in the same way.
            visit_node(e, p, depth);
        } catch (const std::exception&) {
            // An object qpdf cannot load ends its branch.
        }
    }

    void visit_node(QPDFObjectHandle e, const FieldNode& p, int32_t depth)
    {
        QPDFObjectHandle obj = resolver ? resolver(e) : e;
        if (!obj.isDictionary())
            return;
        // The old count is compared, so the 20,000th dictionary (old count 19,999) still passes
        // and the next does not. Repeats are counted before they are recognised, which bounds the
        // work on a tree that lists the same node many times.
        if (count++ > pdfform::kMaxFieldNodes - 1)
            return;
        // Identity is taken from the handle as listed, since the resolver may return a direct
        // dictionary without a number. Direct nodes are left out of the set: they all share (0,
        // 0), and the second would look like a repeat. This check also breaks /Kids cycles.
        if (e.isIndirect() && !visited.insert(e.getObjGen()).second)
            return;

        FieldNode n;
        n.obj = obj;
        n.ref = e;
        QPDFObjectHandle ft = obj.getKey("/FT");
        n.ft = (ft.isName() && !ft.getName().empty()) ? ft.getName() : p.ft;
        QPDFObjectHandle v = obj.getKey("/V");
        n.value = v.isNull() ? p.value : v;
        QPDFObjectHandle ff = obj.getKey("/Ff");
        n.ff = ff.isInteger() ? static_cast<int64_t>(ff.getIntValue()) : p.ff;
        QPDFObjectHandle da = obj.getKey("/DA");
        n.da = da.isString() ? da.getStringValue() : p.da;
        QPDFObjectHandle q = obj.getKey("/Q");
        // The range is checked before narrowing; 4294967297 would otherwise turn into 1.
        // Out-of-range numbers inherit like missing ones, and -1 remains when no ancestor sets the
        // entry.
        n.q = (q.isInteger() && q.getIntValue() >= INT32_MIN && q.getIntValue() <= INT32_MAX)
                  ? static_cast<int32_t>(q.getIntValue())
                  : p.q;
        QPDFObjectHandle ml = obj.getKey("/MaxLen");
        n.max_len = (ml.isInteger() && ml.getIntValue() >= INT32_MIN && ml.getIntValue() <= INT32_MAX)
                        ? static_cast<int32_t>(ml.getIntValue())
                        : p.max_len;
        std::string t = pdfm::annot_detail::text_of(obj.getKey("/T"));
        // A node without /T shares its parent's name, as widgets of one field do; under "address",
        // a /T of "city" gives "address.city".
        if (t.empty())
            n.full_name = p.full_name;
        else
            n.full_name = p.full_name.empty() ? t : p.full_name + "." + t;
        n.kids = obj.getKey("/Kids");
        n.has_name = depth == 0 || !t.empty();
        if (n.kids.isArray()) {
            const size_t k = std::min<size_t>(static_cast<size_t>(n.kids.getArrayNItems()), pdfform::kMaxKids);
            // Looks ahead at the kids before the visitor runs, so that the visitor can already
            // tell named subfields from bare widgets at the parent.
            for (size_t i = 0; i < k && !n.kids_named; ++i) {
                QPDFObjectHandle kid = n.kids.getArrayItem(static_cast<int>(i));
                QPDFObjectHandle kd = resolver ? resolver(kid) : kid;
                if (kd.isDictionary() && !pdfm::annot_detail::text_of(kd.getKey("/T")).empty())
                    n.kids_named = true;
            }
        }
        QPDFObjectHandle subtype = obj.getKey("/Subtype");
        // A childless node with a /Rect array counts as a widget even without /Subtype, which
        // covers a field merged with its single widget.
        n.is_widget = (subtype.isName() && subtype.getName() == "/Widget") ||
                      (!n.kids.isArray() && obj.getKey("/Rect").isArray());
        n.depth = depth;

        // The record lives on this stack frame; a visitor that wants to keep it has to copy it.
        visitor(n);
        if (n.kids.isArray()) {
            const size_t k = std::min<size_t>(static_cast<size_t>(n.kids.getArrayNItems()), pdfform::kMaxKids);
            for (size_t i = 0; i < k; ++i)
                visit(n.kids.getArrayItem(static_cast<int>(i)), n, depth + 1);
        }
    }
};

}  // namespace

void walk_fields(QPDFObjectHandle acroform, const FieldVisitor& visitor, const FieldResolver& resolver)
{
    if (!acroform.isDictionary() || !visitor)
        return;
    QPDFObjectHandle fields = acroform.getKey("/Fields");
    if (!fields.isArray())
        return;
    // The root supplies empty inherited values. The form's own /DA and /Q are not put in, so nodes
    // lacking them throughout the chain report an empty da and q -1, and the visitor's side has to
    // apply the form defaults.
    FieldNode root;
    root.obj = QPDFObjectHandle::newNull();
    root.ref = QPDFObjectHandle::newNull();
    root.kids = QPDFObjectHandle::newNull();
    root.value = QPDFObjectHandle::newNull();
    // One Walk serves all top-level fields, so the node budget and the visited set span the whole
    // form, and an indirect field listed twice is reported once.
    Walk walk{visitor, resolver, {}, 0};
    const size_t n = std::min<size_t>(static_cast<size_t>(fields.getArrayNItems()), pdfform::kMaxKids);
    for (size_t i = 0; i < n; ++i)
        walk.visit(fields.getArrayItem(static_cast<int>(i)), root, 0);
}

}  // namespace pdfd::detail
