// A fault for the writers of one folder, preloaded into the program under
// test (LD_PRELOAD): the bytes written to files under VXM_FAULT_DIR are
// counted across the process, and when they reach VXM_FAULT_AT the fault
// named by VXM_FAULT strikes in the middle of that write:
//   kill     the bytes up to the mark are written, then the process dies by
//            SIGKILL (as kill -9 at that moment; VXM_FAULT_AT equal to the
//            whole size dies after the last byte, before it is synced or
//            renamed into place)
//   enospc   the bytes up to the mark are written, then this and every later
//            write answers ENOSPC (a disk that filled up)
//   count    nothing strikes; the count so far is kept in the file named by
//            VXM_FAULT_COUNT (outside the folder) after every write
// Writes elsewhere (pipes, the log, other folders) are never touched. A test
// program that has it preloaded arms it case by case instead, through
// vxm_write_fault_arm.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
typedef ssize_t (*writev_fn)(int, const struct iovec*, int);

static const char* fault_dir;
static size_t fault_dir_len;
static enum { fault_none, fault_kill, fault_enospc, fault_count } fault_kind;
static unsigned long long fault_at, fault_written;
static int fault_full;

__attribute__((constructor)) static void fault_start(void) {
  fault_dir = getenv("VXM_FAULT_DIR");
  const char* kind = getenv("VXM_FAULT");
  const char* at = getenv("VXM_FAULT_AT");
  if (!fault_dir || !*fault_dir || !kind) return;
  fault_dir_len = strlen(fault_dir);
  fault_at = at ? strtoull(at, NULL, 10) : 0;
  if (!strcmp(kind, "kill")) fault_kind = fault_kill;
  else if (!strcmp(kind, "enospc")) fault_kind = fault_enospc;
  else if (!strcmp(kind, "count")) fault_kind = fault_count;
}

// Arms the fault from inside the process: kind as VXM_FAULT ("none"
// disarms), the folder and the mark as VXM_FAULT_DIR and VXM_FAULT_AT; the
// count starts again from nothing.
void vxm_write_fault_arm(const char* kind, const char* dir, unsigned long long at) {
  static char folder[4096];
  snprintf(folder, sizeof folder, "%s", dir ? dir : "");
  fault_dir = folder;
  fault_dir_len = strlen(folder);
  fault_at = at;
  fault_written = 0;
  fault_full = 0;
  fault_kind = !kind || !*folder                  ? fault_none
               : !strcmp(kind, "kill")            ? fault_kill
               : !strcmp(kind, "enospc")          ? fault_enospc
               : !strcmp(kind, "count")           ? fault_count
                                                  : fault_none;
}

// The count so far into VXM_FAULT_COUNT, written whole each time.
static void fault_keep_count(void) {
  static write_fn real;
  if (!real) real = (write_fn)dlsym(RTLD_NEXT, "write");
  const char* out = getenv("VXM_FAULT_COUNT");
  if (!out) return;
  char text[32];
  const int n = snprintf(text, sizeof text, "%llu\n", fault_written);
  const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (real(fd, text, (size_t)n) != n) unlink(out);
  close(fd);
}

// A kill that never struck (the program wrote less than the mark) leaves the
// count it reached in VXM_FAULT_COUNT, for the test to say so.
__attribute__((destructor)) static void fault_end(void) {
  if (fault_kind == fault_kill) fault_keep_count();
}

// Whether fd is a file under the folder.
static int fault_watched(int fd) {
  if (fault_kind == fault_none) return 0;
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = 0;
  return (size_t)n > fault_dir_len && !strncmp(target, fault_dir, fault_dir_len) && target[fault_dir_len] == '/';
}

// The write of count bytes to fd, done by real_write (which writes n bytes),
// with the fault struck at its mark.
static ssize_t fault_write(int fd, size_t count, ssize_t (*real_write)(size_t n, void* ctx), void* ctx) {
  if (!fault_watched(fd)) return real_write(count, ctx);
  if (fault_full) {
    errno = ENOSPC;
    return -1;
  }
  if (fault_kind == fault_count || fault_written + count < fault_at) {
    const ssize_t done = real_write(count, ctx);
    if (done > 0) fault_written += (unsigned long long)done;
    if (fault_kind == fault_count) fault_keep_count();
    return done;
  }
  const size_t allowed = (size_t)(fault_at - fault_written);
  const ssize_t done = allowed > 0 ? real_write(allowed, ctx) : 0;
  if (done < 0) return done;
  fault_written += (unsigned long long)done;
  if ((size_t)done < allowed) return done;  // short of the mark: the caller writes the rest again
  if (fault_kind == fault_kill) raise(SIGKILL);
  fault_full = 1;
  if (done > 0) return done;
  errno = ENOSPC;
  return -1;
}

struct fault_call {
  int fd;
  const void* buf;
  off_t offset;
  void* real;
};

static ssize_t fault_real_write(size_t n, void* ctx) {
  struct fault_call* c = ctx;
  return ((write_fn)c->real)(c->fd, c->buf, n);
}

static ssize_t fault_real_pwrite(size_t n, void* ctx) {
  struct fault_call* c = ctx;
  return ((pwrite_fn)c->real)(c->fd, c->buf, n, c->offset);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static write_fn real;
  if (!real) real = (write_fn)dlsym(RTLD_NEXT, "write");
  struct fault_call c = {fd, buf, 0, (void*)real};
  return fault_write(fd, count, fault_real_write, &c);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static pwrite_fn real;
  if (!real) real = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite");
  struct fault_call c = {fd, buf, offset, (void*)real};
  return fault_write(fd, count, fault_real_pwrite, &c);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  static pwrite_fn real;
  if (!real) real = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite64");
  struct fault_call c = {fd, buf, offset, (void*)real};
  return fault_write(fd, count, fault_real_pwrite, &c);
}

// Written piece by piece through write, so that the fault strikes inside it.
ssize_t writev(int fd, const struct iovec* iov, int iovcnt) {
  static writev_fn real;
  if (!real) real = (writev_fn)dlsym(RTLD_NEXT, "writev");
  if (!fault_watched(fd)) return real(fd, iov, iovcnt);
  ssize_t total = 0;
  for (int i = 0; i < iovcnt; ++i) {
    const ssize_t n = write(fd, iov[i].iov_base, iov[i].iov_len);
    if (n < 0) return total > 0 ? total : -1;
    total += n;
    if ((size_t)n < iov[i].iov_len) break;
  }
  return total;
}
