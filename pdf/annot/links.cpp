/*
 * Lists the links of a page and adds, replaces or deletes them. Reading turns a link dictionary,
 * stored or minted, into a LinkRow, with one PageIndex resolving destinations for a whole listing.
 * Writing goes the other way: action_text spells the target, author_link mints the appearance and
 * the dictionary and records the changes, and the caller commits them as one step. A stored link
 * is not rewritten in place: an edit hides it by reference and lists a new one that carries over
 * the keys author_link does not write.
 */
#include "pdf/annot/links.h"

#include <algorithm>
#include <cmath>

#include "pdf/annot/detail.h"
#include "pdf/annot/writers.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/core/unparse.h"
#include "pdf/outline/destinations.h"

namespace pdfl {

namespace {

using pdfc::format_number;
using pdfm::annot_detail::text_of;

// The type is tested first, so a malformed array element reads as 0 and the rest of the array is
// still used.
double number_or_zero(QPDFObjectHandle o)
{
    return (o.isInteger() || o.isReal()) ? o.getNumericValue() : 0.0;
}

// Several modes share a kind, so a kind does not lead back to one mode: /FitBH reads as 2, and
// action_text writes 2 as /FitH. An /XYZ with no position and no zoom is 5, with at least one of
// them 0.
int32_t magnification_of(const pdfo::Dest& d)
{
    switch (d.mode) {
    case pdfo::XYZ: return (d.has_x || d.has_y || d.has_zoom) ? 0 : 5;
    case pdfo::Fit: return 1;
    case pdfo::FitH:
    case pdfo::FitBH: return 2;
    case pdfo::FitV:
    case pdfo::FitBV: return 3;
    case pdfo::FitR:
    case pdfo::FitB: return 4;
    default: return 0;
    }
}

// The page stays zero-based in the row and is one-based only in the summary: page 0 reads "Go to
// page 1".
void go_to_page(LinkRow& row, const pdfo::Dest& d)
{
    row.action = 0;
    row.page = d.page;
    row.has_x = d.has_x;
    row.has_y = d.has_y;
    row.has_zoom = d.has_zoom;
    row.x = d.x;
    row.y = d.y;
    row.zoom = d.zoom;
    row.magnification = magnification_of(d);
    row.summary = "Go to page " + std::to_string(d.page + 1);
}

// The uri as a PDF string: literal when printable ASCII, else UTF-16BE hex.
std::string uri_string(const std::string& uri)
{
    // One byte outside 0x20 to 0x7E sends the whole address to the hex form; the two forms are not
    // mixed.
    bool printable = true;
    for (char ch : uri)
        printable = printable && static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) <= 0x7E;
    if (!printable)
        return pdfm::hex_text_string(uri);
    std::string out = "(";
    for (char ch : uri) {
        // Parentheses and backslashes would end or alter a literal string, so each gets a
        // backslash: a(b) becomes (a\(b\)).
        if (ch == '(' || ch == ')' || ch == '\\')
            out.push_back('\\');
        out.push_back(ch);
    }
    out.push_back(')');
    return out;
}

// Shares its kind with removal_change; annot_hidden tells the two apart, with a minted index here
// and a stored reference there.
pdfm::Change list_change(int32_t page, int32_t minted)
{
    pdfm::Change c;
    c.kind = pdfm::page_annotation;
    c.annot_page = page;
    c.annot_hidden = false;
    c.annot_minted = minted;
    return c;
}

// Goes together with list_change: page_links passes over a listed row that is not live.
pdfm::Change show_change(int32_t minted)
{
    pdfm::Change c;
    c.kind = pdfm::show_minted;
    c.minted_index = minted;
    return c;
}

}  // namespace

// These are the keys author_link writes itself. Carrying one over as well would put it into the
// new dictionary twice, so a key added to author_link belongs here too. /A and /Dest are left out
// because they may be carried.
bool is_managed_key(const std::string& key)
{
    static const char* const kKeys[] = {"/Type", "/Subtype", "/Rect", "/Border", "/BS", "/C", "/H", "/F", "/AP"};
    for (const char* k : kKeys)
        if (key == k)
            return true;
    return false;
}

std::string reference_text(QPDFObjGen ref)
{
    return std::to_string(ref.getObj()) + " " + std::to_string(ref.getGen()) + " R";
}

// The dictionary test comes first because /Annots may hold other objects, or references that lead
// to null.
bool is_link(QPDFObjectHandle object)
{
    if (!object.isDictionary())
        return false;
    QPDFObjectHandle s = object.getKey("/Subtype");
    return s.isName() && s.getName() == "/Link";
}

