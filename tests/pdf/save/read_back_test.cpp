// The read-back of saved output: encrypted rebuilds state key lengths other
// readers accept, and an output whose pages read back differently from the
// document is refused, never reported as saved.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <zlib.h>

#include "pdf/core/doc.h"
#include "pdf/core/filters.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"
#include "pdf/save/tiers.h"

namespace {

using pdfm::Doc;

std::string written(QPDFWriter& w) {
    w.write();
    auto b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// The file rewritten by qpdf with its streams Flate-compressed.
std::string compressed(const std::string& pdf) {
    QPDF q;
    q.processMemoryFile("in", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setCompressStreams(true);
    return written(w);
}

// The file with " /Length <bits>" taken out of its encryption dictionary
// (blanked, so that every offset stays right).
std::string without_key_length(std::string pdf, int bits) {
    const std::string key = " /Length " + std::to_string(bits) + " ";
    size_t dict = pdf.find("/Filter /Standard");
    size_t at = pdf.find(key, dict);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) pdf.replace(at, key.size() - 1, std::string(key.size() - 1, ' '));
    return pdf;
}

struct Read {
    std::unique_ptr<QPDF> q = std::make_unique<QPDF>();
    std::vector<QPDFObjectHandle> pages;
};

Read read(const std::string& bytes, const std::string& password) {
    Read r;
    r.q->setSuppressWarnings(true);
    r.q->processMemoryFile("saved", bytes.data(), bytes.size(), password.c_str());
    r.pages = r.q->getAllPages();
    return r;
}

std::string decoded_content(QPDFObjectHandle page) {
    std::shared_ptr<Buffer> b = page.getKey("/Contents").getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

pdftest::Options encrypted_pages(int revision) {
    pdftest::Options o;
    o.pages = 2;
    o.encrypted = true;
    o.encryption.revision = revision;
    o.encryption.owner = "owner";
    return o;
}

TEST(SaveReadBack, EncryptedRebuildStatesTheKeyLengthOfItsMethod) {
    struct Case {
        const char* name;
        int revision;
        // The file's own /Length (bits), blanked when `strip`.
        int file_bits;
        bool strip;
        long long saved_bits;
    };
    const Case cases[] = {
        {"AESV2 without /Length", 4, 128, true, 128},
        {"AESV2 with /Length", 4, 128, false, 128},
        {"AESV3 without /Length", 6, 256, true, 256},
        {"RC4-128 keeps its length", 3, 128, false, 128},
        // Read with a 128-bit key, whose length the rebuild must state.
        {"RC4-128 without /Length", 3, 128, true, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = pdftest::make_pdf(encrypted_pages(c.revision));
        if (c.strip) src = without_key_length(src, c.file_bits);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, src, "").ok);
        pdfm::SaveOptions full;
        full.rewrite = true;
        pdfm::SaveResult r = Doc::assemble(doc, 2, full);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(r.report.tier, 3);

        Read out = read(r.bytes, "");
        QPDFObjectHandle length = out.q->getTrailer().getKey("/Encrypt").getKey("/Length");
        ASSERT_TRUE(length.isInteger());
        EXPECT_EQ(length.getIntValue(), c.saved_bits);
        ASSERT_EQ(out.pages.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(decoded_content(out.pages[i]), decoded_content(QPDFObjectHandle(doc.rows[i].page))) << i;
        // The document's own reading still states the file's value.
        EXPECT_EQ(doc.qpdf->getTrailer().getKey("/Encrypt").hasKey("/Length"), !c.strip);
    }
}

TEST(SaveReadBack, RefusesOutputWhoseContentNoLongerDecrypts) {
    // What the rebuild wrote before the key length was stated: the
    // parameters copied as the file has them, so the writer derives a key
    // of no length while readers derive a 128-bit one.
    const std::string src = without_key_length(pdftest::make_pdf(encrypted_pages(4)), 128);
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, src, "").ok);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("src", src.data(), src.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.copyEncryptionParameters(q);
    const std::string broken = written(w);
    // It still opens and counts its pages: a page count alone misses it.
    EXPECT_EQ(read(broken, "").pages.size(), 2u);

    pdfm::detail::ReadBack how;
    how.password = QUtil::hex_encode(doc.qpdf->getEncryptionKey());
    how.hex_key = true;
    EXPECT_EQ(pdfm::detail::validate_output(doc, doc.page_order, broken, how), "page 1's content does not decode");
}

TEST(SaveReadBack, NamesThePageThatReadsBackDifferently) {
    // Page 2 shows an image; the outputs below are the file with one thing
    // changed.
    const std::string image = "/XObject << /Im0 4 0 R >>";
    auto file = [&](const std::string& content2, const std::string& pixels, const std::string& resources,
                    const std::string& root_extra = "") {
        std::vector<std::string> objs = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 200 200]" + root_extra + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8",
                                pixels),
            "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
            "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << " + resources + " >> >>",
            pdftest::stream_obj("", "BT /F1 12 Tf 10 10 Td (one) Tj ET"),
            pdftest::stream_obj("", content2),
        };
        return pdftest::raw_pdf(objs);
    };
    const std::string content = "q 100 0 0 100 0 0 cm /Im0 Do Q";
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, file(content, "AB", image), "").ok);
    pdfm::detail::ReadBack how;
    ASSERT_EQ(pdfm::detail::validate_output(doc, doc.page_order, file(content, "AB", image), how), "");
    // The same pages, streams compressed: decoded and found the same.
    ASSERT_EQ(pdfm::detail::validate_output(doc, doc.page_order, compressed(file(content, "AB", image)), how), "");

    struct Case {
        const char* name;
        std::string output;
        const char* why;
    };
    const Case cases[] = {
        {"content", file("q 100 0 0 100 0 0 cm /Im0 Do Q ", "AB", image), "page 2's content reads back differently"},
        {"image data", compressed(file(content, "AC", image)),
         "page 2's resource /XObject /Im0 reads back differently"},
        {"resource name", file(content, "AB", "/XObject << /Im1 4 0 R >>"),
         "page 2's resource /XObject /Im0 is missing"},
        // The page's own (empty) /Resources is its whole set: the root's
        // image does not reach it.
        {"resource only above the page's own", file(content, "AB", "", " /Resources << " + image + " >>"),
         "page 2's resource /XObject /Im0 is missing"},
        {"page count", pdftest::make_pdf(), "the output holds 1 page(s) where the document has 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdfm::detail::validate_output(doc, doc.page_order, c.output, how), c.why);
    }
    // Images re-encoded on purpose are checked for presence only.
    how.images_recompressed = true;
    EXPECT_EQ(pdfm::detail::validate_output(doc, doc.page_order, compressed(file(content, "AC", image)), how), "");
}

