// Prints the text of each page of a PDF file as the text layer extracts it,
// for comparing with other readers (tests/tools/pdf_text_floor.py).
//
//   pdf_text_corpus [--password P] [--pages N] [--kinds] [--glyphs] FILE
//
// Pages are separated by a form feed. --pages stops after the first N pages;
// --kinds prints, per page on standard error, "page N type3=A vertical=B
// undecodable=C": the Type 3 and vertical shows met and the fonts the text
// layer could not read;
// --glyphs prints, per glyph on standard error and in reading order, its
// page, block, origin, width, advance, size and text (for finding why words
// break or join where they should not).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/text/extract.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/page_runs.h"

int main(int argc, char** argv)
{
    std::string password, file;
    int max_pages = -1;
    bool kinds = false, glyphs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (arg == "--pages" && i + 1 < argc)
            max_pages = std::atoi(argv[++i]);
        else if (arg == "--kinds")
            kinds = true;
        else if (arg == "--glyphs")
            glyphs = true;
        else if (file.empty())
            file = arg;
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s [--password P] [--pages N] [--kinds] [--glyphs] FILE\n", argv[0]);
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
    for (int i = 0; i < count; ++i) {
        const int32_t row = doc.row_at(i);
        const std::string text = vxm_pdftext::text_of_pages(doc, {row}, {}, nullptr);
        if (i > 0)
            std::fputc('\f', stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (glyphs) {
            const vxm_pdftext::GlyphTable table = vxm_pdftext::build_glyph_table(doc, row);
            for (const vxm_pdftext::Glyph& g : table.glyphs)
                std::fprintf(stderr, "glyph %d b%llu x=%.2f y=%.2f w=%.2f adv=%.2f size=%.2f '%s'\n", i + 1,
                             static_cast<unsigned long long>(g.block), g.x, g.y, g.width, g.advance, g.size,
                             g.text.c_str());
        }
        if (kinds) {
            const pdft::PageText runs = pdft::extract_page_runs(doc, row, nullptr);
            std::fprintf(stderr, "page %d type3=%lld vertical=%lld undecodable=%lld\n", i + 1,
                         static_cast<long long>(runs.stats.type3_shows),
                         static_cast<long long>(runs.stats.vertical_shows),
                         static_cast<long long>(runs.stats.fonts_undecodable));
        }
        if (i % 64 == 63)
            pdfm::Doc::trim_parsed_pages(doc, uint64_t(96) << 20, 4);
    }
    return 0;
}
