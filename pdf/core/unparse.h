#pragma once
// Object text as qpdf writes it, with the names that hold a "#" kept whole
// (header only).
//
// qpdf (11.3) writes a "#" that a name holds bare: the name Im#41, stored as
// "/Im#2341", is written "/Im#41", which reads as ImA. It writes its stand-in
// for a damaged name's stray "#" (a null byte) as "#" in every version, so a
// name's "#" handed to it as the stand-in followed by "23" is written "#23".
// Every text the engine takes from qpdf's unparse() and puts into a file, or
// parses again, goes through unparse_whole().

#include <map>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfm {

inline bool name_holds_hash(const std::string& name) { return name.find('#') != std::string::npos; }

// The name in the form qpdf writes whole.
inline std::string name_written_whole(const std::string& name)
{
    std::string out;
    out.reserve(name.size() + 8);
    for (char c : name) {
        if (c == '#')
            out.append("\0"
                       "23",
                       3);
        else
            out += c;
    }
    return out;
}

// A direct object with every name, and every dictionary key, that holds a
// "#" in the form qpdf writes whole; references are left as they are, and
// `h` itself is given back when it holds no such name. (qpdf's parser nests
// direct objects no deeper than a few hundred levels.)
inline QPDFObjectHandle names_written_whole(QPDFObjectHandle h, bool& changed)
{
    if (!h.isInitialized() || h.isIndirect())
        return h;
    if (h.isName()) {
        if (!name_holds_hash(h.getName()))
            return h;
        changed = true;
        return QPDFObjectHandle::newName(name_written_whole(h.getName()));
    }
    if (h.isArray()) {
        std::vector<QPDFObjectHandle> items = h.getArrayAsVector();
        bool any = false;
        for (QPDFObjectHandle& item : items)
            item = names_written_whole(item, any);
        if (!any)
            return h;
        changed = true;
        return QPDFObjectHandle::newArray(items);
    }
    if (h.isDictionary()) {
        std::map<std::string, QPDFObjectHandle> items;
        bool any = false;
        for (auto& [key, value] : h.getDictAsMap()) {
            any = any || name_holds_hash(key);
            items[name_holds_hash(key) ? name_written_whole(key) : key] = names_written_whole(value, any);
        }
        if (!any)
            return h;
        changed = true;
        return QPDFObjectHandle::newDictionary(items);
    }
    return h;
}

// h.unparse(), with the names that hold a "#" written whole.
inline std::string unparse_whole(QPDFObjectHandle h)
{
    bool changed = false;
    return names_written_whole(h, changed).unparse();
}

// h.unparseResolved() (an object's own text, not its reference), with the
// names that hold a "#" written whole.
inline std::string unparse_resolved_whole(QPDFObjectHandle h)
{
    if (!h.isIndirect() || h.isStream())
        return h.unparseResolved();
    bool changed = false;
    return names_written_whole(h.shallowCopy(), changed).unparse();
}

// Every name of the objects `w` writes, and every dictionary key, holding a
// "#" is replaced by the form the writer writes whole (see above).
inline void keep_hash_in_names(QPDF& w)
{
    std::vector<QPDFObjectHandle> todo = w.getAllObjects();
    for (QPDFObjectHandle o : todo)
        if (o.isName() && name_holds_hash(o.getName()))
            w.replaceObject(o.getObjGen(), QPDFObjectHandle::newName(name_written_whole(o.getName())));
    todo.push_back(w.getTrailer());
    while (!todo.empty()) {
        QPDFObjectHandle h = todo.back();
        todo.pop_back();
        if (h.isStream()) h = h.getDict();
        if (h.isDictionary()) {
            for (const std::string& key : h.getKeys()) {
                QPDFObjectHandle value = h.getKey(key);
                if (!value.isIndirect() && value.isName() && name_holds_hash(value.getName())) {
                    value = QPDFObjectHandle::newName(name_written_whole(value.getName()));
                    h.replaceKey(key, value);
                }
                if (name_holds_hash(key)) {
                    h.removeKey(key);
                    h.replaceKey(name_written_whole(key), value);
                }
                if (!value.isIndirect() && (value.isDictionary() || value.isArray())) todo.push_back(value);
            }
        } else if (h.isArray()) {
            for (int i = 0, n = h.getArrayNItems(); i < n; ++i) {
                QPDFObjectHandle item = h.getArrayItem(i);
                if (item.isIndirect()) continue;
                if (item.isName() && name_holds_hash(item.getName()))
                    h.setArrayItem(i, QPDFObjectHandle::newName(name_written_whole(item.getName())));
                else if (item.isDictionary() || item.isArray())
                    todo.push_back(item);
            }
        }
    }
}

}  // namespace pdfm
