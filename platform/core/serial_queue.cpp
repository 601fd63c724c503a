/*
 * Each queue has one worker thread sharing a State with it: async appends under the mutex, run
 * takes the whole backlog and executes it unlocked, and two counters let wait_idle follow
 * progress. Apart from the queues, a process-wide list holds finish callbacks, which
 * finish_before_exit takes and runs in reverse.
 */
#include "platform/core/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/unified_log.h"

namespace platform {

struct SerialQueue::State {
  std::string label;
  std::mutex mu;
  std::condition_variable wake;   // tasks arrived or stop asked
  std::condition_variable idle;   // a task finished
  std::deque<Task> tasks;
  bool sleeping = false;
  bool stop = false;
  std::uint64_t queued = 0, done = 0;
  std::thread thread;
};

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>()) {
  state_->label = std::move(label);
  // The thread holds its own reference to State, so State outlives the SerialQueue when the
  // destructor detaches instead of joining.
  state_->thread = std::thread([s = state_] {
    ::pthread_setname_np(::pthread_self(), s->label.substr(0, 15).c_str());
    run(s);
  });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mu);
    state_->stop = true;
  }
  state_->wake.notify_one();
  if (state_->thread.get_id() == std::this_thread::get_id())
    state_->thread.detach();
  else
    state_->thread.join();
}

void SerialQueue::async(Task task) {
  bool notify;
  {
    std::lock_guard lock(state_->mu);
    state_->tasks.push_back(std::move(task));
    ++state_->queued;
    notify = state_->sleeping;
  }
  // The worker only needs a wake-up when it sleeps; a busy one finds the task.
  if (notify) state_->wake.notify_one();
}

void SerialQueue::wait_idle() {
  std::unique_lock lock(state_->mu);
  // Later posts do not move the target: with queued 5 and done 3 it waits until done reaches 5.
  // done grows by whole batches, so it may jump past 5.
  const std::uint64_t target = state_->queued;
  state_->idle.wait(lock, [&] { return state_->done >= target; });
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::run(const std::shared_ptr<State>& s) {
  std::unique_lock lock(s->mu);
  for (;;) {
    if (s->tasks.empty()) {
      // stop counts only once no task is left, so everything queued before it still runs.
      if (s->stop) return;
      s->sleeping = true;
      s->wake.wait(lock, [&] { return !s->tasks.empty() || s->stop; });
      s->sleeping = false;
      continue;
    }
    // Take every waiting task at once, so that posters rarely meet the worker
    // on the lock.
    std::deque<Task> batch;
    batch.swap(s->tasks);
    lock.unlock();
    for (Task& task : batch) {
      try {
        task();
      } catch (const std::exception& e) {
        UnifiedLog::shared().write(LogType::error, "queue " + s->label + ": a task threw: " + e.what());
      } catch (...) {
        UnifiedLog::shared().write(LogType::error, "queue " + s->label + ": a task threw");
      }
      // Frees what the task captured now, outside the lock and before done counts it, so wait_idle
      // returns after those destructors.
      task = nullptr;
    }
    lock.lock();
    s->done += batch.size();
    s->idle.notify_all();
  }
}

namespace {

std::mutex& serial_queue_finish_mu() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}

std::vector<std::function<void()>>& serial_queue_finishes() {
  static auto* finishes = new std::vector<std::function<void()>>;
  return *finishes;
}

}  // namespace

void register_finish_before_exit(std::function<void()> finish) {
  std::lock_guard lock(serial_queue_finish_mu());
  serial_queue_finishes().push_back(std::move(finish));
}

void finish_before_exit() {
  std::vector<std::function<void()>> finishes;
  {
    std::lock_guard lock(serial_queue_finish_mu());
    // Taken out under the lock but run without it, so a finish may register another, which then
    // waits for a later call.
    finishes.swap(serial_queue_finishes());
  }
  for (auto it = finishes.rbegin(); it != finishes.rend(); ++it) (*it)();
}

}  // namespace platform
