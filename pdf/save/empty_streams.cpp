#include "pdf/save/empty_streams.h"

#include <exception>

#include <qpdf/Buffer.hh>

namespace pdfm::detail {

namespace {

// The longest filtered data looked at for decoding to nothing (what
// decodes to nothing is a few bytes under any filter).
constexpr long long kSmallStream = 1024;

}  // namespace

void keep_empty_streams_plain(QPDF& w, bool decoded) {
    for (QPDFObjectHandle o : w.getAllObjects()) {
        if (!o.isStream()) continue;
        QPDFObjectHandle dict = o.getDict();
        QPDFObjectHandle length = dict.getKey("/Length");
        bool empty = length.isInteger() && length.getIntValue() == 0;
        if (!empty && !length.isInteger()) {
            // A stream the save made has no /Length until it is written.
            try {
                empty = o.getRawStreamData()->getSize() == 0;
            } catch (const std::exception&) {
            }
        }
        // (A stream held as stored, a damaged one, is not decoded here:
        // decoding some damaged chains under AES crashes qpdf.)
        if (!empty && decoded && o.getFilterOnWrite() && !dict.getKey("/Filter").isNull() && length.isInteger() &&
            length.getIntValue() <= kSmallStream) {
            // Filtered data that decodes to nothing: the writer would decode
            // it and compress the nothing.
            try {
                if (o.getStreamData(qpdf_dl_generalized)->getSize() == 0) {
                    o.replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
                    empty = true;
                }
            } catch (const std::exception&) {
            }
        }
        if (!empty) continue;
        dict.removeKey("/Filter");
        dict.removeKey("/DecodeParms");
        o.setFilterOnWrite(false);
    }
}

}  // namespace pdfm::detail
