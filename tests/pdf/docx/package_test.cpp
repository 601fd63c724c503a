// The .docx package: the seven parts in order, each entry stored or deflated
// with its CRC, the ZIP records, byte-identical exports, the section size, the
// size limit, and peers (unzip, Python's zipfile and XML parser) reading it.

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <random>

#include "pdf/docx/package.h"
#include "pdf/pdf_test_tools.h"

namespace fs = std::filesystem;

namespace {

// The cast to uint8_t comes first because plain char may be signed: a byte of 0x80 would otherwise
// widen to a negative number and set the high bits. ZIP fields are little-endian, so the bytes 50
// 4B read as 0x4B50.
uint32_t u16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8; }
uint32_t u32(const std::string& s, size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }

std::string inflate_raw(const std::string& data, size_t size)
{
    // `size` has to be the exact uncompressed length: with too little room Z_FINISH cannot end in
    // Z_STREAM_END, and with too much the tail stays zero bytes that spoil the comparison. The
    // negative window bits ask for raw deflate, without zlib's header and trailer, which is the
    // form a ZIP member holds.
    std::string out(size, '\0');
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

struct Member {
    std::string name, content;
    uint16_t method = 0;
    uint32_t date = 0, time = 0;
};

// Reads the container by its central directory, checking each local header
// against it and each member's CRC.
std::vector<Member> read_zip(const std::string& zip)
{
    std::vector<Member> out;
    // The end record is 22 bytes long when it carries no archive comment, so it is read at exactly
    // that distance from the end; the signature check then confirms the place.
    const size_t end = zip.size() - 22;
    EXPECT_EQ(u32(zip, end), 0x06054b50u);
    const uint32_t count = u16(zip, end + 10), size = u32(zip, end + 12), offset = u32(zip, end + 16);
    EXPECT_EQ(u16(zip, end + 8), count);
    EXPECT_EQ(offset + size, end);
    size_t at = offset;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(u32(zip, at), 0x02014b50u);
        Member m;
        m.method = uint16_t(u16(zip, at + 10));
        m.time = u16(zip, at + 12);
        m.date = u16(zip, at + 14);
        const uint32_t crc = u32(zip, at + 16), stored = u32(zip, at + 20), plain = u32(zip, at + 24);
        const uint32_t name_len = u16(zip, at + 28), local = u32(zip, at + 42);
        m.name = zip.substr(at + 46, name_len);
        EXPECT_EQ(u32(zip, local), 0x04034b50u);
        EXPECT_EQ(zip.substr(local + 30, name_len), m.name);
        EXPECT_EQ(u32(zip, local + 14), crc);
        const std::string data = zip.substr(local + 30 + name_len, stored);
        // The CRC covers the plain bytes, so a deflated member is inflated before its check. A
        // method other than 8 is taken as stored.
        m.content = m.method == 8 ? inflate_raw(data, plain) : data;
        EXPECT_EQ(uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(m.content.data()), m.content.size())), crc)
            << m.name;
        // Steps over the fixed 46 bytes and the name alone, which suits entries without an extra
        // field or a comment; after an entry with one, the next signature check would fail.
        at += 46 + name_len;
        out.push_back(m);
    }
    return out;
}

pdfdocx::DocxBuilder sample(const std::string& body = "", const std::string& title = "")
{
    pdfdocx::DocxBuilder b;
    b.body = body;
    b.title = title;
    b.report.pages = 2;
    b.report.words = 5;
    b.report.paragraphs = 3;
    return b;
}

// Three paragraphs and no line break: the parser check at the end counts three w:p elements, and
// the order test accepts no newline but the one behind the XML declaration.
const std::string kBody =
    "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Annual report</w:t></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> and plain</w:t></w:r></w:p>"
    "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";

