/*
 * Keeps a queue of local changes and the server's change tokens, and runs sends and fetches one at
 * a time on a single worker thread. Jobs reach the worker from callers, the push listener and
 * delayed posts. Each client call is turned into a blocking wait there, so a job sees its answers
 * in order. Results go to the delegate as events, and the state is handed over as text to be
 * stored. The state's lock guards queues and tokens, the engine's lock guards jobs and timers, and
 * neither is held while the delegate is called.
 */
#include "platform/cloud/sync_engine.h"

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <utility>

#include "platform/core/main_queue.h"

namespace cloud {

// ---- state ------------------------------------------------------------------

struct SyncEngineState::Data {
  // A queued change with the number of its latest queuing. The number tells a send whether the
  // change was queued again while the request was under way; it is not stored, and decoding deals
  // out new ones.
  struct Entry {
    PendingRecordZoneChange change;
    std::uint64_t seq = 0;
  };
  std::vector<Entry> records;
  std::vector<PendingDatabaseChange> database;
  // Zones the server reported as changed whose records are not yet fully read. Each appears once,
  // in the order reported, and is stored so that an interrupted fetch can be taken up later.
  std::vector<ZoneID> unfetched;
  std::optional<ChangeToken> databaseToken;
  std::map<ZoneID, ChangeToken> zoneTokens;
  std::string accountIdentity;
  std::uint64_t nextSeq = 1;

  void markUnfetched(const ZoneID& z) {
    if (std::find(unfetched.begin(), unfetched.end(), z) == unfetched.end()) unfetched.push_back(z);
  }
  // Drops the mark and the token together: a token left behind would make a later zone of the same
  // name resume from a position of the deleted one.
  void forgetZone(const ZoneID& z) {
    std::erase(unfetched, z);
    zoneTokens.erase(z);
  }
};

namespace {

nlohmann::json syncEngineZoneJson(const ZoneID& z) { return {{"zone", z.name}, {"owner", z.owner}}; }
ZoneID syncEngineZoneOf(const nlohmann::json& j) {
  return ZoneID{j.at("zone").get<std::string>(), j.at("owner").get<std::string>()};
}

// Writes the queues in their order, so a restart keeps it. The database token is left out when
// there is none, which the decoder tells apart from an empty one.
std::string syncEngineEncode(const SyncEngineState::Data& d) {
  nlohmann::json j;
  j["version"] = 1;
  auto& records = j["records"] = nlohmann::json::array();
  for (const auto& e : d.records) {
    auto r = syncEngineZoneJson(e.change.recordID.zone);
    r["name"] = e.change.recordID.name;
    r["kind"] = e.change.kind == PendingRecordZoneChange::Kind::saveRecord ? "save" : "delete";
    records.push_back(std::move(r));
  }
  auto& database = j["database"] = nlohmann::json::array();
  for (const auto& c : d.database) {
    auto r = syncEngineZoneJson(c.zoneID);
    r["kind"] = c.kind == PendingDatabaseChange::Kind::saveZone ? "save" : "delete";
    database.push_back(std::move(r));
  }
  auto& unfetched = j["unfetched"] = nlohmann::json::array();
  for (const auto& z : d.unfetched) unfetched.push_back(syncEngineZoneJson(z));
  if (d.databaseToken) j["databaseToken"] = d.databaseToken->opaque;
  auto& tokens = j["zoneTokens"] = nlohmann::json::array();
  for (const auto& [z, t] : d.zoneTokens) {
    auto r = syncEngineZoneJson(z);
    r["token"] = t.opaque;
    tokens.push_back(std::move(r));
  }
  j["account"] = d.accountIdentity;
  return j.dump();
}

// Unreadable bytes give an empty state.
SyncEngineState::Data syncEngineDecode(const std::string& bytes) {
  SyncEngineState::Data d;
  try {
    const auto j = nlohmann::json::parse(bytes);
    // Compared as a JSON number: a version read into an int first (a float
    // past the int's range) would be undefined.
    const auto version = j.find("version");
    // The number 1.0 passes too, because the JSON library compares integers and floats by value. A
    // missing or different version gives an empty state.
    if (version == j.end() || *version != 1) return {};
    for (const auto& r : j.at("records")) {
      RecordID id{r.at("name").get<std::string>(), syncEngineZoneOf(r)};
      // Numbers follow the stored order: three records get 1, 2 and 3, and the next change queued
      // gets 4.
      d.records.push_back({r.at("kind") == "save" ? PendingRecordZoneChange::save(id)
                                                  : PendingRecordZoneChange::remove(id),
                           d.nextSeq++});
    }
    for (const auto& r : j.at("database"))
      d.database.push_back(r.at("kind") == "save" ? PendingDatabaseChange::save(syncEngineZoneOf(r))
                                                  : PendingDatabaseChange::remove(syncEngineZoneOf(r)));
    for (const auto& r : j.at("unfetched")) d.unfetched.push_back(syncEngineZoneOf(r));
    if (j.contains("databaseToken")) d.databaseToken = ChangeToken{j.at("databaseToken").get<std::string>()};
    for (const auto& r : j.at("zoneTokens")) d.zoneTokens[syncEngineZoneOf(r)] = ChangeToken{r.at("token")};
    d.accountIdentity = j.value("account", std::string());
  } catch (const std::exception&) {
    // Returns a new state and not d, which may be half filled: one entry with a missing field
    // discards everything read before it.
    return {};
  }
  return d;
}

}  // namespace

// A round trip through the decoder, so texts that differ only in spacing, key order or unknown
// fields come out equal, and unreadable text comes out as an empty state.
SyncEngineState::Serialization SyncEngineState::normalized(const Serialization& stored) {
  return {syncEngineEncode(syncEngineDecode(stored.data))};
}

SyncEngineState::SyncEngineState(std::function<void()> changed)
    : data_(std::make_unique<Data>()), changed_(std::move(changed)) {}

std::vector<PendingRecordZoneChange> SyncEngineState::pendingRecordZoneChanges() const {
  std::lock_guard lock(mu_);
  std::vector<PendingRecordZoneChange> out;
  out.reserve(data_->records.size());
  for (const auto& e : data_->records) out.push_back(e.change);
  return out;
}

std::vector<PendingDatabaseChange> SyncEngineState::pendingDatabaseChanges() const {
  std::lock_guard lock(mu_);
  return data_->database;
}

std::vector<ZoneID> SyncEngineState::zoneIDsWithUnfetchedServerChanges() const {
  std::lock_guard lock(mu_);
  return data_->unfetched;
}

// Queues changes, keyed by record and kind, so a save and a delete of one record are separate
// entries. With save A (1) and save B (2) queued, adding save A again leaves A first but numbers
// it 3.
void SyncEngineState::addPendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes) {
  if (changes.empty()) return;
  {
    std::lock_guard lock(mu_);
    // One index of the queue for the whole batch: a change already queued
    // takes a new sequence number in place, a new one joins the end.
    std::map<std::pair<RecordID, PendingRecordZoneChange::Kind>, std::size_t> at;
    for (std::size_t i = 0; i < data_->records.size(); ++i)
      at.emplace(std::pair(data_->records[i].change.recordID, data_->records[i].change.kind), i);
    for (const auto& c : changes) {
      // The size passed here is the index the new entry takes if it is pushed on the next line,
      // which also catches a change that occurs twice within the batch.
      auto [it, added] = at.emplace(std::pair(c.recordID, c.kind), data_->records.size());
      if (added) data_->records.push_back({c, data_->nextSeq++});
      else data_->records[it->second].seq = data_->nextSeq++;
    }
  }
  // Called after the lock is released, because the engine's handler takes the same lock to look
  // for pending changes. It is called even when all the changes were queued already: a renewed
  // change needs another send.
  if (changed_) changed_();
}

