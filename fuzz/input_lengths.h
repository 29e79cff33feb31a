// Counts the inputs a fuzz target runs and how many of them are long, and
// prints both to standard error when the run ends, as the line scripts/fuzz
// reads for its table:
//   velora-fuzz: inputs N, over 102400 bytes M
#pragma once

#include <cstddef>
#include <cstdio>

namespace velora::fuzz {

inline constexpr std::size_t kLongInput = 100 * 1024;

class InputLengths {
public:
    ~InputLengths() { std::fprintf(stderr, "velora-fuzz: inputs %zu, over %zu bytes %zu\n", all_, kLongInput, long_); }
    void count(std::size_t size) {
        ++all_;
        if (size > kLongInput) ++long_;
    }

private:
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