TEST(DocxPackage, PartsInOrderAndIdenticalTwice)
{
    pdfdocx::DocxBuilder b = sample(kBody, "Report &amp; more");
    const auto bytes = pdfdocx::vxm_docx_package(b);
    ASSERT_TRUE(bytes) << b.report.error;
    EXPECT_EQ(b.report.bytes, bytes->size());
    // The packaging call writes into the builder's report, so the second export starts from a
    // fresh builder with the same input.
    pdfdocx::DocxBuilder again = sample(kBody, "Report &amp; more");
    EXPECT_EQ(pdfdocx::vxm_docx_package(again), bytes);

    const auto members = read_zip(*bytes);
    const std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                                            "docProps/app.xml", "word/_rels/document.xml.rels", "word/styles.xml",
                                            "word/document.xml"};
    // This one stops the test on failure, since the loop below indexes members by the names'
    // positions.
    ASSERT_EQ(members.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Member& m = members[i];
        EXPECT_EQ(m.name, names[i]);
        // A constant stamp in place of the clock's time is what lets two exports come out byte for
        // byte the same.
        EXPECT_EQ(m.date, 0x0021u);
        EXPECT_EQ(m.time, 0u);
        EXPECT_EQ(m.content.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 0), 0u);
        EXPECT_EQ(m.content.find('\n'), m.content.find("\r\n") + 1);  // the declaration's is the only break
        EXPECT_EQ(m.content.find('\n', m.content.find('\n') + 1), std::string::npos);
    }
    EXPECT_NE(members[2].content.find("<dc:title>Report &amp; more</dc:title><dc:creator>vxm</dc:creator>"),
              std::string::npos);
    EXPECT_NE(members[3].content.find("<Pages>2</Pages><Words>5</Words><Paragraphs>3</Paragraphs>"),
              std::string::npos);
    // The test sets no page size, and the section comes out at 612 by 792 points, written in
    // twentieths of a point: 612 * 20 = 12240.
    EXPECT_NE(members[6].content.find("<w:body>" + kBody + "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"),
              std::string::npos);
    const std::string tail = "</w:sectPr></w:body></w:document>";
    EXPECT_EQ(members[6].content.substr(members[6].content.size() - tail.size()), tail);
}

TEST(DocxPackage, EmptyBodyAndNoTitle)
{
    pdfdocx::DocxBuilder b = sample();
    const auto bytes = pdfdocx::vxm_docx_package(b);
    ASSERT_TRUE(bytes);
    const auto members = read_zip(*bytes);
    ASSERT_EQ(members.size(), 7u);
    // A body without content still gets one empty paragraph ahead of the section properties.
    EXPECT_NE(members[6].content.find("<w:body><w:p/><w:sectPr>"), std::string::npos);
    EXPECT_EQ(members[2].content.find("dc:title"), std::string::npos);
}

TEST(DocxPackage, SectionSizes)
{
    const struct {
        double w, h;
        const char* size;
    } cases[] = {
        {612, 792, "w:w=\"12240\" w:h=\"15840\""},
        {595.3, 841.9, "w:w=\"11906\" w:h=\"16838\""},
        {0.125, -0.125, "w:w=\"3\" w:h=\"-3\""},  // halves away from zero
    };
    for (const auto& c : cases)
        EXPECT_NE(pdfdocx::section_properties(c.w, c.h).find(c.size), std::string::npos) << c.size;

    // Margins of 2 cm while the text keeps half the page; a page too small
    // for them gets an eighth of each side.
    const struct {
        double w, h;
        const char* margins;
    } small[] = {
        {612, 792, "w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\""},
        {226.8, 226.8, "w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\""},
        {200, 50, "w:top=\"125\" w:right=\"500\" w:bottom=\"125\" w:left=\"500\""},
        {612, 100, "w:top=\"250\" w:right=\"1134\" w:bottom=\"250\" w:left=\"1134\""},
        {0.125, -0.125, "w:top=\"0\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\""},
    };
    // Two centimetres are 56.7 points, or 1134 twentieths. On a side of 226.8 points two such
    // margins take exactly half, so they stay. On 200 points they would take more than half, so
    // that side gets 200 / 8 = 25 points, or 500. Each direction is decided alone: at 612 by 100
    // only top and bottom shrink, to 250.
    for (const auto& c : small)
        EXPECT_NE(pdfdocx::section_properties(c.w, c.h).find(c.margins), std::string::npos)
            << c.w << " x " << c.h << ": " << pdfdocx::section_properties(c.w, c.h);
}

