// The destinations step of saving: what names a page the written file no
// longer holds, or holds under another number (see save_destinations in
// plan.h).

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/save/plan.h"

namespace pdfm::detail {

inline namespace destination_helpers {

// Bounds of the walks: name-tree and field-tree levels, entries of one
// tree, bookmarks, hops from a name to its destination.
constexpr int kDestTreeLevels = 64;
constexpr size_t kDestTreeEntries = 200000;
constexpr size_t kDestItems = 200000;
constexpr int kDestHops = 4;

// What becomes of a destination.
struct DestVerdict {
    enum Kind { keep, remove } kind = keep;
};

// The objects as the written file holds them: an object the plan writes
// as text is read from that text (parsed in the plan's scratch document,
// whose references are only looked at, never resolved), any other from the
// file (the plan holds every override).
class WrittenObjects {
public:
    WrittenObjects(const Doc& doc, Plan& plan) : doc_(doc), plan_(plan), scratch_(*plan.minted->scratch) {}

    QPDFObjectHandle read(QPDFObjectHandle h) {
        for (int hop = 0; hop < 2 && h.isIndirect(); ++hop) h = object(h.getObjGen());
        return h;
    }
    QPDFObjectHandle object(QPDFObjGen og) {
        auto it = plan_.objects.find(og.getObj());
        if (it != plan_.objects.end() && it->second.og == og) {
            if (it->second.kind != PlannedObject::Text) return QPDFObjectHandle::newNull();
            auto cached = parsed_.find(og);
            if (cached != parsed_.end() && cached->second.first == it->second.text) return cached->second.second;
            QPDFObjectHandle h;
            try {
                h = parse_text(scratch_, it->second.text, "pdfm::destinations", false);
            } catch (const std::exception&) {
                h = QPDFObjectHandle::newNull();
            }
            parsed_[og] = {it->second.text, h};
            return h;
        }
        if (og.getObj() <= 0 || og.getObj() > doc_.highest_source_object()) return QPDFObjectHandle::newNull();
        return doc_.qpdf->getObject(og);
    }
    // Writes an object anew (its whole text).
    void put(QPDFObjGen og, std::string text) {
        PlannedObject o;
        o.og = og;
        o.text = std::move(text);
        plan_.put(std::move(o));
    }

private:
    const Doc& doc_;
    Plan& plan_;
    QPDF& scratch_;
    std::map<QPDFObjGen, std::pair<std::string, QPDFObjectHandle>> parsed_;
};

bool dest_name_is(QPDFObjectHandle h, const char* name) { return h.isName() && h.getName() == name; }

// The key a name or a string looks a named destination up by.
std::string dest_name_key(QPDFObjectHandle h) {
    if (h.isName()) return h.getName().substr(1);
    return h.getStringValue();
}

class DestinationStep {
public:
    DestinationStep(const Doc& doc, Plan& plan, std::set<QPDFObjGen> removed,
                    std::map<QPDFObjGen, QPDFObjGen> renamed)
        : plan_(plan), written_(doc, plan), removed_(std::move(removed)), renamed_(std::move(renamed)) {}

    std::map<std::string, std::string> run(QPDFObjectHandle catalog, QPDFObjGen outlines);

private:
    DestVerdict judge(QPDFObjectHandle dest, int hops = 0);
    // A destination (an array, or a dictionary whose /D is one) that names
    // a page written under another number, made to name that number: an
    // object of its own is written anew (nothing answered), a direct value
    // is answered as its new text for its holder to write.
    std::optional<std::string> renumber(QPDFObjectHandle held, int hops = 0);
    // The text of a value whose destination `renumber` rewrote, else none.
    std::optional<std::string> renumbered_value(QPDFObjectHandle value, int hops);
    // Each part of the file, its destinations fixed (the catalog's own
    // entries into catalog_changes_).
    void fix_dests_dictionary(QPDFObjectHandle catalog);
    void fix_name_tree(QPDFObjectHandle catalog);
    void fix_outline(QPDFObjectHandle catalog, QPDFObjGen outlines);
    void fix_pages();
    void fix_open_action(QPDFObjectHandle catalog);
    void fix_form(QPDFObjectHandle catalog);
    void fix_structure(QPDFObjectHandle catalog);
    // The structure tree below one node (the root, or an element): what its
    // /K keeps. `on_removed` tells that the node's content is on such a page
    // (its own /Pg, else its parent's).
    struct KidsOutcome {
        std::optional<std::string> text;  // the new /K, when it changes
        bool emptied = false;             // it held content, all of it on such pages
    };
    KidsOutcome fix_struct_kids(QPDFObjectHandle kids, bool on_removed, int depth);
    // An element: whether it goes (its content was all on such pages), and,
    // when it stays and changes and is held directly, its new text.
    struct ElementOutcome {
        bool gone = false;
        std::optional<std::string> text;
    };
    ElementOutcome fix_struct_element(QPDFObjectHandle held, bool on_removed, int depth);
    // What becomes of an entry of a name or number tree: it goes, or its
    // value is written as `value`, or (neither) it stays as it is.
    struct EntryFate {
        bool drop = false;
        std::optional<std::string> value;
    };
    // Drops or rewrites the entries of a name or number tree (the list key
    // "/Names" or "/Nums") as `fate` says; answers the root's new text when
    // the root is held directly and changed.
    std::optional<std::string> filter_tree(QPDFObjectHandle held, const char* list_key,
                                           const std::function<EntryFate(QPDFObjectHandle, QPDFObjectHandle)>& fate);
    // An item (a bookmark, an annotation) loses its /Dest, or its /A when
    // that is a go-to action, when that names a page the file no longer
    // holds, and names the new number of a page written under another one:
    // answers whether the item's own text changed (into `d`).
    bool fix_item(QPDFObjectHandle item, DictText& d);
    // Writes a dictionary that sits either in its own object or directly in
    // a holder: the holder's entry text is answered for the latter.
    std::string write_dictionary(QPDFObjectHandle original, const std::string& text);

    Plan& plan_;
    WrittenObjects written_;
    const std::set<QPDFObjGen> removed_;
    // Stored page objects the save writes under another number: that number.
    const std::map<QPDFObjGen, QPDFObjGen> renamed_;
    std::map<std::string, std::string> catalog_changes_;

    // Whether the destination a name stands for names such a page, as a
    // reader looks names up: the name tree first (the first entry of a key
    // wins), then the /Dests dictionary.
    std::map<std::string, bool> name_removed_;
    // Annotations a written page lists.
    std::set<QPDFObjGen> listed_;
    // Structure elements the tree no longer holds, and the nodes walked.
    std::set<QPDFObjGen> struct_gone_;
    std::set<QPDFObjGen> struct_seen_;
    size_t struct_nodes_ = 0;
};

DestVerdict DestinationStep::judge(QPDFObjectHandle dest, int hops) {
    DestVerdict v;
    if (hops > kDestHops) return v;
    dest = written_.read(dest);
    if (dest.isName() || dest.isString()) {
        auto it = name_removed_.find(dest_name_key(dest));
        if (it != name_removed_.end() && it->second) v.kind = DestVerdict::remove;
        return v;
    }
    if (dest.isDictionary()) return judge(dest.getKey("/D"), hops + 1);
    if (!dest.isArray() || dest.getArrayNItems() < 1) return v;
    QPDFObjectHandle page = dest.getArrayItem(0);
    if (page.isIndirect() && removed_.count(page.getObjGen())) v.kind = DestVerdict::remove;
    return v;
}

std::optional<std::string> DestinationStep::renumbered_value(QPDFObjectHandle value, int hops) {
    if (value.isArray() && value.getArrayNItems() >= 1) {
        QPDFObjectHandle page = value.getArrayItem(0);
        if (!page.isIndirect()) return std::nullopt;
        auto to = renamed_.find(page.getObjGen());
        if (to == renamed_.end()) return std::nullopt;
        std::string text = "[" + ref_text(to->second);
        for (int i = 1, n = value.getArrayNItems(); i < n; ++i) text += " " + object_text(value.getArrayItem(i), false);
        return text + "]";
    }
    if (value.isDictionary()) {
        const std::optional<std::string> d = renumber(value.getKey("/D"), hops + 1);
        if (!d) return std::nullopt;
        DictText t = DictText::from(value);
        t.set("/D", *d);
        return t.str();
    }
    return std::nullopt;
}

std::optional<std::string> DestinationStep::renumber(QPDFObjectHandle held, int hops) {
    if (hops > kDestHops || renamed_.empty()) return std::nullopt;
    if (!held.isIndirect()) return renumbered_value(held, hops);
    if (const std::optional<std::string> text = renumbered_value(written_.object(held.getObjGen()), hops))
        written_.put(held.getObjGen(), *text);
    return std::nullopt;
}

std::string DestinationStep::write_dictionary(QPDFObjectHandle original, const std::string& text) {
    if (original.isIndirect()) {
        written_.put(original.getObjGen(), text);
        return ref_text(original.getObjGen());
    }
    return text;
}

void DestinationStep::fix_dests_dictionary(QPDFObjectHandle catalog) {
    QPDFObjectHandle held = catalog.getKey("/Dests");
    QPDFObjectHandle dests = written_.read(held);
    if (!dests.isDictionary()) return;
    DictText d = DictText::from(dests);
    bool changed = false;
    for (const std::string& key : dests.getKeys()) {
        const bool removed = judge(dests.getKey(key)).kind == DestVerdict::remove;
        name_removed_.emplace(key.substr(1), removed);
        if (removed) {
            d.erase(key);
            changed = true;
        } else if (const std::optional<std::string> text = renumber(dests.getKey(key))) {
            d.set(key, *text);
            changed = true;
        }
    }
    if (!changed) return;
    const std::string entry = write_dictionary(held, d.str());
    if (!held.isIndirect()) catalog_changes_["/Dests"] = entry;
}

std::optional<std::string> DestinationStep::filter_tree(
    QPDFObjectHandle held, const char* list_key,
    const std::function<EntryFate(QPDFObjectHandle, QPDFObjectHandle)>& fate) {
    bool root_changed = false;
    std::string root_text;
    std::set<QPDFObjGen> seen;
    size_t entries = 0;
    const bool numbers = std::string(list_key) == "/Nums";
    // Each node whose list changes is written again (only the root can be
    // a direct node: it is then written through its holders).
    std::function<void(QPDFObjectHandle, int)> fix = [&](QPDFObjectHandle held, int depth) {
        if (depth > kDestTreeLevels || entries > kDestTreeEntries) return;
        if (held.isIndirect() && !seen.insert(held.getObjGen()).second) return;
        QPDFObjectHandle node = written_.read(held);
        if (!node.isDictionary()) return;
        QPDFObjectHandle kids = written_.read(node.getKey("/Kids"));
        if (kids.isArray())
            for (QPDFObjectHandle kid : kids.aitems()) fix(kid, depth + 1);
        QPDFObjectHandle list = written_.read(node.getKey(list_key));
        if (!list.isArray()) return;
        std::string items;
        bool changed = false;
        std::vector<QPDFObjectHandle> kept;
        for (int i = 0; i + 1 < list.getArrayNItems(); i += 2) {
            ++entries;
            QPDFObjectHandle key = list.getArrayItem(i), value = list.getArrayItem(i + 1);
            const EntryFate f = fate(key, value);
            if (f.drop) {
                changed = true;
                continue;
            }
            if (f.value) changed = true;
            items += (items.empty() ? "" : " ") + object_text(key, false) + " " + f.value.value_or(object_text(value, false));
            if (numbers ? key.isInteger() : key.isString()) kept.push_back(key);
        }
        if (!changed) return;
        DictText d = DictText::from(node);
        d.set(list_key, "[" + items + "]");
        // A leaf's /Limits name its least and greatest keys.
        if (d.has("/Limits")) {
            if (kept.empty()) {
                d.erase("/Limits");
            } else {
                auto less = [numbers](QPDFObjectHandle a, QPDFObjectHandle b) {
                    return numbers ? a.getIntValue() < b.getIntValue() : a.getStringValue() < b.getStringValue();
                };
                auto [lo, hi] = std::minmax_element(kept.begin(), kept.end(), less);
                d.set("/Limits", "[" + object_text(*lo, false) + " " + object_text(*hi, false) + "]");
            }
        }
        if (held.isIndirect()) {
            written_.put(held.getObjGen(), d.str());
        } else if (depth == 0) {
            root_changed = true;
            root_text = d.str();
        }
    };
    fix(held, 0);
    if (!root_changed) return std::nullopt;
    return root_text;
}

void DestinationStep::fix_name_tree(QPDFObjectHandle catalog) {
    QPDFObjectHandle names_held = catalog.getKey("/Names");
    QPDFObjectHandle names = written_.read(names_held);
    if (!names.isDictionary()) return;
    const std::optional<std::string> root_text =
        filter_tree(names.getKey("/Dests"), "/Names", [&](QPDFObjectHandle key, QPDFObjectHandle value) {
            EntryFate f;
            f.drop = judge(value).kind == DestVerdict::remove;
            if (key.isString()) name_removed_.emplace(key.getStringValue(), f.drop);
            if (!f.drop) f.value = renumber(value);
            return f;
        });
    if (!root_text) return;
    DictText holder = DictText::from(names);
    holder.set("/Dests", *root_text);
    const std::string entry = write_dictionary(names_held, holder.str());
    if (!names_held.isIndirect()) catalog_changes_["/Names"] = entry;
}

bool DestinationStep::fix_item(QPDFObjectHandle item, DictText& d) {
    if (!item.isDictionary()) return false;
    QPDFObjectHandle dest = item.getKey("/Dest");
    if (dest.isIndirect() || !dest.isNull()) {
        if (judge(dest).kind == DestVerdict::remove) {
            d.erase("/Dest");
            return true;
        }
        const std::optional<std::string> text = renumber(dest);
        if (text) d.set("/Dest", *text);
        return text.has_value();
    }
    QPDFObjectHandle held = item.getKey("/A");
    QPDFObjectHandle action = written_.read(held);
    if (!action.isDictionary() || !dest_name_is(action.getKey("/S"), "/GoTo")) return false;
    if (judge(action.getKey("/D")).kind == DestVerdict::remove) {
        d.erase("/A");
        return true;
    }
    const std::optional<std::string> text = renumber(held);
    if (text) d.set("/A", *text);
    return text.has_value();
}

void DestinationStep::fix_outline(QPDFObjectHandle catalog, QPDFObjGen outlines) {
    QPDFObjectHandle root = outlines.getObj() != 0 ? written_.object(outlines) : written_.read(catalog.getKey("/Outlines"));
    if (!root.isDictionary()) return;
    // Depth first over /First and /Next, each item once.
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> todo{root.getKey("/First")};
    size_t items = 0;
    while (!todo.empty() && items < kDestItems) {
        QPDFObjectHandle held = todo.back();
        todo.pop_back();
        if (!held.isIndirect() || !seen.insert(held.getObjGen()).second) continue;
        ++items;
        QPDFObjectHandle item = written_.object(held.getObjGen());
        if (!item.isDictionary()) continue;
        todo.push_back(item.getKey("/Next"));
        todo.push_back(item.getKey("/First"));
        DictText d = DictText::from(item);
        if (fix_item(item, d)) written_.put(held.getObjGen(), d.str());
    }
}

void DestinationStep::fix_pages() {
    for (int32_t r : plan_.pages) {
        auto ref = plan_.page_refs.find(r);
        if (ref == plan_.page_refs.end()) continue;
        QPDFObjectHandle page = written_.object(ref->second);
        if (!page.isDictionary()) continue;
        QPDFObjectHandle held = page.getKey("/Annots");
        QPDFObjectHandle annots = written_.read(held);
        if (!annots.isArray()) continue;
        std::string items;
        bool list_changed = false;
        for (QPDFObjectHandle a : annots.aitems()) {
            // (An annotation two pages list sits on the first.)
            const bool first_listing = !a.isIndirect() || listed_.insert(a.getObjGen()).second;
            QPDFObjectHandle annot = written_.read(a);
            DictText d = DictText::from(annot);
            std::string text = object_text(a, false);
            bool changed = annot.isDictionary() && fix_item(annot, d);
            // Its /P naming a page written under another number, or one the
            // file no longer holds, names the page it sits on.
            QPDFObjectHandle p = annot.isDictionary() ? annot.getKey("/P") : QPDFObjectHandle::newNull();
            if (first_listing && p.isIndirect() && p.getObjGen() != ref->second &&
                (renamed_.count(p.getObjGen()) || removed_.count(p.getObjGen()))) {
                d.set("/P", ref_text(ref->second));
                changed = true;
            }
            if (changed) {
                if (a.isIndirect()) {
                    written_.put(a.getObjGen(), d.str());
                } else {
                    text = d.str();
                    list_changed = true;
                }
            }
            items += (items.empty() ? "" : " ") + text;
        }
        if (!list_changed) continue;
        const std::string list = "[" + items + "]";
        if (held.isIndirect()) {
            written_.put(held.getObjGen(), list);
        } else {
            DictText d = DictText::from(page);
            d.set("/Annots", list);
            written_.put(ref->second, d.str());
        }
    }
}

void DestinationStep::fix_open_action(QPDFObjectHandle catalog) {
    QPDFObjectHandle held = catalog.getKey("/OpenAction");
    QPDFObjectHandle action = written_.read(held);
    DestVerdict v;
    const bool go_to = action.isDictionary() && dest_name_is(action.getKey("/S"), "/GoTo");
    if (action.isArray() || action.isName() || action.isString())
        v = judge(action);
    else if (go_to)
        v = judge(action.getKey("/D"));
    else
        return;
    if (v.kind == DestVerdict::remove) {
        catalog_changes_["/OpenAction"] = "";
        return;
    }
    const std::optional<std::string> text = renumber(held);
    if (text) catalog_changes_["/OpenAction"] = *text;
}

void DestinationStep::fix_form(QPDFObjectHandle catalog) {
    QPDFObjectHandle form = written_.read(catalog.getKey("/AcroForm"));
    if (!form.isDictionary()) return;
    // Every widget on no page whose /P names such a page: the field stays
    // as the editor shows it (a widget on no page), naming no page. One
    // whose /P names a page written under another number names that number.
    std::set<QPDFObjGen> seen;
    size_t nodes = 0;
    std::function<void(QPDFObjectHandle, int)> fix = [&](QPDFObjectHandle held, int depth) {
        if (!held.isIndirect() || depth > kDestTreeLevels || ++nodes > kDestTreeEntries) return;
        if (!seen.insert(held.getObjGen()).second) return;
        QPDFObjectHandle node = written_.object(held.getObjGen());
        if (!node.isDictionary()) return;
        QPDFObjectHandle kids = written_.read(node.getKey("/Kids"));
        if (kids.isArray())
            for (QPDFObjectHandle kid : kids.aitems()) fix(kid, depth + 1);
        QPDFObjectHandle p = node.getKey("/P");
        if (!p.isIndirect() || listed_.count(held.getObjGen())) return;
        DictText d = DictText::from(node);
        if (removed_.count(p.getObjGen()))
            d.erase("/P");
        else if (auto to = renamed_.find(p.getObjGen()); to != renamed_.end())
            d.set("/P", ref_text(to->second));
        else
            return;
        written_.put(held.getObjGen(), d.str());
    };
    QPDFObjectHandle fields = written_.read(form.getKey("/Fields"));
    if (!fields.isArray()) return;
    for (QPDFObjectHandle f : fields.aitems()) fix(f, 0);
}

// A marked-content reference (an integer, /MCR) or an object reference
// (/OBJR) is content of the page its /Pg names, else of its element's page;
// it goes with a removed page. An element whose content all went goes
// (one that held none stays), and an element's /Pg naming such a page goes
// too. The parent tree and the ID tree lose the entries of what went. A /Pg
// naming a page written under another number names that number.
DestinationStep::KidsOutcome DestinationStep::fix_struct_kids(QPDFObjectHandle kids, bool on_removed, int depth) {
    KidsOutcome out;
    QPDFObjectHandle list = written_.read(kids);
    const bool array = list.isArray();
    std::vector<QPDFObjectHandle> items;
    if (array)
        items = list.getArrayAsVector();
    else if (kids.isIndirect() || !kids.isNull())
        items.push_back(kids);
    std::string text;
    size_t kept = 0;
    bool changed = false;
    for (QPDFObjectHandle held : items) {
        QPDFObjectHandle item = written_.read(held);
        std::string item_text = object_text(held, false);
        bool keep = true;
        if (item.isInteger()) {
            keep = !on_removed;
        } else if (item.isDictionary()) {
            QPDFObjectHandle type = item.getKey("/Type");
            if (dest_name_is(type, "/MCR") || dest_name_is(type, "/OBJR")) {
                QPDFObjectHandle pg = item.getKey("/Pg");
                keep = pg.isIndirect() ? !removed_.count(pg.getObjGen()) : !on_removed;
                auto to = pg.isIndirect() ? renamed_.find(pg.getObjGen()) : renamed_.end();
                if (keep && to != renamed_.end()) {
                    DictText d = DictText::from(item);
                    d.set("/Pg", ref_text(to->second));
                    if (held.isIndirect()) {
                        written_.put(held.getObjGen(), d.str());
                    } else {
                        item_text = d.str();
                        changed = true;
                    }
                }
            } else {
                ElementOutcome e = fix_struct_element(held, on_removed, depth + 1);
                keep = !e.gone;
                if (keep && e.text) {
                    item_text = *e.text;
                    changed = true;
                }
            }
        }
        if (!keep) {
            changed = true;
            continue;
        }
        text += (kept++ ? " " : "") + item_text;
    }
    out.emptied = !items.empty() && kept == 0;
    if (changed) out.text = array || kept != 1 ? "[" + text + "]" : text;
    return out;
}

DestinationStep::ElementOutcome DestinationStep::fix_struct_element(QPDFObjectHandle held, bool on_removed,
                                                                    int depth) {
    ElementOutcome out;
    if (depth > kDestTreeLevels || ++struct_nodes_ > kDestItems) return out;
    if (held.isIndirect() && !struct_seen_.insert(held.getObjGen()).second) return out;
    QPDFObjectHandle element = written_.read(held);
    if (!element.isDictionary()) return out;
    QPDFObjectHandle pg = element.getKey("/Pg");
    const bool pg_removed = pg.isIndirect() && removed_.count(pg.getObjGen());
    if (pg.isIndirect()) on_removed = pg_removed;
    KidsOutcome kids = fix_struct_kids(element.getKey("/K"), on_removed, depth);
    if (kids.emptied) {
        out.gone = true;
        if (held.isIndirect()) struct_gone_.insert(held.getObjGen());
        return out;
    }
    auto pg_to = pg.isIndirect() ? renamed_.find(pg.getObjGen()) : renamed_.end();
    if (!kids.text && !pg_removed && pg_to == renamed_.end()) return out;
    DictText d = DictText::from(element);
    if (kids.text) d.set("/K", *kids.text);
    if (pg_removed) d.erase("/Pg");
    if (pg_to != renamed_.end()) d.set("/Pg", ref_text(pg_to->second));
    if (held.isIndirect())
        written_.put(held.getObjGen(), d.str());
    else
        out.text = d.str();
    return out;
}

void DestinationStep::fix_structure(QPDFObjectHandle catalog) {
    QPDFObjectHandle held = catalog.getKey("/StructTreeRoot");
    QPDFObjectHandle root = written_.read(held);
    if (!root.isDictionary()) return;
    DictText d = DictText::from(root);
    bool changed = false;
    const KidsOutcome kids = fix_struct_kids(root.getKey("/K"), false, 0);
    if (kids.text) {
        d.set("/K", *kids.text);
        changed = true;
    }
    // The parent tree's entries of the removed pages (their /StructParents,
    // their annotations' /StructParent) and of the elements that went.
    std::set<long long> keys_gone;
    for (QPDFObjGen og : removed_) {
        QPDFObjectHandle page = written_.object(og);
        if (!page.isDictionary()) continue;
        if (page.getKey("/StructParents").isInteger()) keys_gone.insert(page.getKey("/StructParents").getIntValue());
        QPDFObjectHandle annots = written_.read(page.getKey("/Annots"));
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle a : annots.aitems()) {
            if (a.isIndirect() && listed_.count(a.getObjGen())) continue;
            QPDFObjectHandle annot = written_.read(a);
            if (annot.isDictionary() && annot.getKey("/StructParent").isInteger())
                keys_gone.insert(annot.getKey("/StructParent").getIntValue());
        }
    }
    auto gone = [&](QPDFObjectHandle value) {
        if (value.isIndirect() && struct_gone_.count(value.getObjGen())) return true;
        QPDFObjectHandle list = written_.read(value);
        if (!list.isArray() || list.getArrayNItems() == 0) return false;
        for (QPDFObjectHandle item : list.aitems())
            if (!(item.isIndirect() && struct_gone_.count(item.getObjGen())) && !written_.read(item).isNull())
                return false;
        return true;
    };
    const std::pair<const char*, const char*> trees[] = {{"/ParentTree", "/Nums"}, {"/IDTree", "/Names"}};
    for (const auto& [key, list_key] : trees) {
        const bool numbers = std::string(list_key) == "/Nums";
        const std::optional<std::string> tree_text =
            filter_tree(root.getKey(key), list_key, [&](QPDFObjectHandle k, QPDFObjectHandle value) {
                EntryFate f;
                f.drop = (numbers && k.isInteger() && keys_gone.count(k.getIntValue())) || gone(value);
                return f;
            });
        if (tree_text) {
            d.set(key, *tree_text);
            changed = true;
        }
    }
    if (!changed) return;
    const std::string entry = write_dictionary(held, d.str());
    if (!held.isIndirect()) catalog_changes_["/StructTreeRoot"] = entry;
}

std::map<std::string, std::string> DestinationStep::run(QPDFObjectHandle catalog, QPDFObjGen outlines) {
    // Names first: what names a removed entry loses its destination too.
    fix_name_tree(catalog);
    fix_dests_dictionary(catalog);
    fix_outline(catalog, outlines);
    fix_pages();
    fix_open_action(catalog);
    fix_form(catalog);
    fix_structure(catalog);
    return catalog_changes_;
}

}  // namespace destination_helpers

}  // namespace pdfm::detail

