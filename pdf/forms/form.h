// The interactive form of a document read into a self-contained snapshot:
// every terminal field with its fully qualified name, kind, inherited
// attributes, value, options, widgets and whether it can be filled (with the
// reason when not), plus document-level facts and notes. The snapshot holds
// no PDF objects; it is stale, never dangling, once the document changes.
//
// Reading never throws for a malformed file and never changes the document:
// bad structures are skipped, bounded (32 levels, 20,000 nodes, 4,096 kids
// per array, 8,192 /Annots, /Opt, /I and value elements, 32-step /Parent
// chains) and reported through the notes and each field's refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"
#include "pdf/forms/widget.h"

namespace pdfm {
class Doc;
struct Override;
}

namespace pdfform {

enum class FieldKind : int32_t {
    unknown = 0,
    text = 1,
    checkbox = 2,
    radio = 3,
    pushbutton = 4,
    combo = 5,
    list = 6,
    signature = 7,
};

// "text", "checkbox", ... for 1 to 7; "unknown" for any other value.
const char* kind_name(int32_t kind);

// /Ff bits.
inline constexpr int64_t kFfReadOnly = 1;
inline constexpr int64_t kFfRequired = 2;
inline constexpr int64_t kFfNoExport = 4;
inline constexpr int64_t kFfMultiline = 4096;
inline constexpr int64_t kFfPassword = 8192;
inline constexpr int64_t kFfRadio = 32768;
inline constexpr int64_t kFfPushbutton = 65536;
inline constexpr int64_t kFfCombo = 131072;
inline constexpr int64_t kFfEdit = 262144;
inline constexpr int64_t kFfFileSelect = 1048576;
inline constexpr int64_t kFfMultiSelect = 2097152;
inline constexpr int64_t kFfComb = 16777216;
inline constexpr int64_t kFfRichText = 33554432;

// Bounds of the walk and the readers.
inline constexpr int32_t kMaxFieldDepth = 32;
inline constexpr int32_t kMaxFieldNodes = 20000;
inline constexpr size_t kMaxKids = 4096;
inline constexpr size_t kMaxArrayElements = 8192;
inline constexpr int32_t kMaxParentChain = 32;

struct Field {
    // Fully qualified name.
    std::string name;
    FieldKind kind = FieldKind::unknown;
    // Inherited /FT ("/Tx", "/Btn", ...; may be empty).
    std::string ft;
    // The field dictionary; (0, 0) when direct.
    QPDFObjGen objgen;
    int64_t ff = 0;
    bool read_only = false;
    bool required = false;
    bool no_export = false;
    bool multiline = false;
    bool password = false;
    bool comb = false;
    bool rich_text = false;
    bool file_select = false;
    // The value as text (strings as UTF-8, names with their slash, stream
    // data decoded within the document's limit).
    std::string value;
    bool has_value = false;
    // Inherited /DA, else the form's /DA (raw bytes).
    std::string da;
    int32_t q = 0;
    int32_t max_len = -1;
    // /AA is a dictionary.
    bool has_actions = false;
    // Choice fields: display texts and export values of /Opt, in order.
    std::vector<std::string> options;
    std::vector<std::string> option_values;
    bool multi_select = false;
    // A combo box that also takes typed text (/Ff Edit).
    bool editable = false;
    int32_t top_index = 0;
    // Chosen option indices, ascending, without duplicates.
    std::vector<int32_t> selected;
    // Push buttons: /S of the first widget action found.
    std::string action;
    std::vector<Widget> widgets;
    // Some widget was found through a page's /Annots, not /Fields.
    bool from_pages = false;
    bool fillable = false;
    // Why the field cannot be filled (when not fillable; may be empty).
    std::string refusal;
};

struct Form {
    // /Fields is a non-empty array, or widgets were adopted from pages.
    bool has_fields = false;
    bool need_appearances = false;
    bool has_xfa = false;
    bool has_calc_order = false;
    bool has_dr = false;
    std::string da;
    int32_t q = 0;
    int32_t sig_flags = 0;
    std::vector<Field> fields;
    std::vector<std::string> notes;
    // One per fillable text or list field drawn with a standard face in
    // place of its /DA font.
    std::vector<std::string> std14_notes;
};

// Reads the form of the document as it stands, overrides included.
Form read(pdfm::Doc& doc);

// The keys of a dictionary in ascending byte order, less those whose value
// is a direct null. Unlike qpdf's getKeys, a key whose value is a reference
// stays even where the reference does not resolve in the dictionary's own
// document: a parsed override lives in the scratch document, and its
// references name the file's objects.
std::vector<std::string> dict_keys(QPDFObjectHandle dict);

// The value of a dictionary key, or null when `dict` is not a dictionary.
QPDFObjectHandle dict_key(QPDFObjectHandle dict, const std::string& key);

// The session's replacement of an indirect object (when it parsed), else the
// object itself.
QPDFObjectHandle effective_dict(const std::map<QPDFObjGen, pdfm::Override>& overrides,
                                QPDFObjectHandle object);

// The object a reference names as this session sees it: numbers up to the
// file's highest in the file, higher numbers among the live minted rows
// (null when the row is off or missing). A reference read from a text
// parsed apart from the file names a scratch object; this is how it reaches
// the file. Direct objects, and the appearances a fill shows before the save
// (pdfm::Doc::holds_live), come back as they are. Never throws.
QPDFObjectHandle resolve(pdfm::Doc& doc, QPDFObjectHandle object);

// A value as text: strings as UTF-8, names with their slash, streams
// decoded (up to `limit` bytes; past it, or undecodable, no value).
std::string value_text(QPDFObjectHandle value, bool& has_value, uint64_t limit);

// Sets `kind` and the eight flags from `ft` and `ff`.
void classify_field(Field& field);

// Options, selection and top index of a choice field from its dictionary
// and inherited value.
void read_choice(Field& field, QPDFObjectHandle dict, QPDFObjectHandle value);

}  // namespace pdfform

namespace pdfd::detail {

// One node of the field tree as the walk sees it.
struct FieldNode {
    // Effective dictionary of the node.
    QPDFObjectHandle obj = QPDFObjectHandle::newNull();
    // The handle as listed in /Fields or the parent's /Kids.
    QPDFObjectHandle ref = QPDFObjectHandle::newNull();
    QPDFObjectHandle kids = QPDFObjectHandle::newNull();
    // Own /V when present and not null, else the parent's.
    QPDFObjectHandle value = QPDFObjectHandle::newNull();
    std::string full_name;
    std::string ft;
    std::string da;
    int64_t ff = 0;
    int32_t q = -1;
    int32_t max_len = -1;
    int32_t depth = 0;
    // At depth 0, or own /T is a non-empty text.
    bool has_name = false;
    // Some dictionary among the first 4,096 kids has a non-empty /T.
    bool kids_named = false;
    bool is_widget = false;
};

using FieldVisitor = std::function<void(const FieldNode&)>;
using FieldResolver = std::function<QPDFObjectHandle(QPDFObjectHandle)>;

// Depth-first pre-order walk of /AcroForm /Fields, each node once (by
// identity), within the bounds above. `resolver` turns a listed handle into
// the dictionary to read (empty: the handle itself). Does nothing when
// `acroform` is not a dictionary or `visitor` is empty.
void walk_fields(QPDFObjectHandle acroform, const FieldVisitor& visitor, const FieldResolver& resolver);

}  // namespace pdfd::detail
