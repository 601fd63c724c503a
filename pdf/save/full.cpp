#include <qpdf/Buffer.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/core/filters.h"
#include "pdf/core/unparse.h"
#include "pdf/save/empty_streams.h"
#include "pdf/save/string_guard.h"
#include "pdf/save/tiers.h"

namespace pdfm::detail {

namespace {

// The key length, in bits, that encryption parameters copied from the file
// must state for the method the writer encrypts with. The writer derives
// its key from the stated /Length, while readers derive theirs from the
// method: AES-128 for version 4 (the writer always uses AESV2 there),
// AES-256 for version 5; RC4 keeps the length of the key the file was read
// with (its /Length; for /V 2 or 3 without one, qpdf reads a 128-bit key, and
// only that length makes the copied /O and /U right).
int copied_key_bits(QPDF& q, QPDFObjectHandle encrypt) {
    QPDFObjectHandle v = encrypt.getKey("/V");
    const long long V = v.isInteger() ? v.getIntValue() : 0;
    if (V >= 5) return 256;
    if (V == 4) return 128;
    const size_t key_bytes = q.getEncryptionKey().size();
    if (key_bytes >= 5 && key_bytes <= 16) return static_cast<int>(key_bytes * 8);
    QPDFObjectHandle length = encrypt.getKey("/Length");
    if (V >= 2 && length.isInteger()) {
        long long bits = length.getIntValue();
        if (bits >= 40 && bits <= 128 && bits % 8 == 0) return static_cast<int>(bits);
    }
    return 40;
}

// Puts a value under a key of one of the document's dictionaries while the
// writer copies its encryption parameters, and the file's own value back
// afterwards (assembly never changes the document). An uninitialized value
// changes nothing.
class KeyWhileCopying {
public:
    KeyWhileCopying(QPDFObjectHandle dict, std::string key, QPDFObjectHandle value)
        : dict_(std::move(dict)), key_(std::move(key)) {
        if (!value.isInitialized() || !dict_.isDictionary()) return;
        had_ = dict_.hasKey(key_);
        if (had_) old_ = dict_.getKey(key_);
        dict_.replaceKey(key_, value);
        changed_ = true;
    }
    ~KeyWhileCopying() {
        if (!changed_) return;
        if (had_)
            dict_.replaceKey(key_, old_);
        else
            dict_.removeKey(key_);
    }
    KeyWhileCopying(const KeyWhileCopying&) = delete;
    KeyWhileCopying& operator=(const KeyWhileCopying&) = delete;

private:
    QPDFObjectHandle dict_;
    std::string key_;
    QPDFObjectHandle old_;
    bool had_ = false;
    bool changed_ = false;
};

// The /Length the document's encryption dictionary must state while its
// parameters are copied, when it states another (the writer derives its key
// from the stated /Length; the document's reading keeps its key: it was
// derived when the file was opened); uninitialized otherwise.
QPDFObjectHandle key_length_for_copy(QPDF& q) {
    QPDFObjectHandle encrypt = q.getTrailer().getKey("/Encrypt");
    if (!encrypt.isDictionary()) return {};
    const int bits = copied_key_bits(q, encrypt);
    QPDFObjectHandle length = encrypt.getKey("/Length");
    if (length.isInteger() && length.getIntValue() == bits) return {};
    return QPDFObjectHandle::newInteger(bits);
}

// The /ID the document's trailer must hold while the writer copies its
// encryption parameters (which take the first string of its /ID): the
// writer's reading's, when the document's has no string first;
// uninitialized otherwise.
QPDFObjectHandle id_for_copy(QPDF& doc, QPDF& w) {
    if (id_keeps_first(doc.getTrailer().getKey("/ID")) || !id_keeps_first(w.getTrailer().getKey("/ID"))) return {};
    return w.getTrailer().getKey("/ID").shallowCopy();
}

// A direct object parsed in another document, made anew in `w` with its
// references naming w's objects of the same numbers: what parsing its text
// in `w` gives. Uninitialized for what only the text can make.
QPDFObjectHandle made_in(QPDF& w, QPDFObjectHandle h, int depth = 0) {
    if (h.isIndirect()) return w.getObject(h.getObjGen());
    if (depth > 64) return {};
    switch (h.getTypeCode()) {
        case ::ot_null: return QPDFObjectHandle::newNull();
        case ::ot_boolean: return QPDFObjectHandle::newBool(h.getBoolValue());
        case ::ot_integer: return QPDFObjectHandle::newInteger(h.getIntValue());
        case ::ot_real: return QPDFObjectHandle::newReal(h.getRealValue());
        case ::ot_string: return QPDFObjectHandle::newString(h.getStringValue());
        case ::ot_name: return QPDFObjectHandle::newName(h.getName());
        case ::ot_array: {
            std::vector<QPDFObjectHandle> items;
            for (QPDFObjectHandle item : h.getArrayAsVector()) {
                items.push_back(made_in(w, item, depth + 1));
                if (!items.back().isInitialized()) return {};
            }
            return QPDFObjectHandle::newArray(items);
        }
        case ::ot_dictionary: {
            // Null values are left out, as the text leaves them out.
            std::map<std::string, QPDFObjectHandle> items;
            for (auto& [key, value] : h.getDictAsMap()) {
                if (!value.isIndirect() && value.isNull()) continue;
                QPDFObjectHandle made = made_in(w, value, depth + 1);
                if (!made.isInitialized()) return {};
                items.emplace(key, made);
            }
            return QPDFObjectHandle::newDictionary(items);
        }
        default: return {};
    }
}

// A planned object's text (a new stream's dictionary) as `w` reads it: an
// object the plan parsed while planning is made from that parse while the
// plan holds the text it wrote of it; any other is parsed.
QPDFObjectHandle planned_object(QPDF& w, const Plan& plan, int num, const PlannedObject& o) {
    const bool stream = o.kind == PlannedObject::NewStream;
    if (plan.minted && (o.kind == PlannedObject::Text || stream)) {
        auto it = plan.minted->parsed.find(num);
        if (it != plan.minted->parsed.end() && it->second.stream == stream && it->second.text == o.text) {
            QPDFObjectHandle made = made_in(w, it->second.object);
            if (made.isInitialized()) {
                if (stream) made.removeKey("/Length");
                return made;
            }
        }
    }
    return parse_text(w, o.text, "pdfm::save " + std::to_string(num), false);
}

// Installs the plan's objects into `w`, each under its own number.
void install(QPDF& w, const Plan& plan) {
    // An object the file keeps in an object stream is read before it is
    // replaced: reading the stream later (the writer does) would put the
    // stored object back over the replacement.
    for (const auto& [num, o] : plan.objects)
        if (o.kind == PlannedObject::Text) w.getObject(o.og).getTypeCode();
    // Texts first, so that every planned number exists before streams are
    // created (a new stream takes the next free number).
    for (const auto& [num, o] : plan.objects) {
        if (o.kind == PlannedObject::StoredStream) continue;
        QPDFObjectHandle h =
            o.kind == PlannedObject::Text ? planned_object(w, plan, num, o) : QPDFObjectHandle::newNull();
        if (h.isIndirect()) throw std::runtime_error("object " + std::to_string(num) + " is only a reference");
        w.replaceObject(o.og, o.kind == PlannedObject::Text ? h : QPDFObjectHandle::newDictionary());
    }
    for (const auto& [num, o] : plan.objects) {
        if (o.kind == PlannedObject::Text) continue;
        QPDFObjectHandle dict = planned_object(w, plan, num, o);
        if (!dict.isDictionary()) throw std::runtime_error("stream " + std::to_string(num) + " has no dictionary");
        if (o.kind == PlannedObject::StoredStream) {
            QPDFObjectHandle s = w.getObject(o.og);
            if (!s.isStream()) throw std::runtime_error("object " + std::to_string(num) + " is no longer a stream");
            s.replaceDict(dict);
            continue;
        }
        QPDFObjectHandle s = w.newStream();
        QPDFObjGen made = s.getObjGen();
        if (o.encoded && !o.data.empty())
            s.replaceStreamData(o.data, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
        else
            s.replaceStreamData(o.data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        QPDFObjectHandle sd = s.getDict();
        for (auto& [key, value] : dict.getDictAsMap()) {
            if (key == "/Length" || key == "/Filter" || key == "/DecodeParms") continue;
            sd.replaceKey(key, value);
        }
        if (made != o.og) {
            w.swapObjects(made, o.og);
            w.replaceObject(made, QPDFObjectHandle::newNull());
        }
    }
}

std::vector<QPDFObjGen> page_list(QPDF& w) {
    std::vector<QPDFObjGen> out;
    for (QPDFObjectHandle p : w.getAllPages()) out.push_back(p.getObjGen());
    return out;
}

// The pages under a node of the page tree, with every inner node's /Count
// set to its own where the file left it out or stated another: readers
// that trust /Count (to number, reach or even find the pages) then see the
// pages the tree holds. Read after qpdf's walk of the pages, which typed
// each node; a node met again (a tree that loops) counts nothing.
int64_t count_pages_below(QPDFObjectHandle node, std::set<QPDFObjGen>& seen, int depth) {
    if (!node.isDictionary() || depth > 512) return 0;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return 0;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray()) return 1;
    int64_t count = 0;
    for (int i = 0, n = kids.getArrayNItems(); i < n; ++i)
        count += count_pages_below(kids.getArrayItem(i), seen, depth + 1);
    QPDFObjectHandle stated = node.getKey("/Count");
    if (!stated.isInteger() || stated.getIntValue() != count)
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    return count;
}

void count_page_tree(QPDF& w) {
    std::set<QPDFObjGen> seen;
    count_pages_below(w.getRoot().getKey("/Pages"), seen, 0);
}

// Each stream our decoders find damaged is written as stored (under AES
// decrypted and encrypted anew), never filtered. Under AES the writer's
// decoding of such a stream crashes inside qpdf (see aes_encrypted). And a
// writer that decodes streams (to compress them anew or write them plain)
// would store what qpdf's filters make of the damage, which is not what the
// page showed: a predictor row cut short by the data's end is padded out to
// a whole row, where our decoders (and so the renderer) end the data there.
void hold_damaged_streams(QPDF& w, uint64_t limit, bool writer_decodes) {
    const bool aes = aes_encrypted(w);
    if (!aes && !writer_decodes) return;
    for (QPDFObjectHandle o : w.getAllObjects()) {
        if (!o.isStream() || o.getDict().getKey("/Filter").isNull()) continue;
        try {
            if (damaged_stream(o, limit)) o.setFilterOnWrite(false);
        } catch (const std::exception&) {
        }
    }
}

// Each reference to an object stream of the reading names a copy of the
// stream as stored, as the writer writes it when it makes its object
// streams anew or writes none: an object stream it keeps is written anew
// under a number of its own, holding the objects under their new numbers,
// and a reference to the stored one would name that.
void copy_referenced_object_streams(QPDF& w) {
    std::set<QPDFObjGen> streams;
    std::vector<QPDFObjectHandle> todo;
    for (QPDFObjectHandle o : w.getAllObjects()) {
        if (o.isStream() && o.getDict().getKey("/Type").isNameAndEquals("/ObjStm"))
            streams.insert(o.getObjGen());
        else
            todo.push_back(o.isStream() ? o.getDict() : o);
    }
    if (streams.empty()) return;
    todo.push_back(w.getTrailer());
    std::map<QPDFObjGen, QPDFObjectHandle> copies;
    // The copy of `h`, when it names one of the object streams.
    auto copy_of = [&](QPDFObjectHandle h) -> QPDFObjectHandle {
        if (!h.isIndirect() || !streams.count(h.getObjGen())) return {};
        QPDFObjectHandle& copy = copies[h.getObjGen()];
        if (!copy.isInitialized()) {
            QPDFObjectHandle dict = h.getDict();
            copy = w.newStream();
            copy.replaceStreamData(h.getRawStreamData(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
            for (const std::string& key : dict.getKeys())
                if (key != "/Length" && key != "/Filter" && key != "/DecodeParms")
                    copy.getDict().replaceKey(key, dict.getKey(key));
        }
        return copy;
    };
    while (!todo.empty()) {
        QPDFObjectHandle h = todo.back();
        todo.pop_back();
        if (h.isDictionary()) {
            for (const std::string& key : h.getKeys()) {
                QPDFObjectHandle value = h.getKey(key);
                if (QPDFObjectHandle copy = copy_of(value); copy.isInitialized())
                    h.replaceKey(key, copy);
                else if (!value.isIndirect() && (value.isDictionary() || value.isArray()))
                    todo.push_back(value);
            }
        } else if (h.isArray()) {
            for (int i = 0, n = h.getArrayNItems(); i < n; ++i) {
                QPDFObjectHandle item = h.getArrayItem(i);
                if (QPDFObjectHandle copy = copy_of(item); copy.isInitialized())
                    h.setArrayItem(i, copy);
                else if (!item.isIndirect() && (item.isDictionary() || item.isArray()))
                    todo.push_back(item);
            }
        }
    }
}

}  // namespace

TierOutput assemble_full(Doc& doc, const SaveOptions& options, SaveReport& report, const Plan* planned) {
    TierOutput result;
    QPDF w;
    w.setSuppressWarnings(true);
    std::string password;
    if (doc.encrypted_at_open) {
        // The document already holds the file key; reading the file again
        // with it needs no password.
        w.setPasswordIsHexKey(true);
        password = QUtil::hex_encode(doc.qpdf->getEncryptionKey());
    }
    // The bytes the document read (a rebuilt cross-reference stream behind a
    // damaged file's), so that both find the same objects.
    w.processMemoryFile("pdfm::save source", doc.reading().data(), doc.reading().size(), password.c_str());
    // Read as the document read the bytes, so that both find the same objects.
    if (doc.read_in_table_order()) read_objects_in_table_order(w);
    // The rebuilt cross-reference stream is no object of the file (what
    // names its number reads as null, as in the document's reading).
    if (const int32_t n = doc.rebuilt_xref_number(); n > 0)
        w.replaceObject(QPDFObjGen(n, 0), QPDFObjectHandle::newNull());

    // The stored pages as this reading sees them; when they are not the
    // document's (a tree the document had to rebuild), every page is written
    // under one flat tree. A tree the document writes flat is not walked
    // here: qpdf's walk would list (and retype /Page) what the document
    // found to be no page.
    std::vector<QPDFObjGen> stored;
    for (const PageRow& row : doc.rows)
        if (!page_written_anew(doc, row)) stored.push_back(row.objgen());
    bool flatten = doc.pages_written_flat();
    try {
        if (!flatten) flatten = page_list(w) != stored;
    } catch (const std::exception&) {
        flatten = true;
    }
    if (!doc.minted.empty() && w.getObjectCount() > static_cast<size_t>(doc.highest_source_object()))
        throw std::runtime_error("the file read again numbers its objects past the document's bound");

    // Building a plan reads every changed object of the document again: the
    // caller's is used when it is the one this reading needs.
    Plan built;
    if (!planned || planned->force_flatten != flatten) {
        built = build_plan(doc, flatten, planned);
        planned = &built;
    }
    const Plan& plan = *planned;
    report = plan.report;
    if (!plan.catalog_override_error.empty())
        report.notes.push_back("the re-authored catalog was not written: " + plan.catalog_override_error.substr(8));

    install(w, plan);
    report.objects_appended = 0;
    if (plan.report.tree_flattened) w.updateAllPagesCache();
    count_page_tree(w);
    // Before the damaged streams are held: a copy of one is held too.
    copy_referenced_object_streams(w);
    hold_damaged_streams(w, doc.limits.max_decoded_stream, options.streams == 1 || options.streams == 2);
    keep_empty_streams_plain(w, options.streams == 1 || options.streams == 2);

    if (options.recompressImages) recompress_images(w, options, report);

    if (std::string why = settle_trailer(w, doc); !why.empty()) {
        result.error = why;
        return result;
    }

    keep_hash_in_names(w);
    const SecurityState& sec = doc.authored_security;
    auto configure = [&](QPDFWriter& writer) {
        writer.setOutputMemory();
        switch (options.streams) {
            case 1:
                writer.setDecodeLevel(qpdf_dl_generalized);
                writer.setCompressStreams(true);
                writer.setRecompressFlate(true);
                break;
            case 2:
                writer.setDecodeLevel(qpdf_dl_generalized);
                writer.setCompressStreams(false);
                break;
            default:
                writer.setDecodeLevel(qpdf_dl_none);
                writer.setCompressStreams(true);
                break;
        }
        if (!sec.present && doc.encrypted_at_open) {
            // Keep the file's encryption. The reading above only knows the file
            // key; the document's own reading knows the password the older
            // handlers derive their keys from.
            KeyWhileCopying length(doc.qpdf->getTrailer().getKey("/Encrypt"), "/Length",
                                   key_length_for_copy(*doc.qpdf));
            KeyWhileCopying id(doc.qpdf->getTrailer(), "/ID", id_for_copy(*doc.qpdf, w));
            writer.copyEncryptionParameters(*doc.qpdf);
        }
        if (sec.present) {
            if (sec.encrypt) {
                auto allowed = [&](Permission p) { return sec.permissions[p] != 0; };
                writer.setR6EncryptionParameters(sec.user_password.c_str(), sec.owner_password.c_str(), true,
                                                 allowed(perm_copy), allowed(perm_assemble), allowed(perm_annotate),
                                                 allowed(perm_forms), allowed(perm_assemble),
                                                 allowed(perm_print) ? qpdf_r3p_full : qpdf_r3p_none, true);
            } else {
                writer.setPreserveEncryption(false);
            }
        }
    };
    if (sec.present)
        report.notes.push_back(!sec.encrypt ? std::string("CO-763: encryption removed")
                                            : std::string("CO-763: AES-256 R6 encryption applied") +
                                                  (sec.user_password.empty() ? " (no open password)"
                                                                             : " (open password set)"));
    // The output opens with the password a reader would give.
    std::string read_password;
    bool read_hex = false;
    if (sec.present) {
        if (sec.encrypt) read_password = sec.owner_password;
    } else if (doc.encrypted_at_open) {
        read_password = password;
        read_hex = true;
    }
    const qpdf_object_stream_e mode = options.objectStreams == 1   ? qpdf_o_disable
                                      : options.objectStreams == 2 ? qpdf_o_generate
                                                                   : qpdf_o_preserve;
    GuardedWrite written = write_guarded(w, configure, mode, read_password, read_hex);
    if (!written.note.empty()) report.notes.push_back(written.note);
    result.bytes = SavedBytes(std::move(written.bytes));
    result.ok = true;
    return result;
}

}  // namespace pdfm::detail