// One link with the caller's page index (one per listing).
static LinkRow read_link(QPDFObjectHandle d, pdfo::PageIndex& index)
{
    LinkRow row;
    if (!d.isDictionary())
        return row;
    QPDFObjectHandle rect = d.getKey("/Rect");
    if (rect.isArray() && rect.getArrayNItems() == 4) {
        double e[4];
        for (int i = 0; i < 4; ++i)
            e[i] = number_or_zero(rect.getArrayItem(i));
        // The file may give the corners in any order; sorting them keeps width and height from
        // being negative. A /Rect of another length leaves the row's default.
        row.rect[0] = std::min(e[0], e[2]);
        row.rect[1] = std::min(e[1], e[3]);
        row.rect[2] = std::max(e[0], e[2]);
        row.rect[3] = std::max(e[1], e[3]);
    }
    QPDFObjectHandle h = d.getKey("/H");
    if (h.isName()) {
        const std::string n = h.getName();
        // /I and unknown names both read as 1. The numbers match the order of kHighlight in
        // author_link, so a value read here is written back as the same name.
        row.highlight = n == "/N" ? 0 : n == "/O" ? 2 : n == "/P" ? 3 : 1;
    }
    // The width comes from /BS /W, else from the third element of /Border, else it is 1. /Border
    // is consulted only when /BS gives no numeric width, and its dash array is then looked at too.
    double w = 1;
    bool bs_width = false;
    QPDFObjectHandle bs = d.getKey("/BS");
    if (bs.isDictionary()) {
        QPDFObjectHandle bw = bs.getKey("/W");
        if (bw.isInteger() || bw.isReal()) {
            w = bw.getNumericValue();
            bs_width = true;
        }
        QPDFObjectHandle st = bs.getKey("/S");
        if (st.isName() && st.getName() == "/D")
            row.dashed = true;
    }
    if (!bs_width) {
        QPDFObjectHandle border = d.getKey("/Border");
        if (border.isArray() && border.getArrayNItems() >= 3) {
            QPDFObjectHandle e = border.getArrayItem(2);
            if (e.isInteger() || e.isReal())
                w = e.getNumericValue();
            // The presence of a dash array is enough; its contents are not examined, so an empty
            // one counts as dashed as well.
            if (border.getArrayNItems() >= 4 && border.getArrayItem(3).isArray())
                row.dashed = true;
        }
    }
    row.width = w;
    row.border_invisible = !(w > 0);
    // An invisible border is classed as if it were 1 wide, giving class 0. The limits 1.5 and 2.5
    // lie between the widths 1, 2 and 3 that author_link writes, so those come back as classes 0,
    // 1 and 2.
    const double m = w > 0 ? w : 1;
    row.width_class = m >= 2.5 ? 2 : m >= 1.5 ? 1 : 0;

    QPDFObjectHandle c = d.getKey("/C");
    if (c.isArray()) {
        // The number of elements chooses the colour space: 1 grey, 3 RGB, 4 CMYK. Another count,
        // an empty array included, leaves the row's default colour.
        const int n = c.getArrayNItems();
        if (n == 1) {
            row.r = row.g = row.b = number_or_zero(c.getArrayItem(0));
        } else if (n == 3) {
            row.r = number_or_zero(c.getArrayItem(0));
            row.g = number_or_zero(c.getArrayItem(1));
            row.b = number_or_zero(c.getArrayItem(2));
        } else if (n == 4) {
            const double cc = number_or_zero(c.getArrayItem(0)), mm = number_or_zero(c.getArrayItem(1)),
                         yy = number_or_zero(c.getArrayItem(2)), kk = number_or_zero(c.getArrayItem(3));
            // For example, 0 1 1 0.5 gives r = 1 * 0.5 = 0.5 and g = b = 0. The clamp keeps
            // elements outside 0 to 1 from giving a colour outside that range.
            row.r = std::clamp((1 - cc) * (1 - kk), 0.0, 1.0);
            row.g = std::clamp((1 - mm) * (1 - kk), 0.0, 1.0);
            row.b = std::clamp((1 - yy) * (1 - kk), 0.0, 1.0);
        }
    }

    // /A wins over /Dest, which is read only when /A is not a dictionary. The row's action becomes
    // 0 for a page, 1 for a web address, 2 for none and 3 for something that can only be kept, the
    // same codes action_text takes.
    QPDFObjectHandle a = d.getKey("/A");
    if (a.isDictionary()) {
        QPDFObjectHandle s = a.getKey("/S");
        const std::string type = s.isName() ? s.getName() : "/?";
        if (type == "/URI") {
            QPDFObjectHandle u = a.getKey("/URI");
            if (u.isString()) {
                row.action = 1;
                row.uri = text_of(u);
                row.summary = row.uri;
            } else {
                row.action = 3;
                row.summary = "/URI action with no address (kept as-is)";
            }
        } else {
            std::string name;
            // Go-to actions and types not handled here both end up in this call. When it finds no
            // destination and no deleted page, the action is reported as kept, with the resolver's
            // reason in the summary.
            pdfo::Dest dest = pdfo::read_link_destination(index, a, true, &name);
            if (dest.ok) {
                go_to_page(row, dest);
            } else if (dest.page_removed) {
                // Saving takes the go-to off the link.
                row.action = 2;
                row.summary = "No action (the page it went to was deleted)";
            } else {
                row.action = 3;
                row.summary = (name.empty() ? std::string("This") : "/" + name) + " action (kept as-is): " +
                              dest.refusal;
            }
        }
    } else {
        QPDFObjectHandle dest_value = d.getKey("/Dest");
        // qpdf gives null for a missing key, so a link without /Dest and one with a null /Dest
        // both read as having no action.
        if (dest_value.isNull()) {
            row.action = 2;
            row.summary = "No action";
        } else {
            pdfo::Dest dest = pdfo::read_link_destination(index, dest_value, false, nullptr);
            if (dest.ok) {
                go_to_page(row, dest);
            } else if (dest.page_removed) {
                row.action = 2;
                row.summary = "No action (the page it went to was deleted)";
            } else {
                row.action = 3;
                row.summary = "Destination kept as-is: " + dest.refusal;
            }
        }
    }
    // A replaced link's dictionary lives in the scratch document, where its
    // references to the file's objects do not resolve: keep them too.
    for (auto [key, value] : d.getDictAsMap())
        if (!is_managed_key(key) && (value.isIndirect() || !value.isNull()))
            row.carried_keys.push_back(key);
    return row;
}

