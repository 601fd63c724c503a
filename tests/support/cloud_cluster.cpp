/*
 * Boots at most one PostgreSQL cluster per process and gives tests several ways into it. shared()
 * runs boot(), which finds the server programs, makes the folder, runs initdb, starts the server,
 * forks the watchdog and applies the schema, in that order. The server programs go through
 * asServer(), which may switch user, while the set-up script and psql run as the caller and read
 * the pgpass file that boot() leaves behind. The SQL helpers and Session connect directly through
 * libpq. folder_ ties these together: it holds the data, serves as the host name of the socket,
 * and is what the destructor removes.
 */
#include "tests/support/cloud_cluster.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>

#include "platform/core/run_program.h"

namespace test {

namespace {

std::unique_ptr<CloudCluster> g_cloud_cluster;
// Set before the first boot, so a failed boot is not tried again: later calls get nullptr and the
// same stored reason.
bool g_cloud_cluster_tried = false;
std::string g_cloud_cluster_why;

// Letters and digits only, so a password needs no escaping in the pgpass file, where a colon or
// backslash would.
std::string cloudClusterRandomText(std::size_t n) {
  static const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(alphabet[rd() % 62]);
  return out;
}

// The mode is given at creation, so a new file is never readable by others, not even briefly;
// libpq also ignores a password file that group or others can read. A short write counts as
// failure.
bool cloudClusterWriteSecret(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Opens and closes a connection for each call, so session settings, temporary tables and open
// transactions do not carry over to the next one; use Session for that.
std::string cloudClusterSQL(const std::string& socket, const std::string& user, const std::string& password,
                            const std::string& sql, std::string* error) {
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {socket.c_str(), "5432", "postgres", user.c_str(), password.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  std::string out;
  if (PQstatus(conn) != CONNECTION_OK) {
    if (error) *error = PQerrorMessage(conn);
    PQfinish(conn);
    return out;
  }
  PGresult* r = PQexec(conn, sql.c_str());
  const auto st = PQresultStatus(r);
  if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
    if (error) error->clear();
    // The cell is copied before PQclear frees it. No rows, a NULL and an empty string all come
    // back as "", so only the error text tells a failure from an empty answer.
    if (PQntuples(r) > 0 && PQnfields(r) > 0) out = PQgetvalue(r, 0, 0);
  } else if (error) {
    *error = PQresultErrorMessage(r);
  }
  PQclear(r);
  PQfinish(conn);
  return out;
}

}  // namespace

CloudCluster* CloudCluster::shared(std::string& why) {
  if (!g_cloud_cluster_tried) {
    g_cloud_cluster_tried = true;
    // If boot() fails, c is destroyed at the end of this block, and the destructor cleans up
    // whatever the boot had got to: server, watchdog and folder.
    std::unique_ptr<CloudCluster> c(new CloudCluster());
    if (c->boot(g_cloud_cluster_why)) {
      g_cloud_cluster = std::move(c);
      std::atexit([] { g_cloud_cluster.reset(); });
    }
  }
  why = g_cloud_cluster_why;
  return g_cloud_cluster.get();
}

// PostgreSQL's initdb and pg_ctl refuse to run as root, so under root the command is wrapped in
// setpriv. The output is filled on success as well as on failure.
bool CloudCluster::asServer(const std::vector<std::string>& argv, std::string* output) {
  platform::RunOptions o;
  if (dropPrivileges_) {
    o.argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    o.argv.insert(o.argv.end(), argv.begin(), argv.end());
  } else {
    o.argv = argv;
  }
  // Longer than the 60 s given to pg_ctl with -t, so pg_ctl gives up first and can report why.
  o.time_limit = std::chrono::seconds(120);
  o.working_folder = folder_.string();
  const auto r = platform::run_program(o);
  if (output) *output = r.out + r.err + r.error.message();
  return r.ok();
}

bool CloudCluster::boot(std::string& why) {
  platform::RunOptions q;
  q.argv = {"pg_config", "--bindir"};
  auto r = platform::run_program(q);
  std::string bindir = r.ok() ? r.out : "";
  while (!bindir.empty() && (bindir.back() == '\n' || bindir.back() == ' ')) bindir.pop_back();
  // The loop has no break, so if both guesses hold initdb the last one, /usr/local/bin, wins. The
  // check after it is repeated because bindir may still be the unusable answer of pg_config.
  if (bindir.empty() || !std::filesystem::exists(std::filesystem::path(bindir) / "initdb")) {
    // Debian keeps the server's programs off PATH; pg_config may be missing.
    for (const char* guess : {"/usr/lib/postgresql/15/bin", "/usr/local/bin"})
      if (std::filesystem::exists(std::filesystem::path(guess) / "initdb")) bindir = guess;
  }
  if (bindir.empty() || !std::filesystem::exists(std::filesystem::path(bindir) / "initdb") ||
      !std::filesystem::exists(std::filesystem::path(bindir) / "pg_ctl")) {
    why = "the PostgreSQL server programs (initdb, pg_ctl) are not installed (pg_config --bindir)";
    return false;
  }
  bindir_ = bindir;
  // Kept short because a Unix socket path must fit in about 100 bytes: these 15 characters plus
  // "/.s.PGSQL.5432" make 29. mkdtemp writes the final name into the array, so it cannot be a
  // literal.
  char tmpl[] = "/tmp/vxc.XXXXXX";
  if (!::mkdtemp(tmpl)) {
    why = "cannot make a folder under /tmp";
    return false;
  }
  // From here on the destructor has a folder to remove, also when a later step fails.
  folder_ = tmpl;
  dropPrivileges_ = ::geteuid() == 0;
  if (dropPrivileges_) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      why = "running as root and cannot hand the cluster folder to nobody";
      return false;
    }
  }
  ::chmod(folder_.c_str(), 0700);
  adminPassword_ = cloudClusterRandomText(24);
  const auto pwfile = folder_ / "admin.pw";
  if (!cloudClusterWriteSecret(pwfile, adminPassword_ + "\n")) {
    why = "cannot write the administrator's password file";
    return false;
  }
  // The password file was created by root with mode 0600, so initdb, running as nobody, could not
  // read it without this change of owner.
  if (dropPrivileges_) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::chown(pwfile.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      why = "cannot hand the password file to nobody";
      return false;
    }
  }
  std::string out;
  // scram-sha-256 applies to local socket connections too, so tests must present real passwords.
  // -N skips syncing to disk, which a throw-away cluster does not need.
  if (!asServer({(bindir_ / "initdb").string(), "-N", "-A", "scram-sha-256", "-U", "vxm_admin",
                 "--pwfile=" + pwfile.string(), "-E", "UTF8", "--locale=C", "-D", (folder_ / "data").string()},
                &out)) {
    why = "initdb failed: " + out;
    return false;
  }
  if (!start()) {
    why = "the server did not start: " + lastOutput_;
    return false;
  }
  // The watchdog: a child that waits for this program to end and then stops
  // the postmaster by the pid in its pid file (and removes the folder).
  const std::string parent = std::to_string(::getpid());
  // The parent's pid is taken before the fork, as getpid() in the child would name the child. The
  // shell checks it every half second, then sends SIGQUIT, which the postmaster takes as an
  // immediate shutdown.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::execl("/bin/sh", "sh", "-c",
            "while kill -0 \"$1\" 2>/dev/null; do sleep 0.5; done; "
            "pid=$(head -n 1 \"$2/data/postmaster.pid\" 2>/dev/null) && kill -QUIT \"$pid\" 2>/dev/null; "
            "sleep 1; rm -rf \"$2\"",
            "sh", parent.c_str(), folder_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Recorded before the schema step, so that a failure there still lets the destructor end the
  // watchdog.
  watchdog_ = child;
  // Schema and a first check, by the set-up script as the administrator.
  const auto pgpass = folder_ / "pgpass";
  // The host field is the socket folder, since libpq matches it against PGHOST, and the * admits
  // every database. The file stays for the cluster's life because setup() and adminPsql() read it
  // on each call.
  cloudClusterWriteSecret(pgpass, folder_.string() + ":5432:*:vxm_admin:" + adminPassword_ + "\n");
  platform::RunOptions s;
  s.argv = {VXM_CLOUD_SETUP_SCRIPT, "--schema"};
  s.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "PGHOST=" + folder_.string(), "PGPORT=5432",
                                           "PGUSER=vxm_admin", "PGDATABASE=postgres",
                                           "PGPASSFILE=" + pgpass.string()};
  s.time_limit = std::chrono::seconds(60);
  auto sr = platform::run_program(s);
  if (!sr.ok()) {
    why = "the set-up script failed to apply the schema: " + sr.out + sr.err;
    return false;
  }
  return true;
}

