/*
 * Drives one cloud engine for the private database and, if configured, one for the shared, between
 * the server and the application's source, downstream and state store. Queued changes go to the
 * engine their zone's owner selects, a delayed kick sends them, recordToSend builds the records,
 * and handleEvent settles the results. Fetches take two paths, the engine's own and an explicit
 * one with its own tokens, which meet in deliverFetchedChanges. lock_ guards the state of the run
 * and is released before collaborators or hooks are called; runGeneration_ tells late work that
 * its run has ended.
 */
#include "sync/core/sync_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

namespace vsync {

namespace {

// Ages (a send in flight, the latest explicit fetch) are measured on the clock that the delayed
// posts wait on, so a delay computed from an age fits the timer it is given to. Dates for the
// application come from syncEngineNow instead.
double syncEngineClock() { return platform::MainQueue::shared().clock(); }

cloud::Date syncEngineNow() {
  return cloud::Date{
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()};
}

void syncEngineDetached(std::function<void()> task) {
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async(std::move(task));
}

// Runs task on the utility queue after seconds on the main queue's clock.
std::shared_ptr<platform::DelayedPost> syncEngineAfter(double seconds, std::function<void(bool)> task) {
  // The hop to the utility queue lets task block on the server without holding up the main queue.
  // The tasks given in this file ignore the cancelled flag: they decide by the run generation, by
  // Run::cancelled or by the engines still present whether there is work left.
  return platform::MainQueue::shared().post_after(
      seconds, [task = std::move(task)](bool cancelled) { syncEngineDetached([task, cancelled] { task(cancelled); }); });
}

// The owner is part of the key so that zones of the same name under two owners keep separate
// tokens. Such a key contains a slash, so it cannot meet the entry "#database" that
// explicitFetchBody keeps in the same map.
std::string syncEngineZoneKey(const cloud::ZoneID& z) { return z.owner + "/" + z.name; }

bool syncEngineOwnZone(const cloud::ZoneID& z) { return z.owner == cloud::kCurrentUserDefaultName; }

const char* syncEngineReasonName(cloud::ZoneDeletionReason r) {
  switch (r) {
    case cloud::ZoneDeletionReason::deleted:
      return "deleted";
    case cloud::ZoneDeletionReason::purged:
      return "purged";
    case cloud::ZoneDeletionReason::encryptedDataReset:
      return "encryptedDataReset";
  }
  return "unknown";
}

std::mutex& syncEngineEnvironmentLock() {
  // Being local to functions, this mutex and the two values below are made at first use, so code
  // that runs during the start-up of other files can already call them.
  static std::mutex m;
  return m;
}
std::optional<CloudKitEnvironment>& syncEngineDeclared() {
  static std::optional<CloudKitEnvironment> d;
  return d;
}
std::optional<std::pair<CloudKitEnvironment, std::string>>& syncEngineCurrent() {
  static std::optional<std::pair<CloudKitEnvironment, std::string>> c;
  return c;
}

}  // namespace

// ---- environment and container ------------------------------------------------

const char* CloudKitEnvironmentInfo::rawValue(CloudKitEnvironment e) {
  return e == CloudKitEnvironment::development ? "Development" : "Production";
}

std::pair<CloudKitEnvironment, std::string> CloudKitEnvironmentInfo::detect(
    std::optional<CloudKitEnvironment> declared) {
  if (declared) return {*declared, "declared by the app configuration"};
  return {CloudKitEnvironment::production, "no environment declared"};
}

void CloudKitEnvironmentInfo::declare(CloudKitEnvironment e) {
  std::lock_guard lock(syncEngineEnvironmentLock());
  // A declaration counts until the first call of current; from then on the environment is fixed
  // for the process and a later one is ignored. Keys scoped earlier therefore stay valid.
  if (!syncEngineCurrent()) syncEngineDeclared() = e;
}

CloudKitEnvironment CloudKitEnvironmentInfo::current() {
  std::lock_guard lock(syncEngineEnvironmentLock());
  if (!syncEngineCurrent()) syncEngineCurrent() = detect(syncEngineDeclared());
  return syncEngineCurrent()->first;
}

std::string CloudKitEnvironmentInfo::currentSource() {
  // current fills the value and takes the same lock, which is not recursive: it has to run before
  // the lock is taken here. Afterwards the optional is set, so reading second is valid.
  current();
  std::lock_guard lock(syncEngineEnvironmentLock());
  return syncEngineCurrent()->second;
}

std::string CloudKitEnvironmentInfo::scopedKey(const std::string& key, CloudKitEnvironment environment) {
  const std::string suffix = developmentSuffix;
  // Production keys and empty keys stay as they are. Otherwise "state" gains "#" and the suffix,
  // while "a#b", which has a mark already, gains the suffix alone. A key that ends in the suffix
  // is returned unchanged, so scoping twice gives the same key as scoping once.
  if (environment == CloudKitEnvironment::production || key.empty()) return key;
  if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) return key;
  return key.find('#') != std::string::npos ? key + suffix : key + "#" + suffix;
}

std::string CloudKitEnvironmentInfo::scopedKey(const std::string& key) { return scopedKey(key, current()); }

std::string CloudKitEnvironmentInfo::decoratedLabel(const std::string& label, bool developerID) {
  if (developerID) return label + " \u2014 Developer ID";
  if (isDevelopment()) return label + " \u2014 Development";
  return label;
}

bool QuendrixEntitlements::hasContainer(const SyncCloud& cloud, const std::string& identifier) {
  // Host, account and identifier must be filled in, so two empty identifiers do not count as a
  // match.
  return !cloud.settings.host.empty() && !cloud.settings.account.empty() && !identifier.empty() &&
         cloud.containerIdentifier == identifier;
}

// ---- the delegate of the cloud engines ----------------------------------------------

struct QuendrixSyncEngine::Delegate : cloud::SyncEngineDelegate {
  // Weak, because the cloud engines hold the delegate and the owner holds the engines: a strong
  // pointer would keep all of them alive. While a call runs, the locked copy keeps the owner
  // alive; once the owner is gone, events are dropped, no batch is made and fetch options pass
  // unchanged.
  std::weak_ptr<QuendrixSyncEngine> owner;
  void handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) override {
    if (auto o = owner.lock()) o->handleEvent(event, engine);
  }
  std::optional<cloud::RecordZoneChangeBatch> nextRecordZoneChangeBatch(const cloud::SendChangesContext& context,
                                                                        cloud::SyncEngine& engine) override {
    auto o = owner.lock();
    return o ? o->nextRecordZoneChangeBatch(context, engine) : std::nullopt;
  }
  cloud::FetchChangesOptions nextFetchChangesOptions(const cloud::FetchChangesContext& context,
                                                     cloud::SyncEngine& engine) override {
    auto o = owner.lock();
    return o ? o->narrowedFetchOptions(context.options, engine) : context.options;
  }
};

// A background loop of one run: cancelled by a new interval or a stop.
struct QuendrixSyncEngine::Run {
  // cancel sets the flag before it ends the sleep, so a callback set off by the cancelled sleep
  // already sees it. mu covers sleep, which runPeriodicCheck replaces in each round.
  std::atomic<bool> cancelled{false};
  std::mutex mu;
  std::shared_ptr<platform::DelayedPost> sleep;
  void cancel() {
    cancelled = true;
    std::lock_guard lock(mu);
    if (sleep) sleep->cancel();
  }
};

// ---- creation, start and stop --------------------------------------------------------

QuendrixSyncEngine::QuendrixSyncEngine(QuendrixSyncConfiguration configuration, std::weak_ptr<SyncRecordSource> source,
                                       std::weak_ptr<SyncDownstreamApplying> downstream,
                                       std::weak_ptr<SyncStateStore> stateStore)
    : configuration_(std::move(configuration)),
      source_(std::move(source)),
      downstream_(std::move(downstream)),
      stateStore_(std::move(stateStore)) {}

std::shared_ptr<QuendrixSyncEngine> QuendrixSyncEngine::make(QuendrixSyncConfiguration configuration,
                                                             std::weak_ptr<SyncRecordSource> source,
                                                             std::weak_ptr<SyncDownstreamApplying> downstream,
                                                             std::weak_ptr<SyncStateStore> stateStore) {
  // The gate and the delegate need a weak pointer to this object, which exists once a shared_ptr
  // owns it. That is why they are made here and not in the constructor, and why an engine has to
  // come from make.
  std::shared_ptr<QuendrixSyncEngine> e(
      new QuendrixSyncEngine(std::move(configuration), std::move(source), std::move(downstream), std::move(stateStore)));
  const auto& c = e->configuration_;
  // When the check fails container_ stays empty, and that alone switches sync off: start then
  // answers unavailable. With a setting other than automatic the container is taken without this
  // test.
  if (c.entitlementCheck == SyncEntitlementCheck::automatic &&
      !QuendrixEntitlements::hasContainer(c.cloud, c.containerIdentifier)) {
    e->log("container " + c.containerIdentifier +
           " is not configured (no cloud host and account for it) \u2014 sync off (the app runs anyway)");
  } else {
    e->container_ = c.cloud;
  }
  std::weak_ptr<QuendrixSyncEngine> weak = e;
  e->gate_ = std::make_unique<SchemaFieldGate>(c.schemaGate, [weak](const std::string& line) {
    if (auto o = weak.lock()) o->log(line);
  });
  e->delegate_ = std::make_shared<Delegate>();
  e->delegate_->owner = e;
  return e;
}

QuendrixSyncEngine::~QuendrixSyncEngine() {
  std::shared_ptr<Run> periodic;
  {
    std::lock_guard lock(lock_);
    periodic = std::move(periodicTask_);
  }
  // The periodic callback holds this engine weakly and would end at its next wake-up anyway;
  // cancelling ends its sleep now.
  if (periodic) periodic->cancel();
}

void QuendrixSyncEngine::log(const std::string& message) const {
  if (configuration_.log) configuration_.log(configuration_.logPrefix + ": " + message);
}

void QuendrixSyncEngine::report(const SyncActivity& activity) const {
  if (hooks.onActivityChanged) hooks.onActivityChanged(activity);
}