// `text` deflated and flushed to a byte boundary, then a block of a type
// that does not exist: the data inflates to `text` and breaks off there.
std::string flate_then_damage(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::string out(text.size() + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out + std::string(8, '\xff');
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

// Each byte as one row of a PNG predictor with one column, filter type None.
std::string png_rows(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += '\0';
        out += c;
    }
    return out;
}

TEST(SaveReadBack, DamagedFlateContentReadsBackAsTheDocumentHoldsIt) {
    // What decodes before the damage is the page's content, in the document
    // as opened and in every file saved from it (where the stream is copied,
    // or encrypted anew, and read in other pieces), whatever chain the Flate
    // data sits in and however the file is stored. (qpdf's own decoding drops
    // what inflated from the piece of input holding the damage: a short
    // stream with a predictor, read in one piece, read as empty.)
    const std::string text = "BT /F1 12 Tf 10 10 Td (one) Tj ET\n0 0 m 50 50 l S\n";
    struct Case {
        const char* name;
        std::string dict, data;
    };
    const std::vector<Case> cases = {
        {"flate", "/Filter /FlateDecode", flate_then_damage(text)},
        {"flate with a predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1 >>",
         flate_then_damage(png_rows(text))},
        {"hex then flate", "/Filter [/ASCIIHexDecode /FlateDecode]", hex_of(flate_then_damage(text))},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> objs = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
            pdftest::stream_obj(c.dict, c.data),
        };
        const std::string plain = pdftest::raw_pdf(objs);
        pdftest::Encryption aes;
        aes.revision = 4;
        for (bool encrypted : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (encrypted ? ", encrypted" : ""));
            const std::string file = encrypted ? pdftest::encrypt(plain, aes) : plain;
            Doc doc;
            ASSERT_TRUE(Doc::open(doc, file, "").ok);
            std::string error;
            ASSERT_TRUE(pdfm::parse_page(doc, 0, &error)) << error;
            EXPECT_EQ(pdfc::join_spans(*doc.rows[0].content), text);

            ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
            ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
            for (int mode : {0, 2}) {
                SCOPED_TRACE(mode);
                const pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
                ASSERT_TRUE(saved.ok) << saved.message;
                Doc back;
                ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
                ASSERT_EQ(back.page_order.size(), 2u);
                for (int32_t row : back.page_order) {
                    ASSERT_TRUE(pdfm::parse_page(back, row, &error)) << error;
                    EXPECT_EQ(pdfc::join_spans(*back.rows[static_cast<size_t>(row)].content), text);
                }
            }
        }
    }
}

