// A harness's own checks of what a parser accepted: a failed one names the harness and the
// check, then aborts, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#ifndef ZELMPI_FUZZER_NAME
#error "zelmpi_add_fuzzer defines ZELMPI_FUZZER_NAME for each harness"
#endif

inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s: %s\n", ZELMPI_FUZZER_NAME, what);
    std::abort();
}
