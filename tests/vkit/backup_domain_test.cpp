// The backup domain on a test image of our own: BKP's registers kept across a watchdog and a
// software reset but not a power-on, PWR_CR.DBP's write protection, RCC_BDCR's LSE, RTC clock
// and BDRST, and the RTC: its second interrupt counting at the rate PRL sets from each clock
// source, its alarm through EXTI line 17, its configuration sequence, its counting on through
// a system reset, and no timed model while nothing listens to it.
#include <gtest/gtest.h>

#include <string>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kBdcr = 0x40021020u, kCsr = 0x40021024u, kRtc = 0x40002800u, kBkp = 0x40006C00u;
constexpr uint32_t kIwdgRstf = 1u << 29, kSftRstf = 1u << 28, kPinRstf = 1u << 26, kPorRstf = 1u << 27;
constexpr uint64_t kSecond = 8'000'000;  // cycles at the reset clock
constexpr uint32_t kLse = 1, kLsi = 2, kHse = 3;

class BackupDomainTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_BACKUP_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  // A board that calls functions only: the reset path stops at once.
  static vkit::Harness called() {
    vkit::Harness h(VKIT_BACKUP_ELF);
    h.set_value("mode", 1);
    h.prepare_memory();
    h.set_value("mode", 1);
    return h;
  }
  static uint32_t log(vkit::Harness& h, const char* name, unsigned i) { return h.read32(h.address_of(name) + 4 * i); }
};

// Boot 1 writes DR1 and DR42 and is reset by the IWDG, boot 2 sees them and resets by
// SYSRESETREQ, boot 3 sees them again; a power-on clears them.
TEST_F(BackupDomainTest, BackupRegistersSurviveWatchdogAndSoftwareResetsButNotPowerOn) {
  vkit::Harness h(VKIT_BACKUP_ELF);
  const vkit::StopReport rep = h.run_for(0.1);
  EXPECT_EQ(rep.reason, vkit::StopReason::EndlessLoop) << rep.message;
  ASSERT_EQ(h.value_of("boots"), 3u);
  ASSERT_EQ(h.watchdog_resets().size(), 1u);
  EXPECT_EQ(log(h, "dr1_log", 0), 0u) << "power-on: cleared";
  EXPECT_EQ(log(h, "dr1_log", 1), 0xA5A5u) << "kept across the watchdog's reset";
  EXPECT_EQ(log(h, "dr1_log", 2), 0xA5A5u) << "kept across the software reset";
  EXPECT_EQ(log(h, "csr_log", 1) & 0xFE000000u, kIwdgRstf | kPinRstf);
  EXPECT_EQ(log(h, "csr_log", 2) & 0xFE000000u, kSftRstf | kPinRstf);
  EXPECT_EQ(h.peek(kBkp + 0x40 + 4 * 31), 0x1234u) << "DR42";
  EXPECT_EQ(h.peek(kBkp + 0x08), 0x5A5Au) << "DR2";
  h.reset();
  EXPECT_EQ(h.peek(kBkp + 0x04), 0u);
  EXPECT_EQ(h.peek(kBkp + 0x40 + 4 * 31), 0u);
  EXPECT_EQ(h.peek(kCsr) & 0xFE000000u, kPorRstf | kPinRstf);
}

struct ProtectedCase {
  const char* name;
  uint32_t address, value, with_dbp;  // what the register reads after the write with DBP set
};

class WithoutDbp : public BackupDomainTest, public testing::WithParamInterface<ProtectedCase> {};

// Without PWR_CR.DBP a write to the backup domain is lost and a note names DBP; with it the
// register takes the value (masked as the register is).
TEST_P(WithoutDbp, WritesAreIgnoredUntilDbpIsSet) {
  const ProtectedCase& c = GetParam();
  vkit::Harness h = called();
  h.call("backup_on", {0});
  h.call("write32", {c.address, c.value});
  EXPECT_EQ(h.call("read32", {c.address}), 0u) << c.name << ": written without DBP";
  bool noted = false;
  for (const auto& n : h.board().notes()) noted = noted || n.find("PWR_CR.DBP is clear") != std::string::npos;
  EXPECT_TRUE(noted) << c.name;
  h.call("backup_on", {1});
  h.call("write32", {c.address, c.value});
  EXPECT_EQ(h.call("read32", {c.address}), c.with_dbp) << c.name;
}