TEST(SaveReadBack, DamagedChainsUnderAesReadAsInThePlainFile) {
    // Filter chains that fail only as their data ends (a second Flate fed
    // what a broken first one let through): under AES, qpdf's decoding of
    // such a stream crashed inside its cipher. The content reads as it does
    // in the same file unencrypted, and the saves read back with it.
    struct Case {
        const char* name;
        std::string dict, data;
    };
    const std::vector<Case> cases = {
        {"three Flates with predictors",
         "/Filter [/FlateDecode /FlateDecode /FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 8 >> "
         "<< /Predictor 12 /Columns 3 >> << /Predictor 12 /Columns 1 >>]",
         std::string("\x78\x9c\x63\xaa\xe6\x93", 6)},
    };
    for (const Case& c : cases) {
        const std::string plain = pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
            "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
            pdftest::stream_obj(c.dict, c.data),
        });
        Doc reference;
        ASSERT_TRUE(Doc::open(reference, plain, "").ok);
        std::string error;
        pdfm::parse_page(reference, 0, &error);
        const std::string expected = reference.rows[0].content ? pdfc::join_spans(*reference.rows[0].content) : "";
        for (int revision : {4, 6}) {
            SCOPED_TRACE(std::string(c.name) + ", revision " + std::to_string(revision));
            pdftest::Encryption aes;
            aes.revision = revision;
            Doc doc;
            ASSERT_TRUE(Doc::open(doc, pdftest::encrypt(plain, aes), "").ok);
            pdfm::parse_page(doc, 0, &error);
            ASSERT_TRUE(doc.rows[0].content != nullptr);
            EXPECT_EQ(pdfc::join_spans(*doc.rows[0].content), expected);
            ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
            // The incremental save, and the rebuild with streams as stored,
            // recompressed and uncompressed.
            for (int streams : {-1, 0, 1, 2}) {
                SCOPED_TRACE(streams);
                pdfm::SaveOptions options;
                options.streams = std::max(streams, 0);
                const pdfm::SaveResult saved = Doc::assemble(doc, streams < 0 ? 0 : 2, options);
                ASSERT_TRUE(saved.ok) << saved.message;
                Doc back;
                ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
                pdfm::parse_page(back, 0, &error);
                ASSERT_TRUE(back.rows[0].content != nullptr);
                EXPECT_EQ(pdfc::join_spans(*back.rows[0].content), expected);
            }
        }
    }
}

