// The private throw-away cloud cluster of a test program: one PostgreSQL
// server per program, in a fresh short folder under /tmp, reachable only by
// its Unix socket there (listen_addresses is empty), with scram-sha-256
// passwords and fsync off. Its schema and accounts are made by the sync set-up
// script. It stops when the program exits, or, should the program die, by a
// watchdog child that stops its own postmaster by pid. As root the server runs
// as nobody.
//
// Without the server's programs the tests skip and say why; under CI=true
// they fail (VXM_REQUIRE_CLOUD_CLUSTER).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cloud/cloud_client.h"
#include "platform/core/run_program.h"

typedef struct pg_conn PGconn;

namespace test {

class CloudCluster {
 public:
  // The program's cluster, started on first use; nullptr with why set when it
  // cannot start.
  static CloudCluster* shared(std::string& why);

  const std::filesystem::path& folder() const { return folder_; }
  std::string socketFolder() const { return folder_.string(); }

  // Adds an account (role name, quota in bytes) through the set-up script,
  // with its further options (its limits); answers its generated password.
  std::string addAccount(const std::string& role, long long quotaBytes, const std::vector<std::string>& options = {});
  // Runs the set-up script as the administrator with the arguments (the
  // database named, "postgres" by default).
  platform::RunResult setup(const std::vector<std::string>& arguments, const std::string& database = "postgres");
  // psql as the administrator over one script in one session (a database of
  // the cluster's).
  platform::RunResult adminPsql(const std::string& sql, const std::string& database = "postgres");
  // A role name no account of this cluster has had: `base` the first time it
  // is asked for, then base_2, base_3, … The cluster lives as long as the
  // program, so a test that runs again (--gtest_repeat) gets an empty account
  // of its own instead of the one its earlier run filled.
  std::string freshRole(const std::string& base);
  // Client settings for an account added before (assets under the folder).
  cloud::ClientSettings settingsFor(const std::string& role) const;

  // The set-up script the cluster is made with (sync/cloud/setup.sh).
  static std::string setupScript();
  // Runs SQL as the administrator; answers the first cell of the first row
  // ("" when none). On failure answers "" with error set.
  std::string adminSQL(const std::string& sql, std::string* error = nullptr);
  // Runs SQL as an account (direct SQL, past the client); the same answers.
  std::string accountSQL(const std::string& role, const std::string& password, const std::string& sql,
                         std::string* error = nullptr);

  // A session of its own as an account (or the administrator, with an empty
  // password), open until it goes: what a hostile client holds.
  class Session {
   public:
    Session(const CloudCluster& cluster, const std::string& role, const std::string& password,
            const std::string& database = "postgres");
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool ok() const;
    // Why it did not open, or why the last statement failed.
    const std::string& error() const { return error_; }
    // Runs SQL; answers the first cell of the first row ("" when none); on
    // failure "" with error() set.
    std::string exec(const std::string& sql);

    // The server process serving this session stopped (SIGSTOP) while it
    // holds whatever the session took, as a server that hangs; it goes on
    // (SIGCONT) when the answer goes. stopped() is false when it could not
    // be stopped.
    class Stopped {
     public:
      explicit Stopped(int pid);
      ~Stopped();
      Stopped(const Stopped&) = delete;
      Stopped& operator=(const Stopped&) = delete;
      bool stopped() const { return stopped_; }
      int pid() const { return pid_; }
      // Lets it go on before the answer goes.
      void goOn();

     private:
      int pid_;
      bool stopped_;
    };
    std::unique_ptr<Stopped> stopServerProcess();

   private:
    PGconn* conn_ = nullptr;
    std::string error_;
  };

  // pg_ctl stop with the mode ("immediate", "fast", "smart") and start
  // again; wait false returns at once (a smart stop then waits for sessions).
  bool stop(const std::string& mode, bool wait = true);
  bool start();

  ~CloudCluster();

 private:
  CloudCluster() = default;
  bool boot(std::string& why);
  bool asServer(const std::vector<std::string>& argv, std::string* output = nullptr);

  std::filesystem::path folder_;
  std::filesystem::path bindir_;
  std::string adminPassword_;
  bool dropPrivileges_ = false;
  int watchdog_ = -1;
  bool running_ = false;
  std::string lastOutput_;
  std::mutex rolesLock_;
  std::map<std::string, int> roleUses_;
};

}  // namespace test

// Starts (or finds) the cluster into the pointer named; skips the test saying
// why when it cannot, or fails it under CI=true.
#define VXM_REQUIRE_CLOUD_CLUSTER(var)                                                  \
  std::string var##_why;                                                                \
  ::test::CloudCluster* var = ::test::CloudCluster::shared(var##_why);                  \
  if (!var) {                                                                           \
    const char* ci_ = std::getenv("CI");                                                \
    if (ci_ && std::string(ci_) == "true") FAIL() << "cloud cluster: " << var##_why;    \
    GTEST_SKIP() << "cloud cluster: " << var##_why;                                     \
  }