// Builds a page index for this one link; page_links makes one index and shares it among all its
// rows.
LinkRow read_link(pdfm::Doc& doc, QPDFObjectHandle d)
{
    pdfo::PageIndex index(doc);
    return read_link(d, index);
}

// Stored links come first in /Annots order, then session links in list order. A link that throws
// while being read is left out and the listing goes on.
std::vector<LinkRow> page_links(pdfm::Doc& doc, int32_t page)
{
    std::vector<LinkRow> rows;
    if (page < 0 || static_cast<size_t>(page) >= doc.rows.size())
        return rows;
    pdfo::PageIndex pages(doc);
    const pdfm::PageRow& pr = doc.rows[static_cast<size_t>(page)];
    QPDFObjectHandle annots = QPDFObjectHandle::newNull();
    // When /Annots cannot be read, annots stays null and the session links are still listed.
    try {
        QPDFObjectHandle pd = pr.page;
        if (pd.isDictionary() && pd.hasKey("/Annots"))
            annots = pd.getKey("/Annots");
    } catch (const std::exception&) {
    }
    if (annots.isArray()) {
        const int n = annots.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            try {
                QPDFObjectHandle e = annots.getArrayItem(i);
                if (!is_link(e))
                    continue;
                // Hidden entries include links that were edited: the replacement is among the
                // session rows, so without this test both would be listed.
                if (e.isIndirect() && std::find(pr.hidden_annots.begin(), pr.hidden_annots.end(), e.getObjGen()) !=
                                          pr.hidden_annots.end())
                    continue;
                LinkRow row = read_link(e, pages);
                row.minted = false;
                // A direct entry keeps the default reference and is still listed; edit_link and
                // delete_link refuse a row whose reference is (0, 0).
                if (e.isIndirect()) {
                    row.stored = e.getObjGen();
                    row.obj_num = e.getObjectID();
                }
                rows.push_back(std::move(row));
            } catch (const std::exception&) {
                continue;
            }
        }
    }
    for (int32_t index : pr.session_annots) {
        const pdfm::MintedObject& m = doc.minted.at(static_cast<size_t>(index));
        if (!m.live)
            continue;
        try {
            // The text may hold references such as "12 0 R", which qpdf can parse only with a
            // document to own them; the scratch serves as that document.
            QPDFObjectHandle d = QPDFObjectHandle::parse(&doc.scratch(), m.text, "pdfl::link");
            if (!is_link(d))
                continue;
            // This must precede read_link: values that point to the file's objects do not resolve
            // in the scratch, so a colour or an action held that way would be missed.
            pdfm::annot_detail::read_stored_values(doc, d);
            LinkRow row = read_link(d, pages);
            row.minted = true;
            row.obj_num = m.number;
            rows.push_back(std::move(row));
        } catch (const std::exception&) {
            continue;
        }
    }
    return rows;
}

