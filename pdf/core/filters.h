#pragma once
// Stream filter chains decoded by our own decoders, which keep what decoded
// before damage (everything a Flate stream inflates to before it breaks off,
// whatever pieces the data was read in) and bound their output. The page
// content the document core parses and the streams the renderer reads both go
// through them, so a damaged stream reads the same in a file and in its saved
// copies, and the page the editor segments is the page drawn.

#include <cstdint>
#include <string>

#include "pdf/core/qpdf.h"

namespace pdfm {

// A number object's value (integer or real); false otherwise.
bool number_of(QPDFObjectHandle o, double& out);

// The value of a hexadecimal digit, or -1.
inline int hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Stream data decoded through its filters, partial data kept when the data
// is damaged. Stops before an image codec filter (DCT, JPX, JBIG2, CCITT) and
// names it. Throws std::length_error past `limit`.
struct DecodedStream {
    std::string data;
    bool damaged = false;      // some filter failed part-way
    bool unsupported = false;  // an unknown filter, or a codec not last
    std::string codec;         // "/DCTDecode", ... when one remains
    mutable QPDFObjectHandle codec_parms = QPDFObjectHandle::newNull();
};
DecodedStream decode_filters(std::string raw, QPDFObjectHandle filters, QPDFObjectHandle parms, uint64_t limit);
// The stream's data as qpdf reads it (decrypted), decoded by decode_filters.
DecodedStream decode_stream_data(QPDFObjectHandle stream, uint64_t limit);

}  // namespace pdfm