namespace pdfm {

std::map<std::string, std::string> save_destinations(const Doc& doc, detail::Plan& plan, QPDFObjectHandle catalog,
                                                     QPDFObjGen outlines) {
    // The stored pages the file holds under their own numbers, those it
    // holds under new ones (the first place of each, for an object the tree
    // lists twice), and those it no longer holds.
    std::set<QPDFObjGen> live;
    std::map<QPDFObjGen, QPDFObjGen> renamed;
    for (int32_t r : plan.pages) {
        const PageRow& row = doc.rows[r];
        if (!detail::page_written_anew(doc, row))
            live.insert(row.objgen());
        else if (detail::page_renumbered(doc, row))
            renamed.emplace(row.objgen(), plan.page_refs.at(r));
    }
    std::set<QPDFObjGen> removed;
    for (const PageRow& row : doc.rows) {
        const bool stored = !detail::page_written_anew(doc, row) || detail::page_renumbered(doc, row);
        if (stored && !live.count(row.objgen()) && !renamed.count(row.objgen())) removed.insert(row.objgen());
    }
    if ((removed.empty() && renamed.empty()) || !plan.minted) return {};
    detail::DestinationStep step(doc, plan, std::move(removed), std::move(renamed));
    return step.run(catalog, outlines);
}

}  // namespace pdfm
