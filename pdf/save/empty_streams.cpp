#include "pdf/save/empty_streams.h"

#include <exception>

#include <qpdf/Buffer.hh>

namespace pdfm::detail {

void keep_empty_streams_plain(QPDF& w) {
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
        if (!empty) continue;
        dict.removeKey("/Filter");
        dict.removeKey("/DecodeParms");
        o.setFilterOnWrite(false);
    }
}

}  // namespace pdfm::detail