void SyncEngineState::removePendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes) {
  bool any = false;
  {
    std::lock_guard lock(mu_);
    std::set<std::pair<RecordID, PendingRecordZoneChange::Kind>> gone;
    // Matches record and kind only, not the sequence number. A caller that must spare a change
    // queued again has to compare the numbers first, as runSend does.
    for (const auto& c : changes) gone.emplace(c.recordID, c.kind);
    any = std::erase_if(data_->records, [&](const Data::Entry& e) {
            return gone.count(std::pair(e.change.recordID, e.change.kind)) > 0;
          }) > 0;
  }
  if (any && changed_) changed_();
}

void SyncEngineState::addPendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes) {
  bool any = false;
  {
    std::lock_guard lock(mu_);
    for (const auto& c : changes)
      if (std::find(data_->database.begin(), data_->database.end(), c) == data_->database.end()) {
        data_->database.push_back(c);
        any = true;
      }
  }
  // Adding only known changes stays silent, so it causes neither a state update nor a send.
  if (any && changed_) changed_();
}

void SyncEngineState::removePendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes) {
  bool any = false;
  {
    std::lock_guard lock(mu_);
    for (const auto& c : changes) any |= std::erase(data_->database, c) > 0;
  }
  if (any && changed_) changed_();
}

// ---- scopes and batches -------------------------------------------------------

bool FetchScope::contains(const ZoneID& zone) const {
  // Compares name and owner, so zones of the same name under two owners are distinct.
  const bool listed = std::find(zones.begin(), zones.end(), zone) != zones.end();
  switch (kind) {
    case Kind::all:
      return true;
    case Kind::allExcluding:
      return !listed;
    case Kind::zoneIDs:
      return listed;
  }
  return false;
}

bool SendScope::contains(const PendingRecordZoneChange& change) const {
  switch (kind) {
    case Kind::all:
      return true;
    case Kind::zoneIDs:
      return std::find(zones.begin(), zones.end(), change.recordID.zone) != zones.end();
    case Kind::allExcluding:
      return std::find(zones.begin(), zones.end(), change.recordID.zone) == zones.end();
    case Kind::recordIDs:
      // Binary search needs the ids ascending in RecordID's own order, name first and then zone.
      // Whoever sets recordIDsSorted vouches for that; a send of many records would otherwise scan
      // the list for every change.
      if (recordIDsSorted) return std::binary_search(recordIDs.begin(), recordIDs.end(), change.recordID);
      return std::find(recordIDs.begin(), recordIDs.end(), change.recordID) != recordIDs.end();
  }
  return false;
}

namespace {

// Estimates a record's size for filling batches: names, values and a fixed 64 bytes. An asset
// counts with its declared size, as its bytes are not read here, and a negative size counts as 0,
// because the cast would turn it into a huge one.
std::size_t syncEngineRecordBytes(const Record& r) {
  // Saturating: sizes a record declares past what the sum holds count as all of it.
  std::size_t n = 0;
  // The test subtracts instead of adding, so it cannot wrap itself: with n 10 below SIZE_MAX,
  // adding 20 finds 20 > 10 and stops at SIZE_MAX.
  auto add = [&n](std::size_t more) { n = more > SIZE_MAX - n ? SIZE_MAX : n + more; };
  add(r.recordID().name.size() + r.recordType().size() + 64);
  for (const auto& [key, value] : r.values()) {
    add(key.size());
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) add(v.size());
          else if constexpr (std::is_same_v<T, Bytes>) add(v.data.size());
          else if constexpr (std::is_same_v<T, Asset>) add(static_cast<std::size_t>(std::max<std::int64_t>(0, v.size)));
          else if constexpr (std::is_same_v<T, StringList>) for (const auto& s : v) add(s.size() + 1);
          else add(8);
        },
        value);
  }
  return n;
}

}  // namespace

