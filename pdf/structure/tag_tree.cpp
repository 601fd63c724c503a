/*
 * Reads a document's structure tree into plain nodes and writes them out as JSON, along with the
 * marked flag, language and title preference from the catalog. Reading numbers the pages, takes
 * the catalog entries and the role map, then descends from the root's /K; a TagWalk carries the
 * shared state through the recursion. Dictionaries are looked up through the live view, which puts
 * a session override in place of the file's object, and the edit operations use the same helpers.
 * Depth, node and note limits keep a damaged or huge tree bounded, and a cut is reported through
 * `truncated` and the notes.
 */
#include "pdf/structure/tag_tree.h"

#include <map>
#include <stdexcept>

#include "pdf/annot/detail.h"
#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/outline/reader.h"

namespace pdfa {

namespace {

// Bounds a role map that loops. With A mapped to B and B to A, sixteen steps end at A again, so
// mapped_type reports no mapping.
constexpr int32_t kMaxRoleSteps = 16;

// State of one read. The page and role maps must be filled before walk_k starts, since it looks
// things up in both and does not add to them.
struct TagWalk {
    pdfm::Doc& doc;
    // Page object to zero-based index among the pages that are not deleted.
    std::map<QPDFObjGen, int32_t> pages;
    std::map<std::string, std::string> roles;
    // Indirect structure elements already entered; this stops a tree that refers back to itself.
    std::set<QPDFObjGen> visited;
    TagTree tree;
};

// Past the limit further notes are dropped, so a badly damaged tree cannot grow the list without
// bound.
void add_note(TagTree& tree, std::string note)
{
    if (tree.notes.size() < kMaxTagNotes)
        tree.notes.push_back(std::move(note));
}

// A reference read out of a live dictionary names the file's object (or a
// live minted row) even when the dictionary was parsed elsewhere.
QPDFObjectHandle follow(pdfm::Doc& doc, QPDFObjectHandle object)
{
    return pdfform::resolve(doc, object);
}

// A /Pg that is missing, direct or not among the numbered pages, for example a deleted one, falls
// back to the page of the enclosing element.
int32_t page_of(const TagWalk& walk, QPDFObjectHandle dict, int32_t inherited)
{
    QPDFObjectHandle pg = dict_get(dict, "/Pg");
    if (pg.isIndirect()) {
        auto it = walk.pages.find(pg.getObjGen());
        if (it != walk.pages.end())
            return it->second;
    }
    return inherited;
}

// Follows the role map from name to name until one has no entry or maps to itself. With Heading to
// H and H to H1 the result is "H1"; a type without a mapping gives an empty string.
std::string mapped_type(const TagWalk& walk, const std::string& type)
{
    std::string cur = type;
    for (int32_t i = 0; i < kMaxRoleSteps; ++i) {
        auto it = walk.roles.find(cur);
        if (it == walk.roles.end() || it->second == cur)
            break;
        cur = it->second;
    }
    return cur == type ? std::string() : cur;
}

// Handles the forms a /K value can take: an array, an integer, a content or object reference, or a
// child element. Results are appended to `out` in document order, and `page` is what a node
// without its own /Pg inherits.
void walk_k(TagWalk& walk, QPDFObjectHandle value, int32_t page, int32_t depth, std::vector<TagNode>& out)
{
    TagTree& tree = walk.tree;
    if (depth > kMaxTagDepth) {
        // The flag is tested before it is set, so that a limit reached on many branches is noted
        // once.
        if (!tree.truncated)
            add_note(tree, "the tag tree is deeper than " + std::to_string(kMaxTagDepth) +
                               " levels — it was read only this far");
        tree.truncated = true;
        return;
    }
    // Elements and leaves share one budget.
    if (tree.count + tree.leaves >= kMaxTagNodes) {
        if (!tree.truncated)
            add_note(tree, "the tag tree has more than " + std::to_string(kMaxTagNodes) +
                               " nodes — it was read only this far");
        tree.truncated = true;
        return;
    }
    value = follow(walk.doc, value);
    if (value.isNull())
        return;
    if (value.isArray()) {
        const int n = value.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            // Passes `depth` unchanged, so an array does not use up a level; the limit counts
            // nested elements.
            walk_k(walk, value.getArrayItem(i), page, depth, out);
            // Stops at once when the node budget is spent, as the remaining items would be turned
            // away one by one. A cut for depth does not stop the loop, because later siblings may
            // be shallow.
            if (tree.truncated && tree.count + tree.leaves >= kMaxTagNodes)
                break;
        }
        return;
    }
    if (value.isInteger()) {
        TagNode leaf;
        leaf.kind = 1;
        leaf.page = page;
        const long long m = value.getIntValue();
        // A number outside 0..INT32_MAX becomes -1, which the JSON leaves out; the leaf itself is
        // kept and counted.
        leaf.mcid = m >= 0 && m <= INT32_MAX ? static_cast<int32_t>(m) : -1;
        out.push_back(std::move(leaf));
        ++tree.leaves;
        return;
    }
    if (!value.isDictionary() || value.isStream())
        return;
    // `d` supplies the contents with session edits applied, while `value` keeps the reference: an
    // override parsed from text may no longer carry the object number needed for the id below.
    QPDFObjectHandle d = live(walk.doc, value);
    const std::string type = name_of(dict_get(d, "/Type"));
    // The two leaf types are told by /Type; a dictionary with another /Type or none is taken as a
    // structure element.
    if (type == "MCR" || type == "OBJR") {
        TagNode leaf;
        leaf.kind = type == "MCR" ? 1 : 2;
        leaf.page = page_of(walk, d, page);
        if (leaf.kind == 1) {
            QPDFObjectHandle mcid = dict_get(d, "/MCID");
            if (mcid.isInteger() && mcid.getIntValue() >= 0 && mcid.getIntValue() <= INT32_MAX)
                leaf.mcid = static_cast<int32_t>(mcid.getIntValue());
        } else {
            QPDFObjectHandle obj = dict_get(d, "/Obj");
            if (obj.isIndirect())
                leaf.object = object_id(obj.getObjGen());
        }
        out.push_back(std::move(leaf));
        ++tree.leaves;
        return;
    }
    TagNode node;
    if (value.isIndirect()) {
        const QPDFObjGen og = value.getObjGen();
        // insert reports false for a number seen before. The second reference is dropped, which
        // breaks cycles and keeps an id from appearing on two nodes.
        if (!walk.visited.insert(og).second) {
            add_note(tree, "structure element " + object_id(og) +
                               " appears twice in the tag tree — the second reference was not followed");
            tree.truncated = true;
            return;
        }
        // A direct element keeps an empty id, so collect_element_ids leaves it out and
        // set_element_text cannot address it.
        node.id = object_id(og);
    }
    node.type = name_of(dict_get(d, "/S"));
    if (!node.type.empty())
        node.mappedType = mapped_type(walk, node.type);
    node.title = text_of(dict_get(d, "/T"));
    node.lang = text_of(dict_get(d, "/Lang"));
    node.expansion = text_of(dict_get(d, "/E"));
    QPDFObjectHandle alt = dict_get(d, "/Alt");
    // Kept apart from the text so that an empty /Alt can be told from a missing one.
    node.hasAlt = alt.isString();
    node.alt = text_of(alt);
    QPDFObjectHandle actual = dict_get(d, "/ActualText");
    node.hasActualText = actual.isString();
    node.actualText = text_of(actual);
    node.page = page_of(walk, d, page);
    // Counted before its children, so the budget already includes the elements still open above
    // them.
    ++tree.count;
    // Children inherit this element's resolved page and sit one level deeper. The node is moved
    // into `out` afterwards, once its kids are complete.
    walk_k(walk, dict_get(d, "/K"), node.page, depth + 1, node.kids);
    out.push_back(std::move(node));
}

void read_into(TagWalk& walk)
{
    pdfm::Doc& doc = walk.doc;
    TagTree& tree = walk.tree;
    int32_t index = 0;
    for (int32_t r : doc.page_order) {
        const pdfm::PageRow& row = doc.rows.at(static_cast<size_t>(r));
        if (row.deleted)
            continue;
        // A page without an object number cannot be the target of /Pg, yet it takes an index. For
        // a numbered page, a deleted one, a blank one without a number and another numbered page,
        // the map holds 0 and 2.
        if (row.obj_num != 0 || row.obj_gen != 0)
            walk.pages.emplace(QPDFObjGen(row.obj_num, row.obj_gen), index);
        ++index;
    }
    QPDFObjectHandle catalog = doc.qpdf ? live(doc, doc.qpdf->getRoot()) : QPDFObjectHandle::newNull();
    if (!catalog.isDictionary()) {
        add_note(tree, "this file has no readable catalog");
        return;
    }
    QPDFObjectHandle marked = dict_get(follow(doc, dict_get(catalog, "/MarkInfo")), "/Marked");
    // The has-flag separates a stated false from a missing entry, as with the title preference
    // below.
    if (marked.isBool()) {
        tree.hasMarked = true;
        tree.marked = marked.getBoolValue();
    }
    QPDFObjectHandle lang = dict_get(catalog, "/Lang");
    if (lang.isString())
        tree.lang = text_of(lang);
    QPDFObjectHandle vp = live(doc, follow(doc, dict_get(catalog, "/ViewerPreferences")));
    QPDFObjectHandle ddt = dict_get(vp, "/DisplayDocTitle");
    if (ddt.isBool()) {
        tree.hasDisplayDocTitle = true;
        tree.displayDocTitle = ddt.getBoolValue();
    }
    QPDFObjectHandle root = follow(doc, dict_get(catalog, "/StructTreeRoot"));
    if (!root.isDictionary())
        return;
    // Set before the walk, so a tree root without children counts as present; set_element_text
    // refuses when this is false.
    tree.present = true;
    QPDFObjectHandle rolemap = follow(doc, dict_get(root, "/RoleMap"));
    if (rolemap.isDictionary()) {
        for (auto [key, value] : rolemap.getDictAsMap()) {  // ascending byte order
            // Dictionary keys come with their slash, which name_of strips from the values, so it
            // is cut here too: "/Heading" is stored as "Heading".
            const std::string from = key.size() > 1 ? key.substr(1) : std::string();
            const std::string to = name_of(follow(doc, value));
            if (!from.empty() && !to.empty())
                walk.roles.emplace(from, to);
        }
    }
    // Starts with page -1, meaning none known, at depth 0.
    walk_k(walk, dict_get(root, "/K"), -1, 0, tree.roots);
    if (tree.roots.empty())
        add_note(tree, "this document has a /StructTreeRoot with nothing under its /K");
}

}  // namespace

