// Stream filter chains decoded by our own decoders: partial data is kept
// when a filter fails part-way (readers draw what decoded, the document core
// parses it), output is bounded, and image codecs are left to the image code.
#include "pdf/core/filters.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pdfm {

namespace {

// Bounds the output of one filter. The decoders return false both for bad data and for a full
// output, so decode_filters reads `over` to tell the two apart: bad data keeps what decoded, a
// full output throws.
struct Limit {
    uint64_t limit;
    bool over = false;
    // Ask before appending, since this only checks and records. Output may reach the limit
    // exactly: with a limit of 10 and 8 bytes out, 2 more are allowed and 3 set `over`.
    bool room(const std::string& out, size_t more)
    {
        if (out.size() + more > limit) {
            over = true;
            return false;
        }
        return true;
    }
};

bool is_space(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }


bool ascii_hex(const std::string& in, std::string& out, Limit& lim)
{
    // The high digit waiting for its partner, or -1 when none waits. White space between the two
    // digits of a pair is skipped without losing it.
    int half = -1;
    for (unsigned char c : in) {
        if (c == '>')
            break;
        if (is_space(c))
            continue;
        const int v = hex_digit(c);
        if (v < 0)
            return false;
        if (half < 0) {
            half = v;
        } else {
            if (!lim.room(out, 1))
                return false;
            out += static_cast<char>(half << 4 | v);
            half = -1;
        }
    }
    // An odd digit at the end is the high half of a byte whose low half is 0: "4A7>" gives 0x4A
    // and 0x70. The function returns true even if there is no room here; the caller learns of that
    // from lim.over.
    if (half >= 0 && lim.room(out, 1))
        out += static_cast<char>(half << 4);
    return true;
}

bool ascii85(const std::string& in, std::string& out, Limit& lim)
{
    uint32_t tuple = 0;
    int count = 0;
    size_t i = 0;
    // The opening mark is optional. Left in place, '<' would be read as the digit 27 and '~' would
    // end the data at once.
    if (in.size() >= 2 && in[0] == '<' && in[1] == '~')
        i = 2;
    for (; i < in.size(); ++i) {
        const unsigned char c = in[i];
        if (c == '~')
            break;
        if (is_space(c))
            continue;
        // The short form for four zero bytes counts only between groups. Inside a group 'z' falls
        // through to the range check below and fails, as it lies above 'u'.
        if (c == 'z' && count == 0) {
            if (!lim.room(out, 4))
                return false;
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            return false;
        // Five base-85 digits make one big-endian 32-bit number: "9jqo^" has the digits 24, 73,
        // 80, 78, 61, which make 0x4D616E20, the bytes of "Man ".
        tuple = tuple * 85 + (c - '!');
        if (++count == 5) {
            if (!lim.room(out, 4))
                return false;
            for (int k = 3; k >= 0; --k)
                out += static_cast<char>((tuple >> (8 * k)) & 0xFF);
            tuple = 0;
            count = 0;
        }
    }
    // A short last group of n digits gives n - 1 bytes, and a lone digit gives none. Padding with
    // the highest digit, 84, makes up for what the encoder cut off: "9`" gives 77 ('M') in the top
    // byte, where padding with zeros would give 76.
    if (count > 1) {
        for (int k = count; k < 5; ++k)
            tuple = tuple * 85 + 84;
        for (int k = 0; k < count - 1; ++k)
            out += static_cast<char>((tuple >> (8 * (3 - k))) & 0xFF);
    }
    return true;
}

// How Flate data inflated: to its end, up to where the data ended early (no
// error, only the end of the data missing), or up to where it broke off.
enum class Inflated { whole, ended_early, broken };

Inflated flate(const std::string& in, std::string& out, Limit& lim)
{
    // One inflate pass over the whole input: 15 expects a zlib header, -15 reads raw deflate. It
    // appends to `out`, so a second pass makes sense only while `out` is still empty.
    auto run = [&](int window_bits) -> int {
        z_stream z{};
        if (inflateInit2(&z, window_bits) != Z_OK)
            return Z_STREAM_ERROR;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        char buf[65536];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            // The input is given all at once and the output buffer is fresh each round, so
            // Z_BUF_ERROR here means that the input ran out before the end of the stream.
            rc = inflate(&z, Z_NO_FLUSH);
            const size_t got = sizeof buf - z.avail_out;
            // Output is taken before the return code is acted on, so bytes produced by the very
            // call that fails are kept too.
            if (got) {
                // Z_MEM_ERROR only carries the refusal out of the loop. It ends up as `broken`,
                // but decode_filters sees lim.over first and throws.
                if (!lim.room(out, got)) {
                    inflateEnd(&z);
                    return Z_MEM_ERROR;
                }
                out.append(buf, got);
            }
            if (rc == Z_BUF_ERROR && z.avail_in == 0)
                break;
        }
        // A wrong Adler-32 is met only after the last block inflated: the
        // data is whole, and qpdf's decoding takes it so too.
        if (rc == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect data check") == 0)
            rc = Z_STREAM_END;
        inflateEnd(&z);
        return rc;
    };
    int rc = run(15);
    // A missing zlib header fails before any output. Once something has inflated, a data error is
    // real damage, and a second pass would append its bytes after the first pass's.
    if (rc == Z_DATA_ERROR && out.empty()) {
        // Raw deflate without the zlib header, which qpdf does not read.
        rc = run(-15);
        // Raw data that merely runs out is `broken` too, not `ended_early`: the latter would make
        // damaged_stream report no damage and leave the stream to filters that do not read raw
        // deflate.
        return rc == Z_STREAM_END ? Inflated::whole : Inflated::broken;
    }
    // Data that ends early or breaks off keeps what inflated, but is damaged.
    if (rc == Z_STREAM_END)
        return Inflated::whole;
    return rc == Z_BUF_ERROR ? Inflated::ended_early : Inflated::broken;
}

bool lzw(const std::string& in, std::string& out, Limit& lim, int early_change)
{
    std::vector<std::string> table;
    // The two empty entries hold the places of the clear and end codes, so that the first string
    // learned gets code 258.
    auto reset = [&]() {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.emplace_back(1, static_cast<char>(i));
        table.emplace_back();  // 256 clear
        table.emplace_back();  // 257 end
    };
    reset();
    int bits = 9;
    uint32_t buffer = 0;
    int have = 0;
    std::string prev;
    bool have_prev = false;
    for (unsigned char c : in) {
        // At most 11 bits are left over when a byte comes in, so at most 19 are waiting. Older
        // bits shift out of the top of the 32-bit buffer unused.
        buffer = buffer << 8 | c;
        have += 8;
        while (have >= bits) {
            const uint32_t code = (buffer >> (have - bits)) & ((1u << bits) - 1);
            have -= bits;
            // After a clear code the table is back to 258 entries and codes are 9 bits wide again.
            // prev must not be used either: the first code after a clear adds nothing to the
            // table.
            if (code == 256) {
                reset();
                bits = 9;
                have_prev = false;
                continue;
            }
            if (code == 257)
                return true;
            std::string entry;
            if (code < table.size() && (code < 256 || !table[code].empty())) {
                // A code equal to the table's size names the string that this very step is about
                // to add, which must be prev plus its own first byte. For "aaa" the codes are 97
                // and 258: 258 is not in the table yet, so entry is "a" + "a", and the push below
                // then stores it.
                entry = table[code];
            } else if (code == table.size() && have_prev) {
                entry = prev + prev[0];
            } else {
                return !out.empty();
            }
            if (!lim.room(out, entry.size()))
                return false;
            out += entry;
            // Each code after the first adds the previous string plus the first byte of this one.
            // At 4096 entries the table is full and stays as it is until a clear code, as codes
            // have no more than 12 bits.
            if (have_prev && table.size() < 4096)
                table.push_back(prev + entry[0]);
            prev = std::move(entry);
            have_prev = true;
            // With early_change 1 the width grows one code sooner: 10-bit codes start once the
            // table holds 511 entries, with 0 once it holds 512. One code read at the wrong width
            // would garble all that follow.
            const size_t next = table.size() + static_cast<size_t>(early_change);
            if (next >= 4096)
                bits = 12;
            else if (next >= 2048)
                bits = 12;
            else if (next >= 1024)
                bits = 11;
            else if (next >= 512)
                bits = 10;
        }
    }
    return true;
}

bool run_length(const std::string& in, std::string& out, Limit& lim)
{
    // A length byte below 128 copies the next len + 1 bytes, one above 128 repeats the next byte
    // 257 - len times, and 128 ends the data. So 02 41 42 43 FE 58 gives "ABC" and then "XXX".
    // Data that stops between runs without a 128 counts as whole.
    for (size_t i = 0; i < in.size();) {
        const unsigned char len = static_cast<unsigned char>(in[i++]);
        if (len == 128)
            return true;
        if (len < 128) {
            const size_t n = static_cast<size_t>(len) + 1;
            // A copy run cut off by the end of the data keeps the bytes that are there and then
            // fails: a length byte of 9 asks for 10 bytes, and with 4 left those 4 are kept.
            const size_t take = std::min(n, in.size() - i);
            if (!lim.room(out, take))
                return false;
            out.append(in, i, take);
            i += take;
            if (take < n)
                return false;
        } else {
            if (i >= in.size())
                return false;
            const size_t n = 257 - len;
            if (!lim.room(out, n))
                return false;
            out.append(n, in[i++]);
        }
    }
    return true;
}

// PNG and TIFF predictors. A last row the data ends inside is kept as far as
// it goes, and said in `partial`: qpdf's filters pad it out to a whole row.
bool predict(std::string& data, QPDFObjectHandle parms, bool& partial)
{
    if (!parms.isDictionary())
        return true;
    // The values set before number_of stand when a key is missing or holds no number, so a
    // dictionary without /Predictor leaves the data as it is.
    double predictor = 1;
    number_of(parms.getKey("/Predictor"), predictor);
    if (predictor < 2)
        return true;
    double colors = 1, bpc = 8, columns = 1;
    number_of(parms.getKey("/Colors"), colors);
    number_of(parms.getKey("/BitsPerComponent"), bpc);
    number_of(parms.getKey("/Columns"), columns);
    // These bounds keep a row to at most 32 * 16 * 2^24 = 2^33 bits, so the size arithmetic below
    // does not overflow a 64-bit size_t.
    if (colors < 1 || colors > 32 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) || columns < 1 ||
        columns > (1 << 24))
        return false;
    // The distance in bytes to the matching byte of the pixel before, at least 1 for pixels
    // smaller than a byte: 3 colours of 8 bits give 3, 1 colour of 1 bit gives 1.
    const size_t bpp = std::max<size_t>(1, static_cast<size_t>(colors * bpc + 7) / 8);
    const size_t row = (static_cast<size_t>(colors * bpc * columns) + 7) / 8;
    // Refused before any row buffer is made, so a huge /Columns over a few bytes of data allocates
    // nothing.
    if (row > data.size() + 1)
        return false;
    // PNG rows carry a type byte in front, TIFF rows do not. With 300-byte rows, 650 bytes of PNG
    // data are two rows of 301 and 48 bytes of a third, so `partial` is set.
    partial = data.size() % (predictor == 2 ? row : row + 1) != 0;
    if (predictor == 2) {
        // TIFF: each sample holds its difference from the sample of the same
        // colour before it in the row, modulo its depth.
        const size_t n = static_cast<size_t>(colors), samples = static_cast<size_t>(colors * columns);
        const int bits = static_cast<int>(bpc);
        auto* d = reinterpret_cast<unsigned char*>(data.data());
        // Only whole rows are undone. The bytes of a cut-off last row stay in the data as they
        // came.
        for (size_t start = 0; start + row <= data.size(); start += row) {
            unsigned char* r = d + start;
            if (bits == 8) {
                for (size_t i = bpp; i < row; ++i)
                    r[i] = static_cast<unsigned char>(r[i] + r[i - bpp]);
            } else if (bits == 16) {
                // The sum is made on the whole big-endian sample so that the carry crosses its
                // bytes: 0x00FF + 0x0001 is 0x0100, where adding byte by byte would give 0x0000.
                for (size_t i = n; i < samples; ++i) {
                    const unsigned v = ((r[2 * i] << 8 | r[2 * i + 1]) + (r[2 * (i - n)] << 8 | r[2 * (i - n) + 1])) &
                                       0xFFFF;
                    r[2 * i] = static_cast<unsigned char>(v >> 8);
                    r[2 * i + 1] = static_cast<unsigned char>(v & 0xFF);
                }
            } else {
                const unsigned mask = (1u << bits) - 1;
                // Samples are packed from the high bit down, and at 1, 2 or 4 bits none straddles
                // two bytes. At 4 bits, sample 3 starts at bit 12 and is the low half of byte 1.
                auto get = [&](size_t i) {
                    const size_t bit = i * static_cast<size_t>(bits);
                    return (r[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & mask;
                };
                // Left to right, so that get(i - n) reads a sample already restored. The sum wraps
                // at the depth: at 4 bits, 15 and a difference of 3 give 2. Only the sample's own
                // bits in the byte are replaced.
                for (size_t i = n; i < samples; ++i) {
                    const size_t bit = i * static_cast<size_t>(bits);
                    const int shift = 8 - bits - static_cast<int>(bit % 8);
                    const unsigned v = (get(i) + get(i - n)) & mask;
                    r[bit / 8] = static_cast<unsigned char>((r[bit / 8] & ~(mask << shift)) | (v << shift));
                }
            }
        }
        return true;
    }
    std::string out;
    out.reserve(data.size());
    // The first row has no row above it and is predicted from zeros.
    std::string prior(row, '\0');
    for (size_t at = 0; at < data.size();) {
        // The row's own type byte chooses the filter. Any /Predictor above 2 leads here, and its
        // exact value makes no difference.
        const int type = static_cast<unsigned char>(data[at++]);
        const size_t take = std::min(row, data.size() - at);
        std::string cur = data.substr(at, take);
        // A short last row is filled with zeros so that the loop can run over a full row. Only the
        // `take` bytes that were really there go to the output.
        cur.resize(row, '\0');
        at += take;
        auto* c = reinterpret_cast<unsigned char*>(cur.data());
        const auto* p = reinterpret_cast<const unsigned char*>(prior.data());
        for (size_t i = 0; i < row; ++i) {
            // c is restored in place, so `left` is a finished byte, while p holds the finished row
            // above. Before the first pixel both left-hand neighbours are 0.
            const int left = i >= bpp ? c[i - bpp] : 0;
            const int up = p[i];
            const int ul = i >= bpp ? p[i - bpp] : 0;
            switch (type) {
            case 1: c[i] = static_cast<unsigned char>(c[i] + left); break;
            case 2: c[i] = static_cast<unsigned char>(c[i] + up); break;
            case 3: c[i] = static_cast<unsigned char>(c[i] + (left + up) / 2); break;
            // Paeth takes the neighbour nearest to left + up - ul, ties going to left, then up.
            // With left 10, up 20 and ul 12 the distances are 8, 2 and 6, so up is taken.
            case 4: {
                const int pa = std::abs(up - ul), pb = std::abs(left - ul), pc = std::abs(left + up - 2 * ul);
                const int pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : ul);
                c[i] = static_cast<unsigned char>(c[i] + pred);
                break;
            }
            // Type 0 and unknown types leave the row's bytes as they are.
            default: break;
            }
        }
        out.append(cur, 0, take);
        prior = std::move(cur);
    }
    data = std::move(out);
    return true;
}

// Gives the short filter names their full form, so that decode_filters compares one spelling.
// Other names come back unchanged, and decode_filters marks those it does not know as unsupported.
std::string filter_name(const std::string& n)
{
    if (n == "/AHx")
        return "/ASCIIHexDecode";
    if (n == "/A85")
        return "/ASCII85Decode";
    if (n == "/LZW")
        return "/LZWDecode";
    if (n == "/Fl")
        return "/FlateDecode";
    if (n == "/RL")
        return "/RunLengthDecode";
    if (n == "/CCF")
        return "/CCITTFaxDecode";
    if (n == "/DCT")
        return "/DCTDecode";
    return n;
}

}  // namespace

bool number_of(QPDFObjectHandle o, double& out)
{
    // `out` is not touched when the object is no number at all, which lets callers set a default
    // first and ignore the result.
    if (o.isInteger()) {
        out = static_cast<double>(o.getIntValue());
        return true;
    }
    if (o.isReal()) {
        out = o.getNumericValue();
        return std::isfinite(out);
    }
    return false;
}

DecodedStream decode_filters(std::string raw, QPDFObjectHandle filters, QPDFObjectHandle parms, uint64_t limit)
{
    DecodedStream d;
    // fs and ps run in parallel: ps[i] belongs to fs[i]. With no usable /Filter both stay empty
    // and the raw data is returned as it came.
    std::vector<QPDFObjectHandle> fs, ps;
    if (filters.isName()) {
        fs.push_back(filters);
        ps.push_back(parms.isArray() && parms.getArrayNItems() > 0 ? parms.getArrayItem(0) : parms);
    } else if (filters.isArray()) {
        for (int i = 0, n = filters.getArrayNItems(); i < n && i < 16; ++i) {
            fs.push_back(filters.getArrayItem(i));
            // A filter without an entry of its own gets null parameters, which the code below
            // reads as no predictor and the default /EarlyChange. A plain dictionary beside an
            // array of filters is not applied to any of them.
            ps.push_back(parms.isArray() && i < parms.getArrayNItems() ? parms.getArrayItem(i)
                                                                        : QPDFObjectHandle::newNull());
        }
    }
    d.data = std::move(raw);
    // Some filter broke off (beyond Flate data that only ended early).
    bool broken = false;
    // Each filter reads d.data and replaces it with its output. A damaged filter does not stop the
    // chain: the next one works on what was kept.
    for (size_t i = 0; i < fs.size(); ++i) {
        if (!fs[i].isName()) {
            d.unsupported = true;
            return d;
        }
        const std::string name = filter_name(fs[i].getName());
        if (name == "/DCTDecode" || name == "/JPXDecode" || name == "/JBIG2Decode" || name == "/CCITTFaxDecode") {
            // Filters before the codec have run, so d.data is the encoded image. A codec with more
            // filters after it is named as well but marked unsupported, as its output would be
            // needed to go on.
            if (i + 1 != fs.size())
                d.unsupported = true;
            d.codec = name;
            d.codec_parms = ps[i];
            return d;
        }
        if (name == "/Crypt")
            continue;  // the identity crypt filter; qpdf has decrypted the data
        // A new bound for each filter, so every intermediate result is held to the limit, not only
        // the last one.
        Limit lim{limit};
        std::string out;
        bool ok = false;
        bool ended_early = false;
        if (name == "/ASCIIHexDecode")
            ok = ascii_hex(d.data, out, lim);
        else if (name == "/ASCII85Decode")
            ok = ascii85(d.data, out, lim);
        else if (name == "/FlateDecode") {
            const Inflated how = flate(d.data, out, lim);
            ok = how == Inflated::whole;
            double predictor = 1;
            if (ps[i].isDictionary())
                number_of(ps[i].getKey("/Predictor"), predictor);
            ended_early = how == Inflated::ended_early && predictor < 2;
        } else if (name == "/LZWDecode") {
            double early = 1;
            if (ps[i].isDictionary())
                number_of(ps[i].getKey("/EarlyChange"), early);
            ok = lzw(d.data, out, lim, early == 0 ? 0 : 1);
        } else if (name == "/RunLengthDecode")
            ok = run_length(d.data, out, lim);
        else {
            d.unsupported = true;
            return d;
        }
        // Must come before `ok` is looked at: otherwise output cut at the limit would pass for
        // damaged data, or even for whole data where ascii_hex returns true.
        if (lim.over)
            throw std::length_error("decoded stream data exceeds its limit");
        if (!ok) {
            d.damaged = true;
            if (!ended_early)
                broken = true;
        }
        bool partial = false;
        // Rows are restored even after a failure above, so that the partial data is usable.
        // Parameters that predict refuses leave `out` as it was decoded.
        if ((name == "/FlateDecode" || name == "/LZWDecode") && (!predict(out, ps[i], partial) || partial)) {
            d.damaged = true;
            broken = true;
        }
        d.data = std::move(out);
    }
    // One failure of another kind anywhere in the chain is enough to make this false.
    d.ended_early = d.damaged && !broken;
    return d;
}

bool aes_encrypted(QPDF& q)
{
    if (!q.isEncrypted())
        return false;
    int r = 0, p = 0, v = 0;
    QPDF::encryption_method_e streams = QPDF::e_none, strings = QPDF::e_none, files = QPDF::e_none;
    if (!q.isEncrypted(r, p, v, streams, strings, files))
        return false;
    // Either method counts, for streams or for embedded files. The one for strings is fetched with
    // them but does not matter here.
    return streams == QPDF::e_aes || streams == QPDF::e_aesv3 || files == QPDF::e_aes || files == QPDF::e_aesv3;
}

bool damaged_under_aes(QPDFObjectHandle stream, uint64_t limit, DecodedStream* own)
{
    // The encryption is asked first, so a stream of any other file is neither read nor decoded
    // here.
    QPDF* q = stream.isStream() ? stream.getOwningQPDF() : nullptr;
    if (!q || !aes_encrypted(*q))
        return false;
    return damaged_stream(stream, limit, own);
}

bool damaged_stream(QPDFObjectHandle stream, uint64_t limit, DecodedStream* own)
{
    if (!stream.isStream())
        return false;
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    // Nothing can break off in empty data. Decoded, an empty Flate stream with a predictor would
    // count as damaged.
    if (raw->getSize() == 0)
        return false;
    QPDFObjectHandle dict = stream.getDict();
    DecodedStream d = decode_filters(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                                     dict.getKey("/Filter"), dict.getKey("/DecodeParms"), limit);
    // Flate data that only ended early is no damage to qpdf's filters (they
    // hand on all of it, with a warning), so such a stream reads through them
    // as it does in a file that is not encrypted.
    if (!d.damaged || d.ended_early)
        return false;
    // Written only when the answer is true; on false the caller's `own` is as it was.
    if (own)
        *own = std::move(d);
    return true;
}

DecodedStream decode_stream_data(QPDFObjectHandle stream, uint64_t limit)
{
    // Unlike damaged_stream, which answers false for other objects, this has no result to give and
    // throws.
    if (!stream.isStream())
        throw std::invalid_argument("not a stream");
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    std::string bytes(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    QPDFObjectHandle dict = stream.getDict();
    return decode_filters(std::move(bytes), dict.getKey("/Filter"), dict.getKey("/DecodeParms"), limit);
}

}  // namespace pdfm
