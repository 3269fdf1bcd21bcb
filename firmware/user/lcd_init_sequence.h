// The controller's power-on sequence after a hardware reset: each step is a command, its
// parameter bytes and the wait that follows it.
#pragma once

#include "ili9341_commands.h"
#include "types.h"

struct LcdInitStep {
  Ili9341Command command;
  u8 length;   // parameter bytes used
  u8 wait_ms;  // wait after the step
  u8 params[15];
};

using C = Ili9341Command;

inline constexpr LcdInitStep kLcdInitSequence[] = {
    {C::PowerControlA, 5, 0, {0x39, 0x2C, 0x00, 0x34, 0x02}},
    {C::PowerControlB, 3, 0, {0x00, 0xC1, 0x30}},
    {C::DriverTimingControlA, 3, 0, {0x85, 0x00, 0x78}},
    {C::DriverTimingControlB, 2, 0, {0x00, 0x00}},
    {C::PowerOnSequenceControl, 4, 0, {0x64, 0x03, 0x12, 0x81}},
    {C::PumpRatioControl, 1, 0, {0x20}},
    {C::PowerControl1, 1, 0, {0x23}},
    {C::PowerControl2, 1, 0, {0x10}},
    {C::VcomControl1, 2, 0, {0x3E, 0x28}},
    {C::VcomControl2, 1, 0, {0x86}},
    {C::MemoryAccessControl, 1, 0, {kMadctlMx | kMadctlBgr}},
    {C::PixelFormatSet, 1, 0, {kPixelFormat16Bit}},
    {C::FrameRateControlNormal, 2, 0, {0x00, 0x18}},
    {C::DisplayFunctionControl, 3, 0, {0x08, 0x82, 0x27}},  // 0x27: (0x27 + 1) x 8 = 320 lines
    {C::Enable3Gamma, 1, 0, {0x00}},                        // three-gamma function off
    {C::GammaSet, 1, 0, {0x01}},                            // gamma curve 1
    {C::PositiveGammaCorrection,
     15,
     0,
     {0x0F, 0x31, 0x2B, 0x0C, 0x0E, 0x08, 0x4E, 0xF1, 0x37, 0x07, 0x10, 0x03, 0x0E, 0x09, 0x00}},
    {C::NegativeGammaCorrection,
     15,
     0,
     {0x00, 0x0E, 0x14, 0x03, 0x11, 0x07, 0x31, 0xC1, 0x48, 0x08, 0x0F, 0x0C, 0x31, 0x36, 0x0F}},
    {C::SleepOut, 0, 120, {}},
    {C::DisplayOn, 0, 0, {}},
    {C::MemoryWrite, 0, 0, {}},
};
static_assert(sizeof(kLcdInitSequence) / sizeof(kLcdInitSequence[0]) == 21);
