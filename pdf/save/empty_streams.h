// Empty streams, written so that every reader reads them as empty.
#pragma once

#include <qpdf/QPDF.hh>

namespace pdfm::detail {

// Makes every empty stream of `q` write empty and unfiltered: qpdf's writer
// would otherwise compress it into no bytes at all under /FlateDecode,
// which readers take for a damaged stream (a stored empty stream that names
// a filter loses it: no filter makes anything of nothing). Empty are the
// streams whose /Length says so, those made in memory with no data and,
// when the writer decodes streams (`decoded`), the short filtered ones that
// decode to nothing.
void keep_empty_streams_plain(QPDF& q, bool decoded = false);

}  // namespace pdfm::detail