cloud::AccountStatus QuendrixSyncEngine::accountStatus(std::optional<cloud::CloudError>* why) {
  if (!container_) return cloud::AccountStatus::couldNotDetermine;
  // Without a password no server is asked. Callers tell this case from an account the server
  // refused by testing the password themselves.
  if (!container_->password) return cloud::AccountStatus::noAccount;
  cloud::CloudClient client(container_->settings, *container_->password);
  // Turns the client's callback into a blocking call. The callback refers to the local promise, so
  // the wait below is what keeps it valid. A caller must not sit on a thread that the client needs
  // to deliver its answer.
  std::promise<std::pair<cloud::AccountStatus, std::optional<cloud::CloudError>>> p;
  client.accountStatus([&](cloud::AccountStatus s, std::optional<cloud::CloudError> e) { p.set_value({s, e}); });
  auto [status, error] = p.get_future().get();
  // Handed out before the status is judged, so start also gets the reason when the status could
  // not be determined.
  if (why) *why = error;
  if (error && status == cloud::AccountStatus::couldNotDetermine) {
    log("account status unreadable \u2014 " + error->localizedDescription);
    return cloud::AccountStatus::couldNotDetermine;
  }
  return status;
}

namespace {

bool syncEngineLostConnection(cloud::ErrorCode code) {
  // These three codes mean that no server answered. Other transient codes come from a server that
  // did answer, and are told to the application as a refusal, not as a lost connection.
  return code == cloud::ErrorCode::networkUnavailable || code == cloud::ErrorCode::networkFailure ||
         code == cloud::ErrorCode::serviceUnavailable;
}

// Why an account that is not available cannot sync.
SyncActivity::Problem syncEngineAccountProblem(cloud::AccountStatus status, bool hasPassword,
                                               const std::optional<cloud::CloudError>& why) {
  using P = SyncActivity::Problem;
  // Tested first, since without a password the status says nothing about the server.
  if (!hasPassword) return P::noPassword;
  // A server that answered but takes nothing of the account now (no
  // connection slot free, no room): it refuses for now, it is not away.
  if (status == cloud::AccountStatus::couldNotDetermine && why && cloud::isTransient(why->code) &&
      !syncEngineLostConnection(why->code))
    return P::serverRefused;
  // The undetermined cases left here are a lost connection, an error that is not transient, or no
  // error at all.
  if (status == cloud::AccountStatus::couldNotDetermine || status == cloud::AccountStatus::temporarilyUnavailable)
    return P::serverUnreachable;
  // The server says the same for a wrong password and for a role it does not
  // have; a role that logs in without an account has no error.
  if (why && why->code == cloud::ErrorCode::permissionFailure &&
      why->userInfo.find("password authentication failed") != std::string::npos)
    return P::passwordRefused;
  return P::noAccount;
}

const char* syncEngineProblemName(SyncActivity::Problem problem) {
  using P = SyncActivity::Problem;
  switch (problem) {
    case P::noPassword: return "no password";
    case P::passwordRefused: return "password refused";
    case P::noAccount: return "no account on the server";
    case P::serverUnreachable: return "server unreachable";
    case P::connectionLost: return "connection lost";
    case P::serverRefused: return "refused by the server";
    case P::none: break;
  }
  return "unknown";
}

}  // namespace

// The caller holds lock_. Records what a contact with the server showed, for settledActivity to
// report, and answers true just for a lost connection. Example: a send refused for lack of
// resources sets serverRefusal_; a later good fetch clears connectionProblem_ but leaves the
// refusal, so the activity still says why saves wait, until a send goes through.
bool QuendrixSyncEngine::noteServerReached(const std::optional<cloud::CloudError>& error, bool sending) {
  if (!error) {
    connectionProblem_.reset();
    if (sending) serverRefusal_.reset();
    return false;
  }
  if (syncEngineLostConnection(error->code)) {
    connectionProblem_ = error->localizedDescription;
    return true;
  }
  // The server answered.
  connectionProblem_.reset();
  // (A send's refusal stays until a send goes through: so only a send's.)
  if (error->code == cloud::ErrorCode::serverOutOfResources ||
      (sending && error->code == cloud::ErrorCode::serverEndedStatement))
    serverRefusal_ = error->explained();
  return false;
}

void QuendrixSyncEngine::reportFailure(const cloud::CloudError& error) {
  std::optional<cloud::Date> last;
  bool lost;
  {
    std::lock_guard lock(lock_);
    // State and date are read under one lock and reported after it, because the hook may call back
    // into this object.
    lost = noteServerReached(error);
    last = lastSyncDate_;
  }
  if (lost) report(SyncActivity::failed(error.localizedDescription, SyncActivity::Problem::connectionLost, last));
  else report(SyncActivity::failed(error.explained()));
}

// A missing store, a missing key and unreadable bytes all end in no state, which lets the cloud
// engine begin from zero. Of these just the unreadable bytes are logged, since the others are
// normal at a first start.
std::optional<cloud::SyncEngineState::Serialization> QuendrixSyncEngine::loadEngineState(const std::string& key) {
  auto store = stateStore_.lock();
  if (!store) return std::nullopt;
  auto bytes = store->loadState(key);
  if (!bytes) return std::nullopt;
  auto serialization = storedSerialization(*bytes);
  if (!serialization) log("engine state unreadable (" + key + ") \u2014 starting from zero");
  return serialization;
}

