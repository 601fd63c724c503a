// A 50 MB Handoff continuation stream through the cloud (written in 1 MiB
// chunks by the publisher, read back by the requester) against psql COPY of
// the same bytes into a bytea column and out again, on the private cluster of
// the tests. Counters: our seconds, psql's and their ratio (the goal: within 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/run_program.h"
#include "sync/handoff/handoff_cloud.h"
#include "tests/support/cloud_cluster.h"

namespace {

// One thread plays both ends: the requester asks for a stream, the publisher takes the request and
// writes all the bytes to a sink, and only then does the requester read them from a source. Our
// time is therefore the sum of both directions, with no overlap between them. The psql half starts
// from the same bytes as hex text, prepared outside its clock. Both clients and the data are built
// once and serve all three rounds, and the counters keep the last round's figures.
void BM_HandoffStream50MBVsPsqlCopy(benchmark::State& state) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("no cloud cluster: " + why).c_str());
    return;
  }
  static const std::string password = cluster->addAccount("bench_handoff", 1LL << 34);
  const auto folder = cluster->folder() / "bench-handoff";
  std::filesystem::create_directories(folder);
  std::string bytes = "%PDF-1.7\n";
  bytes.resize(50u << 20);
  // Starts at 9 to keep the nine-byte PDF header. The k * 131 part alone repeats every 256 bytes;
  // k / 7919 shifts it by one every 7,919 bytes. Byte 9 is 1179 & 0xFF, or 155.
  for (std::size_t k = 9; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 131 + k / 7919) & 0xFF);
  vsync::VXMHandoffCloud publisher(cluster->settingsFor("bench_handoff"), password, "bench-a", "A");
  vsync::VXMHandoffCloud requester(cluster->settingsFor("bench_handoff"), password, "bench-b", "B");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto stream = requester.requestStream("bench-a");
    // The request must reach the publisher before anything is written; without a stream the
    // publisher is not asked at all.
    if (!stream || publisher.takeRequests().empty()) {
      state.SkipWithError("the request did not arrive");
      return;
    }
    {
      // The sink is destroyed at the end of this block, so whatever its destructor does is
      // finished before reading starts and counts in our time.
      auto sink = publisher.sink(*stream);
      vsync::VXMHandoffStream::write(bytes, *sink);
    }
    std::optional<std::string> got;
    {
      auto source = requester.source(*stream);
      got = vsync::VXMHandoffStream::read(*source);
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!got || got->size() != bytes.size()) {
      state.SkipWithError("the stream did not come back whole");
      return;
    }

    // psql: the same bytes as one bytea value, COPY in and out.
    const auto text = folder / "stream.copy";
    {
      static constexpr char kDigits[] = "0123456789abcdef";
      // Two backslashes and an x in the file; COPY's text format turns the pair into one, giving
      // bytea's hex prefix.
      std::string hex = "\\\\x";
      hex.reserve(bytes.size() * 2 + 4);
      // Unsigned, so the shift yields an index from 0 to 15: byte 155 becomes 9b. Each byte takes
      // two characters, which the reserve above allows for.
      for (unsigned char c : bytes) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
      }
      std::ofstream(text, std::ios::binary) << hex << "\n";
    }
    cluster->adminSQL("DROP TABLE IF EXISTS public.bench_stream; CREATE TABLE public.bench_stream (data bytea)");
    platform::RunOptions o;
    o.argv = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c",
              "\\copy public.bench_stream (data) from '" + text.string() + "'", "-c",
              "\\copy public.bench_stream (data) to '" + (folder / "stream.out").string() + "'"};
    o.environment = std::vector<std::string>{"PGHOST=" + cluster->socketFolder(), "PGPORT=5432", "PGUSER=vxm_admin",
                                             "PGDATABASE=postgres", "PGPASSFILE=" + (cluster->folder() / "pgpass").string()};
    o.time_limit = std::chrono::minutes(5);
    // The clock starts once the hex file and the empty table are ready, so it covers the psql
    // process and its two copies only.
    const auto psqlStart = std::chrono::steady_clock::now();
    const auto pr = platform::run_program(o);
    const double psql = std::chrono::duration<double>(std::chrono::steady_clock::now() - psqlStart).count();
    if (!pr.ok()) {
      state.SkipWithError(("psql failed: " + pr.err).c_str());
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["psql_copy_s"] = psql;
    state.counters["ratio"] = ours / psql;
  }
}
BENCHMARK(BM_HandoffStream50MBVsPsqlCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