// Reuses the existing data folder, so a start after stop() finds the same accounts and data. With
// no TCP listener the port only names the socket file, so clusters of several programs can all use
// 5432.
bool CloudCluster::start() {
  std::string& out = lastOutput_;
  running_ = asServer({(bindir_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-w", "-s", "-t", "60",
                       "-l", (folder_ / "server.log").string(), "-o",
                       "-c listen_addresses='' -c unix_socket_directories=" + folder_.string() +
                           " -c fsync=off -c full_page_writes=off -c port=5432 -c max_connections=60",
                       "start"},
                      &out);
  return running_;
}

bool CloudCluster::stop(const std::string& mode, bool wait) {
  const bool ok = asServer({(bindir_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), wait ? "-w" : "-W",
                            "-s", "-t", "60", "-m", mode, "stop"});
  // Cleared only on success, so after a failed stop the destructor tries again. Without waiting,
  // success means the request was sent, not that the server has ended.
  if (ok) running_ = false;
  return ok;
}

CloudCluster::~CloudCluster() {
  // An immediate stop does not wait for open sessions, and the crash recovery it would call for
  // never matters as the data is deleted next.
  if (running_) stop("immediate");
  // The child called setsid, so the negative pid reaches its whole group, including a running
  // sleep; the plain pid covers a child that has not got that far. waitpid then reaps it.
  if (watchdog_ > 0) {
    ::kill(-watchdog_, SIGKILL);
    ::kill(watchdog_, SIGKILL);
    ::waitpid(watchdog_, nullptr, 0);
  }
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

// The password reaches the script through a file rather than its arguments, which other processes
// could list. The file is removed whether or not the script succeeds, and an empty answer means
// failure.
std::string CloudCluster::addAccount(const std::string& role, long long quotaBytes,
                                     const std::vector<std::string>& options) {
  const std::string password = cloudClusterRandomText(20);
  const auto file = folder_ / ("account-" + role + ".pw");
  cloudClusterWriteSecret(file, password + "\n");
  std::vector<std::string> args = {"--account", role, "--quota", std::to_string(quotaBytes), "--password-file",
                                   file.string()};
  args.insert(args.end(), options.begin(), options.end());
  auto r = setup(args);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return r.ok() ? password : std::string();
}

platform::RunResult CloudCluster::setup(const std::vector<std::string>& arguments, const std::string& database) {
  platform::RunOptions s;
  s.argv = {VXM_CLOUD_SETUP_SCRIPT};
  s.argv.insert(s.argv.end(), arguments.begin(), arguments.end());
  s.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "PGHOST=" + folder_.string(), "PGPORT=5432",
                                           "PGUSER=vxm_admin", "PGDATABASE=" + database,
                                           "PGPASSFILE=" + (folder_ / "pgpass").string()};
  s.time_limit = std::chrono::seconds(300);
  return platform::run_program(s);
}

platform::RunResult CloudCluster::adminPsql(const std::string& sql, const std::string& database) {
  platform::RunOptions o;
  o.argv = {"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", database, "-c", sql};
  o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "PGHOST=" + folder_.string(), "PGPORT=5432",
                                           "PGUSER=vxm_admin", "PGPASSFILE=" + (folder_ / "pgpass").string()};
  o.time_limit = std::chrono::seconds(120);
  return platform::run_program(o);
}