TEST(SaveReadBack, FlateContentThatOnlyEndsEarlyReadsAsInThePlainFile) {
    // Flate data flushed but never finished: nothing is damaged, only the end
    // of the data is missing. qpdf's decoding takes all of it (with a
    // warning), as the document read it in a file without encryption; under
    // AES our decoders called it damaged, and the page skipped its operators
    // from the first unknown one ("xyz") on. The page drew less when the file
    // was encrypted with AES, and an RC4 file of version 4, saved whole (under
    // AES), lost those operators in the save.
    const std::string text = "0 0 1 rg 10 10 50 50 re f\nxyz\n1 0 0 rg 60 60 30 30 re f\n";
    std::string data = flate_then_damage(text);
    data.resize(data.size() - 8);
    const std::string plain = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        pdftest::stream_obj("/Filter /FlateDecode", data),
    });
    auto check_page = [&](Doc& doc) {
        std::string error;
        ASSERT_TRUE(pdfm::parse_page(doc, 0, &error)) << error;
        EXPECT_EQ(pdfc::join_spans(*doc.rows[0].content), text);
        EXPECT_TRUE(doc.rows[0].content->damaged.empty());
    };
    for (int revision : {0, 3, 4, 6}) {
        SCOPED_TRACE(revision);
        pdftest::Encryption e;
        e.revision = revision;
        e.streams_as_stored = true;
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, revision ? pdftest::encrypt(plain, e) : plain, "").ok);
        check_page(doc);
        ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
        for (int mode : {0, 2}) {
            SCOPED_TRACE(mode);
            const pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
            ASSERT_TRUE(saved.ok) << saved.message;
            Doc back;
            ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
            check_page(back);
        }
    }
}

TEST(SaveReadBack, APageWhoseObjectServesElsewhereIsWrittenUnderANewNumber) {
    // The page tree lists as a page an object that is no dictionary (named
    // also as the first page's content) or the catalog. Every page is turned
    // and saved: each reads back turned, with its content as the document
    // had it (a page written over object 4 made the first page's /Contents
    // name a page; one written over the catalog lost its /Rotate to the
    // catalog's own rewrite).
    const std::string content = "0 0 m 10 10 l S";
    struct Case {
        const char* name;
        const char* kids;
        std::string object4;
    };
    const std::vector<Case> cases = {
        {"a missing object", "3 0 R 4 0 R", "null"},
        {"a stream", "3 0 R 4 0 R", pdftest::stream_obj("", content)},
        {"the catalog", "null 3 0 R 1 0 R", pdftest::stream_obj("", content)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            std::string("<< /Type /Pages /Kids [") + c.kids + "] /Count 2 /MediaBox [0 0 200 200] >>",
            "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
            c.object4,
        });
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, file, "").ok);
        const size_t pages = doc.page_order.size();
        ASSERT_GE(pages, 2u);
        std::vector<int32_t> all;
        std::vector<std::string> opened;
        bool first_page_seen = false;
        for (size_t i = 0; i < pages; ++i) {
            all.push_back(static_cast<int32_t>(i));
            const pdfm::PageRow& row = doc.rows[static_cast<size_t>(doc.page_order[i])];
            std::string error;
            ASSERT_TRUE(pdfm::parse_page(doc, doc.page_order[i], &error)) << error;
            opened.push_back(pdfc::join_spans(*row.content));
            if (row.obj_num == 3) {
                first_page_seen = true;
                EXPECT_EQ(opened.back(), c.object4 == "null" ? "" : content);
            }
        }
        EXPECT_TRUE(first_page_seen);
        ASSERT_TRUE(pdfm::page_rotate(doc, all, 90).ok);
        for (int mode : {0, 2}) {
            SCOPED_TRACE(mode);
            const pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
            ASSERT_TRUE(saved.ok) << saved.message;
            Doc back;
            ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
            ASSERT_EQ(back.page_order.size(), pages);
            for (size_t i = 0; i < pages; ++i) {
                const int32_t row = back.page_order[i];
                std::string error;
                ASSERT_TRUE(pdfm::parse_page(back, row, &error)) << error;
                EXPECT_EQ(pdfc::join_spans(*back.rows[static_cast<size_t>(row)].content), opened[i]);
                EXPECT_EQ(back.rows[static_cast<size_t>(row)].rotation, 90) << "page " << i;
            }
        }
    }
}

