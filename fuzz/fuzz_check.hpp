#pragma once

#include <cstdio>
#include <cstdlib>

/// Stops the run with a message when a property of the code under test does not hold; the
/// fuzzer then saves the input that broke it.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
