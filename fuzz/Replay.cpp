// Stands in for libFuzzer where the compiler has none: gives each file on the command line to the target.

#include "Fuzz.h"

#include <filesystem>
#include <fstream>
#include <vector>

int main(int argc, char** argv)
{
    require(argc > 1);
    for (int i = 1; i < argc; ++i) {
        std::fprintf(stderr, "%s\n", argv[i]);
        std::vector<char> input(std::filesystem::file_size(argv[i]));
        require(std::ifstream(argv[i], std::ios::binary).read(input.data(), std::ssize(input)).good());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}
