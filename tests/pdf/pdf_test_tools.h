#pragma once
// Test support shared by the PDF test programs: reading files, running the
// peer command-line tools without a shell (qpdf's check, pictures drawn by
// mutool and pdftoppm), and the shared corpus manifest.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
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

// What a program printed and how it ended.
struct ToolRun {
    // The exit status; -1 when it could not run or did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string read_file(const std::string& path);

// Runs argv without a shell, keeping what it writes to standard output and
// standard error.
inline ToolRun run_capture(const std::vector<std::string>& args)
{
    ToolRun r;
    char out_name[] = "/tmp/vxm_tool_out_XXXXXX";
    char err_name[] = "/tmp/vxm_tool_err_XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    if (out_fd >= 0 && err_fd >= 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
        posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            if (waitpid(pid, &status, 0) >= 0 && WIFEXITED(status))
                r.status = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&fa);
    }
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    r.out = read_file(out_name);
    r.err = read_file(err_name);
    std::remove(out_name);
    std::remove(err_name);
    return r;
}

// A temporary file holding `bytes`, removed when it goes out of scope.
class TempFile {
public:
    explicit TempFile(const std::string& bytes, const std::string& suffix = ".pdf")
    {
        char name[] = "/tmp/vxm_pdf_XXXXXX";
        int fd = mkstemp(name);
        base_ = name;
        if (fd >= 0)
            close(fd);
        path_ = base_ + suffix;
        std::rename(base_.c_str(), path_.c_str());
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string base_;
    std::string path_;
};

// The program can be started (whatever it answers to no arguments).
// Whether the tool runs here (asked once a process: corpus runs ask for
// every file).
inline bool have_tool(const std::string& name)
{
    static std::mutex lock;
    static std::map<std::string, bool> known;
    const std::lock_guard<std::mutex> hold(lock);
    const auto it = known.find(name);
    return it != known.end() ? it->second : (known[name] = run({name}) >= 0);
}

// `qpdf --check` of the bytes: 0 when the file is clean.
inline int qpdf_check(const std::string& bytes, const std::string& password = "")
{
    TempFile f(bytes);
    std::vector<std::string> args{"qpdf", "--check"};
    if (!password.empty())
        args.push_back("--password=" + password);
    args.push_back(f.path());
    return run(args);
}

// `pdftotext -enc UTF-8` of the bytes, with `args` before the file names
// (page and crop options); "<pdftotext failed>" when it fails.
inline std::string pdftotext(const std::string& bytes, const std::vector<std::string>& args = {})
{
    TempFile in(bytes), out("", ".txt");
    std::vector<std::string> argv{"pdftotext", "-enc", "UTF-8"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(in.path());
    argv.push_back(out.path());
    if (run(argv) != 0)
        return "<pdftotext failed>";
    return read_file(out.path());
}

// An RGB picture read from a binary PPM (P6, maxval 255).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool ok() const { return width > 0 && height > 0; }
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline Picture read_ppm(const std::string& bytes)
{
    Picture p;
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic;
    // Skip comments between the header fields.
    auto field = [&](int& v) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string line;
            std::getline(in, line);
            in >> std::ws;
        }
        in >> v;
    };
    field(p.width);
    field(p.height);
    field(maxval);
    in.get();
    if (magic != "P6" || maxval != 255 || p.width <= 0 || p.height <= 0)
        return {};
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(p.rgb.size()))
        return {};
    return p;
}


// Draws page `page` (from 1) of the file with "mutool" or "pdftoppm" at
// `dpi`, opening it with `password` when one is given; an empty picture when
// the tool fails.
inline Picture render_page(const std::string& tool, const std::string& bytes, int dpi = 144, int page = 1,
                           const std::string& password = "")
{
    TempFile in(bytes);
    TempFile out("", ".ppm");
    const std::string res = std::to_string(dpi), number = std::to_string(page);
    if (tool == "mutool") {
        std::vector<std::string> args{"mutool", "draw", "-q", "-r", res, "-o", out.path()};
        if (!password.empty())
            args.insert(args.end(), {"-p", password});
        args.insert(args.end(), {in.path(), number});
        if (run(args) != 0)
            return {};
        return read_ppm(read_file(out.path()));
    }
    const std::string prefix = out.path() + "-page";
    std::vector<std::string> args{"pdftoppm", "-r", res, "-f", number, "-l", number};
    if (!password.empty())
        args.insert(args.end(), {"-upw", password});
    args.insert(args.end(), {in.path(), prefix});
    if (run(args) != 0)
        return {};
    // pdftoppm pads the page number to the width of the page count.
    for (const std::string& suffix : {"-" + number, "-0" + number, "-00" + number}) {
        const std::string file = prefix + suffix + ".ppm";
        std::ifstream probe(file);
        if (!probe)
            continue;
        Picture pic = read_ppm(read_file(file));
        std::remove(file.c_str());
        return pic;
    }
    return {};
}

// Display-space rectangles x, y, width, height (one unit a point).
using DisplayBox = std::array<double, 4>;

// Pixels of two pictures of one page drawn at `scale` pixels per point that
// differ by more than `tolerance` in a channel and lie outside every mask
// (each grown by `grow` points); -1 when the sizes differ.
inline long differing_outside(const Picture& a, const Picture& b, const std::vector<DisplayBox>& masks,
                              double scale, double grow, int tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    long count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned char* p = a.at(x, y);
            const unsigned char* q = b.at(x, y);
            if (std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
                std::abs(p[2] - q[2]) <= tolerance)
                continue;
            const double ux = (x + 0.5) / scale, uy = (y + 0.5) / scale;
            bool masked = false;
            for (const DisplayBox& m : masks)
                masked = masked || (ux >= m[0] - grow && ux <= m[0] + m[2] + grow && uy >= m[1] - grow &&
                                    uy <= m[1] + m[3] + grow);
            count += !masked;
        }
    return count;
}

// Runs work(i) for i in [0, count) on up to three threads (the budget of a
// test run); each index once.
inline void parallel_for(size_t count, const std::function<void(size_t)>& work)
{
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    const unsigned threads = std::max(1u, std::min(3u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    for (std::thread& t : pool)
        t.join();
}

// The shared PDF corpus beside the clone (MANIFEST.tsv and the files).
inline std::string corpus_dir() { return std::string(VXM_SHARED_DIR) + "/corpora/pdf/"; }

struct CorpusEntry {
    std::string file;
    std::string password;
    // The manifest's comma-separated features ("acroform,signature,...").
    std::string features;
};

// The manifest's files with their passwords; empty when there is no corpus.
// `dir` (ending in a slash) names another copy of the corpus.
inline std::vector<CorpusEntry> read_corpus_manifest(const std::string& dir = corpus_dir())
{
    std::vector<CorpusEntry> out;
    std::ifstream in(dir + "MANIFEST.tsv");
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
            if (header[i] == "features")
                e.features = cols[i];
        }
        if (!e.file.empty())
            out.push_back(e);
    }
    return out;
}

} // namespace pdftest