// Fills one batch from the front of the list until the item or byte limit is met. What does not
// fit stays queued, and runSend asks for another batch. Gives none when nothing was taken, which
// ends the send.
std::optional<RecordZoneChangeBatch> RecordZoneChangeBatch::make(const std::vector<PendingRecordZoneChange>& changes,
                                                                 const RecordProvider& provider) {
  RecordZoneChangeBatch batch;
  std::size_t bytes = 0;
  for (const auto& c : changes) {
    const std::size_t items = batch.recordsToSave.size() + batch.recordIDsToDelete.size();
    if (items >= kMaxItems) break;
    if (c.kind == PendingRecordZoneChange::Kind::deleteRecord) {
      batch.recordIDsToDelete.push_back(c.recordID);
      bytes += c.recordID.name.size() + 64;
      continue;
    }
    auto record = provider ? provider(c.recordID) : std::nullopt;
    // Without a provider, or when it has no such record, the save is passed over; its change stays
    // in the queue, as nothing here touches the state.
    if (!record) continue;
    const std::size_t size = syncEngineRecordBytes(*record);
    // The first item skips the size test. A record larger than kMaxBytes would otherwise never fit
    // a batch and would hold up the changes behind it.
    if (items > 0 && bytes + size > kMaxBytes) break;
    bytes += size;
    batch.recordsToSave.push_back(std::move(*record));
  }
  if (batch.recordsToSave.empty() && batch.recordIDsToDelete.empty()) return std::nullopt;
  return batch;
}

FetchChangesOptions SyncEngineDelegate::nextFetchChangesOptions(const FetchChangesContext& context, SyncEngine&) {
  return context.options;
}

std::string SyncEvent::description() const {
  // The position in this list is the numeric value of the kind, so both must keep the same order.
  // The twelve names cover 0 to 11; a value of 12 would read "event(12)".
  static const char* names[] = {"stateUpdate",
                                "accountChange",
                                "fetchedDatabaseChanges",
                                "fetchedRecordZoneChanges",
                                "sentDatabaseChanges",
                                "sentRecordZoneChanges",
                                "willFetchChanges",
                                "willFetchRecordZoneChanges",
                                "didFetchRecordZoneChanges",
                                "didFetchChanges",
                                "willSendChanges",
                                "didSendChanges"};
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(names) ? names[i] : "event(" + std::to_string(i) + ")";
}

// ---- the engine ---------------------------------------------------------------

struct SyncEngine::Impl {
  using Job = std::function<void(bool run)>;

  ClientSettings settings;
  std::string password;
  DatabaseScope scope;
  std::weak_ptr<SyncEngineDelegate> delegate;
  bool automatic = true;
  // Weak, because the engine owns this object: a strong pointer back would keep both alive for
  // good. Work that needs the engine locks it for as long as it runs.
  std::weak_ptr<SyncEngine> owner;
  // Points into the engine's state_, which the destructor hands to the worker when it cannot wait
  // for it.
  SyncEngineState* state = nullptr;

  std::unique_ptr<CloudClient> client;
  std::unique_ptr<PushListener> push;

  // Guards the job queue, the stop flag, both delayed posts and the retry delay. The state has its
  // own lock.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Job> jobs;
  bool stopping = false;
  std::thread worker;
  std::thread::id workerId;

  // These two flags merge requests: while a flush or a fetch waits in the queue, asking for
  // another adds nothing.
  std::atomic<bool> stateFlushQueued{false};
  std::atomic<bool> fetchQueued{false};
  // Guarded by mu.
  std::shared_ptr<platform::DelayedPost> automaticSend;
  std::shared_ptr<platform::DelayedPost> retry;
  // The back-off now in force, in seconds; 0 means that the last send left nothing to retry.
  double retryDelay = 0;

