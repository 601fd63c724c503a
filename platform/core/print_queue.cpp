/*
 * Submits a file to CUPS through entry points looked up by name at each call, so a change of the
 * library's name counts from the next call on. Both public calls go through take(), which fills a
 * local table or leaves the loader's message. Submission then settles the printer, builds the
 * options and turns the library's answer into text for the caller.
 */
#include "platform/core/print_queue.h"

#include <string>
#include <vector>

#include "platform/core/shared_library.h"

namespace platform {

namespace {

// The library's own types and entry points, as its interface defines them.
struct PrintOption {
  char* name;
  char* value;
};
using PrintFileFn = int(const char* printer, const char* file, const char* title, int optionCount,
                        PrintOption* options);
using DefaultPrinterFn = const char*();
using LastErrorFn = const char*();

struct PrintFunctions {
  PrintFileFn* printFile = nullptr;
  DefaultPrinterFn* defaultPrinter = nullptr;
  LastErrorFn* lastError = nullptr;
};

// The functions of the library named now (tests name another before a job).
bool take(PrintFunctions& f, std::string* error) {
  const SharedLibrary* library = SharedLibrary::open(print_queue_library(), error);
  if (!library) return false;
  // Each lookup runs only if the one before it succeeded, so the error text is that of the first
  // failure and a non-null lastError proves that the other two were found.
  f.printFile = library->function<PrintFileFn>("cupsPrintFile", error);
  f.defaultPrinter = f.printFile ? library->function<DefaultPrinterFn>("cupsGetDefault", error) : nullptr;
  f.lastError = f.defaultPrinter ? library->function<LastErrorFn>("cupsLastErrorString", error) : nullptr;
  return f.lastError != nullptr;
}

}  // namespace

std::string& print_queue_library() {
  static std::string name = "libcups.so.2";
  return name;
}

bool print_queue_opens(std::string* error) {
  PrintFunctions f;
  return take(f, error);
}

std::string print_queue_submit(const std::string& file, const PrintFileRequest& request) {
  PrintFunctions f;
  std::string error;
  if (!take(f, &error)) return "The print system cannot be reached: " + error;
  std::string printer = request.printer;
  if (printer.empty()) {
    const char* fallback = f.defaultPrinter();
    if (!fallback || !*fallback) return "No printer was chosen and the print system has no default printer.";
    printer = fallback;
  }
  // The library takes its options as mutable strings; these live until it returns.
  std::vector<std::string> texts = {"copies", std::to_string(request.copies < 1 ? 1 : request.copies)};
  if (!request.sides.empty()) texts.insert(texts.end(), {"sides", request.sides});
  std::vector<PrintOption> options;
  // Taken only after the last insert into texts: growing the vector would move the strings and
  // leave these pointers dangling. Two copies with sides set give four texts and so two options.
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) options.push_back({texts[i].data(), texts[i + 1].data()});
  const int job = f.printFile(printer.c_str(), file.c_str(), request.title.c_str(), static_cast<int>(options.size()),
                              options.data());
  // CUPS answers with the job's number, or 0 on failure.
  if (job > 0) return std::string();
  const char* why = f.lastError();
  return std::string("The print system refused the job") + (why && *why ? ": " + std::string(why).substr(0, 300) : std::string("."));
}

}  // namespace platform
