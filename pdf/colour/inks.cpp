/*
 * Scans a document's colour spaces for ink names and turns each new name into a record with its
 * full-strength colour and a tint closure. The scan first gathers the names used by live minted
 * objects, then feeds arrays from page resources, the whole file and the minted objects through
 * one collector. A shared set of reported names lets the first array that names an ink decide its
 * data. The result is cached on the document under a stamp of its object numbers, and the spot ink
 * list is filtered from a copy of it. The separation lookup walks the file's arrays itself and
 * leaves the cache alone.
 */
#include "pdf/colour/inks.h"

#include <exception>
#include <memory>
#include <set>

#include "pdf/colour/colorspace.h"
#include "pdf/colour/function.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"

namespace pdfm {

namespace {

const char* const kEllipsis = "\u2026";

// The match is exact and case-sensitive on a name without its slash, so "cyan" counts as a spot
// ink.
bool is_process(const std::string& name)
{
    return name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

// The document's highest object number, counting minted objects.
int64_t highest_object_number(const Doc& doc)
{
    int64_t highest = doc.highest_source_object();
    if (doc.qpdf)
        highest = std::max<int64_t>(highest, static_cast<int64_t>(doc.qpdf->getObjectCount()));
    // A new minted row raises the sum whether it is live or not: highest number 40 with 3 rows
    // gives 43, and a fourth gives 44, which makes the cached stamp stale.
    return highest + static_cast<int64_t>(doc.minted.size());
}

// The kind a full-strength ink colour is shown in; ColorKind::None when the
// alternate space cannot be reduced to a plain colour.
colr::ColorKind reduced_kind(pdfc::CsSpace space)
{
    colr::ColorKind k = colr::color_kind_of(space);
    auto v = static_cast<int32_t>(k);
    // Relies on the order of the ColorKind values: a kind numbered above Lab is reported as None.
    // Reordering that enum changes which alternates are accepted here.
    return v <= static_cast<int32_t>(colr::ColorKind::Lab) ? k : colr::ColorKind::None;
}

// Appends an ink for each colourant of one array that no earlier call has reported. An array of
// another shape or family is passed over without a note, while an exception becomes a note and
// ends this array only. Needs doc.qpdf to be set.
void collect_from_array(Doc& doc, QPDFObjectHandle array, QPDFObjGen id, const std::set<std::string>& minted,
                        std::vector<DocInk>* inks, std::set<std::string>* reported,
                        std::vector<std::string>* notes)
{
    try {
        if (!array.isArray() || array.getArrayNItems() < 4 || !array.getArrayItem(0).isName())
            return;
        const std::string family = array.getArrayItem(0).getName();
        std::vector<std::string> colorants;
        bool device_n = false;
        QPDFObjectHandle second = array.getArrayItem(1);
        if (family == "/DeviceN") {
            device_n = true;
            if (!second.isArray())
                return;
            for (int i = 0; i < second.getArrayNItems(); ++i) {
                QPDFObjectHandle n = second.getArrayItem(i);
                // One entry that is not a name drops the whole array, because a colourant's
                // position is also its input number in the tint transform.
                if (!n.isName())
                    return;
                colorants.push_back(n.getName().substr(1));
            }
        } else if (family == "/Separation") {
            if (!second.isName())
                return;
            colorants.push_back(second.getName().substr(1));
        } else {
            return;
        }
        if (colorants.empty())
            return;
        const std::string& first = colorants[0];

        pdfm::ColorSpaceRef alt = pdfi::detail::resolve_colorspace_guarded(*doc.qpdf, array.getArrayItem(2));
        colr::ColorKind alt_kind = reduced_kind(alt.kind);
        if (alt_kind == colr::ColorKind::None) {
            // The inks are still listed. Only the kind falls back to grey; the component count and
            // the tint keep following the real alternate space.
            alt_kind = colr::ColorKind::DeviceGray;
            if (notes)
                notes->push_back("ink(s) " + first + kEllipsis +
                                 ": alternate space not reducible \u2014 alternate left DeviceGray-flagged, tint kept");
        }

        int tint_type = -1;
        std::shared_ptr<colr::PreparedFn> fn;
        colr::FnSpec spec;
        std::string reason;
        if (colr::read_function_spec(array.getArrayItem(3), spec, &reason)) {
            tint_type = spec.type;
            try {
                // PreparedFn cannot be copied, so the closures of all inks in this array share one
                // evaluator, and the pointer keeps it alive after the scan returns. When it is
                // refused, tint_type stays set but the inks get no tint.
                fn = std::make_shared<colr::PreparedFn>(spec);
            } catch (const colr::FnParseError& e) {
                if (notes)
                    notes->push_back("tint of " + first + kEllipsis + " refused by the evaluator: " + e.what());
            }
        } else if (notes) {
            notes->push_back("tint of " + first + kEllipsis + ": " + reason);
        }
        int count = alt.components;
        // Without a component count from the alternate space the tint function's output count is
        // used; with no function either, the colour has no components.
        if (count < 1)
            count = fn ? fn->outputs() : 0;

        for (size_t j = 0; j < colorants.size(); ++j) {
            const std::string& name = colorants[j];
            // The special names are tested before the insert, so they never enter the reported
            // set. The insert both checks and claims the name; j keeps counting past skipped names
            // so that it still matches the input position.
            if (name == "All" || name == "None" || !reported->insert(name).second)
                continue;
            DocInk ink;
            ink.name = name;
            ink.source = id;
            ink.device_n = device_n;
            ink.minted = minted.count(name) > 0;
            ink.process = is_process(name);
            ink.tint_type = tint_type;
            ink.alternate.kind = alt_kind;
            if (fn) {
                // Drives one input and holds the others at zero: for the second of two colourants
                // at tint 0.4 the inputs are {0, 0.4}. The result of eval is ignored; since
                // outputs start at zero, a call that leaves them untouched yields zeros. Slots
                // beyond the function's outputs are filled with 0.
                ink.tint = [fn, j](const double* in, int n_in, double* out, int n_out) {
                    std::vector<double> inputs(static_cast<size_t>(fn->inputs()), 0.0);
                    if (j < inputs.size())
                        inputs[j] = in && n_in > 0 ? in[0] : 0.0;
                    std::vector<double> outputs(static_cast<size_t>(fn->outputs()), 0.0);
                    fn->eval(inputs.data(), outputs.data());
                    for (int i = 0; i < n_out; ++i)
                        out[i] = static_cast<size_t>(i) < outputs.size() ? outputs[static_cast<size_t>(i)] : 0.0;
                };
            }
            // Must be sized before the tint call below, which writes straight into this storage.
            ink.alternate.components.assign(static_cast<size_t>(std::max(count, 0)), 0.0);
            if (ink.tint) {
                const double full = 1.0;
                ink.tint(&full, 1, ink.alternate.components.data(), count);
            }
            inks->push_back(std::move(ink));
        }
    } catch (const std::exception& e) {
        if (notes)
            notes->push_back(std::string("ink scan: ") + e.what());
    }
}

// Minted names have to be gathered before any array is collected, because the collector looks them
// up to set the minted flag even on inks found in the file. Without an open document the cache is
// empty and keeps its stamp of -1.
std::shared_ptr<InkCache> scan(Doc& doc)
{
    auto cache = std::make_shared<InkCache>();
    if (!doc.qpdf)
        return cache;
    std::set<std::string> minted_names, reported;
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> minted_arrays;
    std::vector<std::string>* notes = &cache->notes;

    for (const MintedObject& row : doc.minted) {
        if (!row.live || row.is_stream)
            continue;
        try {
            // Minted objects are held as text, so each is parsed again here. A row that fails to
            // parse adds a note and the loop goes on.
            QPDFObjectHandle o = QPDFObjectHandle::parse(doc.qpdf.get(), row.text);
            if (!o.isArray() || o.getArrayNItems() < 2 || !o.getArrayItem(0).isName())
                continue;
            const std::string family = o.getArrayItem(0).getName();
            QPDFObjectHandle second = o.getArrayItem(1);
            if (family == "/Separation" && second.isName())
                minted_names.insert(second.getName().substr(1));
            if (family == "/DeviceN" && second.isArray())
                for (int i = 0; i < second.getArrayNItems(); ++i)
                    if (second.getArrayItem(i).isName())
                        minted_names.insert(second.getArrayItem(i).getName().substr(1));
            if (family == "/Separation" || family == "/DeviceN")
                minted_arrays.push_back(o);
        } catch (const std::exception& e) {
            notes->push_back(std::string("minted scan: ") + e.what());
        }
    }

    for (int32_t row_index : doc.page_order) {
        if (row_index < 0 || static_cast<size_t>(row_index) >= doc.rows.size())
            continue;
        for (const auto& [name, entry] : doc.rows[static_cast<size_t>(row_index)].names.colorspace) {
            if (!entry.direct && entry.ref.getObj() != 0) {
                // Pages often share a colour space; an indirect one is read once. Direct entries
                // have no object id to remember, so repeats of them are caught by name in the
                // collector.
                if (!visited.insert(entry.ref).second)
                    continue;
                collect_from_array(doc, entry.object, entry.ref, minted_names, &cache->inks, &reported, notes);
            } else {
                collect_from_array(doc, entry.object, QPDFObjGen(), minted_names, &cache->inks, &reported, notes);
            }
        }
    }

    try {
        for (QPDFObjectHandle array : Doc::ink_space_arrays(doc)) {
            const QPDFObjGen id = array.getObjGen();
            // Skips the arrays already read through a page's resources.
            if (!visited.insert(id).second)
                continue;
            if (array.isArray())
                collect_from_array(doc, array, id, minted_names, &cache->inks, &reported, notes);
        }
    } catch (const std::exception& e) {
        notes->push_back(std::string("object walk: ") + e.what());
    }

    // Minted arrays come last, so an ink that the file also defines keeps the file's data and
    // source id.
    for (QPDFObjectHandle& array : minted_arrays)
        collect_from_array(doc, array, QPDFObjGen(), minted_names, &cache->inks, &reported, notes);

    cache->stamp = highest_object_number(doc);
    return cache;
}

}  // namespace

std::vector<DocInk> document_inks(Doc& doc, std::vector<std::string>* notes)
{
    // The stamp is compared for inequality, so a number that went down also triggers a new scan.
    if (!doc.ink_cache || doc.ink_cache->stamp != highest_object_number(doc))
        doc.ink_cache = scan(doc);
    // Stored notes are appended on each call, also when the inks come from the cache.
    if (notes)
        notes->insert(notes->end(), doc.ink_cache->notes.begin(), doc.ink_cache->notes.end());
    return doc.ink_cache->inks;
}

std::vector<SpotInk> separation_spot_inks(Doc& doc)
{
    std::vector<SpotInk> out;
    // The loop runs over a copy returned by value, so moving the members out below does not
    // disturb the cached inks.
    for (DocInk& ink : document_inks(doc)) {
        if (ink.process)
            continue;
        SpotInk s;
        s.name = std::move(ink.name);
        s.spec = std::move(ink.alternate);
        s.tint = std::move(ink.tint);
        s.density = 1.0;
        s.in_file = !ink.minted;
        out.push_back(std::move(s));
    }
    return out;
}

bool find_separation_space(Doc& doc, const std::string& name, QPDFObjGen* id)
{
    // Strips one leading slash, so "/Orange" and "Orange" find the same array.
    const std::string wanted = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    try {
        for (QPDFObjectHandle array : Doc::ink_space_arrays(doc)) {
            if (!array.isArray() || array.getArrayNItems() < 4)
                continue;
            QPDFObjectHandle family = array.getArrayItem(0), colorant = array.getArrayItem(1);
            if (!family.isName() || family.getName() != "/Separation" || !colorant.isName())
                continue;
            if (colorant.getName().substr(1) != wanted)
                continue;
            // Written on success only; a caller's id is left as it was when nothing matches.
            if (id)
                *id = array.getObjGen();
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace pdfm
