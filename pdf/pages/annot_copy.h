// Copying a page's annotations onto a duplicate of the page (internal to
// the page operations).
//
// Each annotation the page shows becomes a new minted object listed on the
// copy; a copied popup and its parent annotation name each other, replies
// name the copied annotation they answer. A widget joins its form field as
// one more kid, so that the field stays one field shown on both pages: a
// widget that is its own field (a merged field and widget) is first split
// into the field and a widget kid that takes its place on the original
// page (and in the structure tree's object references that named the
// field; the copy belongs to no structure element). A signature field keeps one widget (readers take a signature field
// with two widgets for an unsigned one): a signed field's widget is copied
// as a stamp of its appearance, no field (a signature covers the file as
// signed), an unsigned one's as a signature field of its own, named anew,
// which its page lists (as pages inserted from another file list their
// fields; the form's /Fields stays as it is). Saving writes each listed annotation's /P as the page that
// lists it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/doc.h"

namespace pdfm::detail {

class DictText;

class AnnotationCopier {
public:
    explicit AnnotationCopier(Doc& doc);
    ~AnnotationCopier();
    AnnotationCopier(const AnnotationCopier&) = delete;
    AnnotationCopier& operator=(const AnnotationCopier&) = delete;

    // Mints copies of the annotations page row `source` shows (its stored
    // list without the hidden ones, then its live session annotations) and
    // adds to `step` the changes that list them on page row `copy`. Throws
    // std::runtime_error when the document's objects cannot be read.
    void copy(int32_t source, int32_t copy, Step& step);
    // Writes the minted texts and adds to `step` the changes that show the
    // new objects and rewrite the fields and pages they join. Call once,
    // after the last copy.
    void finish(Step& step);
    // Takes back the minted rows this copier appended (when the step was
    // not committed). The rows must still be the last ones.
    void abandon();

private:
    struct Scratch;

    // The object's text as the step leaves it so far.
    std::string text_of(QPDFObjGen og);
    // The annotation is the widget of a signature field; that field holds
    // a signature.
    bool signature_widget(QPDFObjectHandle dict);
    bool signed_field(QPDFObjectHandle dict);
    // A widget of an unsigned signature field as a signature field of its
    // own, named anew.
    std::string own_signature_field(QPDFObjectHandle widget);
    // A new minted row (its text is set in new_texts_).
    int32_t mint();
    void set_text(QPDFObjGen og, std::string text);
    // Appends a kid to a field's /Kids.
    void join_field(QPDFObjGen field, int32_t kid_number);
    // Splits a field that is its own widget: the field keeps its field keys
    // and gets the kids `widget` (a new row, answered, for the original
    // page) and the copy's row; `widget` receives the widget's keys.
    int32_t split_field(QPDFObjGen field, QPDFObjectHandle dict, int32_t copy_row, DictText& widget);
    // Adds the change that lists a minted annotation on a page row.
    static void list(Step& step, int32_t row, int32_t minted_row);
    // Rewrites a stored page's /Annots with each field named in `with`
    // replaced by the widget that takes its place.
    void replace_in_list(int32_t row, const std::map<QPDFObjGen, int32_t>& with);
    // Has each object reference of the structure tree that names a field
    // split here name the widget that took the field's place on its page.
    void rename_split_in_structure();
    // `value` (structure kids, an element or an object reference) with
    // those references renamed: its new text when it is direct and changed
    // (an indirect one is rewritten itself).
    std::optional<std::string> renamed_in_structure(QPDFObjectHandle value, int depth, size_t& nodes,
                                                    std::set<QPDFObjGen>& seen);

    Doc& doc_;
    std::unique_ptr<Scratch> scratch_;
    size_t minted_before_;
    // Texts of the minted rows appended here, by row.
    std::map<int32_t, std::string> new_texts_;
    // New texts of objects that already existed (fields split or joined).
    std::map<QPDFObjGen, std::string> rewritten_;
    // Stored pages whose /Annots list a new widget in a field's place:
    // row -> (field -> widget number).
    std::map<int32_t, std::map<QPDFObjGen, int32_t>> in_place_;
    // The form's field names, and those given to copies.
    std::set<std::string> names_;
    // Fields split here -> the number of the widget in each one's place.
    std::map<QPDFObjGen, int32_t> split_;
};

}  // namespace pdfm::detail
