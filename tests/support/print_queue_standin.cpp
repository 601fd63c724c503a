// A stand-in for the print system's client library, for the tests of the
// print queue: it takes a job the way the library's entry points are called
// and keeps it. VXM_PRINT_STANDIN_OUT names where the printed file is copied
// (and beside it, OUT.job, the printer, the title and the options, a line
// each); VXM_PRINT_STANDIN_STOPPED refuses every job; VXM_PRINT_STANDIN_NO_DEFAULT
// leaves the system without a default printer.
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" {

struct VxmStandinOption {
  char* name;
  char* value;
};

__attribute__((visibility("default"))) const char* cupsGetDefault() {
  return std::getenv("VXM_PRINT_STANDIN_NO_DEFAULT") ? nullptr : "Standin-Default";
}

__attribute__((visibility("default"))) const char* cupsLastErrorString() { return "the stand-in's queue is stopped"; }

__attribute__((visibility("default"))) int cupsPrintFile(const char* printer, const char* file, const char* title,
                                                         int count, VxmStandinOption* options) {
  const char* out = std::getenv("VXM_PRINT_STANDIN_OUT");
  if (!out || std::getenv("VXM_PRINT_STANDIN_STOPPED")) return 0;
  {
    std::ofstream job(std::string(out) + ".job");
    job << printer << "\n" << title << "\n";
    for (int i = 0; i < count; ++i) job << options[i].name << "=" << options[i].value << "\n";
  }
  std::ifstream in(file, std::ios::binary);
  std::ofstream copy(out, std::ios::binary);
  copy << in.rdbuf();
  return 7;
}
}
