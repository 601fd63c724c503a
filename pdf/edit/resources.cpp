/*
 * Supplies the pieces an edit needs to add a page resource or place an XObject: an unused name, an
 * operator index with the inverse of the matrix in force there, the operators themselves, and the
 * history changes that record the new entry. Nothing here alters the page or its name tables;
 * results leave through return values and out parameters for the caller to commit. The functions
 * that can fail return false, and insertion_point also fills in a refusal.
 */
#include "pdf/edit/resources.h"

#include <algorithm>
#include <exception>

#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/toolkit.h"

namespace pdfw {

// With "/VX_F0" and "/VX_F2" taken the result is "/VX_F1", so gaps are filled. The name is not
// reserved: a second call before the table holds it returns the same one.
std::string mint_resource_name(const pdfm::NameTable& table, const std::string& prefix)
{
    for (uint64_t n = 0;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (!table.count(name))
            return name;
    }
}

// `index` and `inverse` are written only on success, so a caller must not read them after false.
bool insertion_point(const Prepared& page, const std::string& after_oid, bool at_start,
                     int32_t& index, pdfc::Matrix& inverse, WbResult& result)
{
    const auto& objects = page.segmentation.objects;
    int32_t at = static_cast<int32_t>(page.ops().size());
    pdfc::Matrix ambient = pdfc::kIdentity;
    if (at_start) {
        if (!after_oid.empty()) {
            result = refusal(WbKind::bad_geometry, "at_start and after_oid name two different anchors");
            return false;
        }
        at = 0;
    } else if (!after_oid.empty()) {
        const int32_t i = index_of_key(page.segmentation, after_oid);
        if (i < 0) {
            result = refusal(WbKind::oid_not_found, "no CObj '" + after_oid + "' on this page");
            return false;
        }
        const pdfc::CObj& anchor = objects[static_cast<size_t>(i)];
        if (!pdfc::is_selectable(anchor.kind)) {
            result = refusal(WbKind::not_selectable, std::string("filler CObj (") +
                                                         pdfc::cobj_kind_name(anchor.kind) +
                                                         ") is not an insertion anchor");
            return false;
        }
        // `end` is one past the anchor's last operator, so inserting there lands directly behind
        // it.
        at = anchor.end;
        ambient = anchor.state.ctm;
    } else if (!objects.empty()) {
        ambient = objects.back().state.ctm;
    }
    pdfc::Matrix inv;
    if (!invert_affine(ambient, inv)) {
        result = refusal(WbKind::singular_matrix, "ambient CTM at the insertion point is not invertible");
        return false;
    }
    index = at;
    inverse = inv;
    return true;
}

bool place_xobject_ops(const std::vector<pdfc::Op>& ops, int32_t index, const pdfc::Matrix& matrix,
                       const std::string& name, std::vector<pdfc::Op>& out)
{
    std::string text = "q\n" + cm_text(matrix) + name_text(name) + " Do\nQ\n";
    if (index >= 1 && static_cast<size_t>(index) <= ops.size() &&
        needs_separator(ops[static_cast<size_t>(index - 1)].span(), text))
        text.insert(text.begin(), '\n');
    return parse_ops(text, out);
}

pdfm::Change activate_minted_change(int32_t minted)
{
    pdfm::Change c;
    c.kind = pdfm::show_minted;
    c.minted_index = minted;
    return c;
}

pdfm::Change add_resource_change(const pdfm::Doc& doc, int32_t row, int32_t category,
                                 const std::string& name, QPDFObjectHandle object, QPDFObjGen ref,
                                 bool direct, int32_t minted)
{
    pdfm::Change c;
    c.kind = pdfm::page_resource;
    c.res_page = row;
    c.res_category = category;
    c.res_name = name;
    c.res_ref = ref;
    c.res_object = object;
    c.res_direct = direct;
    c.res_minted = minted;
    // A row outside the document leaves the previous-entry fields at their defaults, as if the
    // name were new.
    if (row >= 0 && static_cast<size_t>(row) < doc.rows.size()) {
        const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
        const pdfm::NameTable& table = r.names.of_category(category);
        auto it = table.find(name);
        if (it != table.end()) {
            c.res_prev_present = true;
            c.res_prev_entry = it->second;
        }
        // The session list is searched with a category outside 1 to 3 mapped to res_colorspace,
        // while the name table above is asked with the category as given.
        const int32_t cat = category >= 1 && category <= 3 ? category : pdfm::res_colorspace;
        for (const pdfm::SessionResource& s : r.session_resources) {
            if (s.category == cat && s.name == name) {
                c.res_prev_list_present = true;
                c.res_prev_list_entry = s;
            }
        }
    }
    return c;
}

bool parse_authored_object(pdfm::Doc& doc, const std::string& text, QPDFObjectHandle& out,
                           std::string& error)
{
    try {
        QPDF& scratch = doc.scratch();
        // getWarnings also clears what it returns, so the check below sees only warnings raised by
        // this text. qpdf can repair bad syntax and merely warn, hence a single warning counts as
        // failure and `out` stays untouched.
        scratch.getWarnings();  // start from none
        QPDFObjectHandle o = QPDFObjectHandle::parse(&scratch, text, "authored resource");
        std::vector<QPDFExc> warnings = scratch.getWarnings();
        if (!warnings.empty()) {
            error = warnings.front().what();
            return false;
        }
        out = o;
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

}  // namespace pdfw