  // Each job is called exactly once, with true to do its work or with false when the engine stops
  // first. A job told false must still release whoever waits for it, and do nothing more.
  bool enqueue(Job job) {
    {
      std::lock_guard lock(mu);
      if (stopping) {
        job(false);
        return false;
      }
      jobs.push_back(std::move(job));
    }
    cv.notify_one();
    return true;
  }

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return stopping || !jobs.empty(); });
        // Stopping wins over queued work: the jobs still waiting are not run but told false below.
        if (stopping) break;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Runs without the lock, so a job or the delegate it calls can queue further jobs.
      job(true);
    }
    std::deque<Job> left;
    {
      std::lock_guard lock(mu);
      left.swap(jobs);
    }
    for (auto& j : left) j(false);
  }

  bool onWorker() const { return std::this_thread::get_id() == workerId; }

  // Holds the engine and the delegate for the length of the call; when either is gone the event is
  // dropped. If the engine's last outside owner lets go meanwhile, it is destroyed on this thread,
  // which the destructor provides for.
  void emit(const SyncEvent& event) {
    auto self = owner.lock();
    auto d = delegate.lock();
    if (self && d) d->handleEvent(event, *self);
  }

  SyncEngineState::Serialization serialization() {
    std::lock_guard lock(state->mu_);
    return {syncEngineEncode(*state->data_)};
  }

  void flushState() {
    // Cleared before the state is read. A change made after this point queues another flush;
    // clearing the flag afterwards could swallow that request and leave the change out of the
    // stored state.
    stateFlushQueued.store(false);
    SyncEvent e;
    e.kind = SyncEvent::Kind::stateUpdate;
    e.stateSerialization = serialization();
    emit(e);
  }

  void queueStateFlush() {
    if (stateFlushQueued.exchange(true)) return;
    enqueue([this](bool run) {
      if (run) flushState();
    });
  }

  // Counts zone changes as well as record changes, since a send carries both.
  bool hasPendingRecordChanges() {
    std::lock_guard lock(state->mu_);
    return !state->data_->records.empty() || !state->data_->database.empty();
  }

  // Posts a send after delay on the main queue's clock (once while one waits).
  void scheduleSend(double delay, std::shared_ptr<platform::DelayedPost>& slot) {
    std::lock_guard lock(mu);
    // A post already waiting is kept with its own time, so a burst of changes leads to one send
    // and does not push it back.
    if (stopping || (slot && !slot->is_cancelled())) return;
    // The post may fire after the engine is gone, so it holds a weak reference. The pointer to the
    // slot leads into this object and is used only once the engine is locked.
    std::weak_ptr<SyncEngine> weak = owner;
    auto* which = &slot;
    slot = platform::MainQueue::shared().post_after(delay, [weak, which](bool) {
      auto self = weak.lock();
      if (!self) return;
      auto* impl = self->impl_.get();
      {
        std::lock_guard lock(impl->mu);
        // Emptied before the send is queued, so changes made from now on can schedule the next
        // one.
        which->reset();
      }
      impl->enqueue([impl](bool run) {
        if (run) impl->runSend(SendChangesOptions{}, SendChangesContext::Reason::scheduled);
      });
    });
  }

  // Runs on whichever thread changed the queues, with the state's lock free. It only queues a
  // flush and a delayed send, so adding a change does not wait for the network.
  void stateChanged() {
    queueStateFlush();
    if (automatic && hasPendingRecordChanges()) scheduleSend(kAutomaticSendDelay, automaticSend);
  }

  void queueFetch() {
    if (fetchQueued.exchange(true)) return;
    enqueue([this](bool run) {
      // Cleared as the job starts, not when it ends: a push arriving during the fetch may tell of
      // something already passed, and must queue another.
      fetchQueued.store(false);
      if (!run) return;
      FetchChangesContext context;
      auto self = owner.lock();
      auto d = delegate.lock();
      FetchChangesOptions options;
      if (self && d) options = d->nextFetchChangesOptions(context, *self);
      runFetch(options);
    });
  }

  void noteTransientFailure(std::optional<double> retryAfter) {
    double delay;
    {
      std::lock_guard lock(mu);
      // Doubles from kFirstRetryDelay on each failing send: once, twice, four times that value, up
      // to kMaxRetryDelay. A longer wait asked by the server replaces it under the same cap and is
      // what the next doubling starts from.
      retryDelay = retryDelay <= 0 ? kFirstRetryDelay : std::min(kMaxRetryDelay, retryDelay * 2);
      if (retryAfter && *retryAfter > retryDelay) retryDelay = std::min(kMaxRetryDelay, *retryAfter);
      delay = retryDelay;
    }
    // Outside the block above, because scheduleSend takes mu itself.
    scheduleSend(delay, retry);
  }

  void noteCleanSend() {
    std::lock_guard lock(mu);
    retryDelay = 0;
  }

  // The listener is in place again (the server answers after a pause): what
  // waits for its retry goes now, not at the end of its back-off.
  void serverAnswersAgain() {
    queueFetch();
    {
      std::lock_guard lock(mu);
      // No back-off is in force, so no send is being held up and the fetch is enough.
      if (stopping || retryDelay <= 0) return;
      retryDelay = 0;
      // Cancelled and emptied together, so that the next transient failure finds the slot free and
      // can schedule its own retry.
      if (retry) retry->cancel();
      retry.reset();
    }
    if (!hasPendingRecordChanges()) return;
    enqueue([this](bool run) {
      if (run) runSend(SendChangesOptions{}, SendChangesContext::Reason::scheduled);
    });
  }

  // ---- account ----
  // Compares the signed-in account with the state's; answers whether the
  // state was reset (signed out or another account).
  bool checkAccount() {
    // Blocks the worker until the client answers, which keeps the locals captured by reference
    // alive. The callback has to come exactly once: without it the wait would not end, and a
    // second set_value would throw.
    std::promise<std::pair<AccountStatus, std::string>> p;
    client->accountIdentity([&](AccountStatus s, std::string id, std::optional<CloudError>) {
      p.set_value({s, std::move(id)});
    });
    auto [status, identity] = p.get_future().get();
    std::optional<AccountChangeType> change;
    {
      std::lock_guard lock(state->mu_);
      auto& d = *state->data_;
      if (status == AccountStatus::available) {
        // A state without an identity adopts the account and keeps its queues; this is a sign-in,
        // not a switch.
        if (d.accountIdentity.empty()) change = AccountChangeType::signIn;
        else if (d.accountIdentity != identity) change = AccountChangeType::switchAccounts;
        // Queued changes, tokens and unfetched zones belong to the former account, so all of them
        // go before the new identity is written.
        if (change == AccountChangeType::switchAccounts) d = SyncEngineState::Data{};
        d.accountIdentity = identity;
      } else if (status == AccountStatus::noAccount && !d.accountIdentity.empty()) {
        // Reported once: the reset empties the identity, so the next check finds none. Statuses
        // other than these two leave the state alone.
        change = AccountChangeType::signOut;
        d = SyncEngineState::Data{};
      }
    }
    if (!change) return false;
    SyncEvent e;
    e.kind = SyncEvent::Kind::accountChange;
    e.changeType = *change;
    // Sent after the reset and before the flush, so changes the delegate queues in answer land in
    // the new state and are stored with it.
    emit(e);
    flushState();
    return *change != AccountChangeType::signIn;
  }

  // ---- sends ----
  std::optional<CloudError> runSend(const SendChangesOptions& options, SendChangesContext::Reason reason);
  // Sends the pending zone changes not in `attempted` (those this send tried
  // and left pending, to try after its back-off), and adds such ones to it.
  std::optional<CloudError> sendDatabaseChanges(bool& transient, bool& contacted,
                                                std::vector<PendingDatabaseChange>& attempted);
  // ---- fetches ----
  std::optional<CloudError> runFetch(const FetchChangesOptions& options);
  std::optional<CloudError> fetchZone(const ZoneID& zone);
};

