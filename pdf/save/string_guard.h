// Written files whose long strings every reader reads whole.
//
// poppler, and every tool built on it, guards against a string that never
// ends: each time a literal or hex string it reads grows by another 128
// bytes, it asks which cross-reference entry has the greatest offset below
// the place it has reached, and cuts the string there ("Unterminated
// string") when that entry is not the object it is reading. It asks every
// entry that is not free, and the entry of an object kept in an object
// stream holds that stream's number where the others hold an offset. So in
// a file with object streams, an object written whole whose long string
// passes a place equal to an object stream's number is cut short, and the
// rest of that object is lost to those readers (qpdf, mutool and pdf.js read
// it whole). Object streams have small numbers, so the objects at risk are
// the ones near the start of the file: the catalog and the document
// information dictionary, where long strings are common.
//
// The full rebuild writes through write_guarded, which checks each output
// and, when an object would be cut, writes the file again with its object
// streams generated anew (where only streams stay outside them) and, should
// that still cut one, without object streams. The incremental append checks
// the objects it writes with cut_short.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace pdfm::detail {

// The places in text[from, to) at which such a reader checks a string: the
// place after each 128th byte of each literal or hex string, in order, up to
// the object's "stream" keyword or "endobj" (comments and the bytes of
// strings are read as a reader reads them).
std::vector<size_t> string_checks(std::string_view text, size_t from, size_t to);

// Whether such a reader cuts an object that starts at `offset` and whose
// strings it checks at `checks`: an object stream's number lies in
// [offset, last check].
bool cut_short(size_t offset, const std::vector<size_t>& checks, const std::set<long long>& object_streams);

// The numbers of the objects written whole in `bytes` (a complete file)
// that such a reader cuts short; empty when none is, or when the file does
// not read (its own check says so). `password` opens an encrypted file
// (with `hex_key`: the file key in hex).
std::vector<int> objects_cut_short(const std::string& bytes, const std::string& password = "",
                                   bool hex_key = false);

struct GuardedWrite {
    std::string bytes;
    // How the object streams were written in the end.
    qpdf_object_stream_e object_streams = qpdf_o_preserve;
    // Set when the first mode's output would have been cut short; says
    // which objects and what was done.
    std::string note;
};

// Writes `q` with a writer that `configure` sets up (output, streams,
// encryption; called once for each attempt), with object streams written in
// `mode`, then as above. `password` and `hex_key` open the output. Throws
// what qpdf throws.
GuardedWrite write_guarded(QPDF& q, const std::function<void(QPDFWriter&)>& configure,
                           qpdf_object_stream_e mode, const std::string& password = "", bool hex_key = false);

}  // namespace pdfm::detail
