/*
 * Resolves resource names used in page or form content to their PDF objects, through a chain of
 * name tables. A scope is filled either by copying a page row's tables or by reading a /Resources
 * dictionary, and lookups then climb from it through its parents. The segment context wraps those
 * lookups in callbacks, so names are resolved only when the segmenter asks, against the scope
 * chain given when the context was made.
 */
#include "pdf/project/scope.h"

#include <algorithm>
#include <exception>

#include "pdf/colour/colorspace.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"

namespace pdfp {

namespace {

void load_category(QPDFObjectHandle resources, const char* key, pdfm::NameTable& table)
{
    QPDFObjectHandle category = resources.getKey(key);
    // A category that is absent reads as null in qpdf, so it ends here and leaves the table as it
    // was.
    if (!category.isDictionary())
        return;
    for (const std::string& name : category.getKeys()) {
        if (table.count(name))
            continue;
        QPDFObjectHandle value = category.getKey(name);
        pdfm::NameEntry e;
        e.direct = !value.isIndirect();
        // Object 0 generation 0 marks a value written inline, which has no number of its own;
        // `direct` tells the two cases apart.
        e.ref = value.isIndirect() ? value.getObjGen() : QPDFObjGen(0, 0);
        e.object = value;
        table.emplace(name, std::move(e));
    }
}

}  // namespace

const pdfm::NameEntry* scope_lookup(const ResScope* scope, pdfm::NameTable pdfm::PageNameTables::*table,
                                    const std::string& name)
{
    // The depth cap ends the walk on an overlong parent chain: a name held only by the 257th scope
    // or beyond counts as not found.
    for (int depth = 0; scope && depth < 256; scope = scope->parent.get(), ++depth) {
        const pdfm::NameTable& t = scope->names.*table;
        auto it = t.find(name);
        if (it != t.end())
            return &it->second;
    }
    return nullptr;
}

void load_scope_resources(QPDFObjectHandle resources, ResScope& scope)
{
    if (!resources.isDictionary())
        return;
    load_category(resources, "/XObject", scope.names.xobject);
    load_category(resources, "/Font", scope.names.font);
    load_category(resources, "/ExtGState", scope.names.extgstate);
    load_category(resources, "/ColorSpace", scope.names.colorspace);
    load_category(resources, "/Shading", scope.names.shading);
    load_category(resources, "/Pattern", scope.names.pattern);
    load_category(resources, "/Properties", scope.names.properties);
}

std::shared_ptr<ResScope> page_scope(const pdfm::PageRow& row)
{
    auto s = std::make_shared<ResScope>();
    s->names = row.names;
    return s;
}

pdfc::SegmentContext make_scope_context(pdfm::Doc& doc, const std::string& scope_name,
                                        std::shared_ptr<const ResScope> scope, const pdfc::GStateSnapshot* state)
{
    pdfc::SegmentContext ctx;
    ctx.prefix = scope_name;
    ctx.initial_state = state ? *state : pdfc::default_gstate();
    pdfm::Doc* d = &doc;
    // The closures share ownership of the scope but hold the document by plain pointer. A name not
    // found, or a throw while resolving, leaves `space` and `count` as the caller set them. A
    // resolved kind above 11 is stored as 11.
    ctx.colorspace = [d, scope](const std::string& name, pdfc::CsSpace* space, int* count) {
        try {
            const pdfm::NameEntry* e = scope_lookup(scope.get(), &pdfm::PageNameTables::colorspace, name);
            if (!e || !d->qpdf)
                return;
            const pdfm::ColorSpaceRef r = pdfi::detail::resolve_colorspace_guarded(*d->qpdf, e->object);
            *space = static_cast<pdfc::CsSpace>(std::min(static_cast<int32_t>(r.kind), 11));
            *count = r.components;
        } catch (const std::exception&) {
        }
    };
    ctx.extgstate = [scope](const std::string& name, double* ca, double* CA, std::string* bm) {
        if (const pdfm::NameEntry* e = scope_lookup(scope.get(), &pdfm::PageNameTables::extgstate, name))
            pdfw::read_extgstate_blend(e->object, ca, CA, bm);
    };
    ctx.soft_mask = [scope](const std::string& name, bool* flag) {
        try {
            const pdfm::NameEntry* e = scope_lookup(scope.get(), &pdfm::PageNameTables::extgstate, name);
            if (!e || !object_of(e).isDictionary())
                return;
            QPDFObjectHandle m = object_of(e).getKey("/SMask");
            // The name /None clears the flag and any other name sets it, as a dictionary does.
            // With no /SMask entry the flag is untouched, so a graphics state that does not
            // mention soft masks keeps the caller's value.
            if (m.isName())
                *flag = m.getName() != "/None";
            else if (m.isDictionary())
                *flag = true;
        } catch (const std::exception&) {
        }
    };
    ctx.xobject = [scope](const std::string& name) {
        const pdfm::NameEntry* e = scope_lookup(scope.get(), &pdfm::PageNameTables::xobject, name);
        // An unknown name gives a default XObjInfo, so the segmenter gets an answer for every
        // name.
        return e ? pdfw::xobject_info(e->object) : pdfc::XObjInfo{};
    };
    return ctx;
}

}  // namespace pdfp
