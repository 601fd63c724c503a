// main() of a seed program that holds one fuzz target.
#include <cstddef>
#include <cstdint>

#include "fuzz/seed_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) { return vxmfuzz::run_seeds(LLVMFuzzerTestOneInput, argc, argv); }