// Gives the session's version of an indirect object, or the object itself when it is direct or has
// no override. An override's ready object is preferred to its text.
QPDFObjectHandle live(pdfm::Doc& doc, QPDFObjectHandle object)
{
    if (!object.isIndirect() || doc.overrides.empty())
        return object;
    auto it = doc.overrides.find(object.getObjGen());
    if (it == doc.overrides.end())
        return object;
    if (!it->second.object.isNull())
        return it->second.object;
    try {
        // Parsed against the scratch document, so references inside the result belong there; that
        // is why readers pass them through follow. Text that does not parse falls back to the
        // file's object.
        return QPDFObjectHandle::parse(&doc.scratch(), it->second.text, "pdfa::live");
    } catch (const std::exception&) {
        return object;
    }
}

// Failures come back as a null object, so callers need one isDictionary test and no try of their
// own.
QPDFObjectHandle live_object(pdfm::Doc& doc, QPDFObjGen ref)
{
    if (!doc.qpdf)
        return QPDFObjectHandle::newNull();
    try {
        return live(doc, doc.qpdf->getObject(ref));
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

// Lets lookups be chained without checks: a missing or wrongly typed parent gives null, as a
// missing key does.
QPDFObjectHandle dict_get(QPDFObjectHandle object, const std::string& key)
{
    return object.isDictionary() ? object.getKey(key) : QPDFObjectHandle::newNull();
}

std::string text_of(QPDFObjectHandle object)
{
    return pdfm::annot_detail::text_of(object);
}

std::string name_of(QPDFObjectHandle object)
{
    return object.isName() ? object.getName().substr(1) : std::string();
}

// Object 12, generation 0 becomes "12 0". parse_element_id in the edit code reads this form back,
// so the two must change together.
std::string object_id(QPDFObjGen ref)
{
    return std::to_string(ref.getObj()) + " " + std::to_string(ref.getGen());
}

void collect_element_ids(const std::vector<TagNode>& nodes, std::set<std::string>& ids)
{
    for (const TagNode& n : nodes) {
        if (n.kind == 0 && !n.id.empty())
            ids.insert(n.id);
        collect_element_ids(n.kids, ids);
    }
}

// A failure partway discards what was read and returns an empty tree with one note. `present` is
// then false, so callers see a document without a structure tree.
TagTree read_tag_tree(pdfm::Doc& doc)
{
    TagWalk walk{doc, {}, {}, {}, {}};
    try {
        read_into(walk);
    } catch (const std::exception& e) {
        TagTree failed;
        failed.notes.push_back(std::string("the tag tree could not be read: ") + e.what());
        return failed;
    }
    return std::move(walk.tree);
}

const char* kind_name(int32_t kind)
{
    return kind == 1 ? "content" : kind == 2 ? "object" : "element";
}

void json_string(std::string_view text, std::string& out)
{
    pdfo::json_escape(text, out);
}

void tag_node_json(const TagNode& node, std::string& out)
{
    out += "{\"kind\":";
    json_string(kind_name(node.kind), out);
    // Writes the comma before the key, which works because "kind" has already been written
    // unconditionally.
    auto text = [&](const char* key, const std::string& value, bool when) {
        if (!when)
            return;
        out += ",\"";
        out += key;
        out += "\":";
        json_string(value, out);
    };
    text("id", node.id, !node.id.empty());
    text("type", node.type, !node.type.empty());
    text("mappedType", node.mappedType, !node.mappedType.empty());
    text("title", node.title, !node.title.empty());
    // Goes by the flag rather than the text, so an empty /Alt is written as "" and not left out.
    text("alt", node.alt, node.hasAlt);
    text("actualText", node.actualText, node.hasActualText);
    text("lang", node.lang, !node.lang.empty());
    text("expansion", node.expansion, !node.expansion.empty());
    // Page 0 is the first page and is written; -1 stands for unknown and is omitted.
    if (node.page >= 0)
        out += ",\"page\":" + std::to_string(node.page);
    if (node.mcid >= 0)
        out += ",\"mcid\":" + std::to_string(node.mcid);
    text("object", node.object, !node.object.empty());
    if (!node.kids.empty()) {
        out += ",\"kids\":[";
        for (size_t i = 0; i < node.kids.size(); ++i) {
            if (i)
                out += ",";
            tag_node_json(node.kids[i], out);
        }
        out += "]";
    }
    out += "}";
}

std::string tag_tree_json(const TagTree& tree)
{
    std::string out;
    // A starting guess to save reallocations, not a limit: 10 elements reserve 1088 bytes.
    out.reserve(static_cast<size_t>(tree.count) * 96 + 128);
    // Ends with a comma, so another member has to follow each call; the count closes the run of
    // flags.
    auto flag = [&](const char* key, bool value) {
        out += "\"";
        out += key;
        out += value ? "\":true," : "\":false,";
    };
    out += "{";
    flag("present", tree.present);
    flag("hasMarked", tree.hasMarked);
    flag("marked", tree.marked);
    out += "\"lang\":";
    json_string(tree.lang, out);
    out += ",";
    flag("hasDisplayDocTitle", tree.hasDisplayDocTitle);
    flag("displayDocTitle", tree.displayDocTitle);
    flag("truncated", tree.truncated);
    out += "\"count\":" + std::to_string(tree.count) + ",\"leaves\":" + std::to_string(tree.leaves);
    if (!tree.notes.empty()) {
        out += ",\"notes\":[";
        for (size_t i = 0; i < tree.notes.size(); ++i) {
            if (i)
                out += ",";
            json_string(tree.notes[i], out);
        }
        out += "]";
    }
    // Written even when empty, so a reader can rely on the key.
    out += ",\"roots\":[";
    for (size_t i = 0; i < tree.roots.size(); ++i) {
        if (i)
            out += ",";
        tag_node_json(tree.roots[i], out);
    }
    out += "]}";
    return out;
}

}  // namespace pdfa
