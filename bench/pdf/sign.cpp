// Signing and verifying a large file, each beside its peer in the same run:
// signing the 100 MB file against the core's tier-2 save of a one-object
// change of it (goal: within 1.5x), and verifying the signed file against
// `pdfsig -nocert` on it (goal: within 1.25x).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "pdf/save/save.h"
#include "pdf/sign/cms.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/self_signed.h"
#include "pdf/sign/writer.h"

namespace {

using benchpdf::image_pages_file;

// Times a tier-2 save, signing, verifying and a pdfsig run on the same generated files, with the
// size as the argument. One in-memory identity, made on first use, does all the signing: the
// writer calls back with the bytes to sign, and cms_sign answers using the stored fingerprint.
// Signed files are kept by size, so both verifying benchmarks read identical bytes and the signing
// stays outside their loops.
struct Signing {
    std::unique_ptr<pdfsig::IdStore> store = pdfsig::make_memory_id_store();
    std::string fingerprint;
    Signing()
    {
        // The member initialiser has already made the store when this body runs. The fingerprint
        // is what later picks this identity out of it.
        pdfsig::IdentityInfo info;
        pdfsig::create_self_signed({"Bench Signer", "", "", 30}, &info, nullptr, *store);
        fingerprint = info.fingerprint;
    }
    pdfsig::SignResult sign(const std::string& pdf)
    {
        // The lambda hands the signature back through `der` and a failure text through `error`;
        // its return value tells the writer which of them counts.
        return pdfsig::sign(pdf, {}, [this](const std::string& bytes, std::string& der, std::string& error) {
            return pdfsig::cms_sign(fingerprint, bytes, &der, &error, *store);
        });
    }
};

Signing& signing()
{
    static Signing s;
    return s;
}

const std::string& signed_file(int mb)
{
    // A map keeps its entries in place when others are added, so a reference returned for one size
    // stays valid after another size is signed.
    static std::map<int, std::string> files;
    auto it = files.find(mb);
    if (it == files.end())
        it = files.emplace(mb, signing().sign(image_pages_file(mb)).bytes).first;
    return it->second;
}

void BM_CoreTier2SaveOneObject(benchmark::State& state)
{
    auto doc = benchpdf::doc_with_one_annotation(image_pages_file(int(state.range(0))));
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        pdfm::SaveResult r = pdfm::Doc::assemble(*doc, 1, {});
        // The same mode and tier check as in the save benchmark: mode 1 has to produce an append.
        if (!r.ok || r.report.tier != 2) {
            state.SkipWithError(r.message.c_str());
            return;
        }
    }
}
BENCHMARK(BM_CoreTier2SaveOneObject)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SignFile(benchmark::State& state)
{
    const std::string& pdf = image_pages_file(int(state.range(0)));
    // Creates the identity now, so that making its key does not fall into the first timed
    // iteration.
    signing();
    for (auto _ : state) {
        auto r = signing().sign(pdf);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.bytes.data());
    }
}
BENCHMARK(BM_SignFile)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VerifySignedFile(benchmark::State& state)
{
    const std::string& pdf = signed_file(int(state.range(0)));
    for (auto _ : state) {
        auto sigs = pdfsig::read(pdf);
        // The file was signed once, so exactly one signature must be found.
        if (sigs.size() != 1) {
            state.SkipWithError("no signature read");
            return;
        }
        auto v = pdfsig::cms_verify(sigs[0].cms, sigs[0].signed_bytes, {false, {}});
        // The signer's certificate is self-signed, so unknown_signer is the expected result here,
        // and any other verdict ends the benchmark with its summary.
        if (v.verdict != pdfsig::Verdict::unknown_signer) {
            state.SkipWithError(v.summary.c_str());
            return;
        }
    }
}
BENCHMARK(BM_VerifySignedFile)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfsigNocert(benchmark::State& state)
{
    const std::string path = "/tmp/vxm_bench_sign_" + std::to_string(getpid()) + ".pdf";
    // The unnamed stream is destroyed at the end of this statement, so the file is complete before
    // pdfsig opens it.
    std::ofstream(path, std::ios::binary) << signed_file(int(state.range(0)));
    for (auto _ : state) {
        const double s = benchpeer::run_timed({"pdfsig", "-nocert", path});
        if (s < 0) {
            state.SkipWithError("pdfsig failed or is not installed");
            // A break, not a return, so the temporary file is still removed.
            break;
        }
        // These are the wall seconds of the child, including its start. UseManualTime below makes
        // the library report them, and it needs a value from each completed iteration.
        state.SetIterationTime(s);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_PdfsigNocert)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