// Sends pending zone changes in one request and sorts the answers: successes and lasting errors
// leave the queue, passing errors stay. Those that stay go to `attempted`, so the repeated calls
// of one send do not ask for them again.
std::optional<CloudError> SyncEngine::Impl::sendDatabaseChanges(bool& transient, bool& contacted,
                                                                std::vector<PendingDatabaseChange>& attempted) {
  std::vector<PendingDatabaseChange> pending;
  {
    std::lock_guard lock(state->mu_);
    for (const auto& c : state->data_->database)
      if (std::find(attempted.begin(), attempted.end(), c) == attempted.end()) pending.push_back(c);
  }
  if (pending.empty()) return std::nullopt;
  contacted = true;
  std::vector<ZoneID> save, remove;
  for (const auto& c : pending) (c.kind == PendingDatabaseChange::Kind::saveZone ? save : remove).push_back(c.zoneID);
  struct Out {
    std::vector<ZoneID> saved, deleted;
    std::optional<CloudError> error;
  };
  std::promise<Out> p;
  client->modifyRecordZones(save, remove, [&](std::vector<ZoneID> s, std::vector<ZoneID> d, std::optional<CloudError> e) {
    p.set_value({std::move(s), std::move(d), std::move(e)});
  });
  Out out = p.get_future().get();
  // The server's per-item errors are keyed by zone name alone, so that is how they are looked up
  // here.
  std::map<std::string, CloudError> itemErrors;
  if (out.error && out.error->code == ErrorCode::partialFailure)
    for (const auto& [name, err] : out.error->partialErrorsByItemID) itemErrors[name] = err;
  // Anything but a partial failure speaks for the whole request and stands for each zone not
  // listed as done.
  const bool whole = out.error && out.error->code != ErrorCode::partialFailure;
  SyncEvent e;
  e.kind = SyncEvent::Kind::sentDatabaseChanges;
  std::vector<PendingDatabaseChange> done;
  for (const auto& c : pending) {
    const bool saving = c.kind == PendingDatabaseChange::Kind::saveZone;
    const auto& succeeded = saving ? out.saved : out.deleted;
    // Looked at before any error: a zone the server reports as done counts even when the request
    // failed later.
    if (std::find(succeeded.begin(), succeeded.end(), c.zoneID) != succeeded.end()) {
      (saving ? e.savedZones : e.deletedZoneIDs).push_back(c.zoneID);
      done.push_back(c);
      continue;
    }
    CloudError err = whole ? *out.error
                           : (itemErrors.count(c.zoneID.name) ? itemErrors[c.zoneID.name]
                                                              : CloudError::make(ErrorCode::internalError));
    if (isTransient(err.code)) {
      transient = true;
      continue;
    }
    if (saving) e.failedZoneSaves.push_back({c.zoneID, err});
    done.push_back(c);
  }
  // Before the event is emitted, so a delegate that queues the same zone again in its handler does
  // not have it removed straight after.
  state->removePendingDatabaseChanges(done);
  for (const auto& c : pending)
    if (std::find(done.begin(), done.end(), c) == done.end()) attempted.push_back(c);
  emit(e);
  if (whole && !isTransient(out.error->code)) return out.error;
  // Item errors are not returned: only a failure of the whole request makes runSend stop before
  // the records.
  return whole ? out.error : std::nullopt;
}

