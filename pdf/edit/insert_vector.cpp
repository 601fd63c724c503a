/*
 * Turns the first page of another PDF into a form XObject in the open document and draws it into a
 * rectangle on one page. The source is opened in a temporary QPDF, its page is read into a
 * PlacedPage, and a live form is built in the open document over copies of the resources.
 * Collector then lists what that form reaches, and the position in its list fixes each object's
 * number; Renumberer writes the objects as text with those numbers, and they are minted in the
 * same order. Collecting, planning, writing and minting therefore have to agree on one order.
 * Nothing is minted until the whole tree has been written as text, and the page changes only in
 * the final commit, which a verifier checks.
 */
#include "pdf/edit/insert_vector.h"

#include <cmath>
#include <exception>
#include <memory>
#include <set>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/core/unparse.h"
#include "pdf/edit/page.h"
#include "pdf/edit/resources.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"

namespace pdfw {

namespace {

// A page attribute, from the page or the nearest /Pages node above it that
// has it; null when none does (the walk up stops at a loop or at `depth`).
QPDFObjectHandle inherited(QPDFObjectHandle page, const std::string& key, int32_t depth)
{
    // Only indirect nodes can be remembered here; a chain of direct parents is ended by the level
    // bound alone. With depth 2 the page, its parent and its grandparent are looked at.
    std::set<QPDFObjGen> seen;
    for (int32_t level = 0; level <= depth && page.isDictionary(); ++level) {
        if (page.isIndirect() && !seen.insert(page.getObjGen()).second)
            break;
        QPDFObjectHandle value = page.getKey(key);
        // A key present with the value null counts as absent, so the walk goes on to the parent.
        if (!value.isNull())
            return value;
        page = page.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

std::string name_as_written(const std::string& key)
{
    // qpdf returns names with their #xx escapes decoded, so a key holding a space, for instance,
    // has to be escaped again before it is written.
    return pdfc::format_name(key);
}

// Writes direct values with references renumbered by the plan.
struct Renumberer {
    // Held by reference: the plan must outlive this object and be complete before the first value
    // is written, because references may point forward or in circles.
    const RenumberPlan& plan;
    // Set by the first reference the plan lacks and never cleared, so one check after all the
    // writing is enough.
    bool outside = false;

    std::string value(QPDFObjectHandle v)
    {
        // This test has to come before the type tests: qpdf resolves a reference when asked for
        // its type, so the target would be written inline, and a cycle would recurse without end.
        if (v.isIndirect()) {
            const QPDFObjGen og = v.getObjGen();
            auto it = plan.find({og.getObj(), og.getGen()});
            if (it == plan.end()) {
                outside = true;
                return "";
            }
            // Minted objects are written with generation 0 whatever the live object's generation:
            // with (12, 3) planned as 57 the text is "57 0 R".
            return std::to_string(it->second) + " 0 R";
        }
        if (v.isDictionary())
            return dictionary(v);
        if (v.isArray())
            return array(v);
        return pdfm::unparse_whole(v);
    }

    std::string dictionary(QPDFObjectHandle d)
    {
        // The value is written without an indirect check on d itself, which lets callers pass an
        // indirect object to get its body rather than a reference to it.
        std::string out = "<<";
        for (const std::string& key : d.getKeys())
            out += " " + name_as_written(key) + " " + value(d.getKey(key));
        return out + " >>";
    }

    std::string array(QPDFObjectHandle a)
    {
        std::string out = "[";
        for (QPDFObjectHandle item : a.getArrayAsVector())
            out += " " + value(item);
        return out + " ]";
    }
};

// Breadth-first list of the indirect objects reachable from a value; false
// once more than kMaxPlacedObjects are found.
struct Collector {
    // Both the result and the work queue. An object's position here later becomes its offset from
    // the first planned number.
    std::vector<QPDFObjectHandle> list;
    std::set<QPDFObjGen> seen;

    bool visit(QPDFObjectHandle v)
    {
        // An indirect object is only queued, not entered, so cycles end and long chains do not
        // deepen the recursion. Meeting it again costs nothing towards the cap; the 4097th
        // distinct object fails.
        if (v.isIndirect()) {
            if (seen.insert(v.getObjGen()).second) {
                list.push_back(v);
                if (list.size() > kMaxPlacedObjects)
                    return false;
            }
            return true;
        }
        return visit_contents(v);
    }

    bool visit_contents(QPDFObjectHandle v)
    {
        // A stream's references all sit in its dictionary; its data is not searched.
        if (v.isStream())
            return visit_contents(v.getDict());
        if (v.isDictionary()) {
            for (const std::string& key : v.getKeys())
                if (!visit(v.getKey(key)))
                    return false;
        } else if (v.isArray()) {
            for (QPDFObjectHandle item : v.getArrayAsVector())
                if (!visit(item))
                    return false;
        }
        return true;
    }

    // Visits every queued object's contents in order.
    bool run_queue()
    {
        // The list grows while it is walked, so the loop uses an index and reads the size afresh;
        // an iterator would be invalidated by push_back.
        for (size_t i = 0; i < list.size(); ++i)
            if (!visit_contents(list[i]))
                return false;
        return true;
    }

    // Visits the root's contents, then the queue.
    bool run(QPDFObjectHandle root) { return visit_contents(root) && run_queue(); }
};

std::string buffer_text(const std::shared_ptr<Buffer>& b)
{
    return b ? std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()) : std::string();
}

// What the placed page gives the form.
struct PlacedPage {
    // Left, bottom, right, top, with the corners already sorted.
    double box[4] = {0, 0, 0, 0};
    // The form's data: the raw bytes under `filter`/`parms`, or decoded bytes
    // when `filter` is empty.
    std::string data;
    // Filter and parameters are kept as text because they are parsed again in the other document;
    // they never contain references.
    std::string filter;
    std::string parms;
    // Handles into the source document until the placement copies them; they must not be used
    // after that document is released.
    QPDFObjectHandle resources;
    QPDFObjectHandle group;
};

// The first page in document order: the first leaf of the page tree (a
// dictionary without /Kids that is not a /Pages node), found without
// listing the others, so that the cost does not grow with the page count.
// Nodes met twice and nodes deeper than `max_depth` are passed over.
QPDFObjectHandle first_page(QPDF& src, int32_t max_depth)
{
    std::vector<std::pair<QPDFObjectHandle, int32_t>> stack{{src.getRoot().getKey("/Pages"), 0}};
    std::set<QPDFObjGen> seen;
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        // A missing or damaged node is not a dictionary and is dropped here, which also covers a
        // catalog without /Pages.
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
            continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            QPDFObjectHandle type = node.getKey("/Type");
            // A /Pages node without a /Kids array is an empty branch, not a page, so the search
            // moves on to its siblings.
            if (type.isName() && type.getName() == "/Pages")
                continue;
            return node;
        }
        // Tested after the leaf check, so a page exactly at max_depth is still found; only its
        // deeper descendants are skipped.
        if (depth >= max_depth)
            continue;
        const std::vector<QPDFObjectHandle> items = kids.getArrayAsVector();
        // Pushed in reverse because the stack gives back the last entry first: kids A, B, C go in
        // as C, B, A and A is popped next, which keeps document order.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            stack.push_back({*it, depth + 1});
    }
    // An uninitialized handle, not a null object, means no page; the caller tests isInitialized.
    return QPDFObjectHandle();
}

// Steps 5 to 8 of the placement: the first page's box, content, resources
// and group. Throws for damage; answers a refusal detail, "" when readable.
std::string read_placed_page(QPDF& src, uint64_t limit, int32_t depth, PlacedPage& out)
{
    QPDFObjectHandle page = first_page(src, depth);
    if (!page.isInitialized())
        return "placed PDF has no pages";

    QPDFObjectHandle box = inherited(page, "/MediaBox", depth);
    if (!box.isArray() || box.getArrayNItems() != 4)
        return "placed PDF page 1 has no usable /MediaBox";
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = box.getArrayItem(i);
        if (!item.isNumber())
            return "placed /MediaBox is not numeric";
        v[i] = item.getNumericValue();
    }
    // A rectangle may name any two opposite corners: [612 792 0 0] becomes 0, 0, 612, 792. The
    // scale computed later relies on a positive width and height.
    out.box[0] = std::min(v[0], v[2]);
    out.box[1] = std::min(v[1], v[3]);
    out.box[2] = std::max(v[0], v[2]);
    out.box[3] = std::max(v[1], v[3]);
    // A box beyond the doubles (1e400 in the file) stretches nothing onto the
    // rectangle: it is as empty as one of zero width.
    if (!(out.box[2] > out.box[0]) || !(out.box[3] > out.box[1]) || !std::isfinite(out.box[2] - out.box[0]) ||
        !std::isfinite(out.box[3] - out.box[1]))
        return "empty placed /MediaBox";

