// Runs the fuzz target over files named on the command line (or every file of the
// folders named), for compilers without libFuzzer and for the sanitizer build.
// --prefix=BYTES puts BYTES before each file named after it (the byte that routes an input
// to one reading of the target).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::size_t runs = 0;
    std::string_view prefix;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--prefix=")) {
            prefix = std::string_view(argv[i]).substr(9);
            continue;
        }
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.emplace_back(argv[i]);
        }
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
            bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), {});
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++runs;
        }
    }
    std::printf("replayed %zu inputs\n", runs);
    return runs ? 0 : 1;
}