// Sends zones, then records batch by batch, until nothing untried is left, the delegate offers
// nothing or a whole request fails. Returns only the error that stopped it; errors of single
// records travel in the events.
std::optional<CloudError> SyncEngine::Impl::runSend(const SendChangesOptions& options,
                                                    SendChangesContext::Reason reason) {
  auto self = owner.lock();
  if (!self) return CloudError::make(ErrorCode::operationCancelled);
  SyncEvent will;
  will.kind = SyncEvent::Kind::willSendChanges;
  emit(will);

  bool transient = false;
  std::optional<double> retryAfter;
  // The first error of a record that will be tried again (the connection
  // went, the server is busy): the send did not reach its end.
  std::optional<CloudError> retried;
  bool contacted = false;
  std::vector<PendingDatabaseChange> zonesTried;
  std::optional<CloudError> failure = sendDatabaseChanges(transient, contacted, zonesTried);
  // Records already put in a batch by this send. Each is tried at most once, which makes the loop
  // end even though failed changes stay queued.
  std::set<RecordID> tried;
  while (!failure) {
    // A zone queued while this send went (a first save into it, or one
    // found missing and queued again) is made before the next batch, which
    // may hold its records: they would meet no zone.
    if ((failure = sendDatabaseChanges(transient, contacted, zonesTried))) break;
    // The pending changes of the scope not tried in this send.
    std::vector<RecordID> untried;
    std::map<PendingRecordZoneChange::Kind, std::map<RecordID, std::uint64_t>> seqs;
    {
      std::lock_guard lock(state->mu_);
      for (const auto& e : state->data_->records) {
        if (!options.scope.contains(e.change) || tried.count(e.change.recordID)) continue;
        untried.push_back(e.change.recordID);
      }
    }
    if (untried.empty()) break;
    SendChangesContext context;
    context.reason = reason;
    context.options.scope.kind = SendScope::Kind::recordIDs;
    // The scope handed to the delegate is marked as sorted, so SendScope::contains relies on this
    // order.
    std::sort(untried.begin(), untried.end());
    context.options.scope.recordIDs = untried;
    context.options.scope.recordIDsSorted = true;
    auto d = delegate.lock();
    if (!d) break;
    auto batch = d->nextRecordZoneChangeBatch(context, *self);
    // Let go before the request, so the delegate is not kept alive while the network answers.
    d.reset();
    if (!batch) break;
    bool progress = false;
    for (const auto& r : batch->recordsToSave) progress |= tried.insert(r.recordID()).second;
    for (const auto& id : batch->recordIDsToDelete) progress |= tried.insert(id).second;
    // A batch holding only records tried before would repeat for ever, so it ends the send.
    if (!progress) break;
    {
      std::lock_guard lock(state->mu_);
      for (const auto& e : state->data_->records) seqs[e.change.kind][e.change.recordID] = e.seq;
    }

    struct Outcome {
      std::map<RecordID, std::optional<Record>> saved;
      std::map<RecordID, CloudError> saveErrors, deleteErrors;
      std::set<RecordID> deleted;
      std::optional<CloudError> done;
    };
    Outcome out;
    // The callbacks fill `out` without a lock. Fulfilling the promise in `done` and waiting on it
    // orders their writes before the reads below, so `done` has to be the last callback.
    std::promise<void> finished;
    ModifyRecordsCallbacks cb;
    cb.perRecordSave = [&](const RecordID& id, const Record* r, const CloudError* e) {
      if (r) out.saved[id] = *r;
      if (e) out.saveErrors[id] = *e;
    };
    cb.perRecordDelete = [&](const RecordID& id, const CloudError* e) {
      if (e) out.deleteErrors[id] = *e;
      else out.deleted.insert(id);
    };
    cb.done = [&](std::optional<CloudError> e) {
      out.done = std::move(e);
      finished.set_value();
    };
    contacted = true;
    client->modifyRecords(batch->recordsToSave, batch->recordIDsToDelete, cb);
    finished.get_future().wait();

    const bool whole = out.done && out.done->code != ErrorCode::partialFailure;
    SyncEvent sent;
    sent.kind = SyncEvent::Kind::sentRecordZoneChanges;
    std::vector<PendingRecordZoneChange> settled;
    // A change settles only when it was not queued again while it was sent.
    std::map<PendingRecordZoneChange::Kind, std::map<RecordID, std::uint64_t>> seqsNow;
    {
      std::lock_guard lock(state->mu_);
      for (const auto& e : state->data_->records) seqsNow[e.change.kind][e.change.recordID] = e.seq;
    }
    // Suppose a save went out with number 4 and was queued again as 9 during the request. The
    // server has the earlier content, 4 differs from 9, and the change stays pending for a later
    // send. A change removed meanwhile is not unchanged either.
    auto unchanged = [&](const PendingRecordZoneChange& c) {
      auto now = seqsNow[c.kind].find(c.recordID);
      if (now == seqsNow[c.kind].end()) return false;
      auto then = seqs[c.kind].find(c.recordID);
      return then != seqs[c.kind].end() && then->second == now->second;
    };
    for (const auto& r : batch->recordsToSave) {
      const auto& id = r.recordID();
      auto s = out.saved.find(id);
      // A stored record settles even when the request as a whole ended in an error, so it is not
      // sent twice.
      if (s != out.saved.end() && s->second) {
        auto c = PendingRecordZoneChange::save(id);
        if (unchanged(c)) settled.push_back(c);
        sent.savedRecords.push_back(*s->second);
        continue;
      }
      auto e = out.saveErrors.find(id);
      CloudError err = e != out.saveErrors.end() ? e->second
                                                 : (whole ? *out.done : CloudError::make(ErrorCode::internalError));
      if (isTransient(err.code)) {
        transient = true;
        if (!retried) retried = err;
        // The longest wait asked for by any record applies to the whole retry.
        if (err.retryAfterSeconds) retryAfter = std::max(retryAfter.value_or(0), *err.retryAfterSeconds);
      }
      // A failed save is reported but not settled, whatever its error: it stays queued until the
      // delegate removes it or a later send gets it through.
      sent.failedRecordSaves.push_back({r, err});
    }
    for (const auto& id : batch->recordIDsToDelete) {
      auto c = PendingRecordZoneChange::remove(id);
      if (out.deleted.count(id)) {
        if (unchanged(c)) settled.push_back(c);
        sent.deletedRecordIDs.push_back(id);
        continue;
      }
      auto e = out.deleteErrors.find(id);
      CloudError err = e != out.deleteErrors.end() ? e->second
                                                   : (whole ? *out.done : CloudError::make(ErrorCode::internalError));
      if (isTransient(err.code)) {
        transient = true;
        if (!retried) retried = err;
        if (err.retryAfterSeconds) retryAfter = std::max(retryAfter.value_or(0), *err.retryAfterSeconds);
      } else if (err.code == ErrorCode::unknownItem || err.code == ErrorCode::zoneNotFound ||
                 err.code == ErrorCode::userDeletedZone) {
        // The record is gone either way: nothing is left to send.
        settled.push_back(c);
      }
      sent.failedRecordDeletes[id] = err;
    }
    // Done before the event, so that changes the delegate queues again while handling it are not
    // removed with the settled ones.
    state->removePendingRecordZoneChanges(settled);
    emit(sent);
    // A failure of the whole request ends the loop, since further batches would meet the same
    // condition; their changes stay queued.
    if (whole) failure = out.done;
  }
  // Lasting errors alone count as clean here: waiting would not cure them, so the back-off returns
  // to 0.
  if (transient) noteTransientFailure(retryAfter);
  else noteCleanSend();

  SyncEvent did;
  did.kind = SyncEvent::Kind::didSendChanges;
  // The event names an error that is to be retried when nothing stopped the send, so the delegate
  // can tell an incomplete send from a finished one.
  did.error = failure ? failure : retried;
  did.contactedServer = contacted;
  emit(did);
  flushState();
  return failure;
}