    std::string decoded;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream()) {
        QPDFObjectHandle dict = contents.getDict();
        QPDFObjectHandle filter = dict.getKey("/Filter");
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        // Decoded even when the raw bytes are kept, since the test for empty content further down
        // parses the decoded form.
        decoded = pdfm::decode_stream_bounded(contents, qpdf_dl_all, limit);
        // The filter entries are carried over as text, and a reference in them would point at some
        // other object in the destination. In that case the decoded bytes are used and the form
        // gets no filter.
        if (!holds_indirect(filter) && !holds_indirect(parms)) {
            out.data = buffer_text(contents.getRawStreamData());
            if (!filter.isNull())
                out.filter = pdfm::unparse_whole(filter);
            if (!parms.isNull())
                out.parms = pdfm::unparse_whole(parms);
        } else {
            out.data = decoded;
        }
    } else if (contents.isArray()) {
        const std::vector<QPDFObjectHandle> items = contents.getArrayAsVector();
        // Every item is checked before any is decoded, so a bad array is refused without decoding
        // work.
        for (QPDFObjectHandle item : items)
            if (!item.isStream())
                return "placed /Contents array holds a non-stream";
        for (size_t i = 0; i < items.size(); ++i) {
            // A separator keeps tokens of neighbouring parts apart: "0 g" followed by "1 w" would
            // otherwise read as "0 g1 w".
            if (i)
                decoded += '\n';
            // The limit applies to the joined content, separators included: with a limit of 100
            // and 60 bytes decoded, the newline makes 61 and the next part may use 39. The
            // comparison keeps the unsigned subtraction from wrapping.
            const uint64_t used = decoded.size();
            decoded += pdfm::decode_stream_bounded(items[i], qpdf_dl_all, used < limit ? limit - used : 0);
        }
        out.data = decoded;
    } else {
        return "placed page 1 has no /Contents";
    }
    // Judged by operators, not by length, so content of nothing but white space is refused too.
    if (pdfc::parse_bytes(decoded.data(), decoded.size()).ops.empty())
        return "placed page 1 has EMPTY content — nothing to place";

    // Resources may come from a parent node, while /Group is read from the page alone because it
    // is not an inheritable attribute.
    out.resources = inherited(page, "/Resources", depth);
    out.group = page.getKey("/Group");
    return "";
}