CloudCluster::Session::Session(const CloudCluster& cluster, const std::string& role, const std::string& password,
                               const std::string& database) {
  const std::string socket = cluster.socketFolder();
  // Only the password is substituted, not the role: an empty one works only together with
  // vxm_admin.
  const std::string& secret = password.empty() ? cluster.adminPassword_ : password;
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {socket.c_str(), "5432", database.c_str(), role.c_str(), secret.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, 0);
  if (PQstatus(conn_) != CONNECTION_OK) {
    error_ = PQerrorMessage(conn_);
    PQfinish(conn_);
    // Null marks a session that never opened; ok(), exec() and the destructor all test for it.
    conn_ = nullptr;
  }
}

CloudCluster::Session::~Session() {
  if (conn_) PQfinish(conn_);
}

bool CloudCluster::Session::ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

// The pid must be positive, because kill() with 0 would stop the test program's own process group.
CloudCluster::Session::Stopped::Stopped(int pid) : pid_(pid), stopped_(pid > 0 && ::kill(pid, SIGSTOP) == 0) {}

CloudCluster::Session::Stopped::~Stopped() { goOn(); }

// Clearing the flag makes a second call harmless, so the destructor can follow an explicit goOn().
void CloudCluster::Session::Stopped::goOn() {
  if (stopped_) ::kill(pid_, SIGCONT);
  stopped_ = false;
}