// Reads one zone page by page from its stored token. Each page is delivered, then its token is
// stored, so a failure between pages resumes after the last page delivered.
std::optional<CloudError> SyncEngine::Impl::fetchZone(const ZoneID& zone) {
  SyncEvent will;
  will.kind = SyncEvent::Kind::willFetchRecordZoneChanges;
  will.zoneID = zone;
  emit(will);
  std::optional<CloudError> zoneError;
  bool restarted = false;
  for (;;) {
    std::optional<ChangeToken> since;
    {
      std::lock_guard lock(state->mu_);
      auto it = state->data_->zoneTokens.find(zone);
      // With no token stored, the zone is read from its beginning.
      if (it != state->data_->zoneTokens.end()) since = it->second;
    }
    struct Page {
      std::vector<Record> changed;
      std::vector<RecordID> deleted;
      std::optional<ChangeToken> token;
      bool more = false;
      std::optional<CloudError> zoneError, done;
    };
    Page page;
    std::promise<void> finished;
    ZoneChangesCallbacks cb;
    cb.recordWasChanged = [&](const Record& r) { page.changed.push_back(r); };
    cb.recordWithIDWasDeleted = [&](const RecordID& id) { page.deleted.push_back(id); };
    cb.zoneFetchCompleted = [&](const ZoneID&, const std::optional<ChangeToken>& t, bool more, const CloudError* e) {
      page.token = t;
      page.more = more;
      if (e) page.zoneError = *e;
    };
    cb.done = [&](std::optional<CloudError> e) {
      page.done = std::move(e);
      finished.set_value();
    };
    client->fetchRecordZoneChanges({zone}, {{zone, since}}, cb);
    finished.get_future().wait();
    // The zone's own error takes precedence. A partial failure of the request adds nothing to it,
    // so only other errors are taken from there.
    if (!page.zoneError && page.done && page.done->code != ErrorCode::partialFailure) page.zoneError = page.done;
    if (page.zoneError) {
      const auto code = page.zoneError->code;
      // The token is dropped and the zone read from its beginning, once per call: a second expiry
      // is returned as an error instead of looping.
      if (code == ErrorCode::changeTokenExpired && !restarted) {
        restarted = true;
        std::lock_guard lock(state->mu_);
        state->data_->zoneTokens.erase(zone);
        continue;
      }
      // A zone that no longer exists leaves nothing to fetch. It is forgotten and the fetch
      // reports no error for it.
      if (code == ErrorCode::zoneNotFound || code == ErrorCode::userDeletedZone) {
        std::lock_guard lock(state->mu_);
        state->data_->forgetZone(zone);
      } else {
        // The zone keeps its mark and its token, so the next fetch tries it again.
        zoneError = page.zoneError;
      }
      break;
    }
    // An empty page raises no event, but its token still counts below.
    if (!page.changed.empty() || !page.deleted.empty()) {
      SyncEvent e;
      e.kind = SyncEvent::Kind::fetchedRecordZoneChanges;
      e.modifications = std::move(page.changed);
      e.deletions = std::move(page.deleted);
      emit(e);
    }
    {
      std::lock_guard lock(state->mu_);
      // Stored only after the delegate has handled the page. Flushes run on this same thread, so
      // no stored state can hold a token past records the delegate was not given.
      if (page.token) state->data_->zoneTokens[zone] = *page.token;
      // The mark goes with the last page only; a zone read halfway must still be listed for the
      // next fetch.
      if (!page.more) std::erase(state->data_->unfetched, zone);
    }
    if (!page.more) break;
  }
  SyncEvent did;
  did.kind = SyncEvent::Kind::didFetchRecordZoneChanges;
  did.zoneID = zone;
  did.error = zoneError;
  emit(did);
  return zoneError;
}

// Two stages: the database's list of changed zones is read to its end, then each marked zone in
// scope is read. An account that signed out or switched cancels the fetch before either.
std::optional<CloudError> SyncEngine::Impl::runFetch(const FetchChangesOptions& options) {
  auto self = owner.lock();
  if (!self) return CloudError::make(ErrorCode::operationCancelled);
  // Every fetch notices an account that went or changed first.
  if (checkAccount()) return CloudError::make(ErrorCode::operationCancelled);
  SyncEvent will;
  will.kind = SyncEvent::Kind::willFetchChanges;
  emit(will);
  std::optional<CloudError> failure;
  SyncEvent db;
  db.kind = SyncEvent::Kind::fetchedDatabaseChanges;
  bool restarted = false;
  for (;;) {
    std::optional<ChangeToken> since;
    {
      std::lock_guard lock(state->mu_);
      since = state->data_->databaseToken;
    }
    struct Out {
      std::vector<ZoneID> changed;
      std::vector<SyncEvent::ZoneDeletion> deleted;
      ChangeToken token;
      bool more = false;
      std::optional<CloudError> error;
    };
    Out out;
    std::promise<void> finished;
    DatabaseChangesCallbacks cb;
    cb.recordZoneWithIDChanged = [&](const ZoneID& z) { out.changed.push_back(z); };
    cb.recordZoneWithIDWasDeleted = [&](const ZoneID& z, ZoneDeletionReason r) { out.deleted.push_back({z, r}); };
    cb.done = [&](const ChangeToken& t, bool more, std::optional<CloudError> e) {
      out.token = t;
      out.more = more;
      out.error = std::move(e);
      finished.set_value();
    };
    client->fetchDatabaseChanges(since, cb);
    finished.get_future().wait();
    if (out.error) {
      // Starting over helps only if a token was sent and this was not tried before; otherwise the
      // expiry is an ordinary failure.
      if (out.error->code == ErrorCode::changeTokenExpired && since && !restarted) {
        restarted = true;
        std::lock_guard lock(state->mu_);
        state->data_->databaseToken.reset();
        continue;
      }
      failure = out.error;
      break;
    }
    {
      std::lock_guard lock(state->mu_);
      auto& d = *state->data_;
      // Marks and token change under one lock. The token moves past these zones before their
      // records are read, so the marks are all that remembers them. A zone both changed and
      // deleted in one page ends up forgotten.
      for (const auto& z : out.changed) d.markUnfetched(z);
      for (const auto& z : out.deleted) d.forgetZone(z.zoneID);
      d.databaseToken = out.token;
    }
    db.zoneModifications.insert(db.zoneModifications.end(), out.changed.begin(), out.changed.end());
    db.zoneDeletions.insert(db.zoneDeletions.end(), out.deleted.begin(), out.deleted.end());
    if (!out.more) break;
  }
  // Raised even when a later page failed: the token has already moved past the earlier pages, so
  // their zones would not be reported again.
  if (!db.zoneModifications.empty() || !db.zoneDeletions.empty()) emit(db);
  if (!failure) {
    // Walks a copy of the list, because fetchZone removes zones from the state's own while it
    // runs.
    for (const auto& zone : state->zoneIDsWithUnfetchedServerChanges()) {
      if (!options.scope.contains(zone)) continue;
      // One failing zone does not hold up the others; the first error is the one returned.
      if (auto e = fetchZone(zone); e && !failure) failure = e;
    }
  }
  SyncEvent did;
  did.kind = SyncEvent::Kind::didFetchChanges;
  did.error = failure;
  did.contactedServer = true;
  emit(did);
  flushState();
  return failure;
}

