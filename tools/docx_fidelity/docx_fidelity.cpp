// vxm_docx_fidelity: how close the Word import and the Word export come to
// LibreOffice, in figures.
//
//   vxm_docx_fidelity import FOLDER [--keep DIR] [--our-layout]
//     Every .docx of FOLDER opened as the Office import opens it (our reader
//     and layout, or the converter road where the import takes it; with
//     --our-layout, our layout of our reader's text whatever it left out) and
//     converted by `soffice --headless --convert-to pdf`; per file the page
//     counts and, per page, the words of `pdftotext` of both PDFs compared in
//     order.
//   vxm_docx_fidelity export FOLDER|MANIFEST.tsv [--max-pages N] [--min-words N] [--keep DIR]
//     Every PDF with text (its `pdftotext` holds N words, default 1) exported to Word by
//     the PDF model's export (headings detected), the .docx converted back to
//     PDF by LibreOffice, and the words of `pdftotext` of the source and of
//     that rendering compared in order; the .docx is also searched for tab
//     characters in its runs. The first N pages of each file (default 20).
//
// Words are the white-space separated pieces of the extracted text that hold
// a letter or a digit (list bullets and rules depend on the fonts and are no
// words); ligatures are spelled out. Agreement of two word lists is twice
// their longest common subsequence over the sum of their lengths ("in
// order"), or twice the words they share over that sum ("any order").
#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/docx/export.h"
#include "pdf/docx/package.h"
#include "pdfui/imports/docx_reader.h"
#include "pdfui/imports/office_import.h"
#include "pdfui/imports/zip_reader.h"
#include "platform/core/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string fidelity_slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void fidelity_write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// ---- words ---------------------------------------------------------------------------------------

uint32_t fidelity_decode(const std::string& s, size_t& i) {
  const auto c = uint8_t(s[i]);
  int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (i + size_t(n) > s.size()) n = 1;
  uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (int k = 1; k < n; ++k) cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
  i += size_t(n);
  return cp;
}

bool fidelity_word_char(uint32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
  // General punctuation, arrows, shapes and symbols, and the private use area
  // (symbol-font bullets) are no letters.
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;
  return cp >= 0xC0;
}

std::string fidelity_spell_ligatures(const std::string& s) {
  static const std::pair<const char*, const char*> kLigatures[] = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"},
      {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x86", "st"}};
  std::string out = s;
  for (const auto& [from, to] : kLigatures)
    for (size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, 3, to);
  return out;
}

std::vector<std::string> fidelity_words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    bool counts = false;
    for (size_t i = 0; i < word.size() && !counts;) counts = fidelity_word_char(fidelity_decode(word, i));
    if (counts) out.push_back(fidelity_spell_ligatures(word));
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
      flush();
    else
      word += c;
  }
  flush();
  return out;
}

// Longest common subsequence by Myers' difference (fast while the lists are
// alike); beyond `maxD` differences the remaining part is counted unmatched.
size_t fidelity_common(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t maxD = 60000) {
  const long n = long(a.size()), m = long(b.size());
  if (n == 0 || m == 0) return 0;
  const long max = std::min<long>(n + m, long(maxD));
  std::vector<long> v(size_t(2 * max + 2), 0);
  const long off = max + 1;
  for (long d = 0; d <= max; ++d) {
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[size_t(off + k - 1)] < v[size_t(off + k + 1)])) ? v[size_t(off + k + 1)]
                                                                                      : v[size_t(off + k - 1)] + 1;
      long y = x - k;
      while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
      v[size_t(off + k)] = x;
      if (x >= n && y >= m) return size_t((n + m - d) / 2);
    }
  }
  // Too different to finish: a lower bound from the best diagonal reached.
  long best = 0;
  for (long k = -max; k <= max; k += 2) {
    const long x = v[size_t(off + k)], y = x - k;
    if (y >= 0) best = std::max(best, std::min(x, y) - (max - std::abs(k)) / 2);
  }
  return size_t(std::max<long>(best, 0));
}

// The words two lists share whatever their order, as agreement.
double fidelity_same_words(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() && b.empty()) return 1;
  std::map<std::string, long> count;
  for (const std::string& w : a) ++count[w];
  size_t shared = 0;
  for (const std::string& w : b)
    if (count[w]-- > 0) ++shared;
  return 2.0 * double(shared) / double(a.size() + b.size());
}

double fidelity_agreement(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() && b.empty()) return 1;
  return 2.0 * double(fidelity_common(a, b)) / double(a.size() + b.size());
}

// ---- outside programs ------------------------------------------------------------------------------

