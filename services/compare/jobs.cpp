#include "services/compare/jobs.h"

#include <utility>
#include <vector>

namespace {

struct VxmEngineJobRegistry {
  std::mutex mutex;
  std::vector<VXMEngineJobEntry> entries;
  bool finishRegistered = false;
};

// Never destroyed: jobs may register and end while the statics go.
VxmEngineJobRegistry& vxmEngineJobRegistry() {
  static auto* registry = new VxmEngineJobRegistry;
  return *registry;
}

}  // namespace

void vxmRegisterEngineJob(VXMEngineJobEntry entry) {
  VxmEngineJobRegistry& r = vxmEngineJobRegistry();
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(r.mutex);
    std::erase_if(r.entries, [](const VXMEngineJobEntry& e) { return e.job.expired(); });
    r.entries.push_back(std::move(entry));
    first = !std::exchange(r.finishRegistered, true);
  }
  // Any program that finishes its background work before exit (the test
  // programs too, not only the application's main) ends the jobs there.
  if (first) platform::register_finish_before_exit(vxmCancelAndWaitForEngineJobs);
}

void vxmCancelAndWaitForEngineJobs() {
  struct Held {
    std::shared_ptr<void> job;
    VXMEngineJobEntry entry;
  };
  std::vector<Held> held;
  {
    VxmEngineJobRegistry& r = vxmEngineJobRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (const VXMEngineJobEntry& e : r.entries)
      if (std::shared_ptr<void> job = e.job.lock()) held.push_back({std::move(job), e});
    r.entries.clear();
  }
  for (Held& h : held) h.entry.cancel(h.job.get());
  // A queue counts a task done only once the task (and what it held) is gone,
  // so after this the references taken above are the last ones of any job its
  // owner already dropped.
  for (Held& h : held) h.entry.waitIdle(h.job.get());
  held.clear();
}