// Spells the target as dictionary text with a leading space, ready to be appended. Actions 2 and 3
// succeed with an empty text: for 3 the old action comes through carried_text instead. When it
// answers false, refusal holds the reason.
bool action_text(pdfm::Doc& doc, const LinkSpec& spec, std::string& text, std::string& refusal)
{
    text.clear();
    switch (spec.action) {
    case 2:
    case 3:
        return true;
    case 0: {
        int32_t dest_row = -1;
        if (spec.page >= 0) {
            // spec.page counts the pages that are not deleted, in page order, and is not a row
            // index. With the order 0, 2, 1 and row 2 deleted, page 1 means row 1.
            int32_t live = 0;
            for (int32_t r : doc.page_order) {
                if (r < 0 || static_cast<size_t>(r) >= doc.rows.size() || doc.rows[static_cast<size_t>(r)].deleted)
                    continue;
                if (live++ == spec.page) {
                    dest_row = r;
                    break;
                }
            }
        }
        if (dest_row < 0) {
            refusal = "pdf: the link's destination page is not in this document";
            return false;
        }
        const pdfm::PageRow& row = doc.rows[static_cast<size_t>(dest_row)];
        // The destination is written as a reference to the page's object, which such a page does
        // not have in the file.
        if (row.added_in_session || (row.obj_num == 0 && row.obj_gen == 0)) {
            refusal = "pdf: a link into a page added this session cannot be written yet (save first, then reopen)";
            return false;
        }
        // Kinds 0 and 5 both become XYZ; what separates them is the has_x, has_y and has_zoom
        // flags passed on below.
        int32_t code = pdfo::XYZ;
        switch (spec.magnification) {
        case 1: code = pdfo::Fit; break;
        case 2: code = pdfo::FitH; break;
        case 3: code = pdfo::FitV; break;
        case 4: code = pdfo::FitB; break;
        default: code = pdfo::XYZ; break;
        }
        std::string view;
        if (!pdfo::write_destination(doc, dest_row, code, spec.has_x, spec.has_y, spec.has_zoom, view, spec.x, spec.y,
                                     spec.zoom)) {
            refusal = "pdf: the link's destination could not be spelled for that page";
            return false;
        }
        text = " /Dest [ " + reference_text(QPDFObjGen(row.obj_num, row.obj_gen)) + " " + view + " ]";
        return true;
    }
    case 1:
        if (spec.uri.empty()) {
            refusal = "pdf: a web link needs an address";
            return false;
        }
        text = " /A << /Type /Action /S /URI /URI " + uri_string(spec.uri) + " >>";
        return true;
    default:
        refusal = "pdf: unknown link action";
        return false;
    }
}

