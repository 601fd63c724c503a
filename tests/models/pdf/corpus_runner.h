// Runs one test of this program per corpus file, each in a process of its
// own with a timeout, the file (and its password) named in the environment.
// A child that crashes, fails or outlives the timeout fails the caller.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pdf/pdf_test_tools.h"

extern char** environ;

namespace modeltest {

// The corpus folder: VXM_SHARED_DIR of the environment when set (a clone whose
// corpora live elsewhere), else the build's.
inline std::string corpus_dir()
{
    const char* env = std::getenv("VXM_SHARED_DIR");
    return std::string(env && *env ? env : VXM_SHARED_DIR) + "/corpora/pdf/";
}

// Appends one line to the file the environment variable out_var names, if
// it names one: what a child reports back to the run.
inline void record_corpus_line(const char* out_var, const std::string& line)
{
    if (const char* out = std::getenv(out_var)) {
        std::ofstream f(out, std::ios::app);
        f << line << "\n";
    }
}

struct CorpusRun {
    const char* test;           // "Suite.Name" of the per-file test
    const char* file_var;       // environment variable naming the file
    const char* password_var;   // ... and its password
    std::vector<std::string> extra_env;
    int timeout_seconds = 300;
    size_t parallel = 2;
};

// Answers the number of files run; false results are reported as failures.
inline size_t run_corpus_children(const CorpusRun& run)
{
    // The largest files first: they take the longest, and one started last
    // would be the run's tail while the other slots stand idle.
    std::vector<pdftest::CorpusEntry> entries = pdftest::read_corpus_manifest(corpus_dir());
    std::vector<std::pair<std::uintmax_t, size_t>> by_size;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::error_code unreadable;  // a missing file sorts last and fails in its child
        const std::uintmax_t size = std::filesystem::file_size(corpus_dir() + entries[i].file, unreadable);
        by_size.emplace_back(unreadable ? 0 : size, i);
    }
    std::stable_sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<pdftest::CorpusEntry> sorted;
    for (const auto& [size, i] : by_size)
        sorted.push_back(entries[i]);
    entries.swap(sorted);
    struct Running {
        pid_t pid;
        std::string file;
        std::chrono::steady_clock::time_point start;
    };
    std::vector<Running> running;
    std::vector<std::string> failed, hung;
    std::vector<std::pair<double, std::string>> seconds;  // each file's, as it ended
    size_t next = 0, done = 0;
    auto wait_one = [&] {
        for (;;) {
            for (size_t k = 0; k < running.size(); ++k) {
                int status = 0;
                const pid_t r = waitpid(running[k].pid, &status, WNOHANG);
                const bool late = std::chrono::steady_clock::now() - running[k].start >
                                  std::chrono::seconds(run.timeout_seconds);
                if (r == 0 && !late)
                    continue;
                if (r == 0) {
                    kill(running[k].pid, SIGKILL);
                    waitpid(running[k].pid, &status, 0);
                    hung.push_back(running[k].file);
                } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    failed.push_back(running[k].file + (WIFSIGNALED(status) ? " (signal " +
                                                                                  std::to_string(WTERMSIG(status)) + ")"
                                                                            : " (failed)"));
                }
                ++done;
                seconds.emplace_back(std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                                   running[k].start).count(),
                                     running[k].file);
                running.erase(running.begin() + static_cast<long>(k));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    while (next < entries.size() || !running.empty()) {
        if (next < entries.size() && running.size() < run.parallel) {
            const pdftest::CorpusEntry& e = entries[next++];
            std::vector<std::string> env_strings = run.extra_env;
            env_strings.push_back(std::string(run.file_var) + "=" + corpus_dir() + e.file);
            if (!e.password.empty())
                env_strings.push_back(std::string(run.password_var) + "=" + e.password);
            std::vector<char*> envp;
            for (char** v = environ; *v; ++v)
                envp.push_back(*v);
            for (std::string& s : env_strings)
                envp.push_back(s.data());
            envp.push_back(nullptr);
            std::string self = "/proc/self/exe", filter = std::string("--gtest_filter=") + run.test;
            char* argv[] = {self.data(), filter.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
            posix_spawn_file_actions_destroy(&actions);
            EXPECT_EQ(rc, 0);
            if (rc != 0)
                break;
            running.push_back({pid, e.file, std::chrono::steady_clock::now()});
            continue;
        }
        wait_one();
    }
    EXPECT_EQ(done, entries.size());
    for (const std::string& f : failed)
        ADD_FAILURE() << f;
    for (const std::string& f : hung)
        ADD_FAILURE() << f << " (over " << run.timeout_seconds << " s)";
    std::printf("%zu files, %zu failed, %zu hung\n", entries.size(), failed.size(), hung.size());
    std::sort(seconds.begin(), seconds.end(), std::greater<>());
    double total = 0;
    for (const auto& s : seconds)
        total += s.first;
    std::printf("%.1f s of children; the slowest:", total);
    for (size_t i = 0; i < seconds.size() && i < 5; ++i)
        std::printf(" %s %.1f s%s", seconds[i].second.c_str(), seconds[i].first, i + 1 < 5 ? "," : "");
    std::printf("\n");
    return done;
}

}  // namespace modeltest
