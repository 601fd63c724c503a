#include "pdf/import/extract_pages.h"
#include "pdf/core/page_entries.h"
#include "pdf/core/page_row.h"
#include "pdf/core/unparse.h"
#include "pdf/import/source.h"
#include "pdf/save/empty_streams.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace pdfm::detail {

namespace {

// Where a link inside the file points: the page and the rest of its
// destination array (the fit and its numbers).
struct LinkTarget {
    QPDFObjGen page;
    std::vector<std::string> tail;  // each item as PDF text
};

// A named destination of the file: the catalog's /Dests (names) or the name
// tree /Names /Dests (strings); null when neither holds it.
QPDFObjectHandle named_destination(QPDF& q, QPDFObjectHandle name)
{
    QPDFObjectHandle root = q.getRoot();
    if (name.isName()) {
        QPDFObjectHandle dests = root.getKey("/Dests");
        return dests.isDictionary() ? dests.getKey(name.getName()) : QPDFObjectHandle::newNull();
    }
    QPDFObjectHandle names = root.getKey("/Names");
    QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
    if (!tree.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFNameTreeObjectHelper helper(tree, q);
    QPDFObjectHandle found;
    return helper.findObject(name.getUTF8Value(), found) ? found : QPDFObjectHandle::newNull();
}

// The page a destination names in the file, with the rest of it; none for a
// destination that names no page of the file. A link whose destination
// cannot be read counts as pointing nowhere.
std::optional<LinkTarget> destination_page(QPDF& q, QPDFObjectHandle dest,
                                           const std::vector<QPDFObjectHandle>& pages,
                                           const std::map<QPDFObjGen, QPDFObjGen>& page_for)
{
    for (int hop = 0; hop < 4 && !dest.isArray(); ++hop) {
        if (dest.isName() || dest.isString())
            dest = named_destination(q, dest);
        else if (dest.isDictionary())
            dest = dest.getKey("/D");
        else
            return std::nullopt;
    }
    if (!dest.isArray() || dest.getArrayNItems() < 1)
        return std::nullopt;
    QPDFObjectHandle first = dest.getArrayItem(0);
    LinkTarget t;
    if (first.isIndirect() && first.isPageObject()) {
        t.page = first.getObjGen();
        if (auto it = page_for.find(t.page); it != page_for.end())
            t.page = it->second;
    } else if (first.isInteger() && first.getIntValue() >= 0 &&
               first.getIntValue() < static_cast<long long>(pages.size())) {
        t.page = pages[static_cast<size_t>(first.getIntValue())].getObjGen();
    } else {
        return std::nullopt;
    }
    for (int i = 1, n = dest.getArrayNItems(); i < n; ++i)
        t.tail.push_back(dest.getArrayItem(i).unparseResolved());
    return t;
}

// The destination of a link inside the file (/Dest, or a /GoTo action);
// none for any other annotation or action.
std::optional<QPDFObjectHandle> internal_destination(QPDFObjectHandle annot)
{
    if (!annot.isDictionary())
        return std::nullopt;
    QPDFObjectHandle subtype = annot.getKey("/Subtype");
    if (!subtype.isName() || subtype.getName() != "/Link")
        return std::nullopt;
    if (annot.hasKey("/Dest"))
        return annot.getKey("/Dest");
    QPDFObjectHandle action = annot.getKey("/A");
    QPDFObjectHandle kind = action.isDictionary() ? action.getKey("/S") : QPDFObjectHandle::newNull();
    if (kind.isName() && kind.getName() == "/GoTo")
        return action.getKey("/D");
    return std::nullopt;
}

// The links of a page to a page that is not written are taken off it; the
// others are listed, in the order of the page's /Annots, with where they
// point (none for the annotations that are no such link).
std::vector<std::optional<LinkTarget>> keep_links_within(QPDF& q, QPDFObjectHandle page,
                                                         const std::vector<QPDFObjectHandle>& pages,
                                                         const std::set<QPDFObjGen>& written,
                                                         const std::map<QPDFObjGen, QPDFObjGen>& page_for)
{
    std::vector<std::optional<LinkTarget>> targets;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return targets;
    std::vector<QPDFObjectHandle> kept;
    for (QPDFObjectHandle a : annots.getArrayAsVector()) {
        std::optional<QPDFObjectHandle> dest;
        std::optional<LinkTarget> target;
        try {
            dest = internal_destination(a);
            if (dest)
                target = destination_page(q, *dest, pages, page_for);
        } catch (const std::exception&) {
            dest.reset();  // an annotation that cannot be read goes as it is
        }
        if (!dest) {
            kept.push_back(a);
            targets.emplace_back();
            continue;
        }
        if (!target || !written.count(target->page))
            continue;
        kept.push_back(a);
        targets.push_back(std::move(target));
    }
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    return targets;
}

// Whether an annotation is the widget of a signature field, and whether
// that field holds a signature (/FT and /V are inherited from the field).
struct SignatureWidget {
    bool signature = false;
    bool signed_field = false;
};

SignatureWidget signature_widget(QPDFObjectHandle annot)
{
    SignatureWidget out;
    if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Widget"))
        return out;
    std::set<QPDFObjGen> seen;
    bool has_value = false;
    QPDFObjectHandle type = QPDFObjectHandle::newNull();
    for (QPDFObjectHandle node = annot; node.isDictionary() && seen.size() < 32;) {
        if (!has_value && !node.getKey("/V").isNull())
            has_value = true;
        if (type.isNull() && node.getKey("/FT").isName())
            type = node.getKey("/FT");
        QPDFObjectHandle parent = node.getKey("/Parent");
        if (!parent.isIndirect() || !seen.insert(parent.getObjGen()).second)
            break;
        node = parent;
    }
    out.signature = type.isNameAndEquals("/Sig");
    out.signed_field = out.signature && has_value;
    return out;
}

// The keys that make what an annotation shows.
const char* const kShownKeys[] = {"/Rect", "/AP", "/AS", "/F", "/Border", "/BS", "/C", "/CA", "/ca", "/BM", "/OC"};

// A signature is made over the file as signed, so a new file holds none: a
// signed field's widget on a page written is replaced by a stamp of its
// appearance, no field (one without an appearance shows nothing and goes).
// An unsigned signature field stays as it is, to be signed in the new file.
void signed_widgets_as_stamps(QPDF& q, QPDFObjectHandle page)
{
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return;
    std::vector<QPDFObjectHandle> kept;
    bool changed = false;
    for (QPDFObjectHandle a : annots.getArrayAsVector()) {
        SignatureWidget w;
        try {
            w = signature_widget(a);
        } catch (const std::exception&) {
        }
        if (!w.signed_field) {
            kept.push_back(a);
            continue;
        }
        changed = true;
        if (!a.getKey("/AP").isDictionary())
            continue;
        QPDFObjectHandle stamp = QPDFObjectHandle::newDictionary();
        stamp.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        stamp.replaceKey("/Subtype", QPDFObjectHandle::newName("/Stamp"));
        for (const char* key : kShownKeys)
            if (!a.getKey(key).isNull())
                stamp.replaceKey(key, a.getKey(key));
        kept.push_back(q.makeIndirectObject(stamp));
    }
    if (changed)
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
}

// A page written again (listed twice) holds annotations of its own, as
// the first copy holds the file's: each names the copy it sits on by /P
// where it named the first, and what the annotations of the page name of
// each other (a popup and its parent, a reply and what it answers) names
// the one on the same copy.
void own_annotations(QPDF& dst, QPDFObjectHandle page, QPDFObjGen first)
{
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return;
    std::map<QPDFObjGen, QPDFObjectHandle> copies;
    std::vector<QPDFObjectHandle> list;
    for (QPDFObjectHandle a : annots.getArrayAsVector()) {
        if (!a.isIndirect() || !a.isDictionary()) {
            list.push_back(a.isDictionary() ? a.shallowCopy() : a);
            continue;
        }
        auto [at, fresh] = copies.emplace(a.getObjGen(), QPDFObjectHandle());
        if (fresh)
            at->second = dst.makeIndirectObject(a.shallowCopy());
        list.push_back(at->second);
    }
    for (QPDFObjectHandle& a : list) {
        if (!a.isDictionary())
            continue;
        QPDFObjectHandle p = a.getKey("/P");
        if (p.isIndirect() && p.getObjGen() == first)
            a.replaceKey("/P", page);
        for (const char* key : {"/Popup", "/Parent", "/IRT"}) {
            QPDFObjectHandle named = a.getKey(key);
            if (!named.isIndirect())
                continue;
            if (auto it = copies.find(named.getObjGen()); it != copies.end())
                a.replaceKey(key, it->second);
        }
    }
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(list));
}

// The document information (/Info: its text, date, name and number
// entries) and the catalog's XMP /Metadata stream of the file, copied into
// the new one. What is no such thing (an /Info that names the page tree)
// is left behind; the pages are written all the same.
void copy_document_information(QPDF& src, QPDF& dst)
{
    try {
        QPDFObjectHandle info = src.getTrailer().getKey("/Info");
        QPDFObjectHandle type = info.isDictionary() ? info.getKey("/Type") : QPDFObjectHandle::newNull();
        if (info.isDictionary() && !type.isName()) {
            QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
            for (const std::string& key : info.getKeys()) {
                QPDFObjectHandle v = info.getKey(key);
                if (v.isString() || v.isName() || v.isNumber() || v.isBool())
                    copy.replaceKey(key, QPDFObjectHandle::parse(v.unparseResolved()));
            }
            if (!copy.getKeys().empty())
                dst.getTrailer().replaceKey("/Info", dst.makeIndirectObject(copy));
        }
    } catch (const std::exception&) {
    }
    try {
        QPDFObjectHandle metadata = src.getRoot().getKey("/Metadata");
        if (metadata.isStream() && metadata.isIndirect() && metadata.getDict().getKey("/Subtype").isName() &&
            metadata.getDict().getKey("/Subtype").getName() == "/XML")
            dst.getRoot().replaceKey("/Metadata", dst.copyForeignObject(metadata));
    } catch (const std::exception&) {
    }
}

// The new file holds no structure tree, so nothing written names an entry
// of the file's parent tree: the page loses its /StructParents, its
// annotations their /StructParent, and the form XObjects its resources
// reach (through one another's resources) both.
void drop_structure_keys(QPDFObjectHandle page)
{
    page.removeKey("/StructParents");
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray())
        for (QPDFObjectHandle a : annots.aitems())
            if (a.isDictionary())
                a.removeKey("/StructParent");
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, int>> todo{{page.getKey("/Resources"), 0}};
    while (!todo.empty() && seen.size() < 10000) {
        auto [resources, depth] = todo.back();
        todo.pop_back();
        QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject")
                                                              : QPDFObjectHandle::newNull();
        if (!xobjects.isDictionary() || depth > 16)
            continue;
        for (const std::string& key : xobjects.getKeys()) {
            QPDFObjectHandle x = xobjects.getKey(key);
            if (!x.isStream() || !seen.insert(x.getObjGen()).second)
                continue;
            QPDFObjectHandle dict = x.getDict();
            dict.removeKey("/StructParent");
            dict.removeKey("/StructParents");
            todo.emplace_back(dict.getKey("/Resources"), depth + 1);
        }
    }
}