SyncEngine::SyncEngine(SyncEngineConfiguration configuration) : configuration_(std::move(configuration)) {}

// Wires the parts in the order they rely on each other: state, client and impl_ are in place
// before the worker starts, and the listener comes after the worker that serves it.
std::shared_ptr<SyncEngine> SyncEngine::make(SyncEngineConfiguration configuration) {
  std::shared_ptr<SyncEngine> engine(new SyncEngine(std::move(configuration)));
  auto impl = std::make_shared<Impl>();
  auto& c = engine->configuration_;
  impl->settings = c.settings;
  impl->password = c.password;
  impl->scope = c.scope;
  impl->delegate = c.delegate;
  impl->automatic = c.automaticallySync;
  impl->owner = engine;
  // The state's callback and the thread hold a plain pointer. A shared one kept by the thread's
  // closure would stop the object from going away with its engine.
  Impl* raw = impl.get();
  engine->state_.reset(new SyncEngineState([raw] { raw->stateChanged(); }));
  // Written directly, past the add methods, so restoring raises no callback while the client and
  // the worker do not exist yet.
  if (c.stateSerialization) *engine->state_->data_ = syncEngineDecode(c.stateSerialization->data);
  c.password.clear();
  impl->state = engine->state_.get();
  impl->client = std::make_unique<CloudClient>(impl->settings, impl->password, impl->scope);
  engine->impl_ = impl;
  impl->worker = std::thread([raw] { raw->run(); });
  // Set before the first job is queued. Jobs are handed over under mu, so whatever job asks
  // onWorker() sees this value.
  impl->workerId = impl->worker.get_id();
  // First in the queue: if the account has switched, the restored changes are dropped before the
  // launch send below could carry them to another account.
  impl->enqueue([raw](bool run) {
    if (run) raw->checkAccount();
  });
  if (impl->automatic) {
    std::weak_ptr<SyncEngine> weak = engine;
    // The fetch at launch may run before the listener is subscribed; the one
    // once it is (and after each reconnect) brings what was saved meanwhile.
    auto fetch = [weak] {
      if (auto self = weak.lock()) self->impl_->queueFetch();
    };
    auto listening = [weak] {
      if (auto self = weak.lock()) self->impl_->serverAnswersAgain();
    };
    impl->push = std::make_unique<PushListener>(impl->settings, impl->password, fetch, listening);
    impl->queueFetch();
    // Restored changes raised no callback, so nothing has scheduled a send for them.
    if (impl->hasPendingRecordChanges()) {
      impl->enqueue([raw](bool run) {
        if (run) raw->runSend(SendChangesOptions{}, SendChangesContext::Reason::scheduled);
      });
    }
  }
  return engine;
}

SyncEngine::~SyncEngine() {
  if (!impl_) return;
  // Let go before the queue stops. A callback of the listener still under way finds its weak
  // reference empty and does nothing.
  impl_->push.reset();
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    if (impl_->automaticSend) impl_->automaticSend->cancel();
    if (impl_->retry) impl_->retry->cancel();
  }
  impl_->cv.notify_all();
  // A thread cannot join itself, so an engine released by its own worker takes the detached path.
  if (impl_->onWorker()) {
    // Destroyed from one of its own events: the worker ends after it and
    // keeps what it uses alive until then.
    auto keep = impl_;
    auto state = std::shared_ptr<SyncEngineState>(state_.release());
    impl_->worker.detach();
    std::lock_guard lock(impl_->mu);
    // Never does any work: its captures keep the implementation and the state alive. run() moves
    // it into a local list and frees both when it returns.
    impl_->jobs.push_front([keep, state](bool) {});
  } else {
    // Waits for the job under way, including its network request; the queued ones are told false,
    // which releases their callers.
    impl_->worker.join();
  }
}

std::optional<CloudError> SyncEngine::sendChanges(SendChangesOptions options) {
  // From inside an event handler the send runs at once, nested in the current job: waiting for the
  // queue there would wait for itself.
  if (impl_->onWorker()) return impl_->runSend(options, SendChangesContext::Reason::explicitSend);
  std::promise<std::optional<CloudError>> p;
  auto f = p.get_future();
  // The reference to p holds because the caller stays in get() until the job has set it. An engine
  // that stops first answers operationCancelled.
  impl_->enqueue([this, &p, options](bool run) {
    p.set_value(run ? impl_->runSend(options, SendChangesContext::Reason::explicitSend)
                    : CloudError::make(ErrorCode::operationCancelled));
  });
  return f.get();
}

std::optional<CloudError> SyncEngine::fetchChanges(FetchChangesOptions options) {
  // Runs in place on the worker for the same reason as sendChanges.
  if (impl_->onWorker()) return impl_->runFetch(options);
  std::promise<std::optional<CloudError>> p;
  auto f = p.get_future();
  impl_->enqueue([this, &p, options](bool run) {
    p.set_value(run ? impl_->runFetch(options) : CloudError::make(ErrorCode::operationCancelled));
  });
  return f.get();
}

double SyncEngine::retryDelay() const {
  std::lock_guard lock(impl_->mu);
  return impl_->retryDelay;
}

}  // namespace cloud
