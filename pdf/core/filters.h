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

// A document's number as an int: truncated toward zero and held to int's
// range (a file may give any size, code or flag word); 0 for NaN.
inline int int_in_range(double v)
{
    if (v != v)
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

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
    // All the damage is Flate data (without a predictor) that ended before
    // its end, without an error: qpdf's decoding takes that data as whole.
    bool ended_early = false;
    bool unsupported = false;  // an unknown filter, or a codec not last
    std::string codec;         // "/DCTDecode", ... when one remains
    mutable QPDFObjectHandle codec_parms = QPDFObjectHandle::newNull();
};
DecodedStream decode_filters(std::string raw, QPDFObjectHandle filters, QPDFObjectHandle parms, uint64_t limit);
// The stream's data as qpdf reads it (decrypted), decoded by decode_filters.
DecodedStream decode_stream_data(QPDFObjectHandle stream, uint64_t limit);

// Whether the file encrypts its streams with AES. qpdf's AES decryption
// (through GnuTLS, as this system's qpdf is built) is finished a second time
// when a filter after it fails as the data ends, and crashes in the cipher:
// under AES, a stream is decoded by our own decoders first and handed to
// qpdf's filters only when those find it whole.
bool aes_encrypted(QPDF& q);
// A stream with data that our decoders find damaged (Flate data that only
// ended early aside: qpdf's filters take all of it, as ours do); their result
// in `own` when given. Throws std::length_error past `limit`.
bool damaged_stream(QPDFObjectHandle stream, uint64_t limit, DecodedStream* own = nullptr);
// damaged_stream, for a stream of an AES-encrypted file.
bool damaged_under_aes(QPDFObjectHandle stream, uint64_t limit, DecodedStream* own = nullptr);

}  // namespace pdfm