// The pages of pdftotext's text (it ends every page with a form feed).
std::optional<std::vector<std::string>> fidelity_page_texts(const fs::path& pdf, int lastPage = 0) {
  platform::RunOptions o;
  o.argv = {"pdftotext", "-enc", "UTF-8"};
  if (lastPage > 0) o.argv.insert(o.argv.end(), {"-l", std::to_string(lastPage)});
  o.argv.insert(o.argv.end(), {pdf.string(), "-"});
  o.time_limit = std::chrono::minutes(5);
  o.max_output = size_t(256) << 20;
  const platform::RunResult r = platform::run_program(o);
  if (!r.ok()) return std::nullopt;
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = r.out.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(r.out.substr(start, ff - start));
  if (start < r.out.size() && r.out.find_first_not_of(" \n", start) != std::string::npos)
    pages.push_back(r.out.substr(start));
  return pages;
}

// LibreOffice converts the files into `out` as PDF, a few at a time with one
// profile of its own; a file it could not convert has no PDF afterwards.
void fidelity_convert(const std::vector<fs::path>& files, const fs::path& out, const fs::path& work) {
  const fs::path profile = work / "lo-profile";
  for (size_t i = 0; i < files.size(); i += 8) {
    platform::RunOptions o;
    o.argv = {"soffice", "--headless", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
              "-env:UserInstallation=file://" + profile.string(), "--convert-to", "pdf", "--outdir", out.string()};
    for (size_t k = i; k < std::min(files.size(), i + 8); ++k) o.argv.push_back(files[k].string());
    o.working_folder = work.string();
    o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + work.string(),
                                             "TMPDIR=" + work.string(), "LANG=C.UTF-8", "SAL_USE_VCLPLUGIN=svp"};
    o.time_limit = std::chrono::minutes(20);
    o.max_output = 4u << 20;
    const platform::RunResult r = platform::run_program(o);
    if (!r.started) {
      std::fprintf(stderr, "vxm_docx_fidelity: soffice is not installed\n");
      std::exit(2);
    }
    if (!r.ok())
      std::fprintf(stderr, "vxm_docx_fidelity: soffice ended with %d (signal %d)%s\n", r.exit_code, r.signal,
                   r.timed_out ? ", past its time limit" : "");
  }
}

struct FidelityWork {
  fs::path dir;
  FidelityWork() {
    char tmpl[] = "/tmp/vxm-docx-fidelity-XXXXXX";
    if (!mkdtemp(tmpl)) std::exit(2);
    dir = tmpl;
  }
  ~FidelityWork() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void fidelity_keep(const std::optional<fs::path>& keep, const fs::path& file) {
  if (!keep || !fs::exists(file)) return;
  std::error_code ec;
  fs::create_directories(*keep, ec);
  fs::copy_file(file, *keep / file.filename(), fs::copy_options::overwrite_existing, ec);
}

// ---- import ----------------------------------------------------------------------------------------

int fidelity_import(const fs::path& folder, const std::optional<fs::path>& keep, bool ourLayout) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator e(folder, ec), end; !ec && e != end; e.increment(ec))
    if (e->path().extension() == ".docx") files.push_back(e->path());
  if (ec) {
    std::fprintf(stderr, "vxm_docx_fidelity: cannot read the folder %s: %s\n", folder.c_str(), ec.message().c_str());
    return 2;
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "vxm_docx_fidelity: no .docx in %s\n", folder.c_str());
    return 2;
  }
  FidelityWork work;
  const fs::path reference = work.dir / "reference", ours = work.dir / "ours";
  fs::create_directories(reference);
  fs::create_directories(ours);
  fidelity_convert(files, reference, work.dir);

  std::printf("%-22s %-10s %5s %5s %6s %11s %9s  %s\n", "document", "road", "ours", "LO", "pages", "pages-same",
              "words", "what our reader leaves out");
  int compared = 0, samePages = 0, sameText = 0, refused = 0;
  double agreementSum = 0;
  for (const fs::path& file : files) {
    const std::string name = file.stem().string();
    const fs::path theirs = reference / (name + ".pdf");
    const auto theirPages = fidelity_page_texts(theirs);
    if (!theirPages) {
      std::printf("%-22s LibreOffice made no PDF\n", name.c_str());
      continue;
    }
    ++compared;
    std::string road = "reader";
    std::string pdf;
    try {
      if (ourLayout) {
        const VXMOfficeImport::ReadDocument read = VXMOfficeImport::readDocument(file);
        road = read.byConverter ? "converter" : "reader";
        pdf = VXMOfficeImport::layOut(read).pdf;
      } else {
        road = VXMOfficeImport::roadFor(file) == VXMOfficeImport::Road::converter ? "converter" : "reader";
        pdf = VXMOfficeImport::run(file).pdf;
      }
    } catch (const std::exception& e) {
      std::printf("%-22s refused: %s\n", name.c_str(), e.what());
      ++refused;
      continue;
    }
    const fs::path mine = ours / (name + ".pdf");
    fidelity_write(mine, pdf);
    fidelity_keep(keep, mine);
    if (keep) fidelity_keep(*keep / "reference", theirs);
    const auto myPages = fidelity_page_texts(mine).value_or(std::vector<std::string>{});
    const size_t shared = std::min(myPages.size(), theirPages->size());
    size_t pagesAlike = 0;
    std::vector<std::string> allMine, allTheirs;
    for (size_t p = 0; p < std::max(myPages.size(), theirPages->size()); ++p) {
      const std::vector<std::string> a = p < myPages.size() ? fidelity_words(myPages[p]) : std::vector<std::string>{};
      const std::vector<std::string> b =
          p < theirPages->size() ? fidelity_words((*theirPages)[p]) : std::vector<std::string>{};
      if (p < shared && a == b) ++pagesAlike;
      allMine.insert(allMine.end(), a.begin(), a.end());
      allTheirs.insert(allTheirs.end(), b.begin(), b.end());
    }
    const bool pagesEqual = myPages.size() == theirPages->size();
    const bool textEqual = pagesEqual && pagesAlike == shared;
    const double agreement = fidelity_agreement(allMine, allTheirs);
    samePages += pagesEqual;
    sameText += textEqual;
    agreementSum += agreement;
    std::string leftOut;
    try {
      for (const std::string& what : VXMDocxReader::read(file).leftOut) leftOut += (leftOut.empty() ? "" : ", ") + what;
    } catch (const std::exception& e) {
      leftOut = std::string("refused: ") + e.what();
    }
    std::printf("%-22s %-10s %5zu %5zu %6s %5zu of %-3zu %8.1f%%  %s\n", name.c_str(), road.c_str(), myPages.size(),
                theirPages->size(), pagesEqual ? "same" : "DIFF", pagesAlike, theirPages->size(), 100 * agreement,
                leftOut.c_str());
  }
  if (compared == 0) return 1;
  std::printf("\n%d documents: page count as LibreOffice's on %d (%.1f%%); every page's words in the same order on "
              "%d (%.1f%%); words in order over all pages %.1f%% on average; %d refused\n",
              compared, samePages, 100.0 * samePages / compared, sameText, 100.0 * sameText / compared,
              100 * agreementSum / compared, refused);
  return 0;
}

