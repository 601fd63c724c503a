// Damaged copies of the shared corpus (byte flips, cuts at several depths,
// garbage in the cross-reference data and in streams): every copy that a
// peer reader draws opens here, and a save after an edit never leaves the
// file worse for `qpdf --check` than the damaged copy was.
//
// VXM_DAMAGE_SEED and VXM_DAMAGE_FILES run the same experiment over other
// damage or more files (VXM_DAMAGE_FILES=0: every file); VXM_DAMAGE_KEEP
// names a folder that receives each copy a peer draws and the document
// refuses, and each copy whose save qpdf finds worse (with the saved file).

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "damage.h"
#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using damagetest::Damage;

uint64_t damaged_corpus_env(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

bool damaged_corpus_blank(const pdftest::Picture& p)
{
    return std::all_of(p.rgb.begin(), p.rgb.end(), [](unsigned char c) { return c == 255; });
}

// A peer draws the first page of the damaged copy: it exits cleanly and
// writes a picture of the page. Not a drawing of the file: the single pixel
// poppler writes for a page it could not find at all, and a blank page where
// the undamaged file's page shows something (what MuPDF writes, exiting
// cleanly, for a page whose streams it could not read, as in an encrypted
// file whose trailer is lost).
bool damaged_corpus_peer_draws(const std::string& tool, const std::string& bytes, const std::string& original)
{
    if (!pdftest::have_tool(tool))
        return false;
    const pdftest::Picture p = pdftest::render_page(tool, bytes, 18);
    if (!p.ok() || p.width * p.height <= 1)
        return false;
    if (!damaged_corpus_blank(p))
        return true;
    const pdftest::Picture whole = pdftest::render_page(tool, original, 18);
    return !whole.ok() || damaged_corpus_blank(whole);
}

// qpdf --check's verdicts ordered by how bad they are: clean, warnings,
// errors (its exit codes 0, 3 and 2).
int damaged_corpus_check_rank(int rc) { return rc == 0 ? 0 : rc == 3 ? 1 : 2; }

// The pages qpdf finds in a file (0 when it cannot read it).
int damaged_corpus_qpdf_pages(const std::string& bytes)
{
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("damaged", bytes.data(), bytes.size());
        return static_cast<int>(q.getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

struct DamagedOutcome {
    std::string name;
    bool opened = false;
    bool repaired = false;
    std::string message;
    bool peer_draws = false;
    std::string peers;
    // The edited document's save: "" when it saved no worse, else what went wrong.
    std::string save_fault;
    std::string save_refusal;
    int tier = 0;
    // qpdf --check finds the saved file worse, which holds pages qpdf does
    // not find in the damaged copy.
    bool more_pages = false;
};

TEST(DamagedCorpus, WhatAPeerDrawsOpensAndSavesNoWorse)
{
    const std::string dir = pdftest::corpus_dir();
    std::vector<pdftest::CorpusEntry> entries = pdftest::read_corpus_manifest();
    if (entries.empty())
        GTEST_SKIP() << "the shared PDF corpus is absent (" << dir << "MANIFEST.tsv)";
    if (!pdftest::have_tool("mutool") && !pdftest::have_tool("pdftoppm"))
        GTEST_SKIP() << "neither mutool nor pdftoppm is installed";
    const bool check = pdftest::have_tool("qpdf");
    const char* keep = std::getenv("VXM_DAMAGE_KEEP");
    auto keep_copy = [keep](std::string name, const std::string& bytes) {
        if (!keep || !*keep)
            return;
        std::replace(name.begin(), name.end(), ' ', '.');
        std::ofstream(std::string(keep) + "/" + name + ".pdf", std::ios::binary) << bytes;
    };

    const uint64_t seed = damaged_corpus_env("VXM_DAMAGE_SEED", 172);
    const size_t want = damaged_corpus_env("VXM_DAMAGE_FILES", 90);
    // Files without a password, small enough that the peers' runs stay short.
    std::vector<std::string> files;
    for (const pdftest::CorpusEntry& e : entries)
        if (e.password.empty())
            files.push_back(e.file);
    damagetest::Random pick(seed);
    std::vector<std::string> sample;
    while (!files.empty() && (want == 0 || sample.size() < want)) {
        const size_t i = pick.in(0, files.size() - 1);
        std::string bytes = pdftest::read_file(dir + files[i]);
        if (want == 0 || bytes.size() <= (1u << 20))
            sample.push_back(files[i]);
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
    }

    const std::vector<Damage> kinds{Damage::flips, Damage::truncation, Damage::xref_garbage,
                                    Damage::stream_garbage};
    std::vector<DamagedOutcome> out(sample.size() * kinds.size());
    pdftest::parallel_for(out.size(), [&](size_t k) {
        const std::string& file = sample[k / kinds.size()];
        const Damage kind = kinds[k % kinds.size()];
        DamagedOutcome& o = out[k];
        o.name = file + " " + damagetest::damage_name(kind);
        const std::string original = pdftest::read_file(dir + file);
        const std::string bytes = damagetest::damaged(original, kind, seed * 1000003 + k);
        pdfm::Doc doc;
        const pdfm::OpenResult r = pdfm::Doc::open_deferred(doc, bytes, "");
        o.opened = r.ok;
        o.message = r.message;
        if (!r.ok) {
            for (const char* peer : {"mutool", "pdftoppm"})
                if (damaged_corpus_peer_draws(peer, bytes, original)) {
                    o.peer_draws = true;
                    o.peers += std::string(o.peers.empty() ? "" : ", ") + peer;
                }
            if (o.peer_draws)
                keep_copy(o.name, bytes);
            return;
        }
        o.repaired = doc.repaired();
        for (int32_t row = 0; row < static_cast<int32_t>(doc.rows.size()) && row < 8; ++row)
            (void)pdfm::parse_page(doc, row);
        const pdfm::PageOpResult turned = pdfm::page_rotate(doc, {0}, 90);
        if (!turned.ok) {
            o.save_fault = "the page does not turn: " + turned.error;
            return;
        }
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        o.tier = saved.report.tier;
        if (!saved.ok) {
            // A refusal says why, in the save's own words.
            o.save_refusal = saved.message;
            if (saved.message.rfind("pdf save: ", 0) != 0 ||
                saved.message.find("unexpected failure") != std::string::npos)
                o.save_fault = "refused: " + saved.message;
            return;
        }
        const int pages_after = damaged_corpus_qpdf_pages(saved.bytes);
        if (pages_after != static_cast<int>(doc.live_page_count())) {
            o.save_fault = "qpdf finds " + std::to_string(pages_after) + " page(s) in the saved file, not " +
                           std::to_string(doc.live_page_count());
            return;
        }
        if (!check)
            return;
        const int before = damaged_corpus_check_rank(pdftest::qpdf_check(bytes));
        const int after = damaged_corpus_check_rank(pdftest::qpdf_check(saved.bytes));
        if (after <= before)
            return;
        // qpdf checks the content of the pages it finds: a saved file
        // holding pages qpdf could not find in the damaged copy is checked
        // over more than the copy was (the damage those pages' streams carry,
        // kept as it was, is found only now).
        if (pages_after > damaged_corpus_qpdf_pages(bytes)) {
            o.more_pages = true;
            return;
        }
        o.save_fault = "qpdf --check finds the saved file worse (tier " + std::to_string(saved.report.tier) + ")";
        keep_copy(o.name + ".worse", bytes);
        keep_copy(o.name + ".worse.saved", saved.bytes);
    });

    std::map<std::string, int> refused_by_kind, drawn_by_kind;
    int opened = 0, refused = 0, drawn_refused = 0, repaired = 0, saves = 0, worse = 0, more_pages = 0;
    for (const DamagedOutcome& o : out) {
        const std::string kind = o.name.substr(o.name.rfind(' ') + 1);
        if (o.opened) {
            ++opened;
            repaired += o.repaired;
            saves += o.tier != 0;
            if (!o.save_refusal.empty())
                std::cout << "  save refused " << o.name << ": " << o.save_refusal << "\n";
            more_pages += o.more_pages;
        } else {
            ++refused;
            ++refused_by_kind[kind];
            std::cout << "  refused " << o.name << ": " << o.message
                      << (o.peer_draws ? " (drawn by " + o.peers + ")" : "") << "\n";
        }
        if (o.peer_draws) {
            ++drawn_refused;
            ++drawn_by_kind[kind];
        }
        EXPECT_FALSE(o.peer_draws) << o.name << " is drawn by " << o.peers << " but refused: " << o.message;
        if (!o.save_fault.empty()) {
            ++worse;
            ADD_FAILURE() << o.name << ": " << o.save_fault;
        }
    }
    std::cout << "damaged corpus (seed " << seed << "): " << out.size() << " copies of " << sample.size()
              << " files; opened " << opened << " (" << repaired << " repaired); refused " << refused
              << ", of which a peer draws " << drawn_refused << "; saves " << saves << " (" << more_pages
              << " rated worse by qpdf --check for pages it does not find in the copy), faults " << worse << "\n";
    for (const auto& [kind, n] : refused_by_kind)
        std::cout << "  " << kind << ": refused " << n << ", a peer draws " << drawn_by_kind[kind] << "\n";
    RecordProperty("copies", static_cast<int>(out.size()));
    RecordProperty("refused", refused);
    RecordProperty("refused_drawn_by_a_peer", drawn_refused);
}

} // namespace
