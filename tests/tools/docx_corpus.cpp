// Prints the text the Word export writes for each page of a PDF file, for
// comparing its words and their order with another reader's
// (tests/tools/docx_corpus_floor.py).
//
//   docx_corpus [--password P] [--pages N] [--lines | --glyphs] [--docx OUT] FILE
//
// The pages' document body is built as the export builds it and read back:
// a paragraph per line, pages separated by a form feed. --lines prints the
// reading order instead, for looking into a disagreement: each paragraph's
// lines with their baseline, extent along and size; --glyphs adds every
// glyph's index in the table, text object, origin, width, size and text.
// --docx also writes the pages' .docx package to OUT, for other readers.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "pdf/core/doc.h"
#include "pdf/docx/export.h"
#include "pdf/docx/package.h"
#include "pdf/docx/reading_order.h"
#include "pdf/text/glyph_table.h"

namespace {

// The character data of a body: tags dropped, a paragraph's end a line feed,
// a page break a form feed, the five entities read back.
std::string docx_corpus_text(const std::string& body)
{
    std::string out;
    for (size_t i = 0; i < body.size();) {
        if (body[i] == '<') {
            const size_t end = body.find('>', i);
            if (end == std::string::npos)
                break;
            const std::string tag = body.substr(i, end - i + 1);
            if (tag == "</w:p>" || tag == "<w:p/>")
                out += '\n';
            else if (tag.rfind("<w:br w:type=\"page\"", 0) == 0)
                out += '\f';
            i = end + 1;
            continue;
        }
        if (body[i] == '&') {
            static const struct {
                const char* entity;
                char c;
            } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool matched = false;
            for (const auto& e : entities)
                if (body.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
                    out += e.c;
                    i += std::char_traits<char>::length(e.entity);
                    matched = true;
                    break;
                }
            if (matched)
                continue;
        }
        out += body[i++];
    }
    return out;
}

// The reading order of one page: a paragraph's lines under a blank line.
void docx_corpus_lines(const vxm_pdftext::GlyphTable& table, const std::vector<pdfdocx::ReadingRule>& rules,
                       bool glyphs)
{
    for (const pdfdocx::ReadingParagraph& p : pdfdocx::reading_paragraphs(table, rules)) {
        std::printf("\n");
        for (const pdfdocx::ReadingLine& line : p.lines) {
            std::string text;
            for (const auto& piece : pdfdocx::reading_paragraph_pieces(table, {{line}}))
                text += piece.second;
            std::printf("[%7.1f %7.1f..%-7.1f %5.1f] %s\n", line.baseline, line.left, line.right, line.size,
                        text.c_str());
            if (glyphs)
                for (uint64_t i : line.glyphs) {
                    const vxm_pdftext::Glyph& g = table.glyphs[i];
                    std::printf("    #%-5llu obj %-4llu %7.2f %7.2f w %6.2f adv %6.2f sp %5.2f size %5.2f  %s\n",
                                static_cast<unsigned long long>(i), static_cast<unsigned long long>(g.block), g.x,
                                g.y, g.width, g.advance, g.spacing, g.size, g.text.c_str());
                }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string password, file, docx;
    int max_pages = -1;
    bool lines = false, glyphs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (arg == "--pages" && i + 1 < argc)
            max_pages = std::atoi(argv[++i]);
        else if (arg == "--docx" && i + 1 < argc)
            docx = argv[++i];
        else if (arg == "--lines")
            lines = true;
        else if (arg == "--glyphs")
            lines = glyphs = true;
        else if (file.empty())
            file = arg;
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s [--password P] [--pages N] [--lines | --glyphs] [--docx OUT] FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pdfm::Doc doc;
    const pdfm::OpenResult opened = pdfm::Doc::open(doc, std::move(bytes), password);
    if (!opened.ok) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], file.c_str(), opened.message.c_str());
        return 1;
    }
    int count = static_cast<int>(doc.page_order.size());
    if (max_pages >= 0 && max_pages < count)
        count = max_pages;
    if (lines) {
        for (int i = 0; i < count; ++i) {
            std::printf("%s== page %d\n", i ? "\f" : "", i + 1);
            std::vector<pdfdocx::ReadingRule> rules;
            pdfdocx::vxm_docx_count_images(doc, doc.row_at(i), &rules);
            docx_corpus_lines(vxm_pdftext::build_glyph_table(doc, doc.row_at(i)), rules, glyphs);
        }
        return 0;
    }
    pdfdocx::DocxBuilder builder;
    for (int i = 0; i < count; ++i) {
        pdfdocx::vxm_docx_add_page(builder, doc, doc.row_at(i));
        if (i % 64 == 63)
            pdfm::Doc::trim_parsed_pages(doc, uint64_t(96) << 20, 4);
    }
    const std::string text = docx_corpus_text(builder.body);
    if (!docx.empty()) {
        builder.firstPage = 1;
        builder.lastPage = count;
        const std::optional<std::string> bytes = pdfdocx::vxm_docx_package(builder);
        if (!bytes || !pdfdocx::vxm_docx_write_file(*bytes, docx, builder.report)) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], docx.c_str(), builder.report.error.c_str());
            return 1;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
