// The shared PDF corpus: on the first 20 pages of every file that opens the
// glyph table builds, and the first word of each page set in a decodable
// simple font is reversed in place (the same glyphs in the other order).
// The edit is accepted or refused with its reason; the file is saved after
// its accepted edits and checked by qpdf, and where pdftotext showed the
// word on the original page it shows the reversed word on the saved one.

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/page.h"
#include "pdf/edit/replace_text.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/page_runs.h"

namespace {

// Rows past this limit are neither prepared nor edited, so a long file costs at most this many
// edits before its single save.
constexpr int kTextEditCorpusPagesPerFile = 20;

// One corpus file's result. It is filled in by the run over that file and read by the test only
// when the totals are added up, so a file that never opens keeps these defaults and is skipped
// there.
struct TextEditCorpusOutcome {
    bool opened = false;
    int pages = 0;
    int words = 0;
    // Keyed by "accepted" or by "refused: " plus the kind name. The test looks up "accepted" to
    // decide whether a save was due, so that spelling must match in both places.
    std::map<std::string, int> results;
    // Pages whose word pdftotext showed before, and of those the ones
    // showing the reversed word after saving.
    int shown = 0, reversed_shown = 0;
    std::vector<std::string> missing;
    bool saved = false;
    std::string save_message;
    int tier = 0;
    // Stays -2 until qpdf has run on the saved bytes. That ranks as badly as an error, so a failed
    // save also fails the qpdf comparison.
    int check_rc = -2;
    // Measured only when the saved file's check is not 0; otherwise the default 0 is enough for
    // the comparison.
    int original_rc = 0;
};

// Exactly one ASCII letter. A glyph whose text is empty or several characters long, such as a
// ligature, ends the word.
bool letter(const std::string& t)
{
    return t.size() == 1 && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
}

// The first word of at least two letters inside one string of a simple font.
bool first_word(const pdft::PageText& text, std::string& key, pdfw::TextReplace& req, std::string& word)
{
    for (const pdft::TextObject& o : text.objects) {
        if (o.in_form)
            continue;
        for (const pdft::Run& r : o.runs) {
            if (!r.font || r.font->kind != pdft::FontKind::simple)
                continue;
            size_t i = 0;
            while (i < r.glyphs.size()) {
                size_t j = i;
                // The word must stay in one string element with its codes one byte apart, so that
                // a single byte range covers it. From a glyph at offset 3, the next ones must sit
                // at 4, 5 and so on.
                while (j < r.glyphs.size() && letter(r.glyphs[j].text) && r.glyphs[j].element == r.glyphs[i].element &&
                       r.glyphs[j].byte_offset == r.glyphs[i].byte_offset + int32_t(j - i))
                    ++j;
                if (j - i >= 2) {
                    word.clear();
                    for (size_t k = i; k < j; ++k)
                        word += r.glyphs[k].text;
                    std::string rev(word.rbegin(), word.rend());
                    // A palindrome such as "noon" reads the same reversed, so replacing it would
                    // show nothing; the scan goes on after it.
                    if (rev == word) {
                        i = j;
                        continue;
                    }
                    key = o.key;
                    req = {};
                    req.show_op = r.op;
                    req.element = r.glyphs[i].element;
                    req.byte_begin = r.glyphs[i].byte_offset;
                    // The end is exclusive: two letters at offsets 4 and 5 give the range 4 to 6.
                    req.byte_end = r.glyphs[j - 1].byte_offset + 1;
                    req.text = rev;
                    return true;
                }
                // On a glyph that is no letter j equals i, so the step of one keeps the loop from
                // standing still.
                i = std::max(j, i + 1);
            }
        }
    }
    return false;
}

// A last of 0 means the single page first. A failed run gives the empty string, which callers
// cannot tell from a page without text.
std::string pdftotext_page(const std::string& bytes, const std::string& password, int first, int last = 0)
{
    pdftest::TempFile in(bytes), out("", ".txt");
    std::vector<std::string> args = {"pdftotext", "-q", "-enc", "UTF-8", "-f", std::to_string(first), "-l",
                                     std::to_string(last ? last : first)};
    if (!password.empty()) {
        args.push_back("-upw");
        args.push_back(password);
    }
    args.push_back(in.path());
    args.push_back(out.path());
    return pdftest::run(args) == 0 ? pdftest::read_file(out.path()) : "";
}

// pdftotext's text of each of the pages first..last (from 1): one run over
// the range, whose pages each end in a form feed, or a run a page when that
// run fails or its pages cannot be told apart.
std::vector<std::string> text_edit_corpus_page_texts(const std::string& bytes, const std::string& password,
                                                     int first, int last)
{
    const size_t count = static_cast<size_t>(last - first + 1);
    std::vector<std::string> pages;
    const std::string all = pdftotext_page(bytes, password, first, last);
    // Each piece keeps its form feed, and text after the final one is not collected.
    for (size_t at = 0, end; (end = all.find('\f', at)) != std::string::npos; at = end + 1)
        pages.push_back(all.substr(at, end + 1 - at));
    // A form feed within a page's own text yields too many pieces, and a failed run yields none;
    // both fall through to the run per page. The count is at least 1, so a match means all is not
    // empty and back() is valid.
    if (pages.size() == count && all.back() == '\f')
        return pages;
    pages.clear();
    for (int p = first; p <= last; ++p)
        pages.push_back(pdftotext_page(bytes, password, p));
    return pages;
}

// Matches whole words only: "cat" is not found in "concatenate", and the search resumes one byte
// further on.
bool has_word(const std::string& text, const std::string& word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool left = at == 0 || !isalpha(static_cast<unsigned char>(text[at - 1]));
        const size_t end = at + word.size();
        const bool right = end >= text.size() || !isalpha(static_cast<unsigned char>(text[end]));
        if (left && right)
            return true;
    }
    return false;
}