INSTANTIATE_TEST_SUITE_P(BackupDomain, WithoutDbp,
                         testing::Values(ProtectedCase{"BKP_DR1", kBkp + 0x04, 0xBEEF, 0xBEEF},
                                         ProtectedCase{"BKP_DR10, 16 bits", kBkp + 0x28, 0x12345678, 0x5678},
                                         ProtectedCase{"BKP_DR11", kBkp + 0x40, 0x1111, 0x1111},
                                         ProtectedCase{"BKP_DR42", kBkp + 0xBC, 0xFFFFFFFFu, 0xFFFF},
                                         ProtectedCase{"BKP_RTCCR", kBkp + 0x2C, 0xFFFFFFFFu, 0x3FF},
                                         ProtectedCase{"RCC_BDCR: LSEBYP, RTCSEL HSE / 128", kBdcr, 0x304, 0x304},
                                         ProtectedCase{"RTC_CRH", kRtc + 0x00, 0xFFFFFFFFu, 0x7}),
                         [](const testing::TestParamInfo<ProtectedCase>& i) { return std::to_string(i.index); });

struct RegisterCase {
  const char* name;
  uint32_t address, reset, after_all_ones;  // read at reset, then after writing 0xFFFFFFFF (DBP set)
};

class BackupRegisters : public BackupDomainTest, public testing::WithParamInterface<RegisterCase> {};

// Reset values, reserved bits, write-only registers reading 0, read-only ones and the write-1
// bits that clear flags, as the reference manual has them.
TEST_P(BackupRegisters, ResetValuesAndWritableBits) {
  const RegisterCase& c = GetParam();
  vkit::Harness h = called();
  h.call("backup_on", {1});
  EXPECT_EQ(h.call("read32", {c.address}), c.reset) << c.name;
  h.call("write32", {c.address, 0xFFFFFFFFu});
  EXPECT_EQ(h.call("read32", {c.address}), c.after_all_ones) << c.name;
}

INSTANTIATE_TEST_SUITE_P(BackupDomain, BackupRegisters,
                         testing::Values(RegisterCase{"PWR_CR: CWUF and CSBF read 0", 0x40007000u, 0x100, 0x1F3},
                                         RegisterCase{"PWR_CSR: EWUP alone", 0x40007004u, 0, 0x100},
                                         RegisterCase{"BKP_CR: TPE, TPAL", kBkp + 0x30, 0, 0x3},
                                         RegisterCase{"BKP_CSR: TPIE; CTE, CTI read 0", kBkp + 0x34, 0, 0x4},
                                         RegisterCase{"RTC_CRH", kRtc + 0x00, 0, 0x7},
                                         RegisterCase{"RTC_CRL: the flags clear on 0 only, CNF", kRtc + 0x04, 0x20,
                                                      0x30},
                                         RegisterCase{"RTC_PRLL: write-only, outside CNF", kRtc + 0x0C, 0, 0},
                                         RegisterCase{"RTC_DIVL: read-only", kRtc + 0x14, 0x8000, 0x8000},
                                         RegisterCase{"RTC_CNTL: outside CNF", kRtc + 0x1C, 0, 0},
                                         RegisterCase{"RTC_ALRH: write-only", kRtc + 0x20, 0, 0},
                                         RegisterCase{"RCC_BDCR: LSERDY read-only, BDRST", kBdcr, 0, 1u << 16}),
                         [](const testing::TestParamInfo<RegisterCase>& i) { return std::to_string(i.index); });

TEST_F(BackupDomainTest, LseIsReadyAfterItsStartUp) {
  vkit::Harness h = called();
  h.call("backup_on", {1});
  const uint64_t start = h.cycles();
  h.call("lse_on_wait");
  EXPECT_NEAR(static_cast<double>(h.cycles() - start), 3.0 * kSecond, 0.001 * kSecond) << "3 s, the data sheet's";
  EXPECT_EQ(h.peek(kBdcr) & 3u, 3u);
}

struct SecondCase {
  const char* name;
  uint32_t rtcsel, prl;
  double per_second;
};

class RtcSeconds : public BackupDomainTest, public testing::WithParamInterface<SecondCase> {};