// The catalog listed as a page is written as a page of its own, holding a
// page's entries only (not the catalog's form, outline, names or page tree):
// it takes the catalog's place in `pages`, and the annotations on it that
// name the catalog by /P name it. Answers the catalog -> that page, for the
// destinations that name the catalog; empty when the catalog is no page.
std::map<QPDFObjGen, QPDFObjGen> catalog_page_apart(QPDF& q, std::vector<QPDFObjectHandle>& pages)
{
    std::map<QPDFObjGen, QPDFObjGen> out;
    QPDFObjectHandle root = q.getRoot();
    QPDFObjectHandle apart;
    for (QPDFObjectHandle& p : pages) {
        if (!p.isIndirect() || p.getObjGen() != root.getObjGen())
            continue;
        if (!apart.isInitialized()) {
            QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
            for (const std::string& key : root.getKeys())
                if (is_page_entry(key))
                    dict.replaceKey(key, root.getKey(key));
            apart = q.makeIndirectObject(dict);
            out[root.getObjGen()] = apart.getObjGen();
            QPDFObjectHandle annots = apart.getKey("/Annots");
            if (annots.isArray())
                for (QPDFObjectHandle a : annots.aitems()) {
                    QPDFObjectHandle named = a.isDictionary() ? a.getKey("/P") : QPDFObjectHandle::newNull();
                    if (named.isIndirect() && named.getObjGen() == root.getObjGen())
                        a.replaceKey("/P", apart);
                }
        }
        p = apart;
    }
    return out;
}

}  // namespace