// The pid has to be asked for first: once the process is stopped, an exec() on this session blocks
// until goOn(). A failed query gives pid 0, and so stopped() is false.
std::unique_ptr<CloudCluster::Session::Stopped> CloudCluster::Session::stopServerProcess() {
  const std::string pid = exec("SELECT pg_backend_pid()");
  return std::make_unique<Stopped>(pid.empty() ? 0 : std::atoi(pid.c_str()));
}

std::string CloudCluster::Session::exec(const std::string& sql) {
  if (!conn_) return {};
  PGresult* r = PQexec(conn_, sql.c_str());
  std::string out;
  const auto st = PQresultStatus(r);
  if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
    error_.clear();
    if (PQntuples(r) > 0 && PQnfields(r) > 0) out = PQgetvalue(r, 0, 0);
  } else {
    error_ = PQresultErrorMessage(r);
    // When the result carries no message, as when PQexec returns null, the connection's own
    // message is used.
    if (error_.empty()) error_ = PQerrorMessage(conn_);
  }
  PQclear(r);
  return out;
}

// Asking for "sync" three times gives "sync", "sync_2" and "sync_3". The lock keeps concurrent
// callers from getting the same number.
std::string CloudCluster::freshRole(const std::string& base) {
  std::lock_guard lock(rolesLock_);
  const int use = ++roleUses_[base];
  return use == 1 ? base : base + "_" + std::to_string(use);
}

// Neither creates nor checks the account, and carries no password; the caller keeps the one
// addAccount() answered. Each role gets its own asset folder, so accounts do not share local
// files.
cloud::ClientSettings CloudCluster::settingsFor(const std::string& role) const {
  cloud::ClientSettings s;
  s.host = folder_.string();
  s.port = "5432";
  s.database = "postgres";
  s.account = role;
  s.sslmode = "disable";
  s.connectTimeoutSeconds = 5;
  s.assetFolder = folder_ / ("assets-" + role);
  return s;
}

std::string CloudCluster::setupScript() { return VXM_CLOUD_SETUP_SCRIPT; }

std::string CloudCluster::adminSQL(const std::string& sql, std::string* error) {
  return cloudClusterSQL(folder_.string(), "vxm_admin", adminPassword_, sql, error);
}

std::string CloudCluster::accountSQL(const std::string& role, const std::string& password, const std::string& sql,
                                     std::string* error) {
  return cloudClusterSQL(folder_.string(), role, password, sql, error);
}

}  // namespace test
