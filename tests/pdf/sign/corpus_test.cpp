// Signatures over the shared PDF corpus: reading fields and signatures never
// fails; every file is either refused for signing with a reason or signed with
// a stored ID into a file that begins with it, reads back one more signature,
// whole and covering the file, and that pdfsig finds valid and total. The
// counts (signed, refused by reason, pdfsig's verdicts) are printed for the record.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <mutex>

#include "pdf/pdf_test_tools.h"
#include "pdf/sign/cms.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/self_signed.h"
#include "pdf/sign/writer.h"

namespace {

// Files are worked on in parallel, so whatever a worker shares with the others (the ID store, the
// tallies, the list of earlier verdicts) is touched only under `lock`. Reading, signing and
// checking use locals. The tallies are printed after the loop returns.
TEST(SignCorpus, EveryFileReadsAndSignsOrIsRefused)
{
    const std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
    if (files.empty())
        GTEST_SKIP() << "no PDF corpus at " << pdftest::corpus_dir();
    auto store = pdfsig::make_memory_id_store();
    pdfsig::IdentityInfo id;
    std::string error;
    ASSERT_TRUE(pdfsig::create_self_signed({"Corpus Signer", "", "", 30}, &id, &error, *store)) << error;
    const bool peer = pdftest::have_tool("pdfsig");

    std::mutex lock;
    std::map<std::string, int> refused;
    std::vector<std::string> signed_before;  // our verdicts on the signatures files came with
    int signed_files = 0, peer_valid = 0, peer_total = 0, already_signed = 0;
    // The lambda returns void, so a failing ASSERT inside it leaves only the current file's turn.
    // That file then adds to no tally, while the others go on.
    pdftest::parallel_for(files.size(), [&](size_t i) {
        const std::string& name = files[i].file;
        const std::string input = pdftest::read_file(pdftest::corpus_dir() + name);
        std::string why;
        std::vector<pdfsig::SignatureInfo> before;
        EXPECT_NO_THROW(pdfsig::fields(input, &why)) << name;
        EXPECT_NO_THROW(before = pdfsig::read(input, &why)) << name;
        std::string verdicts;
        for (const auto& s : before) {
            // The verdict on a signature that came with the file is recorded but not asserted,
            // since corpus files may carry broken ones. A line reads like "a.pdf: valid (whole
            // file)".
            const pdfsig::VerifyResult v = pdfsig::cms_verify(s.cms, s.signed_bytes);
            verdicts += " " + pdfsig::verdict_name(v.verdict) + (s.covers_whole_file ? " (whole file)" : "");
        }
        if (!verdicts.empty()) {
            std::lock_guard<std::mutex> guard(lock);
            signed_before.push_back(name + ":" + verdicts);
        }

        pdfsig::SignOptions options;
        options.signing_time = "D:20261218120000+00'00'";
        // The callback locks the same mutex as the tallies. It is not recursive, so it must not be
        // held while sign() runs.
        const pdfsig::SignResult r = pdfsig::sign(input, options, [&](const std::string& bytes, std::string& der,
                                                                      std::string& fail) {
            // The memory store serves one caller at a time.
            std::lock_guard<std::mutex> guard(lock);
            return pdfsig::cms_sign(id.fingerprint, bytes, &der, &fail, *store);
        });
        if (!r.ok) {
            EXPECT_TRUE(r.bytes.empty()) << name;
            EXPECT_FALSE(r.error.empty()) << name;
            std::lock_guard<std::mutex> guard(lock);
            // The text before the first colon is the reason, so "encrypted: details" counts under
            // "encrypted". Without a colon, find gives npos and the whole message is the key.
            ++refused[r.error.substr(0, r.error.find(':'))];
            return;
        }
        EXPECT_EQ(r.bytes.compare(0, input.size(), input), 0) << name;
        const auto after = pdfsig::read(r.bytes, &why);
        ASSERT_EQ(after.size(), before.size() + 1) << name << ": " << why;
        bool found = false;
        for (const auto& s : after) {
            // The new signature is picked out by its field object, so the test does not depend on
            // the order in which read() lists them.
            if (s.field_object != r.field_object)
                continue;
            found = true;
            // The message is built only when the check fails, which is when `notes` has a first
            // element, so front() is not reached on an empty list.
            EXPECT_TRUE(s.notes.empty()) << name << ": " << s.notes.front();
            EXPECT_TRUE(s.covers_whole_file) << name;
            // The ID is self-signed and no anchor is passed, so unknown_signer is the best verdict
            // here: the bytes match but nobody vouches for the signer.
            EXPECT_EQ(pdfsig::cms_verify(s.cms, s.signed_bytes).verdict, pdfsig::Verdict::unknown_signer) << name;
        }
        EXPECT_TRUE(found) << name;
        bool valid = false, total = false;
        if (peer) {
            pdftest::TempFile file(r.bytes);
            pdftest::TempFile report("", ".txt");
            pdftest::run({"pdfsig", "-nocert", file.path()}, report.path());
            const std::string text = pdftest::read_file(report.path());
            valid = text.find("Signature is Valid.") != std::string::npos;
            // The capital T matters: pdfsig's "Not total document signed" does not match this
            // text.
            total = text.find("Total document signed") != std::string::npos;
            EXPECT_TRUE(valid) << name << "\n" << text;
            EXPECT_TRUE(total) << name << "\n" << text;
        }
        std::lock_guard<std::mutex> guard(lock);
        ++signed_files;
        // The flags add 0 or 1. Without pdfsig both stay false, so printed zeros can also mean
        // that the tool was not there.
        peer_valid += valid;
        peer_total += total;
        already_signed += !before.empty();
    });

    std::cout << "corpus signing: " << files.size() << " files, " << signed_files << " signed (" << already_signed
              << " signed before), pdfsig valid " << peer_valid << ", total " << peer_total << "\n";
    for (const auto& [reason, n] : refused)
        std::cout << "  refused " << n << ": " << reason << "\n";
    // Workers finish in varying order, so the lines are sorted to make runs comparable.
    std::sort(signed_before.begin(), signed_before.end());
    for (const auto& line : signed_before)
        std::cout << "  came signed: " << line << "\n";
    // Refusals are allowed one by one, but a run that refuses every file must not pass.
    EXPECT_GT(signed_files, 0);
}

}  // namespace
