// The print system's queue, for a file it takes as it is (a PDF), reached
// through the print system's client library, opened on first use.
//
// On Linux the printers a print dialog lists come through CUPS, whose client
// library the dialog itself loads, so where there is a printer to choose the
// library is there too, even when its lp program is not installed. The
// library is never linked: it is opened by name the first time a job goes,
// its entry points taken by name (core/shared_library.h).
#pragma once

#include <string>

namespace platform {

struct PrintFileRequest {
  std::string printer;  // the queue's name; empty: the print system's default one
  int copies = 1;
  std::string sides;  // "one-sided", "two-sided-long-edge", "two-sided-short-edge" or empty
  std::string title;  // the job's name in the queue
};

// Whether the library opens and has what a job needs; its loader's message in
// *error when not.
bool print_queue_opens(std::string* error = nullptr);

// Queues the file on the printer; the file may go once this returns (its bytes
// have been handed over). "" when queued, else the print system's reason
// (no default printer, a stopped queue, a server that does not answer).
std::string print_queue_submit(const std::string& file, const PrintFileRequest& request);

// The library's file name, "libcups.so.2"; tests put a stand-in of their own
// here.
std::string& print_queue_library();

}  // namespace platform
