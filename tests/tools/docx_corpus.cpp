// Prints the text the Word export writes for each page of a PDF file, for
// comparing its words and their order with another reader's
// (tests/tools/docx_corpus_floor.py).
//
//   docx_corpus [--password P] [--pages N] FILE
//
// The pages' document body is built as the export builds it and read back:
// a paragraph per line, pages separated by a form feed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pdf/core/doc.h"
#include "pdf/docx/export.h"
#include "pdf/docx/package.h"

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

}  // namespace

int main(int argc, char** argv)
{
    std::string password, file;
    int max_pages = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (arg == "--pages" && i + 1 < argc)
            max_pages = std::atoi(argv[++i]);
        else if (file.empty())
            file = arg;
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s [--password P] [--pages N] FILE\n", argv[0]);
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
    pdfdocx::DocxBuilder builder;
    for (int i = 0; i < count; ++i) {
        pdfdocx::vxm_docx_add_page(builder, doc, doc.row_at(i));
        if (i % 64 == 63)
            pdfm::Doc::trim_parsed_pages(doc, uint64_t(96) << 20, 4);
    }
    const std::string text = docx_corpus_text(builder.body);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