// Mints the objects and appends their changes to the step, leaving the commit to the caller. The
// rectangle must already be sorted, as add_link and edit_link see to. The appearance is minted
// first because the dictionary has to name its number.
int32_t author_link(pdfm::Doc& doc, int32_t page, const double rect[4], const LinkSpec& spec,
                    const std::string& action, const std::string& carried, pdfm::Step& step)
{
    // Width classes 0, 1 and 2 become 1, 2 and 3 units; a class outside these is treated as 0.
    const double W = spec.width == 2 ? 3 : spec.width == 1 ? 2 : 1;
    const double w = rect[2] - rect[0], h = rect[3] - rect[1];
    const std::string colour = format_number(spec.r) + " " + format_number(spec.g) + " " + format_number(spec.b);
    int32_t ap = 0;
    if (spec.border == 0) {
        std::string c = "q\n" + colour + " RG\n" + format_number(W) + " w\n";
        if (spec.style == 1)
            c += "[ 3 ] 0 d\n";
        // A stroke lies half on each side of its path, so the path is inset by half the width. A
        // box of 100 by 20 with W = 2 gets "1 1 98 18 re", whose outer edge meets the /BBox;
        // without the inset half the line would be clipped. A box with no room for the stroke is
        // filled instead.
        if (w - W > 0 && h - W > 0)
            c += format_number(W * 0.5) + " " + format_number(W * 0.5) + " " + format_number(w - W) + " " +
                 format_number(h - W) + " re\nS\n";
        else
            c += colour + " rg\n0 0 " + format_number(w) + " " + format_number(h) + " re\nf\n";
        c += "Q\n";
        // /Length is taken from the content here, before the string is moved into mint_object.
        std::string dict = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + format_number(w) + " " +
                           format_number(h) + " ] /Resources << /ProcSet [ /PDF ] >> /Length " +
                           std::to_string(c.size()) + " >>";
        const int32_t row = pdfm::Doc::mint_object(doc, std::move(dict), std::move(c), true);
        step.changes.push_back(show_change(row));
        ap = doc.minted_number(row);
    }
    static const char* const kHighlight[] = {"/N", "/I", "/O", "/P"};
    std::string t = "<< /Type /Annot /Subtype /Link /F 4 /Rect [ " + format_number(rect[0]) + " " +
                    format_number(rect[1]) + " " + format_number(rect[2]) + " " + format_number(rect[3]) + " ]";
    // A highlight out of range is written as /I, which also keeps it from indexing past the table.
    t += std::string(" /H ") + (spec.highlight >= 0 && spec.highlight <= 3 ? kHighlight[spec.highlight] : "/I");
    // The visible border is written as both /Border and /BS. The dash pattern is only in /BS, and
    // read_link finds it there because it looks at /BS /S whatever the width.
    if (spec.border == 1)
        t += " /Border [ 0 0 0 ]";
    else
        t += " /Border [ 0 0 " + format_number(W) + " ] /BS << /Type /Border /W " + format_number(W) + " /S " +
             (spec.style == 1 ? "/D /D [ 3 ]" : "/S") + " >> /C [ " + colour + " ]";
    // ap is still 0 when no appearance was minted, and the link then gets no /AP.
    if (ap >= 1)
        t += " /AP << /N " + std::to_string(ap) + " 0 R >>";
    t += action + carried + " >>";
    const int32_t row = pdfm::Doc::mint_object(doc, std::move(t), "", false);
    step.changes.push_back(show_change(row));
    // The row is made live before it is put on the page's list.
    step.changes.push_back(list_change(page, row));
    return doc.minted_number(row);
}

// Gathers the stored link's entries that author_link does not write, so that an edit does not lose
// them. With keep_action false the old /A and /Dest are dropped, since the new target would
// otherwise stand beside them. A non-dictionary gives an empty text.
std::string carried_text(QPDFObjectHandle stored, bool keep_action)
{
    std::string out;
    if (!stored.isDictionary())
        return out;
    for (const std::string& key : stored.getKeys()) {
        if (is_managed_key(key))
            continue;
        if (!keep_action && (key == "/A" || key == "/Dest"))
            continue;
        QPDFObjectHandle v = stored.getKey(key);
        // In PDF a null value means the same as a missing key, so nothing is lost by leaving it
        // out.
        if (v.isNull())
            continue;
        out += " " + pdfc::format_name(key) + " " + pdfm::unparse_whole(v);
    }
    return out;
}

// Hides the link by its reference. Its object is not touched, which is why edit_link can still
// read the old entries from it.
void removal_change(int32_t page, QPDFObjGen stored, pdfm::Step& step)
{
    pdfm::Change c;
    c.kind = pdfm::page_annotation;
    c.annot_page = page;
    c.annot_hidden = true;
    c.annot_ref = stored;
    step.changes.push_back(c);
}

pdfm::AnnotEditResult add_link(pdfm::Doc& doc, int32_t page, const double rect[4], const LinkSpec& spec)
{
    using pdfm::annot_detail::refuse;
    try {
        if (page < 0 || static_cast<size_t>(page) >= doc.rows.size())
            return refuse("pdf: link added to a page that does not exist");
        const pdfm::PageRow& pr = doc.rows[static_cast<size_t>(page)];
        if (pr.deleted)
            return refuse("pdf: link added to a deleted page");
        if (pr.added_in_session)
            return refuse("pdf: links on session-added pages are not yet supported (save first, then reopen)");
        // action_text accepts action 3 with an empty text, so without this test the link would be
        // added with no action at all.
        if (spec.action == 3)
            return refuse("pdf: a new link has no previous action to keep");
        const double r[4] = {std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::max(rect[0], rect[2]),
                             std::max(rect[1], rect[3])};
        // The test is written in the negative so that NaN is refused too, as its comparisons are
        // false. A side of exactly 0.5 is also refused.
        if (!(r[2] - r[0] > 0.5 && r[3] - r[1] > 0.5))
            return refuse("pdf: the link rectangle is too small to click");
        std::string action, refusal;
        // The target is settled before anything is minted, so a refused one leaves no new objects
        // behind.
        if (!action_text(doc, spec, action, refusal))
            return refuse(refusal);
        pdfm::Step step;
        step.label = "Add Link";
        const int32_t number = author_link(doc, page, r, spec, action, "", step);
        return pdfm::annot_detail::commit(doc, "Add Link", std::move(step.changes), number);
    } catch (const std::exception& e) {
        return refuse(pdfm::annot_detail::failure_text(e));
    }
}