// A copy in `dst` of a dictionary of `src`, made indirect first so that the
// copy is an indirect object too.
QPDFObjectHandle copy_dictionary(QPDF& dst, QPDF& src, QPDFObjectHandle dict)
{
    // qpdf's copyForeignObject throws when it is given a direct object.
    if (!dict.isIndirect())
        dict = src.makeIndirectObject(dict);
    return dst.copyForeignObject(dict);
}


}  // namespace

bool holds_indirect(const QPDFObjectHandle& object)
{
    QPDFObjectHandle o = object;  // qpdf's queries are not const
    // Asked before the type tests, so the recursion stays within direct values and cannot run into
    // a cycle. For a filter [/FlateDecode 5 0 R] the second item answers true.
    if (o.isIndirect())
        return true;
    if (o.isDictionary()) {
        for (const std::string& key : o.getKeys())
            if (holds_indirect(o.getKey(key)))
                return true;
    } else if (o.isArray()) {
        for (QPDFObjectHandle item : o.getArrayAsVector())
            if (holds_indirect(item))
                return true;
    }
    return false;
}

std::string stream_dict_text(QPDFObjectHandle stream, const std::string& data, const RenumberPlan& plan,
                             bool& outside)
{
    Renumberer r{plan};
    QPDFObjectHandle dict = stream.getDict();
    std::string out = "<<";
    // The stored /Length is dropped because the size written below has to match the data passed
    // in.
    for (const std::string& key : dict.getKeys())
        if (key != "/Length")
            out += " " + name_as_written(key) + " " + r.value(dict.getKey(key));
    // Combined with the earlier value, so a caller can pass one flag through many calls without
    // losing a hit.
    outside = outside || r.outside;
    return out + " /Length " + std::to_string(data.size()) + " >>";
}