TEST(SaveReadBack, RecompressedAndUncompressedStreamsReadBackTheSame) {
    pdftest::Options o;
    o.pages = 3;
    const std::string src = compressed(pdftest::make_pdf(o));
    for (int streams : {0, 1, 2}) {
        SCOPED_TRACE(streams);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, src, "").ok);
        pdfm::SaveOptions options;
        options.streams = streams;
        options.rewrite = true;
        pdfm::SaveResult r = Doc::assemble(doc, 2, options);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
    }
}

std::string flate_whole(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(n);
    return out;
}

// Flate data flushed but never finished, as a file cut short leaves it.
std::string flate_cut_short(const std::string& data) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string out(data.size() + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

TEST(SaveReadBack, DamagedStreamsRebuiltWithStreamsDecodedKeepTheirStoredData) {
    // An image whose data ends inside a predictor row: our decoders
    // (and so the page's picture) end the data there, where qpdf's filters
    // pad the row out. A rebuild that decodes streams, to compress them anew
    // or to write them plain, writes such a stream as stored, so the saved
    // page draws as the document did; a whole stream beside it is decoded.
    struct Case {
        const char* name;
        std::string parms, data;
        bool flate_whole = false;
    };
    const std::string tiff_row(1, '\x01');
    const std::string png_rows = std::string(1, '\x01') + std::string(16, '\x05') + std::string(1, '\x02') + "\x30\x30";
    const std::vector<Case> cases = {
        {"a TIFF predictor, the second row cut after a byte", "<< /Predictor 2 /Columns 16 >>",
         tiff_row + std::string(15, '\x11') + "\x20"},
        {"a PNG predictor, the second row cut after its type and two bytes", "<< /Predictor 12 /Columns 16 >>",
         png_rows},
        {"the same in Flate data that ends as it should", "<< /Predictor 12 /Columns 16 >>", png_rows, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image_dict = "/Type /XObject /Subtype /Image /Width 16 /Height 4 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms " + c.parms;
        const std::string src = pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
            "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>",
            pdftest::stream_obj("/Filter /FlateDecode", flate_whole("q 160 0 0 40 20 20 cm /Im0 Do Q\n")),
            pdftest::stream_obj(image_dict, c.flate_whole ? flate_whole(c.data) : flate_cut_short(c.data)),
        });
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, src, "").ok);
        QPDF in;
        in.processMemoryFile("in", src.data(), src.size());
        QPDFObjectHandle was = in.getObjectByID(5, 0);
        const pdfm::DecodedStream shown = pdfm::decode_stream_data(was, 1 << 20);
        ASSERT_TRUE(shown.damaged && !shown.ended_early);
        ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
        for (int streams : {1, 2}) {
            SCOPED_TRACE(streams);
            pdfm::SaveOptions options;
            options.streams = streams;
            const pdfm::SaveResult saved = Doc::assemble(doc, 2, options);
            ASSERT_TRUE(saved.ok) << saved.message;
            ASSERT_EQ(saved.report.tier, 3);
            QPDF back;
            back.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
            QPDFObjectHandle page = back.getAllPages().at(0);
            QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
            ASSERT_TRUE(image.isStream());
            EXPECT_EQ(image.getRawStreamData()->getSize(), was.getRawStreamData()->getSize());
            EXPECT_EQ(pdfm::decode_stream_data(image, 1 << 20).data, shown.data);
            // The page's content, whole, is decoded as asked.
            QPDFObjectHandle content = page.getKey("/Contents");
            EXPECT_EQ(content.getDict().getKey("/Filter").isNull(), streams == 2);
        }
    }
}

}  // namespace
