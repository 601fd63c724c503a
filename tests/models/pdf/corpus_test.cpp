// The shared PDF corpus through the model, one process per file with a
// timeout: each file opens (or is refused with the right code), every page is
// projected through the lazy projection and its text parsed into the scene,
// every baked object of the first five pages is drawn, and saving without an
// edit gives back the file's own bytes. Any crash or hang fails the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/project/links.h"

// Runs its own executable again for each corpus file, with two tests as the two halves: EveryFile
// is the parent that starts and watches the children, OneFile is the work a child does. The path
// and password travel to the child in environment variables, and the result comes back only as its
// exit status, since its standard output is discarded. The parent keeps a small set of running
// children and starts another whenever a slot is free.
extern char** environ;

namespace {

// Its presence is what marks a child: without it OneFile skips itself, so an ordinary run of all
// tests does the work only through EveryFile.
constexpr const char* kFileVar = "VXM_PDF_MODEL_CORPUS_FILE";
constexpr const char* kPasswordVar = "VXM_PDF_MODEL_CORPUS_PASSWORD";
// Counted for each child from its own start, not for the whole run.
constexpr int kTimeoutSeconds = 300;
constexpr int kParallel = 2;

// The corpus folder: VXM_SHARED_DIR of the environment when set (a clone whose
// corpora live elsewhere), else the build's.
std::string corpus_dir()
{
    // A variable that is set but empty counts as unset. The answer ends in a slash, so file names
    // can be appended directly.
    const char* env = std::getenv("VXM_SHARED_DIR");
    return std::string(env && *env ? env : VXM_SHARED_DIR) + "/corpora/pdf/";
}

// The link of every baked picture of the page group named `page`.
std::vector<std::string> baked_links(const svgscene::Scene& scene, const std::string& page)
{
    std::vector<std::string> out;
    const svgscene::Node* root = scene.svg_root();
    if (!root)
        return out;
    // Page groups are looked for only among the root's direct children; the pictures may lie at
    // any depth below them.
    for (const svgscene::Node& g : root->children) {
        if (!g.is_element() || g.attr("data-pdf-page") != page)
            continue;
        // A stack of its own instead of recursion, so deep nesting can't exhaust the call stack.
        // The links come out in no useful order, which is enough for a caller that only counts.
        std::vector<const svgscene::Node*> stack{&g};
        while (!stack.empty()) {
            const svgscene::Node* n = stack.back();
            stack.pop_back();
            if (n->is_element() && !n->attr("data-pdf-baked").empty())
                out.push_back(n->attr("data-idml-link"));
            for (const svgscene::Node& c : n->children)
                stack.push_back(&c);
        }
    }
    return out;
}

}  // namespace

// The work on one file, run by the corpus test in a process of its own.
TEST(PdfModelCorpus, OneFile)
{
    const char* file = std::getenv(kFileVar);
    if (!file)
        GTEST_SKIP() << "run by PdfModelCorpus.EveryFile";
    const char* password = std::getenv(kPasswordVar);
    // Binary mode matters, because these bytes are compared with the saved ones at the end.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(bytes, password ? password : "", &error);
    if (!model) {
        // Refused with a code of the table, never anything else.
        EXPECT_TRUE(error.code == 2 || error.code == 3) << error.code;
        std::printf("refused %lld %s\n", static_cast<long long>(error.code), error.debugDescription.c_str());
        return;
    }
    const int pages = model->pageCount();
    // Page ids, not indexes, because projection and the page groups are keyed by id.
    std::set<int32_t> first_five;
    for (int i = 0; i < std::min(pages, 5); ++i)
        first_five.insert(model->vxm_pageIdForPageIndex(i));
    std::vector<int32_t> batch;
    size_t drawn = 0;
    for (int i = 0; i < pages; ++i) {
        // Pages are projected twelve at a time, and the last page closes a short batch: 30 pages
        // go as 12, 12 and 6.
        batch.push_back(model->vxm_pageIdForPageIndex(i));
        if (batch.size() < 12 && i + 1 < pages)
            continue;
        model->vxm_materializePages(batch);
        ASSERT_TRUE(model->masterScene());
        // The scene has a group for every page from the first batch on, projected or not, so the
        // count is the full one each time.
        EXPECT_EQ(modeltest::page_groups(*model->masterScene()), size_t(pages));
        for (int32_t id : batch) {
            EXPECT_TRUE(model->pageProjected(id)) << "page id " << id;
            if (first_five.count(id))
                for (const std::string& link : baked_links(*model->masterScene(), "p" + std::to_string(id)))
                    drawn += pdfp::resolve_object_url(link, 1) != nullptr;
        }
        batch.clear();
    }
    std::string why;
    // Projecting and drawing must not count as edits; if one did, the saved bytes could differ
    // from those read.
    EXPECT_EQ(model->assembleDataWithError(&why), bytes) << why;
    std::printf("pages %d, baked pictures drawn %zu\n", pages, drawn);
}

