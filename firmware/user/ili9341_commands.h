// Command bytes of the ILI9341 panel controller, named as its data sheet names them.
#pragma once

#include "types.h"

enum class Ili9341Command : u8 {
  SoftwareReset = 0x01,
  SleepIn = 0x10,
  SleepOut = 0x11,
  GammaSet = 0x26,
  DisplayOff = 0x28,
  DisplayOn = 0x29,
  ColumnAddressSet = 0x2A,
  PageAddressSet = 0x2B,
  MemoryWrite = 0x2C,
  MemoryRead = 0x2E,
  MemoryAccessControl = 0x36,
  PixelFormatSet = 0x3A,
  WriteMemoryContinue = 0x3C,
  FrameRateControlNormal = 0xB1,
  DisplayFunctionControl = 0xB6,
  PowerControl1 = 0xC0,
  PowerControl2 = 0xC1,
  VcomControl1 = 0xC5,
  VcomControl2 = 0xC7,
  PowerControlA = 0xCB,
  PowerControlB = 0xCF,
  PositiveGammaCorrection = 0xE0,
  NegativeGammaCorrection = 0xE1,
  DriverTimingControlA = 0xE8,
  DriverTimingControlB = 0xEA,
  PowerOnSequenceControl = 0xED,
  Enable3Gamma = 0xF2,
  PumpRatioControl = 0xF7,
};

constexpr u8 to_byte(Ili9341Command command) {
  return static_cast<u8>(command);
}

// Memory Access Control: MX (column order mirrored) and BGR colour filter, the setting that
// shows (0, 0) at the module's top-left.
inline constexpr u8 kMadctlMx = 0x40;
inline constexpr u8 kMadctlBgr = 0x08;
// Pixel Format Set: 16 bits per pixel on the RGB and on the MCU interface.
inline constexpr u8 kPixelFormat16Bit = 0x55;
