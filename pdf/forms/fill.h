// What every form edit shares: the result record, the lookup of a field by
// its full name, the common refusals in the order callers see them, and the
// rewriting of field and widget dictionaries as session overrides.
//
// A form edit reads a fresh snapshot, finds and checks its field
// (`open_fill`), appends its changes to one step and commits it whole, or
// refuses with the document and its history as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/core/history.h"
#include "pdf/forms/form.h"

namespace pdfform {

struct FillResult {
    bool ok = false;
    // "pdf: " and the reason; empty on success.
    std::string refusal;
    // The committed step's label.
    std::string label;
    // Characters the /DA font cannot show.
    int32_t dropped = 0;
    // /DA font name (with its slash) and size of the last appearance drawn.
    std::string font_name;
    double font_size = 0;
    // Widget appearances written.
    int32_t widget_count = 0;
    // 1 when the field already held the requested state (ok, nothing
    // committed).
    int32_t unchanged = 0;
    // Form reset: fields reset, and fields left although they differ.
    int32_t reset_count = 0;
    int32_t skipped_count = 0;
    // Page rows whose widgets were rewritten, ascending, without repeats.
    std::vector<int32_t> pages;
};

// The first field named exactly `name` (byte for byte), or null.
const Field* find_field(const Form& form, std::string_view name);

// A result refusing with "pdf: " + reason.
FillResult refuse(std::string_view reason);

// A checked field, or the refusal an edit returns.
struct FillFrame {
    Form form;
    // Index of the field in form.fields; meaningful only without a refusal.
    size_t index = 0;
    std::optional<FillResult> refusal;

    const Field& field() const { return form.fields[index]; }
};

// The wording of one operation's refusals.
struct FillOp {
    // "fill field", "toggle checkbox", ...
    std::string_view prefix;
    FieldKind kind = FieldKind::text;
    // " field, not a text field", ...
    std::string_view wrong_kind_tail;
    // Refuse a document without fields before the lookup.
    bool needs_form = true;
    // The push button's wording of a field that cannot be filled.
    bool push_wording = false;
};

// Reads the form, finds the field and checks kind and fillability, in that
// order.
FillFrame open_fill(pdfm::Doc& doc, const FillOp& op, std::string_view name);

// Commits a step that holds changes: the label goes into the result, which
// is ok. A step without changes is not committed (unchanged is set). A
// commit that throws refuses with `prefix` + ": " + its message and leaves
// the history as it was.
FillResult commit_fill(pdfm::Doc& doc, std::string_view prefix, pdfm::Step step, FillResult result);

// A dictionary written again: its keys in ascending byte order less the set
// and removed ones (values in PDF syntax, references kept), then the set
// pairs as given. A non-dictionary gives only the set pairs.
std::string dict_text(QPDFObjectHandle object, const std::vector<std::pair<std::string, std::string>>& set,
                      const std::vector<std::string>& removed);

// The override change of a stored object: its previous override (if any)
// for undo, the new text and its parse ("pdfform::override", in the file's
// reading, so that the references it keeps name the file's objects; null
// when it does not parse). With a live stream (or a dictionary of them), the
// parsed copy's /AP /N is it (the text keeps the minted reference).
pdfm::Change override_change(pdfm::Doc& doc, QPDFObjGen ref, const std::string& text,
                             QPDFObjectHandle live_stream);

// The stream an appearance minted this session shows before the save: its
// dictionary text (a /Length in it is left out) read in the file's reading,
// and the stream made in the document's live copies with every object of
// the file the dictionary names (its /Resources, fonts) copied in. Null when
// the text is no dictionary or the copy fails.
QPDFObjectHandle live_appearance(pdfm::Doc& doc, const std::string& dict, const std::string& content);

// Once every widget of the form shows an appearance that holds (a button's
// state appearances, any other field's written in this session), viewers
// need not build their own: the form's /NeedAppearances true is taken off
// in the step (commit_fill calls this). A form held directly in the
// catalog keeps it.
void drop_need_appearances(pdfm::Doc& doc, std::vector<pdfm::Change>& changes);

// When the field's /DA names one of the standard form font names (/Helv,
// /ZaDb, ...) that the form's /DR /Font lacks, adds that standard font to
// it (an override of the innermost of /AcroForm, /DR and /Font that is an
// object of its own, merged into an override `changes` already holds):
// readers that build appearances from /DA (NeedAppearances) then find the
// font the appearances were drawn with. Does nothing for another font,
// one the form has, or a form held directly in the catalog.
void add_standard_da_font(pdfm::Doc& doc, std::vector<pdfm::Change>& changes, const Field& field);

// "n 0 R".
std::string ref_text(int32_t number);

// The widget's dictionary as stored in the file, or null when it cannot be
// read or is no dictionary.
QPDFObjectHandle stored_widget(pdfm::Doc& doc, const Widget& widget);

}  // namespace pdfform