std::optional<cloud::SyncEngineState::Serialization> QuendrixSyncEngine::storedSerialization(const std::string& bytes) {
  // Expects an object with a text under "serialization". Broken JSON, a missing member and a
  // member of another type all throw, and all become "no state" here.
  try {
    const auto j = nlohmann::json::parse(bytes);
    return cloud::SyncEngineState::Serialization{j.at("serialization").get<std::string>()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string QuendrixSyncEngine::storedSerializationBytes(const cloud::SyncEngineState::Serialization& serialization) {
  nlohmann::json j;
  j["serialization"] = serialization.data;
  // dump throws on text that is not valid UTF-8 unless told otherwise; with replace it writes the
  // replacement character, so saving the state cannot fail on such a byte.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::map<std::string, cloud::ChangeToken> QuendrixSyncEngine::storedFetchTokens(const std::string& bytes) {
  std::map<std::string, cloud::ChangeToken> out;
  try {
    const auto j = nlohmann::json::parse(bytes);
    const auto& tokens = j.at("tokens");
    if (!tokens.is_object()) return {};
    for (const auto& [k, v] : tokens.items()) out[k] = cloud::ChangeToken{v.get<std::string>()};
  } catch (const std::exception&) {
    // One bad entry discards the whole map, including tokens read before it. The next explicit
    // fetch then starts from the beginning, which costs traffic but leaves out no change.
    return {};
  }
  return out;
}

std::string QuendrixSyncEngine::storedFetchTokensBytes(const std::map<std::string, cloud::ChangeToken>& tokens) {
  nlohmann::json j;
  j["tokens"] = nlohmann::json::object();
  for (const auto& [k, t] : tokens) j["tokens"][k] = t.opaque;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SyncActivity QuendrixSyncEngine::start() {
  // One start at a time: two at once (the launch's and an activation's) would
  // each make an engine, and both would send the same records.
  std::lock_guard starting(startLock_);
  if (!container_) {
    report(SyncActivity::unavailable());
    return SyncActivity::unavailable();
  }
  std::optional<cloud::CloudError> why;
  const auto status = accountStatus(&why);
  if (status != cloud::AccountStatus::available) {
    // An engine that is still running must not go on with an account that is gone. stop does not
    // take startLock_, so it can be called from here. It reports stopped first, which makes the
    // waiting activity below the last one the application hears.
    stop();
    const auto problem = syncEngineAccountProblem(status, container_->password.has_value(), why);
    SyncActivity waiting = SyncActivity::waitingForAccount(problem);
    // serverRefused is answered just where an error was present, so why holds a value here.
    if (problem == SyncActivity::Problem::serverRefused) waiting.message = why->localizedDescription;
    report(waiting);
    log("no cloud account available (status " + std::to_string(static_cast<int>(status)) + ", " +
        syncEngineProblemName(problem) + ") \u2014 engine off");
    return waiting;
  }
  bool running, paused;
  {
    std::lock_guard lock(lock_);
    running = privateEngine_ != nullptr;
    paused = quotaPaused_;
  }
  // A start of a running engine makes nothing new; it serves as a nudge. It releases saves held
  // since the storage was full and reports idle with the last sync date.
  if (running) {
    if (paused) resumeSending();
    std::optional<cloud::Date> last;
    {
      std::lock_guard lock(lock_);
      last = lastSyncDate_;
    }
    report(SyncActivity::idle(last));
    return SyncActivity::idle(last);
  }
  // A new run tries the closed fields again, as the schema may have gained them since. Those still
  // missing are closed again by the next refusal.
  gate_->reopenAll();
  auto configure = [&](cloud::DatabaseScope scope, const std::string& key) {
    cloud::SyncEngineConfiguration c;
    c.settings = container_->settings;
    c.password = *container_->password;
    c.scope = scope;
    c.stateSerialization = loadEngineState(key);
    c.delegate = delegate_;
    c.automaticallySync = configuration_.automaticallySync;
    return c;
  };
  // The configurations are built before lock_ is taken, because loading the stored state calls the
  // application's store.
  auto privateConfig = configure(cloud::DatabaseScope::privateScope, configuration_.privateStateKey);
  std::optional<cloud::SyncEngineConfiguration> sharedConfig;
  if (configuration_.usesSharedDatabase)
    sharedConfig = configure(cloud::DatabaseScope::sharedScope, configuration_.sharedStateKey);
  // These clients serve the explicit fetch (explicitFetchBody); the engines get the settings and
  // the password through their own configuration.
  auto privateDb = std::make_shared<cloud::CloudClient>(container_->settings, *container_->password,
                                                        cloud::DatabaseScope::privateScope);
  std::shared_ptr<cloud::CloudClient> sharedDb;
  if (sharedConfig)
    sharedDb = std::make_shared<cloud::CloudClient>(container_->settings, *container_->password,
                                                    cloud::DatabaseScope::sharedScope);
  long long generation;
  {
    // Databases, engines and generation change in one step. An event that a new engine raises on
    // another thread waits for this lock in handleEvent and then finds its engine installed;
    // without that it would be dropped as coming from an old run.
    std::lock_guard lock(lock_);
    privateDatabase_ = privateDb;
    sharedDatabase_ = sharedDb;
    privateEngine_ = cloud::SyncEngine::make(std::move(privateConfig));
    sharedEngine_ = sharedConfig ? cloud::SyncEngine::make(std::move(*sharedConfig)) : nullptr;
    // The new number makes the timers and fetches of earlier runs recognise themselves as
    // outdated.
    generation = ++runGeneration_;
  }
  std::weak_ptr<QuendrixSyncEngine> weak = weak_from_this();
  // The 2 seconds match the first entry of kWakeUps in runLaunchFetchStep, which computes its
  // further delays from there.
  syncEngineAfter(2, [weak, generation](bool) {
    if (auto o = weak.lock()) o->runLaunchFetchStep(generation, 0);
  });
  startPeriodic(generation);
  log("engine on " + configuration_.containerIdentifier + " (" +
      (configuration_.usesSharedDatabase ? "private + shared" : "private") + ") \u2014 cloud " +
      CloudKitEnvironmentInfo::rawValue(CloudKitEnvironmentInfo::current()) + " (" +
      CloudKitEnvironmentInfo::currentSource() + ")");
  std::optional<cloud::Date> last;
  {
    std::lock_guard lock(lock_);
    last = lastSyncDate_;
  }
  report(SyncActivity::idle(last));
  return SyncActivity::idle(last);
}

// Ends the run: takes the engines and the loop out under the lock, resets what belongs to the run,
// and lets the old objects go outside it. A second call finds no engine and reports nothing. The
// last sync date and the periodic interval stay for the next run.
void QuendrixSyncEngine::stop() {
  bool wasRunning;
  std::shared_ptr<cloud::SyncEngine> oldPrivate, oldShared;
  std::shared_ptr<Run> periodic;
  {
    std::lock_guard lock(lock_);
    wasRunning = privateEngine_ != nullptr;
    oldPrivate = std::move(privateEngine_);
    oldShared = std::move(sharedEngine_);
    privateEngine_.reset();
    sharedEngine_.reset();
    conflictBases_.clear();
    zoneCreationsQueued_.clear();
    quotaHeld_.clear();
    // The keys are engine addresses. Left behind, an entry could be taken for a send of a new
    // engine that happens to get the same address.
    sendsInFlight_.clear();
    sendKicksDeferred_.clear();
    // fetchRequestRunning_ is left alone on purpose: a fetch still under way clears it in
    // settleFetchFlags when it returns, and until then no second request starts beside it.
    quotaPaused_ = fetchWanted_ = fetchRerunAfterCurrent_ = false;
    connectionProblem_.reset();
    serverRefusal_.reset();
    // Work started before this point compares its number with this one and then applies, logs or
    // schedules nothing more.
    ++runGeneration_;
    periodic = std::move(periodicTask_);
    periodicTask_.reset();
  }
  if (periodic) periodic->cancel();
  // The engines end outside the lock (one may be the caller's own worker).
  oldPrivate.reset();
  oldShared.reset();
  if (wasRunning) {
    log("engine off");
    report(SyncActivity::stopped());
  }
}

bool QuendrixSyncEngine::hasPrivateEngine() const {
  std::lock_guard lock(lock_);
  return privateEngine_ != nullptr;
}

double QuendrixSyncEngine::periodicFetchInterval() const {
  std::lock_guard lock(lock_);
  return periodicFetchInterval_;
}

void QuendrixSyncEngine::setPeriodicFetchInterval(double seconds) {
  std::shared_ptr<Run> old;
  std::optional<long long> generation;
  {
    std::lock_guard lock(lock_);
    // Zero means no periodic fetch; NaN and negative values are turned into it, since
    // startPeriodic compares with zero and a NaN would pass that comparison.
    periodicFetchInterval_ = (std::isnan(seconds) || seconds < 0) ? 0 : seconds;
    old = std::move(periodicTask_);
    periodicTask_.reset();
    // Without a running engine just the value is stored, and the next start reads it.
    if (privateEngine_) generation = runGeneration_;
  }
  if (old) old->cancel();
  if (generation) startPeriodic(*generation);
}

std::shared_ptr<cloud::SyncEngine> QuendrixSyncEngine::privateEngine() const {
  std::lock_guard lock(lock_);
  return privateEngine_;
}
std::shared_ptr<cloud::SyncEngine> QuendrixSyncEngine::sharedEngine() const {
  std::lock_guard lock(lock_);
  return sharedEngine_;
}
long long QuendrixSyncEngine::runGeneration() const {
  std::lock_guard lock(lock_);
  return runGeneration_;
}
std::size_t QuendrixSyncEngine::conflictBaseCount() const {
  std::lock_guard lock(lock_);
  return conflictBases_.size();
}
bool QuendrixSyncEngine::isFetchWanted() const {
  std::lock_guard lock(lock_);
  return fetchWanted_;
}
bool QuendrixSyncEngine::isFetchRequestRunning() const {
  std::lock_guard lock(lock_);
  return fetchRequestRunning_;
}

// A snapshot for work outside the lock. The shared pointers keep the engines alive for the caller
// even when stop removes them meanwhile.
std::vector<std::shared_ptr<cloud::SyncEngine>> QuendrixSyncEngine::engines() const {
  std::lock_guard lock(lock_);
  std::vector<std::shared_ptr<cloud::SyncEngine>> out;
  if (privateEngine_) out.push_back(privateEngine_);
  if (sharedEngine_) out.push_back(sharedEngine_);
  return out;
}

std::shared_ptr<cloud::SyncEngine> QuendrixSyncEngine::route(const cloud::ZoneID& zone) const {
  std::lock_guard lock(lock_);
  // The answer is null when sync is off, and also for another owner's zone when the shared
  // database is not used. The queueing methods pass over the records of such zones.
  return syncEngineOwnZone(zone) ? privateEngine_ : sharedEngine_;
}

std::string QuendrixSyncEngine::stateKey(cloud::DatabaseScope scope) const {
  return scope == cloud::DatabaseScope::sharedScope ? configuration_.sharedStateKey : configuration_.privateStateKey;
}

// ---- sends --------------------------------------------------------------------------------

void QuendrixSyncEngine::scheduleSendKick() {
  {
    std::lock_guard lock(lock_);
    // One timer gathers a burst: a hundred calls within kSendKickDelay lead to one runSendKick.
    // The flag is cleared when that runs, so a change queued later gets a timer of its own.
    if (!privateEngine_ || sendKickScheduled_) return;
    sendKickScheduled_ = true;
  }
  std::weak_ptr<QuendrixSyncEngine> weak = weak_from_this();
  syncEngineAfter(kSendKickDelay, [weak](bool) {
    if (auto o = weak.lock()) o->runSendKick();
  });
}

void QuendrixSyncEngine::kick() {
  // With automatic sync off, queued changes schedule no send themselves; they stay pending for
  // sendAllNow or for a kick with another cause, such as a sign-in.
  if (configuration_.automaticallySync) scheduleSendKick();
}

void QuendrixSyncEngine::runSendKick() {
  std::vector<std::shared_ptr<cloud::SyncEngine>> list;
  {
    std::lock_guard lock(lock_);
    // Cleared before the pending lists are read: a change added from now on schedules a new kick
    // and cannot fall between the two.
    sendKickScheduled_ = false;
    if (privateEngine_) list.push_back(privateEngine_);
    if (sharedEngine_) list.push_back(sharedEngine_);
  }
  for (auto& engine : list) {
    if (engine->state().pendingRecordZoneChanges().empty() && engine->state().pendingDatabaseChanges().empty())
      continue;
    {
      std::lock_guard lock(lock_);
      auto it = sendsInFlight_.find(engine.get());
      // An engine that is already sending is not asked again. The kick is remembered, and
      // didSendChanges schedules it when that send ends. Once a send is kStaleSendSeconds old its
      // end is no longer waited for: the entry is removed and a new send begins.
      if (it != sendsInFlight_.end() && syncEngineClock() - it->second < kStaleSendSeconds) {
        sendKicksDeferred_.insert(engine.get());
        continue;
      }
      if (it != sendsInFlight_.end()) sendsInFlight_.erase(it);
    }
    if (auto e = engine->sendChanges()) log("send kick failed \u2014 " + e->localizedDescription);
  }
}

void QuendrixSyncEngine::sendAllNow() {
  for (auto& engine : engines()) {
    // Sends on the caller's thread, without looking at sends in flight. The first failure ends the
    // loop, so a failing private engine leaves the shared one untried.
    if (auto e = engine->sendChanges()) {
      log("send failed \u2014 " + e->localizedDescription);
      reportFailure(*e);
      return;
    }
  }
}

SyncActivity QuendrixSyncEngine::settledActivity() const {
  std::lock_guard lock(lock_);
  // The order is the rule: full storage hides a lost connection, which hides a refusal, and idle
  // is left when none of them holds. Thus a good fetch during a quota pause still reports the full
  // storage.
  if (quotaPaused_) return SyncActivity::failed("cloud storage full");
  if (connectionProblem_)
    return SyncActivity::failed(*connectionProblem_, SyncActivity::Problem::connectionLost, lastSyncDate_);
  if (serverRefusal_) return SyncActivity::failed(*serverRefusal_, SyncActivity::Problem::serverRefused, lastSyncDate_);
  return SyncActivity::idle(lastSyncDate_);
}

// ---- pending changes ----------------------------------------------------------------------

namespace {

std::map<cloud::ZoneID, std::vector<cloud::RecordID>> syncEngineByZone(const std::vector<cloud::RecordID>& ids,
                                                                       std::vector<cloud::ZoneID>& order) {
  std::map<cloud::ZoneID, std::vector<cloud::RecordID>> out;
  for (const auto& id : ids) {
    // The map sorts by zone, so order keeps the sequence in which zones first appear. For records
    // in zones B, A, B it becomes B, A, and the group of B holds two records.
    if (!out.count(id.zone)) order.push_back(id.zone);
    out[id.zone].push_back(id);
  }
  return out;
}

}  // namespace

void QuendrixSyncEngine::queueSaves(const std::vector<cloud::RecordID>& ids) {
  {
    std::lock_guard lock(lock_);
    // While paused, new saves join the held ones and do not reach an engine, where they would meet
    // the full storage again. resumeSending queues them.
    if (quotaPaused_) {
      quotaHeld_.insert(ids.begin(), ids.end());
      return;
    }
  }
  std::vector<cloud::ZoneID> order;
  auto groups = syncEngineByZone(ids, order);
  bool any = false;
  for (const auto& zone : order) {
    auto engine = route(zone);
    if (!engine) continue;
    // The creation of the zone is queued before its first save, or the save would meet no zone.
    queueZoneCreation(zone, *engine);
    std::vector<cloud::PendingRecordZoneChange> changes;
    for (const auto& id : groups[zone]) changes.push_back(cloud::PendingRecordZoneChange::save(id));
    engine->state().addPendingRecordZoneChanges(changes);
    any = true;
  }
  if (any) kick();
}

void QuendrixSyncEngine::queueZoneCreation(const cloud::ZoneID& zone, cloud::SyncEngine& engine) {
  {
    std::lock_guard lock(lock_);
    // Test and mark are one step under the lock, so two threads saving to the same new zone queue
    // one creation. The mark is removed when the zone is deleted or its creation fails, which lets
    // the next save queue it again.
    if (!zoneCreationsQueued_.insert(zone).second) return;
  }
  engine.state().addPendingDatabaseChanges({cloud::PendingDatabaseChange::save(zone)});
  log("zone " + zone.name + " queued for creation");
}

void QuendrixSyncEngine::queueDeletions(const std::vector<cloud::RecordID>& ids) {
  {
    std::lock_guard lock(lock_);
    // A save held for the quota would otherwise be queued again by resumeSending and bring the
    // deleted record back. Deletions themselves are not held during a pause, since they need no
    // room.
    for (const auto& id : ids) quotaHeld_.erase(id);
  }
  std::vector<cloud::ZoneID> order;
  auto groups = syncEngineByZone(ids, order);
  bool any = false;
  for (const auto& zone : order) {
    auto engine = route(zone);
    if (!engine) continue;
    std::vector<cloud::PendingRecordZoneChange> saves, deletes;
    for (const auto& id : groups[zone]) {
      saves.push_back(cloud::PendingRecordZoneChange::save(id));
      deletes.push_back(cloud::PendingRecordZoneChange::remove(id));
    }
    // A save still waiting in the engine is withdrawn before its deletion is added, so the two do
    // not contradict each other in the pending list.
    engine->state().removePendingRecordZoneChanges(saves);
    engine->state().addPendingRecordZoneChanges(deletes);
    any = true;
  }
  if (any) kick();
}

void QuendrixSyncEngine::cancelSaves(const std::vector<cloud::RecordID>& ids) {
  std::vector<cloud::ZoneID> order;
  auto groups = syncEngineByZone(ids, order);
  for (const auto& zone : order) {
    auto engine = route(zone);
    if (!engine) continue;
    std::vector<cloud::PendingRecordZoneChange> saves;
    for (const auto& id : groups[zone]) saves.push_back(cloud::PendingRecordZoneChange::save(id));
    // Pending deletions of the same records stay queued.
    engine->state().removePendingRecordZoneChanges(saves);
  }
  std::lock_guard lock(lock_);
  for (const auto& id : ids) {
    // The conflict base goes as well: a later save of the record begins from what the state store
    // knows, not from the copy of an abandoned conflict.
    conflictBases_.erase(id);
    quotaHeld_.erase(id);
  }
}

bool QuendrixSyncEngine::hasPendingSave(const cloud::RecordID& id) const {
  {
    std::lock_guard lock(lock_);
    // During a quota pause the saves sit in quotaHeld_ and not in an engine, yet for the caller
    // they are still pending.
    if (quotaHeld_.count(id)) return true;
  }
  auto engine = route(id.zone);
  if (!engine) return false;
  const auto pending = engine->state().pendingRecordZoneChanges();
  return std::find(pending.begin(), pending.end(), cloud::PendingRecordZoneChange::save(id)) != pending.end();
}

long long QuendrixSyncEngine::pendingChangeCount() const {
  long long n = 0;
  // Counts saves and deletions of both engines. Saves held for the quota and zone creations are
  // not in this number.
  for (auto& e : engines()) n += static_cast<long long>(e->state().pendingRecordZoneChanges().size());
  return n;
}

void QuendrixSyncEngine::removeQueuedChanges(const cloud::ZoneID& zone) {
  for (auto& engine : engines()) {
    std::vector<cloud::PendingRecordZoneChange> drop;
    for (const auto& c : engine->state().pendingRecordZoneChanges())
      if (c.recordID.zone == zone) drop.push_back(c);
    if (drop.empty()) continue;
    engine->state().removePendingRecordZoneChanges(drop);
    log(std::to_string(drop.size()) + " queued changes for " + zone.name + " removed (zone migration)");
  }
  std::lock_guard lock(lock_);
  // Without the mark the next save to this zone queues its creation afresh.
  zoneCreationsQueued_.erase(zone);
  std::erase_if(quotaHeld_, [&](const cloud::RecordID& id) { return id.zone == zone; });
}

bool QuendrixSyncEngine::isQuotaPaused() const {
  std::lock_guard lock(lock_);
  return quotaPaused_;
}

void QuendrixSyncEngine::pauseSendingForQuota(const std::optional<cloud::RecordID>& id, cloud::SyncEngine& engine) {
  std::vector<cloud::PendingRecordZoneChange> held;
  // Saves are moved out of the engine so that it stops retrying them; its deletions stay and can
  // still go through.
  for (const auto& c : engine.state().pendingRecordZoneChanges())
    if (c.kind == cloud::PendingRecordZoneChange::Kind::saveRecord) held.push_back(c);
  // The refused save is added by name in case the engine no longer lists it as pending.
  if (id) held.push_back(cloud::PendingRecordZoneChange::save(*id));
  engine.state().removePendingRecordZoneChanges(held);
  bool wasPaused;
  {
    std::lock_guard lock(lock_);
    wasPaused = quotaPaused_;
    quotaPaused_ = true;
    for (const auto& c : held) quotaHeld_.insert(c.recordID);
  }
  // Several records refused in one send are logged and reported once, while the hook below is
  // called for each refusal.
  if (!wasPaused) {
    log("cloud storage full \u2014 sending paused until the app asks to retry");
    report(SyncActivity::failed("cloud storage full"));
  }
  // (A zone's refusal is told with an empty record id.)
  if (hooks.onQuotaExceeded) hooks.onQuotaExceeded(id.value_or(cloud::RecordID{}));
}

void QuendrixSyncEngine::resumeSending() {
  std::vector<cloud::RecordID> held;
  {
    std::lock_guard lock(lock_);
    if (!quotaPaused_) return;
    // Has to be cleared before queueSaves below, which would otherwise put the same records back
    // among the held ones.
    quotaPaused_ = false;
    held.assign(quotaHeld_.begin(), quotaHeld_.end());
    quotaHeld_.clear();
  }
  log("sending resumed (" + std::to_string(held.size()) + " held saves queued again)");
  queueSaves(held);
  std::optional<cloud::Date> last;
  {
    std::lock_guard lock(lock_);
    last = lastSyncDate_;
  }
  report(SyncActivity::idle(last));
}

// ---- batches and conflicts ------------------------------------------------------------

std::optional<cloud::RecordZoneChangeBatch> QuendrixSyncEngine::nextRecordZoneChangeBatch(
    const cloud::SendChangesContext& context, cloud::SyncEngine& engine) {
  std::vector<cloud::PendingRecordZoneChange> kept;
  for (const auto& c : engine.state().pendingRecordZoneChanges())
    if (context.options.scope.contains(c)) kept.push_back(c);
  // No batch tells the engine that nothing in the requested scope is left to send.
  if (kept.empty()) return std::nullopt;
  std::weak_ptr<QuendrixSyncEngine> weak = weak_from_this();
  auto strong = engine.shared_from_this();
  // Records are built when the batch asks for them, one id at a time. The batch holds the cloud
  // engine strongly, because recordToSend changes its pending list, and this object weakly, so a
  // batch does not prolong its life.
  return cloud::RecordZoneChangeBatch::make(kept, [weak, strong](const cloud::RecordID& id) -> std::optional<cloud::Record> {
    auto o = weak.lock();
    if (!o) return std::nullopt;
    return o->recordToSend(id, *strong);
  });
}

std::optional<cloud::Record> QuendrixSyncEngine::recordToSend(const cloud::RecordID& id, cloud::SyncEngine& engine) {
  // Where no record can be built the save leaves the pending list; left there, it would be asked
  // for again in the next batch. This happens without a source, without a type, with a missing
  // payload and with nothing to send.
  auto drop = [&] { engine.state().removePendingRecordZoneChanges({cloud::PendingRecordZoneChange::save(id)}); };
  auto source = source_.lock();
  if (!source) {
    drop();
    return std::nullopt;
  }
  auto type = source->recordType(id);
  if (!type) {
    drop();
    return std::nullopt;
  }
  cloud::Record record = baseRecord(id, *type);
  SyncRecordPopulation population = SyncRecordPopulation::ready;
  // Through the gate, not straight from the source, so that fields the server's schema refused are
  // left out for the record types that allow it.
  auto stripped = gate_->populate(record, *source, population);
  if (population == SyncRecordPopulation::payloadMissing) {
    drop();
    if (hooks.onPayloadMissing) hooks.onPayloadMissing(id);
    return std::nullopt;
  }
  if (population == SyncRecordPopulation::nothingToSend) {
    drop();
    return std::nullopt;
  }
  // The record is still sent; the hook tells the application which of its fields did not go along.
  if (!stripped.empty() && hooks.onFieldsStripped) hooks.onFieldsStripped(id, stripped);
  return record;
}

cloud::Record QuendrixSyncEngine::baseRecord(const cloud::RecordID& id, const std::string& type) {
  {
    std::lock_guard lock(lock_);
    auto it = conflictBases_.find(id);
    // The server's copy from a conflict comes first, because a save built on the older known
    // version would be refused again. Next comes the known record if its type is the same, and
    // last a blank record without a change tag.
    if (it != conflictBases_.end()) return it->second;
  }
  if (auto store = stateStore_.lock()) {
    auto known = store->lastKnownRecord(id);
    if (known && known->recordType() == type) return *known;
  }
  return cloud::Record(type, id);
}

void QuendrixSyncEngine::keepConflictBaseLocked(const cloud::Record& server) {
  // The caller holds lock_. At the limit the whole map is emptied, then the new base is put in, so
  // one entry remains. Records that lose their base fall back on the version in the state store;
  // at worst they meet one more conflict.
  if (conflictBases_.size() >= kMaxConflictBases) conflictBases_.clear();
  cloud::Record base = server;
  // Afterwards just the values the source fills in count as changed, not those that came from the
  // server.
  base.clearChangedKeys();
  conflictBases_.insert_or_assign(server.recordID(), std::move(base));
}

void QuendrixSyncEngine::resolveServerRecordChanged(const cloud::Record& failed, const cloud::CloudError& error,
                                                    cloud::SyncEngine& engine) {
  const auto id = failed.recordID();
  const auto save = cloud::PendingRecordZoneChange::save(id);
  // Without the server's version there is nothing to build a retry on, so the save is given up.
  if (!error.serverRecord) {
    engine.state().removePendingRecordZoneChanges({save});
    return;
  }
  const cloud::Record server = *error.serverRecord;
  {
    std::lock_guard lock(lock_);
    // Kept before the downstream is asked, so a batch built meanwhile already starts from the
    // server's version.
    keepConflictBaseLocked(server);
  }
  if (auto store = stateStore_.lock()) store->recordWasSaved(server);
  // Retry is also what happens when no downstream is installed, so a conflict then costs no local
  // change.
  auto resolution = SyncConflictResolution::retry;
  if (auto d = downstream_.lock())
    resolution = d->resolveConflict(
        SyncSaveConflict{SyncSaveConflict::ServerRecordChanged{std::make_shared<const cloud::Record>(server)}},
        engine.databaseScope());
  if (resolution == SyncConflictResolution::drop) {
    {
      std::lock_guard lock(lock_);
      conflictBases_.erase(id);
    }
    engine.state().removePendingRecordZoneChanges({save});
    return;
  }
  // The retry goes through recordToSend again: baseRecord finds the server's copy kept above, and
  // the source fills its current values into it.
  engine.state().addPendingRecordZoneChanges({save});
  kick();
}

void QuendrixSyncEngine::resolveRecordDeleted(const cloud::RecordID& id, cloud::SyncEngine& engine) {
  const auto save = cloud::PendingRecordZoneChange::save(id);
  {
    std::lock_guard lock(lock_);
    // Base and stored tag describe a version the server no longer has. They go first, so that a
    // retry does not build on them and meet the same refusal.
    conflictBases_.erase(id);
  }
  if (auto store = stateStore_.lock()) store->forgetRecord(id);
  auto resolution = SyncConflictResolution::retry;
  if (auto d = downstream_.lock())
    resolution = d->resolveConflict(SyncSaveConflict{SyncSaveConflict::RecordDeletedOnServer{id}},
                                    engine.databaseScope());
  if (resolution == SyncConflictResolution::drop) {
    engine.state().removePendingRecordZoneChanges({save});
    return;
  }
  engine.state().addPendingRecordZoneChanges({save});
  kick();
}

// ---- fetches ------------------------------------------------------------------------------

std::set<cloud::ZoneID> QuendrixSyncEngine::zonesExcludedFromFetch(cloud::SyncEngine& engine) const {
  // Fixed exclusions first. A rule by name can be applied just to zones whose ids are known, so it
  // is tried here on those with unfetched changes; callers test other zones by name when they come
  // up.
  std::set<cloud::ZoneID> out = configuration_.excludedZoneIDs;
  if (configuration_.excludesZoneNamed)
    for (const auto& z : engine.state().zoneIDsWithUnfetchedServerChanges())
      if (configuration_.excludesZoneNamed(z.name)) out.insert(z);
  return out;
}

bool QuendrixSyncEngine::isFetchableZone(const cloud::ZoneID& zone, bool inPrivate,
                                         const std::set<cloud::ZoneID>& excluded) const {
  // A zone with the current user's owner belongs to the private engine and another owner's to the
  // shared one, so a configured list can name both kinds.
  return syncEngineOwnZone(zone) == inPrivate && !excluded.count(zone) &&
         !(configuration_.excludesZoneNamed && configuration_.excludesZoneNamed(zone.name));
}

cloud::FetchChangesOptions QuendrixSyncEngine::narrowedFetchOptions(const cloud::FetchChangesOptions& options,
                                                                    cloud::SyncEngine& engine) const {
  using Kind = cloud::FetchScope::Kind;
  const auto excluded = zonesExcludedFromFetch(engine);
  const bool inPrivate = engine.databaseScope() == cloud::DatabaseScope::privateScope;
  const auto& in = options.scope;
  auto listed = [](const std::vector<cloud::ZoneID>& l, const cloud::ZoneID& z) {
    return std::find(l.begin(), l.end(), z) != l.end();
  };
  cloud::FetchChangesOptions out = options;
  // With a fixed list of zones the answer is always a list. For a configured A, B, C: a request
  // for all gives A, B, C; all except B gives A, C; the zones C and D give C. When nothing remains
  // the list is empty, not turned back into all zones.
  if (!configuration_.fetchScope.allZones) {
    std::vector<cloud::ZoneID> allowed;
    for (const auto& z : configuration_.fetchScope.only)
      if (isFetchableZone(z, inPrivate, excluded)) allowed.push_back(z);
    std::vector<cloud::ZoneID> zones;
    if (in.kind == Kind::allExcluding) {
      for (const auto& z : allowed)
        if (!listed(in.zones, z)) zones.push_back(z);
    } else if (in.kind == Kind::zoneIDs) {
      for (const auto& z : in.zones)
        if (listed(allowed, z)) zones.push_back(z);
    } else {
      zones = allowed;
    }
    out.scope = cloud::FetchScope::zoneIDs(std::move(zones));
    return out;
  }
  if (excluded.empty() && !configuration_.excludesZoneNamed) return options;
  switch (in.kind) {
    case Kind::all:
      // With no zone to exclude at the moment the scope stays all; an empty exclusion list would
      // add nothing.
      if (!excluded.empty()) out.scope = cloud::FetchScope::allExcluding({excluded.begin(), excluded.end()});
      break;
    case Kind::allExcluding: {
      // The exclusions of the request and those of the configuration are joined, without naming a
      // zone twice.
      std::vector<cloud::ZoneID> zones = in.zones;
      for (const auto& z : excluded)
        if (!listed(zones, z)) zones.push_back(z);
      out.scope = cloud::FetchScope::allExcluding(std::move(zones));
      break;
    }
    case Kind::zoneIDs: {
      std::vector<cloud::ZoneID> zones;
      for (const auto& z : in.zones)
        if (!excluded.count(z) && !(configuration_.excludesZoneNamed && configuration_.excludesZoneNamed(z.name)))
          zones.push_back(z);
      out.scope = cloud::FetchScope::zoneIDs(std::move(zones));
      break;
    }
  }
  return out;
}

std::optional<QuendrixSyncEngine::ExplicitFetchOutcome> QuendrixSyncEngine::fetchAllDatabases() {
  ExplicitFetchOutcome total;
  bool failed = false;
  long long generation;
  {
    std::lock_guard lock(lock_);
    // Read before the list of engines. If a restart falls between the two, the number is too old
    // for the new engines and their changes are withheld; the other way round an old engine could
    // pass under a new number.
    generation = runGeneration_;
  }
  for (auto& engine : engines()) {
    cloud::FetchChangesOptions options;
    // Two steps for each engine: its own fetch, then the explicit one. An error of the first is
    // reported but does not skip the second, and it is the second that decides whether the whole
    // fetch succeeded.
    auto error = engine->fetchChanges(narrowedFetchOptions(options, *engine));
    {
      // An account change during the fetch stopped this run.
      std::lock_guard lock(lock_);
      if (engine != privateEngine_ && engine != sharedEngine_) return std::nullopt;
    }
    if (error) {
      log("fetch failed \u2014 " + error->localizedDescription);
      reportFailure(*error);
    }
    auto outcome = explicitFetch(*engine, generation);
    if (!outcome) {
      failed = true;
      // The other engine still gets its turn, but the caller is told of a failure, so a wanted
      // fetch stays wanted.
      continue;
    }
    total.zones += outcome->zones;
    total.changed += outcome->changed;
    total.deleted += outcome->deleted;
  }
  if (failed) return std::nullopt;
  return total;
}

std::optional<QuendrixSyncEngine::ExplicitFetchOutcome> QuendrixSyncEngine::explicitFetch(cloud::SyncEngine& engine,
                                                                                         long long generation) {
  std::unique_lock lock(lock_);
  // Explicit fetches run one at a time, in order of arrival, because two at once would overwrite
  // each other's tokens under the same key. Example: with ticket 8 drawn while 7 is served, this
  // call sleeps until 7 ends and raises the count to 8.
  const std::uint64_t ticket = explicitFetchNext_++;
  explicitFetchTurn_.wait(lock, [&] { return explicitFetchServing_ == ticket; });
  // Released for the whole fetch, since the body takes lock_ itself and waits on the network.
  lock.unlock();
  auto outcome = explicitFetchBody(engine, generation);
  lock.lock();
  ++explicitFetchServing_;
  lock.unlock();
  // All are woken, because each waiter looks for its own number and a single wake-up could reach
  // the wrong one.
  explicitFetchTurn_.notify_all();
  return outcome;
}

std::optional<QuendrixSyncEngine::ExplicitFetchOutcome> QuendrixSyncEngine::explicitFetchBody(
    cloud::SyncEngine& engine, long long generation) {
  const auto scope = engine.databaseScope();
  std::shared_ptr<cloud::CloudClient> database;
  {
    std::lock_guard lock(lock_);
    // The periodic loop counts its interval from the beginning of a fetch, not from its end.
    lastExplicitFetchBegan_ = syncEngineClock();
    ++explicitFetchesInFlight_;
    database = scope == cloud::DatabaseScope::sharedScope ? sharedDatabase_ : privateDatabase_;
  }
  // Failures have to leave through here. A return that left the in-flight count raised would keep
  // the periodic fetch from running again.
  auto fail = [&](const cloud::CloudError& e) -> std::optional<ExplicitFetchOutcome> {
    log("fetch failed \u2014 " + e.localizedDescription);
    reportFailure(e);
    std::lock_guard lock(lock_);
    --explicitFetchesInFlight_;
    return std::nullopt;
  };
  // A stop while this call waited for its turn has taken the database away.
  if (!database) return fail(cloud::CloudError::make(cloud::ErrorCode::operationCancelled));
  // The explicit fetch keeps its tokens apart from the engine's state, so each path advances by
  // itself and neither skips what the other has read.
  const std::string tokenKey = stateKey(scope) + ".explicitFetch";
  const auto excluded = zonesExcludedFromFetch(engine);
  auto tokens = loadExplicitFetchTokens(tokenKey);
  report(SyncActivity::fetching());
  std::vector<cloud::ZoneID> zones;
  std::optional<cloud::ChangeToken> newDatabaseToken;
  if (!configuration_.fetchScope.allZones) {
    for (const auto& z : configuration_.fetchScope.only)
      if (isFetchableZone(z, scope == cloud::DatabaseScope::privateScope, excluded)) zones.push_back(z);
    std::stable_sort(zones.begin(), zones.end(),
                     [](const cloud::ZoneID& a, const cloud::ZoneID& b) { return a.name < b.name; });
  } else {
    std::optional<cloud::ChangeToken> since;
    // Without a stored token the server is asked for the changes since the beginning, which names
    // the zones from scratch.
    if (auto it = tokens.find("#database"); it != tokens.end()) since = it->second;
    struct Out {
      std::set<cloud::ZoneID> changed;
      cloud::ChangeToken token;
      std::optional<cloud::CloudError> error;
    };
    auto run = [&](std::optional<cloud::ChangeToken> from) {
      Out out;
      // Reads page after page until the server has no more. The callbacks write to locals of this
      // round, so the wait has to come before the round ends.
      for (;;) {
        std::promise<void> finished;
        bool more = false;
        cloud::DatabaseChangesCallbacks cb;
        cb.recordZoneWithIDChanged = [&](const cloud::ZoneID& z) { out.changed.insert(z); };
        // Not used here: removed zones reach the application through the engine's own
        // fetchedDatabaseChanges event.
        cb.recordZoneWithIDWasDeleted = [](const cloud::ZoneID&, cloud::ZoneDeletionReason) {};
        cb.done = [&](const cloud::ChangeToken& t, bool m, std::optional<cloud::CloudError> e) {
          out.token = t;
          more = m;
          out.error = std::move(e);
          finished.set_value();
        };
        database->fetchDatabaseChanges(from, cb);
        finished.get_future().wait();
        if (out.error || !more) return out;
        from = out.token;
      }
    };
    Out out = run(since);
    // An expired token is answered by one run from the start. The test of since prevents a repeat
    // when there was no token to expire.
    if (out.error && out.error->code == cloud::ErrorCode::changeTokenExpired && since) out = run(std::nullopt);
    if (out.error) return fail(*out.error);
    for (const auto& z : out.changed)
      if (!excluded.count(z) && !(configuration_.excludesZoneNamed && configuration_.excludesZoneNamed(z.name)))
        zones.push_back(z);
    // Kept in memory for now. Saved at once, it would mark these zones as seen although their
    // changes might still fail to arrive below.
    newDatabaseToken = out.token;
  }
  cloud::CloudError error;
  bool withheld = false;
  auto outcome = fetchZoneChanges(zones, *database, tokens, tokenKey, error, withheld, generation);
  if (!outcome) return fail(error);
  // Withheld changes keep the database token where it was, so the same zones are listed again by
  // the next fetch.
  if (newDatabaseToken && !withheld) {
    // Read again because fetchZoneChanges has meanwhile saved zone tokens under this key; writing
    // the copy loaded at the beginning would set them back.
    auto again = loadExplicitFetchTokens(tokenKey);
    again["#database"] = *newDatabaseToken;
    saveExplicitFetchTokens(again, tokenKey);
  }
  bool current;
  {
    std::lock_guard lock(lock_);
    // A run that ended during the fetch must not move the last sync date or tell the downstream
    // that a fetch finished.
    current = runGeneration_ == generation;
    if (current) {
      lastSyncDate_ = syncEngineNow();
      noteServerReached(std::nullopt);
    }
  }
  if (auto d = downstream_.lock(); d && current) d->fetchFinished(scope);
  // settledActivity and not plain idle, so a full storage or a standing refusal stays visible
  // after a good fetch.
  report(settledActivity());
  {
    std::lock_guard lock(lock_);
    --explicitFetchesInFlight_;
  }
  outcome->zones = static_cast<long long>(zones.size());
  return outcome;
}

std::optional<QuendrixSyncEngine::ExplicitFetchOutcome> QuendrixSyncEngine::fetchZoneChanges(
    const std::vector<cloud::ZoneID>& zones, cloud::CloudClient& database,
    std::map<std::string, cloud::ChangeToken> tokens, const std::string& tokenKey, cloud::CloudError& error,
    bool& withheld, long long generation) {
  ExplicitFetchOutcome outcome;
  if (zones.empty()) return outcome;
  std::vector<cloud::ZoneID> expired;
  std::optional<cloud::CloudError> failure;
  const auto scope = database.scope();
  // One zone at a time, page by page: each page's changes go downstream
  // before the token that covers them is saved.
  for (const auto& zone : zones) {
    const std::string key = syncEngineZoneKey(zone);
    for (;;) {
      std::optional<cloud::ChangeToken> since;
      // Looked up in each round, because the previous page has moved the token forward.
      if (auto it = tokens.find(key); it != tokens.end()) since = it->second;
      std::vector<cloud::Record> changed;
      std::vector<cloud::RecordID> deleted;
      std::optional<cloud::ChangeToken> token;
      bool more = false;
      std::optional<cloud::CloudError> zoneError, done;
      std::promise<void> finished;
      cloud::ZoneChangesCallbacks cb;
      cb.recordWasChanged = [&](const cloud::Record& r) { changed.push_back(r); };
      cb.recordWithIDWasDeleted = [&](const cloud::RecordID& id) { deleted.push_back(id); };
      cb.zoneFetchCompleted = [&](const cloud::ZoneID&, const std::optional<cloud::ChangeToken>& t, bool m,
                                  const cloud::CloudError* e) {
        token = t;
        more = m;
        if (e) zoneError = *e;
      };
      cb.done = [&](std::optional<cloud::CloudError> e) {
        done = std::move(e);
        finished.set_value();
      };
      database.fetchRecordZoneChanges({zone}, {{zone, since}}, cb);
      finished.get_future().wait();
      // A partial failure merely says that a zone failed, and the zone's own error has come
      // through zoneFetchCompleted. Another overall error without a zone error counts as the error
      // of this zone.
      if (!zoneError && done && done->code != cloud::ErrorCode::partialFailure) zoneError = done;
      if (zoneError) {
        if (zoneError->code == cloud::ErrorCode::changeTokenExpired) {
          // Collected for a second pass without a token, after the other zones have had their
          // turn.
          expired.push_back(zone);
          tokens.erase(key);
        } else if (zoneError->code != cloud::ErrorCode::zoneNotFound &&
                   zoneError->code != cloud::ErrorCode::userDeletedZone && !failure) {
          // The first real failure is kept and the remaining zones are still read. A zone that no
          // longer exists is passed over and does not make the fetch fail.
          failure = zoneError;
        }
        break;
      }
      {
        // A fetch that outlived a stop hands nothing on: the changes (and the
        // token past them) are left for the next run, so a stopped
        // synchroniser never applies what the server said after its stop.
        std::lock_guard lock(lock_);
        if (runGeneration_ != generation) {
          withheld = true;
          break;
        }
      }
      outcome.changed += static_cast<long long>(changed.size());
      outcome.deleted += static_cast<long long>(deleted.size());
      deliverFetchedChanges(changed, deleted, scope);
      // The token advances when a downstream is there to take the page, or when the page was empty
      // and nobody had to.
      if (token && (downstream_.lock() || (changed.empty() && deleted.empty()))) {
        tokens[key] = *token;
        saveExplicitFetchTokens(tokens, tokenKey);
      } else if (token) {
        // Nobody took these changes: the token stays where it was (and so does
        // the database's), so they come again once a downstream is installed.
        withheld = true;
        break;
      }
      if (!more) break;
    }
  }
  // Judged after the last zone: pages delivered before a failure have saved their tokens and are
  // not read again.
  if (failure) {
    error = *failure;
    return std::nullopt;
  }
  if (!expired.empty()) {
    // Saved without the expired tokens, then the zones concerned are read again from the beginning
    // and their counts are added to those of this pass.
    saveExplicitFetchTokens(tokens, tokenKey);
    auto again = fetchZoneChanges(expired, database, tokens, tokenKey, error, withheld, generation);
    if (!again) return std::nullopt;
    outcome.changed += again->changed;
    outcome.deleted += again->deleted;
  }
  return outcome;
}

void QuendrixSyncEngine::deliverFetchedChanges(const std::vector<cloud::Record>& records,
                                               const std::vector<cloud::RecordID>& deletions,
                                               cloud::DatabaseScope scope) {
  if (records.empty() && deletions.empty()) return;
  // A fetch reads the server, then hands on what it read: a save of this
  // engine's can land and be reported in between. Its report and this
  // delivery take their turns under one lock, and a record older than the
  // one the state store already holds (by its change tag) is such a fetch's
  // copy from before the save: it goes nowhere, or the downstream would take
  // the earlier version for another device's newer one and the next save
  // would be built on a stale tag.
  std::lock_guard delivery(deliveryLock_);
  std::vector<cloud::Record> fresh;
  // Points at the caller's list unless filtering builds a new one, so the shared scope and a
  // missing store need no copy.
  const std::vector<cloud::Record>* handed = &records;
  // The comparison with known versions and the update of the store are done for the private
  // database; shared records go straight to the downstream.
  if (scope != cloud::DatabaseScope::sharedScope) {
    if (auto store = stateStore_.lock()) {
      fresh.reserve(records.size());
      for (const auto& r : records) {
        if (r.recordChangeTag) {
          const auto known = store->lastKnownRecord(r.recordID());
          // Both tags must be present to call a copy older. A record without a tag, or one not
          // known here, goes through.
          if (known && known->recordChangeTag &&
              cloud::changeTagPrecedes(*r.recordChangeTag, *known->recordChangeTag)) {
            log("fetched an earlier copy of " + r.recordID().name + " than the one known here \u2014 left out");
            continue;
          }
        }
        // Stored before the downstream is called, so a save that the delivery sets off is built on
        // the version just received.
        store->recordWasSaved(r);
        fresh.push_back(r);
      }
      handed = &fresh;
      for (const auto& id : deletions) store->forgetRecord(id);
    }
  }
  // deliveryLock_ is held during these calls. A downstream must therefore not wait here for
  // another fetch or delivery, such as through fetchNow: that would need the lock this thread
  // holds.
  if (auto d = downstream_.lock()) {
    d->applyFetchedRecords(*handed, scope);
    d->applyFetchedDeletions(deletions, scope);
    return;
  }
  log("received " + std::to_string(handed->size()) + " records and " + std::to_string(deletions.size()) +
      " deletions " + "(no downstream installed)");
}

std::map<std::string, cloud::ChangeToken> QuendrixSyncEngine::loadExplicitFetchTokens(const std::string& key) {
  std::map<std::string, cloud::ChangeToken> out;
  auto store = stateStore_.lock();
  if (!store) return out;
  auto bytes = store->loadState(key);
  if (!bytes) return out;
  return storedFetchTokens(*bytes);
}

void QuendrixSyncEngine::saveExplicitFetchTokens(const std::map<std::string, cloud::ChangeToken>& tokens,
                                                 const std::string& key) {
  if (auto store = stateStore_.lock()) store->saveState(storedFetchTokensBytes(tokens), key);
}

// ---- fetch scheduling ---------------------------------------------------------------------

void QuendrixSyncEngine::fetchNow() {
  // Blocks the caller through start and the fetch. An engine that is off gets one attempt to
  // start.
  if (!hasPrivateEngine()) start();
  if (fetchAllDatabases()) {
    std::lock_guard lock(lock_);
    fetchWanted_ = false;
  }
}

void QuendrixSyncEngine::requestFetch() {
  {
    std::lock_guard lock(lock_);
    if (!privateEngine_) return;
    // The wish outlives a failed fetch: it is cleared by a success or a stop, and until then the
    // launch steps can try again.
    fetchWanted_ = true;
  }
  startFetchRequestIfNeeded();
}

bool QuendrixSyncEngine::startFetchRequestIfNeeded() {
  long long generation = 0;
  {
    std::lock_guard lock(lock_);
    // A second request during a fetch starts nothing; the flag is set under the same lock that
    // tests it, so two callers cannot both begin.
    if (!privateEngine_ || !fetchWanted_ || fetchRequestRunning_) return false;
    fetchRequestRunning_ = true;
    fetchRerunAfterCurrent_ = false;
    generation = runGeneration_;
  }
  std::weak_ptr<QuendrixSyncEngine> weak = weak_from_this();
  syncEngineDetached([weak, generation] {
    if (auto o = weak.lock()) o->runFetchRequest(generation);
  });
  return true;
}

void QuendrixSyncEngine::runFetchRequest(long long generation) {
  auto outcome = fetchAllDatabases();
  bool stopped = false;
  {
    std::lock_guard lock(lock_);
    stopped = runGeneration_ != generation;
  }
  // A fetch that outlived a stop says nothing: whoever took the log lines
  // may be gone by now.
  if (outcome && !stopped)
    log("fetch reached the server \u2014 " + std::to_string(outcome->changed) + " records changed, " +
        std::to_string(outcome->deleted) + " deleted (" + std::to_string(outcome->zones) + " zones)");
  // Also done when the run was stopped meanwhile, since stop leaves fetchRequestRunning_ for this
  // call to clear.
  settleFetchFlags(outcome.has_value());
}

void QuendrixSyncEngine::settleFetchFlags(bool succeeded) {
  bool rerun = false;
  {
    std::lock_guard lock(lock_);
    fetchRequestRunning_ = false;
    // Cleared before the rerun is decided: a rerun noted during the fetch takes place just if the
    // wish is still open, so after a failure and not after a success.
    if (succeeded) fetchWanted_ = false;
    if (fetchRerunAfterCurrent_) {
      fetchRerunAfterCurrent_ = false;
      rerun = fetchWanted_;
    }
  }
  if (rerun) startFetchRequestIfNeeded();
}

void QuendrixSyncEngine::runLaunchFetchStep(long long generation, int step) {
  // Seconds after the start. The first step is posted at 2, the next ones 4 and 9 seconds later,
  // and after the third the chain ends.
  static constexpr double kWakeUps[] = {2, 6, 15};
  bool wanted;
  {
    std::lock_guard lock(lock_);
    if (runGeneration_ != generation) return;
    wanted = fetchWanted_;
  }
  // Done in each step, whether or not a fetch is wanted, so that changes still pending from an
  // earlier run are sent soon after the launch.
  scheduleSendKick();
  if (!wanted) return;
  bool started = false;
  {
    std::lock_guard lock(lock_);
    // Tested again, since a fetch may have begun or the run ended while the lock was free. Setting
    // the flag here claims the fetch.
    if (privateEngine_ && fetchWanted_ && !fetchRequestRunning_ && runGeneration_ == generation) {
      fetchRequestRunning_ = true;
      fetchRerunAfterCurrent_ = false;
      started = true;
    }
  }
  if (started) {
    std::weak_ptr<QuendrixSyncEngine> weak = weak_from_this();
    syncEngineDetached([weak, generation] {
      if (auto o = weak.lock()) o->runFetchRequest(generation);
    });
    log("launch fetch has not succeeded yet \u2014 retrying");
  }
  if (step + 1 >= 3) return;
  std::weak_ptr<QuendrixSyncEngine> weak = weak_from_this();
  syncEngineAfter(kWakeUps[step + 1] - kWakeUps[step], [weak, generation, step](bool) {
    if (auto o = weak.lock()) o->runLaunchFetchStep(generation, step + 1);
  });
}

void QuendrixSyncEngine::startPeriodic(long long generation) {
  double interval;
  auto loop = std::make_shared<Run>();
  {
    std::lock_guard lock(lock_);
    interval = periodicFetchInterval_;
    if (interval <= 0) return;
    // A stop or restart since the caller read its number means that this loop belongs to no
    // current run.
    if (generation != runGeneration_ || !privateEngine_) return;
    if (periodicTask_) periodicTask_->cancel();
    periodicTask_ = loop;
  }
  runPeriodicCheck(generation, interval, loop, true);
}

// Sleeps until the next check (one interval after the latest explicit fetch
// began, at least 1 s), then fetches if it is due and nothing else fetches.
void QuendrixSyncEngine::runPeriodicCheck(long long generation, double interval, std::shared_ptr<Run> loop,
                                          bool first) {
  if (loop->cancelled) return;
  double delay = interval;
  {
    std::lock_guard lock(lock_);
    // With an interval of 60, a fetch begun 45 s ago gives a delay of 15. One begun 70 s ago gives
    // -10, which the limit below raises to 1, so an overdue loop does not spin.
    if (lastExplicitFetchBegan_) delay = interval - (syncEngineClock() - *lastExplicitFetchBegan_);
  }
  delay = std::max(1.0, delay);
  std::weak_ptr<QuendrixSyncEngine> weak = weak_from_this();
  // Held while the post is stored, so a cancel either finds the new sleep or has set its flag
  // already, which the callback tests first.
  std::lock_guard sleepLock(loop->mu);
  loop->sleep = syncEngineAfter(delay, [weak, generation, interval, loop, first](bool) {
    if (loop->cancelled) return;
    auto o = weak.lock();
    if (!o) return;
    if (first)
      o->log("periodic fetch every " + std::to_string(static_cast<long long>(interval)) + " s while running");
    bool fetch = false;
    {
      std::lock_guard lock(o->lock_);
      if (generation != o->runGeneration_) return;
      // Due when no explicit fetch or request is running and 95 % of the interval has passed: with
      // 60 s that is 57. A timer that wakes a little early thus does not lose its round.
      fetch = o->privateEngine_ && o->explicitFetchesInFlight_ == 0 && !o->fetchRequestRunning_ &&
              (!o->lastExplicitFetchBegan_ || syncEngineClock() - *o->lastExplicitFetchBegan_ >= 0.95 * interval);
      // Claims the fetch as requestFetch does, so neither starts one beside the other;
      // settleFetchFlags releases it.
      if (fetch) o->fetchRequestRunning_ = true;
    }
    if (fetch) {
      auto outcome = o->fetchAllDatabases();
      if (outcome) {
        const long long n = outcome->changed + outcome->deleted;
        o->log("periodic fetch \u2014 " + (n > 0 ? std::to_string(outcome->changed) + " records changed, " +
                                                     std::to_string(outcome->deleted) + " deleted"
                                               : std::string("nothing new")));
      }
      o->settleFetchFlags(outcome.has_value());
    }
    // Arms the next round, after a fetch that failed as well. It ends when the loop is cancelled
    // or the generation has moved on.
    o->runPeriodicCheck(generation, interval, loop, false);
  });
}

// ---- events ------------------------------------------------------------------------------

void QuendrixSyncEngine::saveEngineState(const cloud::SyncEngineState::Serialization& serialization,
                                         const std::string& key) {
  if (auto store = stateStore_.lock()) store->saveState(storedSerializationBytes(serialization), key);
}

void QuendrixSyncEngine::handleAccountChange(cloud::AccountChangeType type) {
  if (type == cloud::AccountChangeType::signIn) {
    log("signed in to the cloud");
    bool started;
    {
      std::lock_guard lock(lock_);
      started = privateEngine_ != nullptr;
      if (started) {
        fetchWanted_ = true;
        // The fetch under way may have begun before the sign-in, so another is noted to follow it
        // if it fails.
        if (fetchRequestRunning_) fetchRerunAfterCurrent_ = true;
      }
    }
    if (started) {
      startFetchRequestIfNeeded();
      scheduleSendKick();
    }
    return;
  }
  log(type == cloud::AccountChangeType::signOut ? "signed out of the cloud \u2014 resetting the local sync state"
                                                : "cloud account changed \u2014 resetting the local sync state");
  // Stopped before the stored state is erased: from then on handleEvent ignores the old engines,
  // whose state updates would otherwise write the keys back.
  stop();
  for (const auto& key : {configuration_.privateStateKey, configuration_.sharedStateKey,
                          configuration_.privateStateKey + ".explicitFetch",
                          configuration_.sharedStateKey + ".explicitFetch"})
    if (auto store = stateStore_.lock()) store->saveState(std::nullopt, key);
  if (hooks.onAccountSignedOut) hooks.onAccountSignedOut();
  // Comes after the stopped report of stop, so the application is left with the waiting activity
  // as the current one.
  report(SyncActivity::waitingForAccount(type == cloud::AccountChangeType::signOut ? SyncActivity::Problem::noAccount
                                                                                   : SyncActivity::Problem::none));
}

void QuendrixSyncEngine::handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) {
  using Kind = cloud::SyncEvent::Kind;
  {
    // An engine of a run that has been stopped (its last work can still be
    // finishing on its own thread) speaks for nobody: what it fetched or
    // saved is seen again by the next run, and its state is not this run's.
    std::lock_guard lock(lock_);
    if (&engine != privateEngine_.get() && &engine != sharedEngine_.get()) return;
  }
  const auto scope = engine.databaseScope();
  const std::string key = stateKey(scope);
  switch (event.kind) {
    case Kind::stateUpdate:
      // Stored as soon as it is reported, so a restart resumes from the latest state the engine
      // gave out.
      saveEngineState(event.stateSerialization, key);
      return;
    case Kind::accountChange:
      handleAccountChange(event.changeType);
      return;
    case Kind::fetchedDatabaseChanges:
      for (const auto& d : event.zoneDeletions) {
        log("zone removed " + d.zoneID.name + " (" + syncEngineReasonName(d.reason) + ")");
        {
          std::lock_guard lock(lock_);
          // The zone is gone, so the mark that its creation was queued no longer holds; the next
          // save to it queues a new one.
          zoneCreationsQueued_.erase(d.zoneID);
        }
        if (auto down = downstream_.lock()) down->zoneDeleted(d.zoneID, d.reason, scope);
      }
      return;
    case Kind::fetchedRecordZoneChanges:
      deliverFetchedChanges(event.modifications, event.deletions, scope);
      return;
    case Kind::sentDatabaseChanges:
      for (const auto& f : event.failedZoneSaves) {
        log("zone creation failed (" + f.zoneID.name + ") \u2014 " + f.error.localizedDescription);
        {
          std::lock_guard lock(lock_);
          zoneCreationsQueued_.erase(f.zoneID);
        }
        // A zone counts in the quota too: a full storage holds the saves
        // (which would meet no zone) until the app asks to retry.
        if (f.error.code == cloud::ErrorCode::quotaExceeded) pauseSendingForQuota(std::nullopt, engine);
      }
      return;
    case Kind::sentRecordZoneChanges:
      handleSentRecordZoneChanges(event, engine);
      return;
    case Kind::willFetchChanges:
      report(SyncActivity::fetching());
      return;
    case Kind::willFetchRecordZoneChanges:
    case Kind::didFetchRecordZoneChanges:
      return;
    case Kind::didFetchChanges: {
      {
        // A fetch that did not reach its end leaves the last sync where it was.
        std::lock_guard lock(lock_);
        if (!event.error) lastSyncDate_ = syncEngineNow();
        noteServerReached(event.error);
      }
      if (auto down = downstream_.lock()) down->fetchFinished(scope);
      report(settledActivity());
      return;
    }
    case Kind::willSendChanges: {
      {
        std::lock_guard lock(lock_);
        // The time lets runSendKick tell a send that is still working from one whose end was not
        // reported.
        sendsInFlight_[&engine] = syncEngineClock();
      }
      report(SyncActivity::sending(pendingChangeCount()));
      return;
    }
    case Kind::didSendChanges: {
      bool deferred;
      {
        // Only a send that reached the server and its end is a sync.
        std::lock_guard lock(lock_);
        // A send that did not reach the server proves nothing, neither a sync nor the end of a
        // connection problem, so both stay as they were.
        if (event.contactedServer) {
          if (!event.error) lastSyncDate_ = syncEngineNow();
          noteServerReached(event.error, true);
        }
        sendsInFlight_.erase(&engine);
        // erase gives the number removed: above zero means that a kick arrived during this send
        // and is owed now.
        deferred = sendKicksDeferred_.erase(&engine) > 0;
      }
      if (deferred) scheduleSendKick();
      report(settledActivity());
      return;
    }
  }
  log("unknown event " + event.description());
}

void QuendrixSyncEngine::handleSentRecordZoneChanges(const cloud::SyncEvent& event, cloud::SyncEngine& engine) {
  for (const auto& r : event.savedRecords) {
    {
      std::lock_guard lock(lock_);
      // The saved version replaces the server copy kept from a conflict; a next save has to build
      // on the new tag.
      conflictBases_.erase(r.recordID());
    }
    // Stored and reported in one turn against fetched deliveries (see
    // deliverFetchedChanges).
    std::lock_guard delivery(deliveryLock_);
    // The store comes before the hook, so an application that queues the next save from the hook
    // has the new change tag on record.
    if (auto store = stateStore_.lock()) store->recordWasSaved(r);
    if (hooks.onSaved) hooks.onSaved(r);
  }
  for (const auto& id : event.deletedRecordIDs) {
    {
      std::lock_guard lock(lock_);
      conflictBases_.erase(id);
    }
    if (auto store = stateStore_.lock()) store->forgetRecord(id);
    if (hooks.onDeleted) hooks.onDeleted(id);
  }
  for (const auto& f : event.failedRecordSaves) handleFailedSave(f, engine);
  for (const auto& [id, error] : event.failedRecordDeletes) handleFailedDeletion(id, error, engine);
}

// Sorts a refused save by its cause. Transient errors leave it pending; a changed or deleted
// record goes to conflict handling; full storage pauses sending; a missing zone is made again.
// What is left is searched for refused fields, and when that leads nowhere the save is given up
// and reported.
void QuendrixSyncEngine::handleFailedSave(const cloud::SyncEvent::FailedRecordSave& failed, cloud::SyncEngine& engine) {
  using cloud::ErrorCode;
  const auto& id = failed.record.recordID();
  const auto save = cloud::PendingRecordZoneChange::save(id);
  const auto code = failed.error.code;
  if (cloud::isTransient(code)) {
    // Kept pending: tried again after the back-off. A refusal the server
    // answered (no room, busy) is told, so that what waits says why.
    if (!syncEngineLostConnection(code) && hooks.onSaveWaiting) hooks.onSaveWaiting(id, failed.error);
    return;
  }
  switch (code) {
    case ErrorCode::unknownItem:
      resolveRecordDeleted(id, engine);
      return;
    case ErrorCode::serverRecordChanged:
      resolveServerRecordChanged(failed.record, failed.error, engine);
      return;
    case ErrorCode::quotaExceeded:
      pauseSendingForQuota(id, engine);
      return;
    case ErrorCode::zoneNotFound:
    case ErrorCode::userDeletedZone: {
      // Every save of the zone sent before it is made again meets its
      // absence: the first queues its creation, the others wait for it with
      // the first (the engine makes it before its next batch).
      const auto pending = engine.state().pendingDatabaseChanges();
      if (std::find(pending.begin(), pending.end(), cloud::PendingDatabaseChange::save(id.zone)) == pending.end()) {
        log("zone " + id.zone.name + " missing \u2014 creating it again and retrying");
        {
          std::lock_guard lock(lock_);
          // The mark from the earlier creation would make queueZoneCreation do nothing.
          zoneCreationsQueued_.erase(id.zone);
        }
        queueZoneCreation(id.zone, engine);
      }
      engine.state().addPendingRecordZoneChanges({save});
      kick();
      return;
    }
    default:
      break;
  }
  const auto closed = gate_->close(gate_->refusedFields(failed.error));
  // A retry needs a field that was open until now and a record type that may go without it. A
  // field closes once in a run, so the same refusal cannot bring the same save back endlessly.
  if (!closed.empty() && gate_->configuration().strippableRecordTypes.count(failed.record.recordType())) {
    engine.state().addPendingRecordZoneChanges({save});
    kick();
    return;
  }
  log("save failed (" + id.name + ") \u2014 " + failed.error.localizedDescription +
      (failed.error.userInfo.empty() ? std::string() : " (" + failed.error.userInfo + ")"));
  engine.state().removePendingRecordZoneChanges({save});
  if (hooks.onSaveFailed) hooks.onSaveFailed(id, failed.error);
}

void QuendrixSyncEngine::handleFailedDeletion(const cloud::RecordID& id, const cloud::CloudError& error,
                                              cloud::SyncEngine& engine) {
  using cloud::ErrorCode;
  // Left pending, to be tried again with a later send.
  if (cloud::isTransient(error.code)) return;
  // The record is gone from the server already, which is what the deletion wanted, so it counts as
  // done.
  if (error.code == ErrorCode::unknownItem) {
    {
      std::lock_guard lock(lock_);
      conflictBases_.erase(id);
    }
    if (auto store = stateStore_.lock()) store->forgetRecord(id);
    if (hooks.onDeleted) hooks.onDeleted(id);
    return;
  }
  // With its zone the record is gone as well, and again the application hears of a deletion that
  // succeeded.
  if (error.code == ErrorCode::zoneNotFound || error.code == ErrorCode::userDeletedZone) {
    if (auto store = stateStore_.lock()) store->forgetRecord(id);
    if (hooks.onDeleted) hooks.onDeleted(id);
    return;
  }
  log("deletion failed (" + id.name + ") \u2014 " + error.localizedDescription);
  // A lasting refusal leaves the pending list, or the same deletion would fail again with each
  // send; the hook hands the matter to the application.
  engine.state().removePendingRecordZoneChanges({cloud::PendingRecordZoneChange::remove(id)});
  if (hooks.onDeleteFailed) hooks.onDeleteFailed(id, error);
}

}  // namespace vsync
