// Deleting, moving and resizing any listed annotation, by its inventory row.
#pragma once

#include <string>

#include "pdf/annot/annot.h"

namespace pdfm {

// Deletes an annotation as one step. A note goes through delete_note ("Delete
// Note", its popup with it); a session annotation is switched off with its
// popup, sound stream and appearance; a stored one is hidden ("Delete
// Annotation"). Refusals: "pdf: annotation deleted on a page that does not
// exist", "pdf: the session annotation has no minted row to switch off",
// "pdf: the annotation has no on-disk object to delete" (a direct /Annots
// entry), and those of delete_note and switch_off_session_annotations.
bool delete_annotation(Doc& doc, int page, const AnnotRow& row, std::string* refusal = nullptr);

// Moves an annotation by (dx, dy) in page user space as one step "Move
// Annotation": /Rect and the coordinate entries that translate_dict knows;
// a note's popup moves with it. A session annotation is re-authored in
// place, a stored one gets an override. Refusals: "pdf: annotation moved on
// a page that does not exist", "pdf: the annotation offset is not finite",
// "pdf: the session annotation has no minted object to move", "pdf: a text
// markup is anchored to its glyphs and cannot be moved", "pdf: the
// annotation is a direct /Annots entry with no object of its own to
// re-author", "pdf: the annotation did not move", "pdf: the annotation's
// object could not be read", "pdf: the session annotation body could not be
// re-authored", "pdf: the annotation body could not be re-authored".
AnnotEditResult move_annotation(Doc& doc, int page, const AnnotRow& row, double dx, double dy);

// Gives a session annotation a new /Rect (corners in any order) as one step
// "Resize Annotation"; the appearance is fitted into it by the viewer.
// Refusals: "pdf: annotation resized on a page that does not exist", "pdf:
// a note icon or a text markup has no free size", "pdf: only an annotation
// added in this session can be resized", "pdf: the session annotation has
// no minted object to resize", "pdf: the annotation box is not finite",
// "pdf: the annotation box would be smaller than a point", "pdf: the session
// annotation body carries no /Rect", "pdf: the session annotation body
// could not be re-authored", "pdf: the annotation did not change size".
AnnotEditResult resize_annotation(Doc& doc, int page, const AnnotRow& row, double x0, double y0,
                                  double x1, double y1);

} // namespace pdfm
