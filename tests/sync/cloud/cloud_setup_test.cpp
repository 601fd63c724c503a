// The set-up script with an account's password: the password reaches no
// argument list or environment of the programs it runs and no line of the
// server's log, not even when the server refuses the call, and the account
// logs in with it afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/run_program.h"
#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

std::string setupRead(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void setupWrite(const std::filesystem::path& p, const std::string& text, mode_t mode) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

TEST(CloudSetupScript, ThePasswordReachesNoArgumentEnvironmentOrServerLog) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  // A password no other text of the run holds, with a quote, a backslash and
  // a character past ASCII.
  // (What is looked for is its tail, which no quoting changes.)
  std::random_device rd;
  const std::string tail = std::to_string(rd()) + "x" + std::to_string(rd());
  const std::string password = "Pw'\\\u00E9-" + tail;
  // Every statement and every error's statement goes to the server's log.
  std::string err;
  cluster->adminSQL("ALTER SYSTEM SET log_statement = 'all'", &err);
  ASSERT_TRUE(err.empty()) << err;
  cluster->adminSQL("ALTER SYSTEM SET log_min_error_statement = 'error'", &err);
  cluster->adminSQL("SELECT pg_reload_conf()", &err);
  // psql as the script runs it, recording each run's arguments and environment.
  const auto recorder = tmp.path() / "psql-recorder";
  const auto seen = tmp.path() / "seen";
  setupWrite(recorder,
             "#!/bin/sh\n{ printf '%s\\n' \"$@\"; env; } >> '" + seen.string() + "'\nexec psql \"$@\"\n", 0700);
  const auto pwfile = tmp.path() / "account.pw";
  setupWrite(pwfile, password + "\n", 0600);
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "PGHOST=" + cluster->socketFolder(), "PGPORT=5432",
                                        "PGUSER=vxm_admin", "PGDATABASE=postgres",
                                        "PGPASSFILE=" + (cluster->folder() / "pgpass").string(),
                                        "PSQL=" + recorder.string()};
  auto setup = [&](std::vector<std::string> args, bool fromStdin) {
    platform::RunOptions o;
    if (fromStdin) {
      std::string line = "exec '" + test::CloudCluster::setupScript() + "'";
      for (const auto& a : args) line += " '" + a + "'";
      o.argv = {"/bin/sh", "-c", line + " < '" + pwfile.string() + "'"};
    } else {
      o.argv = {test::CloudCluster::setupScript()};
      o.argv.insert(o.argv.end(), args.begin(), args.end());
      o.argv.push_back("--password-file");
      o.argv.push_back(pwfile.string());
    }
    o.environment = env;
    o.time_limit = std::chrono::seconds(60);
    return platform::run_program(o);
  };
  const std::string role = cluster->freshRole("setup_pw");
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool fromStdin;
    bool succeeds;
  } runs[] = {
      {"a new account", {"--account", role, "--quota", "5000000"}, false, true},
      {"its password and quota again, the password on standard input", {"--account", role, "--quota", "6000000"},
       true, true},
      {"a quota past the server's numbers", {"--account", role, "--quota", "99999999999999999999"}, false, false},
      {"a role the server refuses as an account", {"--account", "vxm_admin", "--quota", "5"}, false, false},
      {"a role the server refuses, the password on standard input", {"--account", "vxm_admin", "--quota", "5"},
       true, false},
  };
  for (const auto& r : runs) {
    const platform::RunResult result = setup(r.args, r.fromStdin);
    EXPECT_EQ(result.ok(), r.succeeds) << r.what << ": " << result.err;
    EXPECT_EQ(result.out.find(tail), std::string::npos) << r.what;
    EXPECT_EQ(result.err.find(tail), std::string::npos) << r.what;
  }
  cluster->adminSQL("ALTER SYSTEM RESET log_statement");
  cluster->adminSQL("ALTER SYSTEM RESET log_min_error_statement");
  cluster->adminSQL("SELECT pg_reload_conf()");

  // psql ran, and nothing it was given holds the password.
  const std::string given = setupRead(seen);
  ASSERT_NE(given.find("PGHOST="), std::string::npos) << "the recorder did not run";
  EXPECT_EQ(given.find(tail), std::string::npos);
  // The server logged the statements (and the refusals) but not the password.
  const std::string log = setupRead(cluster->folder() / "server.log");
  EXPECT_NE(log.find("create_account"), std::string::npos) << "no statement was logged";
  EXPECT_NE(log.find("is not a plain role of its own"), std::string::npos) << "the refusal was not logged";
  EXPECT_EQ(log.find(tail), std::string::npos);
  // The account logs in with the password it was given, and has its last quota.
  cluster->accountSQL(role, password, "SELECT 1", &err);
  EXPECT_TRUE(err.empty()) << err;
  EXPECT_EQ(cluster->adminSQL("SELECT quota_bytes FROM cloud.accounts WHERE owner = '" + role + "'"), "6000000");
}

}  // namespace
