// The MCP server's heavy tools in process, each beside its peer program in
// the same run, over a 20-page text file: export_image as PNG and as TIFF at
// 150 dpi against `pdftoppm -r 150 -png` / `-tiff -tiffcompression lzw`;
// export_pdf with object streams against `qpdf --object-streams=generate`;
// ocr_pages over 5 scanned pages against the `tesseract` command on the same
// rasters (one process a page, as the command is used). A peer that is not
// installed skips its benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "services/mcp/server.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;

BenchTempFolder& folder() {
  static BenchTempFolder f("vxm-mcp-heavy-bench");
  return f;
}

std::string pagesPdf(int pages, bool text) {
  std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    std::string content;
    if (text) {
      content = "BT /F1 14 Tf 72 720 Td 20 TL";
      for (int l = 0; l < 24; ++l)
        content += " (Page " + std::to_string(i + 1) + " line " + std::to_string(l) + ": the quick brown fox jumps.) '";
      content += " ET q 0 0 1 rg 72 60 200 80 re f Q";
    }
    kids += std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(objs.size() + 2) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (std::size_t off : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const std::string& textFile() {
  static const std::string path = [] {
    const std::string p = folder().path() + "/text20.pdf";
    writeFile(p, pagesPdf(20, true));
    return p;
  }();
  return path;
}

// Five pages whose only content is a 300 dpi picture of a text page, and
// the pictures themselves as PNG files for the peer.
const std::string& scannedFile() {
  static const std::string path = [] {
    VXMPdfModelError error;
    auto text = VXMPdfModel::initWithData(pagesPdf(5, true), &error);
    auto blank = VXMPdfModel::initWithData(pagesPdf(5, false), &error);
    for (int i = 0; i < 5; ++i) {
      const std::string png = text->pageExportPNG(i, 300).value_or("");
      writeFile(folder().path() + "/scan" + std::to_string(i) + ".png", png);
      blank->placeImageData(png, i, {0, 0, 612, 792});
    }
    const std::string p = folder().path() + "/scanned5.pdf";
    const std::optional<std::string> bytes = blank->assembleDataWithError(&error);
    writeFile(p, bytes.value_or(std::string()));
    return p;
  }();
  return path;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Server {
  mcp::VXMMCPServer server;
  explicit Server(const std::string& file) {
    mcp::addBuiltToolGroups(server);
    call("open_pdf", {{"path", file}});
  }
  std::string call(const std::string& name, const json& args) {
    const json r = server.toolsCall(1, {{"name", name}, {"arguments", args}});
    return r["result"]["content"][0]["text"].get<std::string>();
  }
};

void runPeer(benchmark::State& state, const char* tool, const std::string& command) {
  if (!have(tool)) {
    state.SkipWithError((std::string(tool) + " is not installed").c_str());
    return;
  }
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_ExportImage(benchmark::State& state, const char* format) {
  Server s(textFile());
  const std::string out = folder().path() + "/ours-" + format;
  for (auto _ : state) benchmark::DoNotOptimize(s.call("export_image", {{"path", out}, {"format", format}, {"dpi", 150}}));
  state.counters["pages"] = 20;
}
BENCHMARK_CAPTURE(BM_ExportImage, png, "png")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ExportImage, tiff, "tiff")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdftoppmPng(benchmark::State& state) {
  runPeer(state, "pdftoppm", "pdftoppm -r 150 -png '" + textFile() + "' '" + folder().path() + "/peer-png'");
}
BENCHMARK(BM_PdftoppmPng)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdftoppmTiff(benchmark::State& state) {
  runPeer(state, "pdftoppm",
          "pdftoppm -r 150 -tiff -tiffcompression lzw '" + textFile() + "' '" + folder().path() + "/peer-tiff'");
}
BENCHMARK(BM_PdftoppmTiff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportPdfObjectStreams(benchmark::State& state) {
  Server s(textFile());
  const std::string out = folder().path() + "/ours-copy.pdf";
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("export_pdf", {{"path", out}, {"options", {{"objectStreams", "generate"}}}}));
}
BENCHMARK(BM_ExportPdfObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QpdfObjectStreams(benchmark::State& state) {
  runPeer(state, "qpdf",
          "qpdf --object-streams=generate '" + textFile() + "' '" + folder().path() + "/peer-copy.pdf'");
}
BENCHMARK(BM_QpdfObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OcrPages(benchmark::State& state) {
  const std::string file = scannedFile();
  for (auto _ : state) {
    state.PauseTiming();
    Server s(file);
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.call("ocr_pages", json::object()));
  }
}
BENCHMARK(BM_OcrPages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TesseractPages(benchmark::State& state) {
  scannedFile();
  std::string command = "true";
  for (int i = 0; i < 5; ++i)
    command += " && tesseract '" + folder().path() + "/scan" + std::to_string(i) + ".png' '" + folder().path() +
               "/peer-ocr" + std::to_string(i) + "' -l eng >/dev/null 2>&1";
  runPeer(state, "tesseract", command);
}
BENCHMARK(BM_TesseractPages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