// Replaces a stored link by hiding it and listing a newly minted one in the same step, so one undo
// takes back both. The rectangle is optional, while everything in spec is written anew; the other
// entries come from the stored object.
pdfm::AnnotEditResult edit_link(pdfm::Doc& doc, int32_t page, const LinkRow& row,
                                const std::optional<std::array<double, 4>>& rect, const LinkSpec& spec)
{
    using pdfm::annot_detail::refuse;
    try {
        if (page < 0 || static_cast<size_t>(page) >= doc.rows.size())
            return refuse("pdf: link edited on a page that does not exist");
        if (row.minted)
            return refuse("pdf: a link created this session is changed by undo, not by replacement (save first, then "
                          "reopen)");
        if (row.stored.getObj() == 0 && row.stored.getGen() == 0)
            return refuse("pdf: the link has no on-disk object to replace");
        QPDFObjectHandle stored = QPDFObjectHandle::newNull();
        // An object qpdf fails to load is treated like a null one, so both end in the same refusal
        // below.
        try {
            stored = doc.qpdf->getObject(row.stored);
        } catch (const std::exception&) {
            stored = QPDFObjectHandle::newNull();
        }
        if (!stored.isDictionary())
            return refuse("pdf: the link's object is not a dictionary");
        // Without a new rectangle the row's is used, which read_link has already sorted.
        double r[4] = {row.rect[0], row.rect[1], row.rect[2], row.rect[3]};
        if (rect) {
            const auto& n = *rect;
            r[0] = std::min(n[0], n[2]);
            r[1] = std::min(n[1], n[3]);
            r[2] = std::max(n[0], n[2]);
            r[3] = std::max(n[1], n[3]);
        }
        if (!(r[2] - r[0] > 0.5 && r[3] - r[1] > 0.5))
            return refuse("pdf: the link rectangle is too small to click");
        std::string action, refusal;
        if (!action_text(doc, spec, action, refusal))
            return refuse(refusal);
        // Only action 3 keeps the old /A or /Dest; action_text has then returned nothing, so the
        // two texts do not both supply a target.
        const std::string carried = carried_text(stored, spec.action == 3);
        pdfm::Step step;
        step.label = "Edit Link";
        removal_change(page, row.stored, step);
        const int32_t number = author_link(doc, page, r, spec, action, carried, step);
        return pdfm::annot_detail::commit(doc, "Edit Link", std::move(step.changes), number);
    } catch (const std::exception& e) {
        return refuse(pdfm::annot_detail::failure_text(e));
    }
}

// Deletes a stored link by hiding it in one step. Session links are refused, and so are direct
// entries, which have no reference to hide them by. The refusal pointer may be null.
bool delete_link(pdfm::Doc& doc, int32_t page, const LinkRow& row, std::string* refusal)
{
    auto no = [&](const char* why) {
        if (refusal)
            *refusal = why;
        return false;
    };
    if (page < 0 || static_cast<size_t>(page) >= doc.rows.size())
        return no("pdf: link deleted on a page that does not exist");
    if (row.minted)
        return no("pdf: a link created this session is removed by undo, not by deletion (save first, then reopen)");
    if (row.stored.getObj() == 0 && row.stored.getGen() == 0)
        return no("pdf: the link has no on-disk object to delete");
    pdfm::Step step;
    step.label = "Delete Link";
    removal_change(page, row.stored, step);
    try {
        // The object number is 0 because a deletion creates no annotation to report.
        pdfm::annot_detail::commit(doc, "Delete Link", std::move(step.changes), 0);
    } catch (const std::exception& e) {
        if (refusal)
            *refusal = pdfm::annot_detail::failure_text(e);
        return false;
    }
    return true;
}

}  // namespace pdfl
