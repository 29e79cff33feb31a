// Counts the inputs a fuzz target runs and how many of them are long, and
// prints both to standard error when the run ends, as the line scripts/fuzz
// reads for its table:
//   velora-fuzz: inputs N, over 102400 bytes M
// With VELORA_FUZZ_MEMORY=1 in the environment it also prints, as each input
// starts (so once every earlier input has returned), the heap still allocated
// and the resident memory:
//   velora-fuzz: heap H KB, rss R MB
// The heap figure counts the bytes handed out and not yet freed, so unlike the
// resident memory it does not rise with the allocator's caches or with the
// sanitizer's quarantine of freed blocks; scripts/fuzz compares it between two
// replays of the same corpus to find memory kept from input to input.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace velora::fuzz {

inline constexpr std::size_t kLongInput = 100 * 1024;

class InputLengths {
public:
    InputLengths() : printMemory_(std::getenv("VELORA_FUZZ_MEMORY") != nullptr) {}
    ~InputLengths() { std::fprintf(stderr, "velora-fuzz: inputs %zu, over %zu bytes %zu\n", all_, kLongInput, long_); }
    void count(std::size_t size) {
        if (printMemory_) printMemory();
        ++all_;
        if (size > kLongInput) ++long_;
    }

private:
    static void printMemory() {
        long rssKb = -1;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "VmRSS: %ld kB", &rssKb) == 1) break;
            std::fclose(status);
        }
        std::fprintf(stderr, "velora-fuzz: heap %zu KB, rss %ld MB\n", __sanitizer_get_current_allocated_bytes() / 1024,
                     rssKb / 1024);
    }

    bool printMemory_;
    std::size_t all_ = 0;
    std::size_t long_ = 0;
};

// Call first thing in LLVMFuzzerTestOneInput. (libFuzzer ends a timed run
// with exit(), which runs the destructor above.)
inline void countInput(std::size_t size) {
    static InputLengths lengths;
    lengths.count(size);
}

}  // namespace velora::fuzz
