#pragma once
// Test support shared by the PDF test programs: reading files, running the
// peer command-line tools without a shell, and the shared corpus manifest.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace pdftest {

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs argv without a shell; answers the exit status (-1 when it could not
// run or did not exit normally). Standard output goes to `out_path` when
// given, else nowhere; standard error goes nowhere.
inline int run(const std::vector<std::string>& args, const std::string& out_path = "")
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.empty() ? "/dev/null" : out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The shared PDF corpus beside the clone (MANIFEST.tsv and the files).
inline std::string corpus_dir() { return std::string(VXM_SHARED_DIR) + "/corpora/pdf/"; }

struct CorpusEntry {
    std::string file;
    std::string password;
};

// The manifest's files with their passwords; empty when there is no corpus.
inline std::vector<CorpusEntry> read_corpus_manifest()
{
    std::vector<CorpusEntry> out;
    std::ifstream in(corpus_dir() + "MANIFEST.tsv");
    if (!in)
        return out;
    std::string line;
    std::vector<std::string> header;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        if (header.empty()) {
            header = cols;
            continue;
        }
        CorpusEntry e;
        for (size_t i = 0; i < cols.size() && i < header.size(); ++i) {
            if (header[i] == "file")
                e.file = cols[i];
            if (header[i] == "password")
                e.password = cols[i];
        }
        if (!e.file.empty())
            out.push_back(e);
    }
    return out;
}

} // namespace pdftest