TEST(DocxPackage, EntriesStoredOrDeflated)
{
    const pdfdocx::ZipEntry empty = pdfdocx::vxm_zip_entry("e", "");
    EXPECT_EQ(empty.method, 0);
    EXPECT_EQ(empty.data, "");
    EXPECT_EQ(empty.crc32, 0u);

    // The fixed seed gives the same noise in each run. Deflate gains nothing on such bytes, so the
    // entry has to keep them as they are.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = char(random());
    const pdfdocx::ZipEntry stored = pdfdocx::vxm_zip_entry("n", noise);
    EXPECT_EQ(stored.method, 0);
    EXPECT_EQ(stored.data, noise);

    const std::string text(5000, 'a');
    const pdfdocx::ZipEntry deflated = pdfdocx::vxm_zip_entry("t", text);
    EXPECT_EQ(deflated.method, 8);
    EXPECT_LT(deflated.data.size(), 100u);
    EXPECT_EQ(inflate_raw(deflated.data, text.size()), text);
    EXPECT_EQ(deflated.uncompressedSize, 5000u);

    // An entry beyond the 32-bit fields refuses the container.
    std::vector<pdfdocx::ZipEntry> entries = {deflated, deflated};
    // Only the size field is raised; the data stay short, so the limit is reached without building
    // gigabytes.
    entries[1].uncompressedSize = 0xFFFFFFF1u;
    bool limit = false;
    EXPECT_FALSE(pdfdocx::vxm_zip_archive(entries, limit));
    EXPECT_TRUE(limit);
    entries.pop_back();
    const auto one = pdfdocx::vxm_zip_archive(entries, limit);
    ASSERT_TRUE(one);
    // The flag was still true from the refused call, so this also shows that a successful call
    // sets it back.
    EXPECT_FALSE(limit);
    EXPECT_EQ(read_zip(*one).at(0).content, text);
}

TEST(DocxPackage, WrittenFileAndPeers)
{
    // mkdtemp writes the directory's name over the X's, so the template must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/vxm_docx_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    pdfdocx::DocxBuilder b = sample(kBody, "Report");
    const auto bytes = pdfdocx::vxm_docx_package(b);
    ASSERT_TRUE(bytes);
    const fs::path file = dir / "out.docx";
    ASSERT_TRUE(pdfdocx::vxm_docx_write_file(*bytes, file, b.report)) << b.report.error;
    EXPECT_EQ(pdftest::read_file(file.string()), *bytes);

    // A failed write leaves what was at the path as it was.
    pdfdocx::DocxReport report;
    EXPECT_FALSE(pdfdocx::vxm_docx_write_file(*bytes, dir / "missing" / "x.docx", report));
    EXPECT_EQ(report.error, "cannot write " + (dir / "missing" / "x.docx").string());
    fs::create_directory(dir / "folder.docx");
    EXPECT_FALSE(pdfdocx::vxm_docx_write_file(*bytes, dir / "folder.docx", report));
    EXPECT_TRUE(fs::is_directory(dir / "folder.docx"));

    // The outside tools are optional: where one is not installed, its check is skipped and the
    // test can still pass.
    if (pdftest::have_tool("unzip")) {
        EXPECT_EQ(pdftest::run({"unzip", "-tq", file.string()}), 0);
    }
    if (pdftest::have_tool("python3")) {
        // Python's zipfile checks every CRC and its XML parser reads every part.
        const char* check = "import sys, zipfile, xml.dom.minidom as m\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "assert z.testzip() is None\n"
                            "for n in z.namelist(): m.parseString(z.read(n))\n"
                            "d = m.parseString(z.read('word/document.xml'))\n"
                            "assert len(d.getElementsByTagName('w:p')) == 3\n";
        EXPECT_EQ(pdftest::run({"python3", "-c", check, file.string()}), 0);
    }
    // The error_code overload keeps a failed clean-up from throwing out of the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
