// The MCP add_note tool on a page that fills with notes: the cost of the
// first note and of the 600th, through the server in process (the server's
// model keeps no page projected, so a note costs the same however many the
// page holds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "services/mcp/server.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;

BenchTempFolder& mcp_notes_folder() {
  static BenchTempFolder f("vxm-mcp-notes-bench");
  return f;
}

// A one-page PDF with a line of text.
const std::string& mcp_notes_file() {
  static const std::string path = [] {
    const std::string content = "BT /F1 14 Tf 72 720 Td (A page for notes) Tj ET";
    const std::vector<std::string> objs{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objs.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const std::string p = mcp_notes_folder().path() + "/notes.pdf";
    std::ofstream(p, std::ios::binary) << out;
    return p;
  }();
  return path;
}

bool mcp_notes_call(mcp::VXMMCPServer& server, const std::string& name, const json& args) {
  const json r = server.toolsCall(1, {{"name", name}, {"arguments", args}});
  return !r["result"]["isError"].get<bool>();
}

// 600 notes added one after another to one page, each timed: the first
// note's time and the mean of the last ten (the 591st to the 600th) as
// counters, in microseconds; the benchmark's time is the whole run.
void BM_AddNote600(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  double first = 0, last = 0;
  for (auto _ : state) {
    mcp::VXMMCPServer server;
    mcp::addBuiltToolGroups(server);
    server.allowedFolderSetting = [] { return std::vector<std::string>{mcp_notes_folder().path()}; };
    if (!mcp_notes_call(server, "open_pdf", {{"path", mcp_notes_file()}})) state.SkipWithError("open_pdf failed");
    double tail = 0;
    for (int i = 1; i <= 600; ++i) {
      const auto t0 = Clock::now();
      if (!mcp_notes_call(server, "add_note", {{"page", 0}, {"text", "note " + std::to_string(i)}, {"x", 36 + i % 500}}))
        state.SkipWithError("add_note failed");
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      if (i == 1) first += us;
      if (i > 590) tail += us / 10;
    }
    last += tail;
  }
  state.counters["note1_us"] = first / double(state.iterations());
  state.counters["note600_us"] = last / double(state.iterations());
}
BENCHMARK(BM_AddNote600)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
