// What the incremental append and the full rebuild write: the objects that
// differ from the file as opened, computed once from the document's session
// state (minted objects, overrides, pages, outline, catalog).
//
// Everything is kept as PDF text whose references name objects by number, so
// the same plan can be appended to the original bytes or installed into a
// fresh reading of them. Building a plan never changes the document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/save/save.h"

namespace pdfm {
class Doc;
struct PageRow;
}

namespace pdfm::detail {

// A pre-write check failed; what() is the reason (without prefixes).
struct PrewriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlannedObject {
    enum Kind {
        // `text` is the whole object.
        Text,
        // A new stream: `text` is its dictionary (no /Length), `data` its bytes;
        // `encoded` tells that the data already matches the dictionary's /Filter.
        NewStream,
        // A stored stream whose dictionary is replaced by `text` (no /Length);
        // its data stays as stored.
        StoredStream,
    };
    Kind kind = Text;
    QPDFObjGen og;
    std::string text;
    std::string data;
    bool encoded = false;
};

// A minted object as a plan parsed it, with the text the plan wrote of it
// (of a stream: of its dictionary, without /Length).
struct ParsedMinted {
    QPDFObjectHandle object;
    std::string text;
    bool stream = false;
};

// A plan's reading of the live minted objects, which does not depend on how
// the page tree is written. `scratch` holds what the parsed objects name.
struct MintedReading {
    std::unique_ptr<QPDF> scratch;
    // As planned before any page names its annotations, in minted order.
    std::vector<PlannedObject> objects;
    // Parsed dictionaries (and streams' dictionaries), by object number.
    std::map<int32_t, ParsedMinted> parsed;
};

struct Plan {
    // Objects to write, by object number.
    std::map<int, PlannedObject> objects;
    // Next free object number for objects the save itself creates.
    int32_t next_number = 1;
    // Live pages the output must hold, in order (page rows).
    std::vector<int32_t> pages;
    // Object of each written page row.
    std::map<int32_t, QPDFObjGen> page_refs;
    QPDFObjGen catalog;
    // The catalog has a session replacement whose text does not parse (or is
    // not a dictionary): the incremental append refuses with this reason.
    std::string catalog_override_error;
    // Every page is written as a kid of the root /Pages node, whatever the
    // page order (used when the file's own tree cannot be relied on).
    bool force_flatten = false;
    // Counters and notes for the save report.
    SaveReport report;
    // How the minted objects read.
    std::shared_ptr<MintedReading> minted;

    int32_t new_number() { return next_number++; }
    void put(PlannedObject o) { objects[o.og.getObj()] = std::move(o); }
};

// Whether a save writes the page row under a new object number: a page added
// in the session, or a stored page whose object is no dictionary (a page
// tree entry naming a missing object, a number or a stream), which other
// references may still name as what it is, or is the catalog, which the
// save writes as itself.
bool page_written_anew(const Doc& doc, const PageRow& row);

// Whether the page row is a stored page that a save writes under a new
// number (see page_written_anew): what names its stored object names that
// page, and a save makes it name the new number.
bool page_renumbered(const Doc& doc, const PageRow& row);

// The data of the streams a save writes before and after a page's stored
// content streams when operators were added beside them (change kind 17):
// the underlays and the q before, the Q and the overlays after. Each stream
// that another follows leaves out the line feed its operators end in, which
// readers put back between two streams: the page reads back as the row's
// operators, byte for byte.
void beside_stream_data(const PageRow& row, std::vector<std::string>& before, std::vector<std::string>& after);

// Builds the plan for the document's current state. Throws PrewriteError for
// a failed pre-write check; other exceptions are qpdf's. `same_state`, a plan
// built for the same state (with the tree written otherwise), lends its
// reading of the minted objects.
Plan build_plan(Doc& doc, bool force_flatten = false, const Plan* same_state = nullptr);

// PDF text of an object. Nested indirect objects are written as references
// without being resolved (a reference to an object the file lacks stays a
// reference); a top-level indirect object is written resolved. Null values
// of dictionaries are left out.
std::string object_text(QPDFObjectHandle h, bool top = true);

// A dictionary as ordered key -> value text, for rewriting some keys while
// keeping the others exactly as they were.
class DictText {
public:
    DictText() = default;
    // From a dictionary (or a stream's dictionary); empty for anything else.
    static DictText from(QPDFObjectHandle dict);
    bool has(const std::string& key) const;
    const std::string* get(const std::string& key) const;
    void set(const std::string& key, std::string value_text);
    void erase(const std::string& key);
    // "<< /Key value ... >>" in key byte order.
    std::string str() const;
    // The entries alone: " /Key value" for each, in key byte order.
    std::string body() const;

private:
    std::map<std::string, std::string> items_;
};

// Parses PDF object text in `scratch` (a document with warnings
// suppressed); throws std::runtime_error with the parser's message when the
// text does not parse, or (when `strict`) when the parser had to warn about
// anything but a damaged name's stray "#" (written back as the file had it).
QPDFObjectHandle parse_text(QPDF& scratch, const std::string& text, const std::string& description,
                            bool strict = true);

// "N G R".
std::string ref_text(QPDFObjGen og);

}  // namespace pdfm::detail

namespace pdfm {

// The outline step of saving: when the document's outline was edited, adds a
// new /Outlines tree to the plan (items whose links stay the same keep their
// objects) and answers the outline root's reference for the catalog;
// answers (0, 0) when the file's /Outlines stays as it is.
QPDFObjGen save_outline(const Doc& doc, detail::Plan& plan, QPDFObjectHandle catalog);

// The destinations step of saving. Every destination that names a stored
// page the save writes under a new number (page_renumbered) names that
// number: a bookmark's, a link's (/Dest, or its go-to action's /D), a named
// destination of the name tree or the /Dests dictionary, the open action's,
// a form-field widget's /P (of one on no page) and the structure tree's
// /Pg. An annotation a written page lists whose /P names such a page, or a
// page the file no longer holds, names the page listing it. When the file
// written holds fewer of the
// stored pages than the file did (deleted pages, kept in its bytes by an
// appended revision): every destination the written file keeps that names
// such a page is removed, as the editor shows it (pdfo::Dest::page_removed):
// a bookmark keeps its title and its children, a link stays on its page
// without an action (any other annotation loses its go-to action), a named
// destination leaves the /Dests dictionary or the name tree and what named
// it loses its destination in turn, and the open action goes. A form-field
// widget whose /P names such a page names none (the field keeps it, as the
// editor shows it: on no page). The structure tree loses the content on
// such a page (marked-content and object references), the elements that
// held nothing else, each /Pg naming it, and the entries of its parent and
// ID trees for what went. Objects are read as the plan writes them
// (`outlines`, when not (0, 0), is the outline root the outline step
// wrote); each object that changes is added to the plan. Answers the
// catalog entries that change: key -> new value text, or an empty text for
// a key that goes.
std::map<std::string, std::string> save_destinations(const Doc& doc, detail::Plan& plan, QPDFObjectHandle catalog,
                                                     QPDFObjGen outlines);

}  // namespace pdfm
