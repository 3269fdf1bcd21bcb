// The ADC test image (fixtures/adc.c) on a fresh harness, and a look through the board's notes:
// shared by the suites of ADC conversions and of the ADC's other modes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace adc_image {

class AdcImage : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_ADC_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness board() {
    vkit::Harness h(VKIT_ADC_ELF);
    h.prepare_memory();
    return h;
  }
  // Whether a note of the board holds `part`.
  static bool has_note(const vkit::Harness& h, const std::string& part) {
    for (const std::string& n : h.board().notes())
      if (n.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace adc_image