TEST(PdfModelCorpus, EveryFile)
{
    const std::vector<pdftest::CorpusEntry> entries = pdftest::read_corpus_manifest(corpus_dir());
    if (entries.empty())
        GTEST_SKIP() << "no corpus";
    struct Running {
        pid_t pid;
        std::string file;
        std::chrono::steady_clock::time_point start;
    };
    std::vector<Running> running;
    std::vector<std::string> failed, hung;
    size_t next = 0, done = 0;
    // Returns once one child has ended and its slot is free. It would loop forever with nothing
    // running, but the loop below calls it only when the slots are full or when the last children
    // are still out.
    auto wait_one = [&] {
        for (;;) {
            for (size_t k = 0; k < running.size(); ++k) {
                int status = 0;
                // With WNOHANG a result of 0 means still running. A child that has already ended
                // is judged by its status, even if it is past the limit.
                const pid_t r = waitpid(running[k].pid, &status, WNOHANG);
                const bool late = std::chrono::steady_clock::now() - running[k].start >
                                  std::chrono::seconds(kTimeoutSeconds);
                if (r == 0 && !late)
                    continue;
                if (r == 0) {
                    // SIGKILL can't be ignored, so the blocking wait that follows returns soon and
                    // leaves no zombie.
                    kill(running[k].pid, SIGKILL);
                    waitpid(running[k].pid, &status, 0);
                    hung.push_back(running[k].file);
                } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    // A failed check gives a non-zero exit, reported as "(failed)"; a crash is
                    // reported with its signal, such as "(signal 11)".
                    failed.push_back(running[k].file + (WIFSIGNALED(status) ? " (signal " +
                                                                                  std::to_string(WTERMSIG(status)) + ")"
                                                                            : " (failed)"));
                }
                ++done;
                // Erasing shifts the later entries, so the scan ends here instead of going on with
                // a stale index.
                running.erase(running.begin() + static_cast<long>(k));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    while (next < entries.size() || !running.empty()) {
        if (next < entries.size() && running.size() < kParallel) {
            const pdftest::CorpusEntry& e = entries[next++];
            const std::string path = corpus_dir() + e.file;
            std::vector<std::string> env_strings = {std::string(kFileVar) + "=" + path};
            if (!e.password.empty())
                env_strings.push_back(std::string(kPasswordVar) + "=" + e.password);
            // The array holds pointers into env_strings, so those strings must be complete before
            // the first pointer is taken and must live until the spawn. The null pointer ends the
            // array.
            std::vector<char*> envp;
            for (char** v = environ; *v; ++v)
                envp.push_back(*v);
            for (std::string& s : env_strings)
                envp.push_back(s.data());
            envp.push_back(nullptr);
            std::string self = "/proc/self/exe", filter = "--gtest_filter=PdfModelCorpus.OneFile";
            char* argv[] = {self.data(), filter.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Only standard output is dropped, to keep the children's test reports out of this
            // one; standard error stays connected.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
            posix_spawn_file_actions_destroy(&actions);
            ASSERT_EQ(rc, 0);
            running.push_back({pid, e.file, std::chrono::steady_clock::now()});
            // Goes back to fill the next free slot before waiting for a child.
            continue;
        }
        wait_one();
    }
    EXPECT_EQ(done, entries.size());
    // Failures are gathered and reported after the run, so one bad file doesn't stop the others
    // from being tried.
    for (const std::string& f : failed)
        ADD_FAILURE() << f;
    for (const std::string& f : hung)
        ADD_FAILURE() << f << " (over " << kTimeoutSeconds << " s)";
    std::printf("%zu files, %zu failed, %zu hung\n", entries.size(), failed.size(), hung.size());
}