WbResult insert_vector_object(pdfm::Doc& doc, int32_t row, const InsertVectorSpec& spec)
{
    // The cheap checks and the reading of the source come first; the open document is not touched
    // until the resources are copied, and its rows not until minting.
    Prepared page;
    WbResult result;
    if (!prepare_page(doc, row, page, result))
        return result;
    if (!std::isfinite(spec.x) || !std::isfinite(spec.y) || !std::isfinite(spec.w) || !std::isfinite(spec.h) ||
        !(spec.w > 0) || !(spec.h > 0))
        return refusal(WbKind::bad_geometry, "destination rect must be finite with w,h > 0");
    if (spec.bytes.empty())
        return refusal(WbKind::vector_unsupported, "no PDF bytes");

    // The placed file lives in a qpdf document of its own for this call.
    auto src = std::make_unique<QPDF>();
    try {
        src->setSuppressWarnings(true);
        // qpdf does not copy this buffer but reads from it as objects are resolved, so spec.bytes
        // must stay unchanged until src is released.
        src->processMemoryFile("pdfw::insert_vector_object", spec.bytes.data(), spec.bytes.size(), nullptr);
    } catch (const std::exception& e) {
        return refusal(WbKind::vector_unsupported, std::string("placed PDF does not open: ") + e.what());
    }
    // Starts as true so that a file whose encryption state cannot be read is refused like an
    // encrypted one.
    bool encrypted = true;
    try {
        encrypted = src->isEncrypted();
    } catch (const std::exception&) {
    }
    if (encrypted)
        return refusal(WbKind::vector_unsupported, "placed PDF is encrypted");
    // Makes qpdf copy stream data at the moment of copyForeignObject. Without it the copied
    // streams would still depend on src, which is released before their bytes are read.
    src->setImmediateCopyFrom(true);

    PlacedPage placed;
    try {
        const std::string why = read_placed_page(*src, doc.limits.max_decoded_stream,
                                                 doc.limits.max_page_tree_depth, placed);
        if (!why.empty())
            return refusal(WbKind::vector_unsupported, why);
    } catch (const std::exception& e) {
        return refusal(WbKind::vector_unsupported, std::string("placed PDF is unreadable: ") + e.what());
    }
    const double llx = placed.box[0], lly = placed.box[1], urx = placed.box[2], ury = placed.box[3];

    // The live form in this document, over copies of the placed resources.
    QPDFObjectHandle form;
    try {
        // qpdf copies by recursion over the source's objects: the copy cap
        // is tested on the source first, so no copy runs beyond it.
        if (placed.resources.isDictionary() && !placed.resources.isIndirect())
            placed.resources = src->makeIndirectObject(placed.resources);
        if (placed.group.isDictionary() && !placed.group.isIndirect())
            placed.group = src->makeIndirectObject(placed.group);
        // One collector serves both roots, so an object shared by the resources and the group
        // counts once.
        Collector reach;
        if ((placed.resources.isDictionary() && !reach.visit(placed.resources)) ||
            (placed.group.isDictionary() && !reach.visit(placed.group)) || !reach.run_queue())
            return refusal(WbKind::vector_unsupported, "placed resource tree exceeds the declared 4096-object copy cap");
        pdfm::Doc::finish_open(doc);  // the copies take the file's next numbers
        QPDF& dst = *doc.qpdf;
        QPDFObjectHandle resources = placed.resources.isDictionary()
                                         ? copy_dictionary(dst, *src, placed.resources)
                                         : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle group;
        if (placed.group.isDictionary())
            group = copy_dictionary(dst, *src, placed.group);
        // The stream is created with the data as it stands; when a filter was kept, the call below
        // sets the same bytes again together with the filter that describes them.
        form = QPDFObjectHandle::newStream(&dst, placed.data);
        if (!placed.filter.empty())
            form.replaceStreamData(placed.data, QPDFObjectHandle::parse(placed.filter),
                                   placed.parms.empty() ? QPDFObjectHandle::newNull()
                                                        : QPDFObjectHandle::parse(placed.parms));
        QPDFObjectHandle d = form.getDict();
        d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        // The box is the media box unchanged, offset included; the placement matrix moves it to
        // the rectangle.
        d.replaceKey("/BBox", QPDFObjectHandle::parse("[ " + pdfc::format_number(llx) + " " +
                                                      pdfc::format_number(lly) + " " + pdfc::format_number(urx) +
                                                      " " + pdfc::format_number(ury) + " ]"));
        d.replaceKey("/Resources", resources);
        if (group.isInitialized())
            d.replaceKey("/Group", group);
    } catch (const std::exception& e) {
        return refusal(WbKind::vector_unsupported, std::string("resource tree copy failed: ") + e.what());
    }
    // From here on only the strings and numbers in `placed` may be used, not its handles.
    src.reset();

    // What the form reaches, in the order found, then the planned numbers.
    Collector collector;
    std::vector<PlannedObject> planned;
    RenumberPlan plan;
    bool outside = false;
    // Minting is expected to go on from the highest number in use. With 120 as the highest source
    // object and 3 rows minted, the base is 124; five copied objects take 124 to 128 and the form
    // 129.
    const int32_t base = doc.highest_source_object() + static_cast<int32_t>(doc.minted.size()) + 1;
    try {
        // The walk starts inside the form, so the form is not in the list. It needs no entry in
        // the plan, because it was just created and no copied object refers to it.
        if (!collector.run(form))
            return refusal(WbKind::vector_unsupported, "placed resource tree exceeds the declared 4096-object copy cap");
        for (size_t k = 0; k < collector.list.size(); ++k) {
            const QPDFObjGen og = collector.list[k].getObjGen();
            plan[{og.getObj(), og.getGen()}] = base + static_cast<int32_t>(k);
        }
        Renumberer r{plan};
        for (QPDFObjectHandle o : collector.list) {
            PlannedObject p;
            if (o.isStream()) {
                // The raw bytes stay under the filter named in the copied dictionary, so both must
                // be taken together and neither decoded.
                p.data = buffer_text(o.getRawStreamData());
                p.text = stream_dict_text(o, p.data, plan, outside);
                p.stream = true;
            } else if (o.isDictionary()) {
                // Called directly rather than through value(), which would write only a reference
                // to the object.
                p.text = r.dictionary(o);
            } else if (o.isArray()) {
                p.text = r.array(o);
            } else {
                // A number, string or similar that is an object of its own: its resolved value is
                // written, not the reference.
                p.text = pdfm::unparse_resolved_whole(o);
            }
            planned.push_back(std::move(p));
        }
        outside = outside || r.outside;
        // The form goes last, after everything it refers to, so that the final row minted below is
        // the form's.
        planned.push_back({stream_dict_text(form, placed.data, plan, outside), placed.data, true});
    } catch (const std::exception& e) {
        return refusal(WbKind::vector_unsupported, std::string("copied object is unreadable: ") + e.what());
    }
    if (outside)
        return refusal(WbKind::vector_unsupported, "copied tree references an object outside itself");

    std::vector<pdfm::Change> changes;
    int32_t form_row = -1;
    for (size_t k = 0; k < planned.size(); ++k) {
        PlannedObject& p = planned[k];
        // The text and data are moved out, so planned entries are spent after this call.
        form_row = pdfm::Doc::mint_object(doc, std::move(p.text), std::move(p.data), p.stream);
        // The texts already contain the planned numbers, so a single differing number would make
        // references point at the wrong objects.
        if (doc.minted_number(form_row) != base + static_cast<int32_t>(k))
            return refusal(WbKind::verify_failed, "minted numbering drifted from the plan");
        changes.push_back(activate_minted_change(form_row));
    }
    const std::string name = mint_resource_name(doc.rows[static_cast<size_t>(row)].names.xobject, "/VX_Fm");
    changes.push_back(add_resource_change(doc, row, pdfm::res_xobject, name, form, form.getObjGen(), false, form_row));

    int32_t index = 0;
    pdfc::Matrix A{};
    const pdfm::PageRow& target = doc.rows[static_cast<size_t>(row)];
    // Besides the caller's wish this needs no anchor object, no earlier content edit and a row
    // whose content is still what was prepared. Otherwise the ops go into the content at an
    // insertion point.
    const bool beside = spec.keep_stored_streams && spec.after_oid.empty() && !page.content_edited &&
                        target.content == page.content && marks_go_beside(doc, row);
    if (beside) {
        // The mark goes first, or after the Q that closes the stored content
        // (and any marks over it): where the matrix is the one the page's
        // own content leaves after that Q.
        const bool fresh = target.beside_head == 0 && target.beside_tail == 0;
        // Here index is where the verifier looks for the graphic, not a place in page.ops(). With
        // 10 ops it is 12 while nothing stands beside the content yet, and 10 once something does.
        index = spec.at_start ? 0 : static_cast<int32_t>(page.ops().size()) + (fresh ? 2 : 0);
        // At the start of the page no operator has changed the matrix yet, so the identity is
        // right.
        pdfc::Matrix ambient = pdfc::kIdentity;
        if (!spec.at_start)
            ambient = matrix_after(page.ops(), fresh);
        if (!invert_affine(ambient, A))
            return refusal(WbKind::singular_matrix, "ambient CTM at the insertion point is not invertible");
    } else if (!insertion_point(page, spec.after_oid, spec.at_start, index, A, result)) {
        return result;
    }
    // Maps the box onto the rectangle. For a box 10 0 210 100 and a rectangle at 50, 20 of 100 by
    // 100, sx is 0.5, sy is 1, tx is 50 - 10 * 0.5 = 45 and ty is 20; the left edge 10 lands on 10
    // * 0.5 + 45 = 50.
    const double sx = spec.w / (urx - llx), sy = spec.h / (ury - lly);
    const double tx = spec.x - llx * sx, ty = spec.y - lly * sy;
    // The product of that mapping and A, the inverse of the matrix in force, which cancels out
    // when the form is drawn. Under a scale of 2, A halves everything: sx 0.5 is written as 0.25
    // and tx 45 as 22.5.
    pdfc::Matrix m{sx * A[0], sx * A[1], sy * A[2], sy * A[3], tx * A[0] + ty * A[2] + A[4],
                   tx * A[1] + ty * A[3] + A[5]};
    for (double& v : m)
        v += 0.0;  // no negative zeros in the written matrix

    std::vector<pdfc::Op> ops;
    // (Beside the stored content the ops go after a Q on a line of its own,
    // or first.)
    if (!place_xobject_ops(page.ops(), beside ? 0 : index, m, name, ops))
        return refusal(WbKind::verify_failed, "authored place ops did not parse");
    // Counted before ops is moved into the commit.
    const int32_t placed_ops = static_cast<int32_t>(ops.size());
    int32_t census = 0;
    for (const pdfc::CObj& o : page.segmentation.objects)
        census += pdfc::is_selectable(o.kind);

    std::string found_key;
    // Runs during the commit on the new segmentation and captures locals by reference, so it must
    // not be kept beyond this call. With index 12 and 4 placed ops, a form has to lie within ops
    // 12 to 16, the end not included.
    Verifier verify = [&](const pdfc::ContentList&, const pdfc::Segmentation& seg, WbResult* r) {
        const pdfc::CObj* found = nullptr;
        int32_t count = 0;
        for (const pdfc::CObj& o : seg.objects) {
            count += pdfc::is_selectable(o.kind);
            if (o.kind == pdfc::kind::FormRef && o.first >= index && o.end <= index + placed_ops) {
                if (found) {
                    *r = refusal(WbKind::verify_failed, "inserted ops segmented as more than one form");
                    return false;
                }
                found = &o;
            }
        }
        if (!found || found->name != name) {
            *r = refusal(WbKind::verify_failed, "inserted ops did not segment as the placed FormRef");
            return false;
        }
        // Catches an insert that splits, joins or hides other objects although the new form itself
        // came out right.
        if (count != census + 1) {
            *r = refusal(WbKind::verify_failed, "insert changed the selectable census beyond the one new form");
            return false;
        }
        // The key is copied because `found` points into a segmentation that belongs to the caller.
        found_key = found->key;
        return true;
    };
    if (beside)
        result = verify_and_commit_beside(doc, row, page, spec.at_start, std::move(ops), "Place Graphic", verify,
                                          changes);
    else
        result = verify_and_commit(doc, row, page, index, index, std::move(ops), "Place Graphic", verify, -1,
                                   changes);
    if (result.ok)
        result.new_key = found_key;
    return result;
}

}  // namespace pdfw