// The second interrupt counts at RTCCLK / (PRL + 1) while the core sleeps, and CNT with it (a
// prescaler of 4 shows a period one clock off).
TEST_P(RtcSeconds, SecondInterruptCountsAtThePrescalersRate) {
  const SecondCase& c = GetParam();
  vkit::Harness h = called();
  h.call("backup_on", {1});
  if (c.rtcsel == kLse) h.call("lse_on_wait");
  if (c.rtcsel == kLsi) h.call("write32", {kCsr, 1});
  if (c.rtcsel == kHse) h.call("hse_on_wait");
  h.call("rtc_start", {c.rtcsel, c.prl, 0, 0xFFFFFFFFu});
  h.call("rtc_interrupts", {1});  // SECIE
  h.call("sleep_ms", {1500});     // the first period runs out from DIV's reset value
  h.set_value("sec_irqs", 0);
  const uint32_t cnt0 = h.call("rtc_count");
  h.call("sleep_ms", {10000});
  const double expected = 10 * c.per_second;
  EXPECT_NEAR(static_cast<double>(h.value_of("sec_irqs")), expected, 1.0) << c.name;
  EXPECT_NEAR(static_cast<double>(h.call("rtc_count") - cnt0), expected, 1.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rtc, RtcSeconds,
                         testing::Values(SecondCase{"LSE, 1 Hz", kLse, 32767, 1.0},
                                         SecondCase{"LSE, 32 Hz", kLse, 1023, 32.0},
                                         SecondCase{"LSE, 8192 Hz", kLse, 3, 8192.0},
                                         SecondCase{"LSI, 1 Hz", kLsi, 39999, 1.0},
                                         SecondCase{"HSE / 128 from 8 MHz, 1 Hz", kHse, 62499, 1.0}),
                         [](const testing::TestParamInfo<SecondCase>& i) { return std::to_string(i.index); });

// ALR = CNT + 3: the alarm comes 3 s on, as ALRF on the RTC line and on EXTI line 17.
TEST_F(BackupDomainTest, AlarmReachesExtiLine17) {
  vkit::Harness h = called();
  h.call("backup_on", {1});
  h.call("lse_on_wait");
  h.call("rtc_start", {kLse, 32767, 100, 103});
  h.call("rtc_interrupts", {2});  // ALRIE
  const uint64_t start = h.cycles();
  h.call("sleep_ms", {2000});
  EXPECT_EQ(h.value_of("alarm_irqs"), 0u);
  h.call("sleep_ms", {2000});
  EXPECT_EQ(h.value_of("alarm_irqs"), 1u);
  EXPECT_EQ(h.value_of("alarm_flags"), 1u);
  EXPECT_EQ(h.value_of("alarm_count"), 103u);
  EXPECT_GT(h.cycles() - start, 3 * kSecond);
}

// CNT past 0xFFFFFFFF: OWF with OWIE raises the RTC line, the counter goes on from 0.
TEST_F(BackupDomainTest, OverflowFlagsTheWrap) {
  vkit::Harness h = called();
  h.call("backup_on", {1});
  h.call("lse_on_wait");
  h.call("rtc_start", {kLse, 32767, 0xFFFFFFFEu, 5});
  h.call("rtc_interrupts", {4});  // OWIE
  h.call("sleep_ms", {1500});
  EXPECT_EQ(h.call("rtc_count"), 0xFFFFFFFFu);
  EXPECT_EQ(h.value_of("overflow_flags"), 0u);
  EXPECT_EQ(h.value_of("sec_irqs"), 0u) << "SECF without SECIE: no interrupt";
  h.call("sleep_ms", {1000});
  EXPECT_EQ(h.value_of("overflow_flags"), 1u);
  EXPECT_EQ(h.call("rtc_count"), 0u);
}

// RTOFF stays low for 3 LSE periods after leaving configuration mode and a write meanwhile is
// lost; a counter write outside configuration mode is ignored; the counter goes on through a
// system reset (the LSE runs on) and restarts at a power-on.
TEST_F(BackupDomainTest, ConfigurationSequenceAndTheCounterAcrossResets) {
  vkit::Harness h = called();
  h.call("backup_on", {1});
  h.call("lse_on_wait");
  EXPECT_EQ(h.peek(kRtc + 0x04), 0x20u) << "CRL: RTOFF";
  h.call("rtc_start", {kLse, 32767, 1000, 0xFFFFFFFFu});
  h.call("write32", {kRtc + 0x04, 0x10});  // CNF
  h.call("write32", {kRtc + 0x04, 0x00});
  const uint64_t written = h.time_ns();
  EXPECT_EQ(h.call("read32", {kRtc + 0x04}) & 0x20u, 0u) << "the write in progress";
  h.call("write32", {kRtc + 0x00, 1});  // CRH while RTOFF is low: lost
  EXPECT_EQ(h.call("read32", {kRtc + 0x00}), 0u);
  h.call("rtc_wait_written");
  EXPECT_NEAR(static_cast<double>(h.time_ns() - written), 3e9 / 32768, 31e3) << "3 LSE periods";
  h.call("write32", {kRtc + 0x1C, 5});  // CNTL without CNF: ignored
  EXPECT_EQ(h.call("rtc_count"), 1000u);
  h.call("rtc_interrupts", {1});
  h.call("sleep_ms", {2500});
  EXPECT_EQ(h.call("rtc_count"), 1002u);
  h.set_value("mode", 2);  // the reset path logs CRL and CNT, a second later again, then stops
  h.set_value("after_ms", 1000);
  h.try_call("write32", {0xE000ED0Cu, 0x05FA0004u}, 2 * kSecond);
  EXPECT_EQ(h.value_of("boot_cnt"), 1002u) << "counted on through the reset";
  EXPECT_EQ(h.value_of("boot_crl") & 0x3Fu, 0x20u) << "RTOFF alone: RSF is 0 after a system reset";
  EXPECT_EQ(h.value_of("later_crl") & 0x3Eu, 0x28u) << "RSF up at the first update";
  EXPECT_EQ(h.value_of("later_cnt"), 1003u);
  EXPECT_EQ(h.peek(kBdcr) & 0x8303u, 0x8103u) << "RTCEN, RTCSEL LSE, LSERDY and LSEON kept";
  h.reset();
  EXPECT_EQ(h.peek(kBdcr), 0u);
  EXPECT_EQ(h.peek(kRtc + 0x1C), 0u);
}

// A system reset switches the LSI off: the RTC it clocks has counted up to the reset, nobody
// reading it meanwhile, and stands still after it.
TEST_F(BackupDomainTest, CountsUpToAResetThatStopsItsClock) {
  vkit::Harness h = called();
  h.call("backup_on", {1});
  h.call("write32", {kCsr, 1});  // LSION
  h.call("rtc_start", {kLsi, 39999, 0, 0xFFFFFFFFu});
  h.call("sleep_ms", {5500});
  h.set_value("mode", 2);
  h.set_value("after_ms", 3000);
  h.try_call("write32", {0xE000ED0Cu, 0x05FA0004u}, 4 * kSecond);
  EXPECT_EQ(h.value_of("boot_cnt"), 5u);
  EXPECT_EQ(h.value_of("later_cnt"), 5u) << "no RTCCLK after the reset";
}

// An RTC with no interrupt enabled and no EXTI line 17 listening keeps no timed model, yet
// counts when read; opening line 17 to the alarm lists it.
TEST_F(BackupDomainTest, KeepsTimeOnlyWhileSomethingListens) {
  vkit::Harness h = called();
  h.call("backup_on", {1});
  h.call("lse_on_wait");
  h.call("rtc_start", {kLse, 32767, 0, 7});
  h.call("sleep_ms", {3500});
  EXPECT_FALSE(h.board().chip().timed.any());
  EXPECT_EQ(h.call("rtc_count"), 3u);
  h.call("rtc_interrupts", {0});  // EXTI line 17 only
  EXPECT_TRUE(h.board().chip().timed.any());
  h.call("sleep_ms", {4000});
  EXPECT_EQ(h.value_of("alarm_irqs"), 1u);
  EXPECT_EQ(h.value_of("alarm_count"), 7u);
  EXPECT_EQ(h.value_of("alarm_flags"), 0u) << "ALRIE clear: no RTC global interrupt";
}

// BDRST needs no DBP: it clears BKP's registers, RCC_BDCR and the RTC, and RTCSEL (chosen once
// until then) can be chosen again.
TEST_F(BackupDomainTest, BackupDomainResetClearsIt) {
  vkit::Harness h = called();
  h.call("backup_on", {1});
  h.call("bkp_write", {1, 7});
  h.call("lse_on_wait");
  h.call("rtc_start", {kLse, 32767, 50, 0xFFFFFFFFu});
  h.call("write32", {kBdcr, 0x8001u | (kLsi << 8)});
  EXPECT_EQ(h.peek(kBdcr) & 0x300u, kLse << 8) << "RTCSEL kept until BDRST";
  h.call("write32", {0x40007000u, 0});   // DBP cleared
  h.call("write32", {kBdcr, 1u << 16});  // BDRST
  EXPECT_EQ(h.peek(kBdcr), 1u << 16);
  h.call("write32", {kBdcr, 0});
  EXPECT_EQ(h.call("bkp_read", {1}), 0u);
  EXPECT_EQ(h.peek(kBdcr), 0u);
  EXPECT_EQ(h.call("rtc_count"), 0u);
  h.call("backup_on", {1});
  h.call("write32", {kBdcr, kLsi << 8});
  EXPECT_EQ(h.peek(kBdcr), kLsi << 8);
}

}  // namespace
