// Prints the text of each page of a PDF file as the PDF document model
// answers it (what search, copy, compare and the MCP server's page text
// take), for comparing with other readers (tests/tools/pdf_text_floor.py).
//
//   pdf_model_text [--password P] [--pages N] [--kinds] FILE
//
// Pages are separated by a form feed; a page without decodable text prints
// nothing. --pages stops after the first N pages; --kinds prints, per page on
// standard error, "page N type3=A vertical=B undecodable=C" as
// pdf_text_corpus does.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "models/pdf/pdf_model.h"
#include "pdf/core/doc.h"
#include "pdf/text/page_runs.h"

int main(int argc, char** argv)
{
    std::string password, file;
    int max_pages = -1;
    bool kinds = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (arg == "--pages" && i + 1 < argc)
            max_pages = std::atoi(argv[++i]);
        else if (arg == "--kinds")
            kinds = true;
        else if (file.empty())
            file = arg;
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s [--password P] [--pages N] [--kinds] FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(std::move(bytes), password, &error);
    if (!model) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], file.c_str(), error.description.c_str());
        return 1;
    }
    int count = static_cast<int>(model->pageCount());
    if (max_pages >= 0 && max_pages < count)
        count = max_pages;
    for (int i = 0; i < count; ++i) {
        const std::string text = model->textForPageIndex(i, nullptr).value_or("");
        if (i > 0)
            std::fputc('\f', stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (kinds)
            model->vxm_withDoc([&](pdfm::Doc& doc) {
                const pdft::PageText runs = pdft::extract_page_runs(doc, doc.row_at(i), nullptr);
                std::fprintf(stderr, "page %d type3=%lld vertical=%lld undecodable=%lld\n", i + 1,
                             static_cast<long long>(runs.stats.type3_shows),
                             static_cast<long long>(runs.stats.vertical_shows),
                             static_cast<long long>(runs.stats.fonts_undecodable));
            });
    }
    return 0;
}