// ---- export ----------------------------------------------------------------------------------------

std::vector<fs::path> fidelity_pdfs(const fs::path& where) {
  std::vector<fs::path> out;
  if (fs::is_directory(where)) {
    std::error_code ec;
    for (fs::directory_iterator e(where, ec), end; !ec && e != end; e.increment(ec))
      if (e->path().extension() == ".pdf") out.push_back(e->path());
  } else {
    // A manifest: a header line, then the file name in the first column.
    std::ifstream in(where);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::string name = line.substr(0, line.find('\t'));
      if (!name.empty()) out.push_back(where.parent_path() / name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The tab characters the runs of a .docx hold (w:tab elements and tabs in w:t).
size_t fidelity_tabs_in_runs(const fs::path& docx) {
  const auto parts = VXMZipReader::readEntries(docx, {"word/document.xml"});
  const auto it = parts.find("word/document.xml");
  if (it == parts.end()) return 0;
  size_t tabs = 0;
  for (size_t at = 0; (at = it->second.find("<w:tab/>", at)) != std::string::npos; ++at) ++tabs;
  tabs += size_t(std::count(it->second.begin(), it->second.end(), '\t'));
  return tabs;
}

int fidelity_export(const fs::path& where, int maxPages, size_t minWords, const std::optional<fs::path>& keep) {
  const std::vector<fs::path> pdfs = fidelity_pdfs(where);
  FidelityWork work;
  const fs::path exported = work.dir / "docx", rendered = work.dir / "rendered";
  fs::create_directories(exported);
  fs::create_directories(rendered);

  struct Item {
    fs::path source, docx;
    std::vector<std::string> words;
    int64_t paragraphs = 0, headings = 0;
    size_t tabs = 0;
  };
  std::vector<Item> items;
  int withoutText = 0, unopened = 0;
  for (const fs::path& pdf : pdfs) {
    const auto pages = fidelity_page_texts(pdf, maxPages);
    std::vector<std::string> words;
    if (pages)
      for (const std::string& p : *pages) {
        const auto w = fidelity_words(p);
        words.insert(words.end(), w.begin(), w.end());
      }
    if (words.size() < minWords) {
      ++withoutText;
      continue;
    }
    auto doc = std::make_unique<pdfm::Doc>();
    if (!pdfm::Doc::open(*doc, fidelity_slurp(pdf), "").ok || doc->page_order.empty()) {
      ++unopened;
      std::printf("%-26s our engine does not open it\n", pdf.filename().c_str());
      continue;
    }
    pdfdocx::DocxBuilder builder;
    builder.detectHeadings = true;
    const int64_t count = std::min<int64_t>(int64_t(doc->page_order.size()), maxPages);
    builder.firstPage = 1;
    builder.lastPage = int32_t(count);
    for (int64_t i = 0; i < count; ++i) {
      pdfdocx::vxm_docx_add_page(builder, *doc, doc->page_order[size_t(i)]);
      pdfm::Doc::trim_parsed_pages(*doc, 64 << 20, 4);
    }
    const std::optional<std::string> bytes = pdfdocx::vxm_docx_package(builder);
    if (!bytes) continue;
    Item item;
    item.source = pdf;
    item.docx = exported / (pdf.stem().string() + ".docx");
    fidelity_write(item.docx, *bytes);
    fidelity_keep(keep, item.docx);
    item.words = std::move(words);
    item.paragraphs = builder.report.paragraphs;
    item.headings = builder.report.headings;
    item.tabs = fidelity_tabs_in_runs(item.docx);
    items.push_back(std::move(item));
  }
  std::vector<fs::path> docxFiles;
  for (const Item& i : items) docxFiles.push_back(i.docx);
  fidelity_convert(docxFiles, rendered, work.dir);

  std::printf("%-26s %7s %7s %6s %5s %9s %9s\n", "document", "words", "back", "paras", "tabs", "in order",
              "any order");
  int measured = 0, exact = 0, at99 = 0, at95 = 0, withTabs = 0, bag95 = 0;
  double sum = 0, bagSum = 0;
  for (const Item& item : items) {
    const fs::path back = rendered / (item.source.stem().string() + ".pdf");
    fidelity_keep(keep, back);
    const auto pages = fidelity_page_texts(back);
    std::vector<std::string> words;
    if (pages)
      for (const std::string& p : *pages) {
        const auto w = fidelity_words(p);
        words.insert(words.end(), w.begin(), w.end());
      }
    const double agreement = fidelity_agreement(item.words, words);
    const double anyOrder = fidelity_same_words(item.words, words);
    ++measured;
    sum += agreement;
    bagSum += anyOrder;
    bag95 += anyOrder >= 0.95;
    exact += item.words == words;
    at99 += agreement >= 0.99;
    at95 += agreement >= 0.95;
    withTabs += item.tabs > 0;
    std::printf("%-26s %7zu %7zu %6lld %5zu %8.2f%% %8.2f%%%s\n", item.source.filename().c_str(), item.words.size(),
                words.size(), static_cast<long long>(item.paragraphs), item.tabs, 100 * agreement, 100 * anyOrder,
                pages ? "" : "  (LibreOffice made no PDF)");
  }
  if (measured == 0) return 1;
  std::printf("\n%d PDFs with at least %zu words (%d with fewer left out, %d our engine does not open), first %d "
              "pages each:\n"
              "  words in the same order: all of them on %d (%.1f%%), at least 99%% on %d (%.1f%%), at least 95%% on "
              "%d (%.1f%%); %.2f%% on average\n"
              "  the same words in any order: at least 95%% on %d (%.1f%%); %.2f%% on average\n"
              "  .docx files with a tab in their runs: %d\n",
              measured, minWords, withoutText, unopened, maxPages, exact, 100.0 * exact / measured, at99,
              100.0 * at99 / measured, at95, 100.0 * at95 / measured, 100 * sum / measured, bag95,
              100.0 * bag95 / measured, 100 * bagSum / measured, withTabs);
  return 0;
}

int fidelity_usage() {
  std::fprintf(stderr,
               "usage: vxm_docx_fidelity import FOLDER [--keep DIR] [--our-layout]\n"
               "       vxm_docx_fidelity export FOLDER|MANIFEST.tsv [--max-pages N] [--min-words N] [--keep DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fidelity_usage();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::string mode = argv[1];
  const fs::path where = fs::absolute(argv[2]);
  std::optional<fs::path> keep;
  int maxPages = 20;
  size_t minWords = 1;
  bool ourLayout = false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--our-layout") {
      ourLayout = true;
    } else if (option == "--keep" && i + 1 < argc) {
      keep = fs::absolute(argv[++i]);
    } else if (option == "--max-pages" && i + 1 < argc) {
      maxPages = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--min-words" && i + 1 < argc) {
      minWords = size_t(std::max(1, std::atoi(argv[++i])));
    } else {
      return fidelity_usage();
    }
  }
  if (mode == "import") return fidelity_import(where, keep, ourLayout);
  if (mode == "export") return fidelity_export(where, maxPages, minWords, keep);
  return fidelity_usage();
}
