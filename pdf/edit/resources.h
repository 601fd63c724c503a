// Page resources that content edits add. Nothing in the file or its
// /Resources dictionaries is touched while editing: new objects are minted
// inactive (pdfm::Doc::mint_object), a fresh name is chosen for the page, and
// the edit's history step carries an activate-minted-object change for each
// new object and an add-page-resource change for the name. The name tables
// see the name once the step is committed; saving writes the page a direct
// /Resources of its own (shared or inherited dictionaries stay untouched).
//
// Prefixes: "/VX_CS" colour spaces, "/VX_GS" graphics states, "/VX_F" fonts,
// "/VX_Im" images, "/VX_Fm" forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/history.h"
#include "pdf/core/page_row.h"
#include "pdf/edit/result.h"
#include "pdf/edit/segment.h"

namespace pdfm {
class Doc;
}

namespace pdfw {

struct Prepared;

// The prefix followed by the smallest number 0, 1, 2 ... that is not a key
// of the table. Changes nothing.
std::string mint_resource_name(const pdfm::NameTable& table, const std::string& prefix);

// Where an inserted object goes and the inverse of the matrix in force there.
// `at_start`: index 0, identity (bad-geometry "at_start and after_oid name
// two different anchors" when an anchor is named too). `after_oid`: just
// after that object, under its state's CTM (oid-not-found "no CObj '<key>'
// on this page", not-selectable "filler CObj (<kind>) is not an insertion
// anchor"). Neither: the end of the page, under the last object's CTM.
// singular-matrix "ambient CTM at the insertion point is not invertible".
bool insertion_point(const Prepared& page, const std::string& after_oid, bool at_start,
                     int32_t& index, pdfc::Matrix& inverse, WbResult& result);

// "q\n", the matrix as cm, the name, " Do\nQ\n" (a line feed in front when
// the operator before `index` would fuse with it), tokenised into `out`.
// False when it does not tokenise.
bool place_xobject_ops(const std::vector<pdfc::Op>& ops, int32_t index, const pdfc::Matrix& matrix,
                       const std::string& name, std::vector<pdfc::Op>& out);

// The change that switches minted row `minted` on.
pdfm::Change activate_minted_change(int32_t minted);
// The change that enters `name` in the page's table of `category`: a minted
// row (`minted` >= 0, live object `object`, `direct` as given) or an existing
// object `ref` of the document (`minted` -1). The previous entries are read
// from the row as it is now.
pdfm::Change add_resource_change(const pdfm::Doc& doc, int32_t row, int32_t category,
                                 const std::string& name, QPDFObjectHandle object, QPDFObjGen ref,
                                 bool direct, int32_t minted);

// Parses a dictionary or array text authored by an edit into a direct object
// (in the document's scratch space, never the file's). False with qpdf's
// message when it does not parse cleanly.
bool parse_authored_object(pdfm::Doc& doc, const std::string& text, QPDFObjectHandle& out,
                           std::string& error);

}  // namespace pdfw