PagesFromFile pages_from_file(const std::string& file, const std::vector<int32_t>& indexes,
                              bool keep_annots, int32_t expected_pages,
                              const std::string& password, bool password_is_hex_key) {
    PagesFromFile out;
    SourceFile src = open_source(file, password, password_is_hex_key);
    if (src.status == SourceStatus::needs_password) {
        out.needs_password = true;
        out.error = "the file needs a password";
        return out;
    }
    if (src.status != SourceStatus::ok && src.status != SourceStatus::no_pages) {
        out.error = src.reason.empty() ? "the file does not read back" : src.reason;
        return out;
    }
    out.read = true;
    out.page_count = static_cast<int32_t>(src.pages.size());
    if (expected_pages >= 0 && out.page_count != expected_pages) {
        out.error = "the file holds " + std::to_string(out.page_count) + " pages";
        return out;
    }
    try {
        for (int32_t i : indexes) {
            if (i < 0 || i >= out.page_count) {
                out.error = "page " + std::to_string(i + 1) + " is not in the file";
                return out;
            }
        }
        QPDFPageDocumentHelper(*src.qpdf).pushInheritedAttributesToPage();
        const std::map<QPDFObjGen, QPDFObjGen> page_for = catalog_page_apart(*src.qpdf, src.pages);
        // The links of the pages written keep only the destinations the new
        // file holds, aimed at its own pages once they are there.
        std::set<QPDFObjGen> written;
        for (int32_t i : indexes) written.insert(src.pages[i].getObjGen());
        std::map<QPDFObjGen, std::vector<std::optional<LinkTarget>>> links;
        for (int32_t i : indexes) {
            QPDFObjectHandle p = src.pages[i];
            // A page whose file states no media box a reader can use is
            // written with the one the editor shows it in.
            Box stated;
            if (!(read_box(p.getKey("/MediaBox"), stated) && stated.width() > 0 && stated.height() > 0))
                p.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                              QPDFObjectHandle::newReal(kLetterBox.x0, 0, true),
                                              QPDFObjectHandle::newReal(kLetterBox.y0, 0, true),
                                              QPDFObjectHandle::newReal(kLetterBox.x1, 0, true),
                                              QPDFObjectHandle::newReal(kLetterBox.y1, 0, true)}));
            if (!keep_annots) {
                p.removeKey("/Annots");
            } else if (!links.count(p.getObjGen())) {
                signed_widgets_as_stamps(*src.qpdf, p);
                links[p.getObjGen()] = keep_links_within(*src.qpdf, p, src.pages, written, page_for);
            }
            drop_structure_keys(p);
        }
        QPDF dst;
        dst.emptyPDF();
        dst.setSuppressWarnings(true);
        copy_document_information(*src.qpdf, dst);
        QPDFPageDocumentHelper dst_pages(dst);
        for (int32_t i : indexes) dst_pages.addPage(QPDFPageObjectHelper(src.pages[i]), false);
        std::vector<QPDFPageObjectHelper> made = dst_pages.getAllPages();
        std::map<QPDFObjGen, QPDFObjectHandle> first_copy;
        for (size_t k = 0; k < indexes.size() && k < made.size(); ++k) {
            QPDFObjectHandle page = made[k].getObjectHandle();
            auto [first, fresh] = first_copy.emplace(src.pages[indexes[k]].getObjGen(), page);
            if (!fresh && keep_annots)
                own_annotations(dst, page, first->second.getObjGen());
        }
        for (size_t k = 0; k < indexes.size() && k < made.size(); ++k) {
            const std::vector<std::optional<LinkTarget>>& targets = links[src.pages[indexes[k]].getObjGen()];
            QPDFObjectHandle annots = made[k].getObjectHandle().getKey("/Annots");
            if (!annots.isArray())
                continue;
            for (int a = 0, n = annots.getArrayNItems(); a < n && static_cast<size_t>(a) < targets.size(); ++a) {
                if (!targets[a])
                    continue;
                std::vector<QPDFObjectHandle> dest{first_copy.at(targets[a]->page)};
                for (const std::string& item : targets[a]->tail) dest.push_back(QPDFObjectHandle::parse(item));
                QPDFObjectHandle link = annots.getArrayItem(a);
                link.removeKey("/A");
                link.replaceKey("/Dest", QPDFObjectHandle::newArray(dest));
            }
        }
        keep_empty_streams_plain(dst);
        keep_hash_in_names(dst);
        QPDFWriter w(dst);
        w.setOutputMemory();
        w.setSuppressOriginalObjectIDs(true);
        w.write();
        auto buf = w.getBufferSharedPointer();
        out.bytes.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = e.what();
        out.bytes.clear();
    }
    return out;
}

}  // namespace pdfm::detail