void text_edit_corpus_run_file(const pdftest::CorpusEntry& e, TextEditCorpusOutcome& o, bool peers)
{
    const std::string bytes = pdftest::read_file(pdftest::corpus_dir() + e.file);
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, bytes, e.password).ok)
        return;
    o.opened = true;
    std::vector<std::pair<int, std::string>> edited;  // page (from 1), word
    const int32_t rows = std::min<int32_t>(kTextEditCorpusPagesPerFile, static_cast<int32_t>(doc.rows.size()));
    for (int32_t row = 0; row < rows; ++row) {
        ++o.pages;
        vxm_pdftext::build_glyph_table(doc, row);
        pdfw::Prepared page;
        pdfw::WbResult r;
        // The page still counts in pages, but not in words.
        if (!pdfw::prepare_page(doc, row, page, r))
            continue;
        const pdft::PageText text = pdft::extract_page_runs(doc, row, &page.segmentation);
        std::string key, word;
        pdfw::TextReplace req;
        if (!first_word(text, key, req, word))
            continue;
        ++o.words;
        // Edits pile up in the same document, one per page at most, and are saved together after
        // the loop.
        r = pdfw::replace_text(doc, row, key, req);
        ++o.results[r.ok ? "accepted" : "refused: " + std::string(pdfw::wb_kind_name(r.kind))];
        if (r.ok)
            edited.push_back({row + 1, word});
    }
    if (edited.empty())
        return;
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    o.saved = saved.ok;
    o.save_message = saved.message;
    o.tier = saved.report.tier;
    if (!saved.ok)
        return;
    o.check_rc = pdftest::qpdf_check(saved.bytes, e.password);
    if (o.check_rc != 0)
        o.original_rc = pdftest::qpdf_check(bytes, e.password);
    if (!peers)
        return;
    // Rows were visited in ascending order, so front and back bound the range. With edits on pages
    // 3 and 7, page 7 is entry 4 of the texts.
    const int first = edited.front().first, last = edited.back().first;
    const std::vector<std::string> before = text_edit_corpus_page_texts(bytes, e.password, first, last);
    std::vector<std::string> after;
    for (const auto& [p, word] : edited) {
        if (!has_word(before[static_cast<size_t>(p - first)], word))
            continue;
        ++o.shown;
        // The saved file is read once, when the first word shown before turns up; from then on the
        // vector holds at least one page.
        if (after.empty())
            after = text_edit_corpus_page_texts(saved.bytes, e.password, first, last);
        const std::string rev(word.rbegin(), word.rend());
        if (has_word(after[static_cast<size_t>(p - first)], rev))
            ++o.reversed_shown;
        else
            o.missing.push_back("page " + std::to_string(p) + " " + word);
    }
}

// Ranks qpdf's exit codes: 0 is no problem, 3 is warnings only, and everything else, including -2,
// is worst.
int text_edit_corpus_badness(int rc) { return rc == 0 ? 0 : rc == 3 ? 1 : 2; }

TEST(TextEditCorpus, ReverseTheFirstWord)
{
    const std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
    if (files.empty())
        GTEST_SKIP() << "no PDF corpus at " << pdftest::corpus_dir();
    const bool peers = pdftest::have_tool("pdftotext");
    // Sized up front so that each parallel run writes only its own element and needs no lock.
    std::vector<TextEditCorpusOutcome> out(files.size());
    pdftest::parallel_for(files.size(), [&](size_t i) { text_edit_corpus_run_file(files[i], out[i], peers); });

    int opened = 0, pages = 0, words = 0, saved = 0, clean = 0, shown = 0, reversed = 0;
    std::map<std::string, int> results;
    std::map<int, int> tiers;
    for (size_t i = 0; i < files.size(); ++i) {
        const TextEditCorpusOutcome& o = out[i];
        if (!o.opened)
            continue;
        ++opened;
        pages += o.pages;
        words += o.words;
        for (const auto& [k, n] : o.results)
            results[k] += n;
        shown += o.shown;
        reversed += o.reversed_shown;
        for (const std::string& m : o.missing)
            ADD_FAILURE() << files[i].file << " " << m << ": pdftotext does not show the reversed word";
        if (o.results.count("accepted") == 0)
            continue;
        EXPECT_TRUE(o.saved) << files[i].file << ": " << o.save_message;
        saved += o.saved;
        ++tiers[o.tier];
        // The saved file may be as bad as the original but no worse: 3 after 3 passes, 3 after 0
        // fails.
        EXPECT_LE(text_edit_corpus_badness(o.check_rc), text_edit_corpus_badness(o.original_rc)) << files[i].file << " " << o.check_rc;
        clean += o.check_rc == 0;
    }
    std::cout << "text edit corpus: " << files.size() << " files, " << opened << " opened; " << pages
              << " pages, " << words << " first words\n";
    for (const auto& [k, n] : results)
        std::cout << "  " << k << ": " << n << "\n";
    std::cout << "  saved:";
    for (const auto& [tier, n] : tiers)
        std::cout << " tier " << tier << ": " << n;
    std::cout << "; clean by qpdf --check: " << clean << " of " << saved << "; pdftotext showed the word on " << shown
              << " pages, the reversed word after saving on " << reversed << "\n";
    // Without this a corpus in which no file opens would pass with nothing tested.
    EXPECT_GT(opened, 0);
}

}  // namespace
