// The exceptions test image (fixtures/exceptions.c) on a harness, and the status bits its tests
// look for: shared by the suites of exceptions and of faults.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vkit/harness.hpp"

namespace exceptions_image {

constexpr uint32_t kUnalignTrp = 1u << 3, kDiv0Trp = 1u << 4;
constexpr uint32_t kBusFaultEna = 1u << 17, kUsgFaultEna = 1u << 18;
constexpr uint32_t kForced = 1u << 30;
constexpr uint32_t kSevOnPend = 1u << 4;
constexpr uint32_t kPreciseBfar = (1u << 9) | (1u << 15);  // PRECISERR, BFARVALID
constexpr uint32_t kAliasOfNothing = 0x42100000u,
                   kImprecise = 1u << 10;  // an alias word with no register behind it; IMPRECISERR

class ExceptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_EXCEPTIONS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness make(vkit::Options o = {}) {
    vkit::Harness h(VKIT_EXCEPTIONS_ELF, o);
    h.prepare_memory();
    return h;
  }
  static std::string log(vkit::Harness& h) {
    std::string s;
    const uint32_t n = h.read32(h.address_of("log_n"));
    for (uint32_t i = 0; i < n; ++i) s += static_cast<char>(h.read32(h.address_of("log_") + 4 * i));
    return s;
  }
};

}  // namespace exceptions_image
