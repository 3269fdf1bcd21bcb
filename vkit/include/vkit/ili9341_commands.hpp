// The ILI9341's commands as its data sheet names them, with the number of parameter bytes the
// host writes after each, and the Memory Access Control flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vkit {

enum class Ili9341Command : uint8_t {
  Nop = 0x00,
  SoftwareReset = 0x01,
  ReadDisplayIdentification = 0x04,
  ReadDisplayStatus = 0x09,
  ReadDisplayPowerMode = 0x0A,
  ReadDisplayMadctl = 0x0B,
  ReadDisplayPixelFormat = 0x0C,
  ReadDisplayImageFormat = 0x0D,
  ReadDisplaySignalMode = 0x0E,
  ReadDisplaySelfDiagnostic = 0x0F,
  SleepIn = 0x10,
  SleepOut = 0x11,
  PartialModeOn = 0x12,
  NormalDisplayModeOn = 0x13,
  DisplayInversionOff = 0x20,
  DisplayInversionOn = 0x21,
  GammaSet = 0x26,
  DisplayOff = 0x28,
  DisplayOn = 0x29,
  ColumnAddressSet = 0x2A,
  PageAddressSet = 0x2B,
  MemoryWrite = 0x2C,
  ColorSet = 0x2D,
  MemoryRead = 0x2E,
  PartialArea = 0x30,
  VerticalScrollingDefinition = 0x33,
  TearingEffectLineOff = 0x34,
  TearingEffectLineOn = 0x35,
  MemoryAccessControl = 0x36,
  VerticalScrollingStartAddress = 0x37,
  IdleModeOff = 0x38,
  IdleModeOn = 0x39,
  PixelFormatSet = 0x3A,
  WriteMemoryContinue = 0x3C,
  ReadMemoryContinue = 0x3E,
  SetTearScanline = 0x44,
  GetScanline = 0x45,
  WriteDisplayBrightness = 0x51,
  ReadDisplayBrightness = 0x52,
  WriteCtrlDisplay = 0x53,
  ReadCtrlDisplay = 0x54,
  WriteContentAdaptiveBrightnessControl = 0x55,
  ReadContentAdaptiveBrightnessControl = 0x56,
  WriteCabcMinimumBrightness = 0x5E,
  ReadCabcMinimumBrightness = 0x5F,
  ReadId1 = 0xDA,
  ReadId2 = 0xDB,
  ReadId3 = 0xDC,
  RgbInterfaceSignalControl = 0xB0,
  FrameRateControlNormal = 0xB1,
  FrameRateControlIdle = 0xB2,
  FrameRateControlPartial = 0xB3,
  DisplayInversionControl = 0xB4,
  BlankingPorchControl = 0xB5,
  DisplayFunctionControl = 0xB6,
  EntryModeSet = 0xB7,
  BacklightControl1 = 0xB8,
  BacklightControl2 = 0xB9,
  BacklightControl3 = 0xBA,
  BacklightControl4 = 0xBB,
  BacklightControl5 = 0xBC,
  BacklightControl7 = 0xBE,
  BacklightControl8 = 0xBF,
  PowerControl1 = 0xC0,
  PowerControl2 = 0xC1,
  VcomControl1 = 0xC5,
  VcomControl2 = 0xC7,
  PowerControlA = 0xCB,
  PowerControlB = 0xCF,
  NvMemoryWrite = 0xD0,
  NvMemoryProtectionKey = 0xD1,
  NvMemoryStatusRead = 0xD2,
  ReadId4 = 0xD3,
  PositiveGammaCorrection = 0xE0,
  NegativeGammaCorrection = 0xE1,
  DigitalGammaControl1 = 0xE2,
  DigitalGammaControl2 = 0xE3,
  DriverTimingControlA = 0xE8,
  DriverTimingControlB = 0xEA,
  PowerOnSequenceControl = 0xED,
  Enable3Gamma = 0xF2,
  InterfaceControl = 0xF6,
  PumpRatioControl = 0xF7,
};

// One line of the command table. `params` is the data sheet's count of parameter bytes the host
// writes; `fewest` the shortest list the controller takes without a note (a list cut short
// keeps the rest of the registers). kAnyCount: pixel data of any length.
struct CommandInfo {
  static constexpr uint8_t kAnyCount = 0xFF;
  Ili9341Command code;
  std::string_view name;
  uint8_t params;
  uint8_t fewest;
  // A list of `count` parameter bytes is one the controller takes as it stands.
  bool takes(uint32_t count) const;
};

// The table entry for `code`, or null for a byte that is no command of the controller.
const CommandInfo* command_info(uint8_t code);

// Memory Access Control (0x36) bits.
enum class Madctl : uint8_t {
  MH = 1u << 2,   // horizontal refresh order
  BGR = 1u << 3,  // colour filter order
  ML = 1u << 4,   // vertical refresh order
  MV = 1u << 5,   // row/column exchange
  MX = 1u << 6,   // column address order
  MY = 1u << 7,   // row address order
};
constexpr bool has(uint8_t madctl, Madctl flag) {
  return (madctl & static_cast<uint8_t>(flag)) != 0;
}
constexpr uint8_t operator|(Madctl a, Madctl b) {
  return static_cast<uint8_t>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr uint8_t operator|(uint8_t a, Madctl b) {
  return static_cast<uint8_t>(a | static_cast<uint8_t>(b));
}

// Pixel Format Set (0x3A): bits 2-0 hold the MCU interface's format (DBI).
enum class PixelFormat : uint8_t { Bits16 = 0b101, Bits18 = 0b110 };
inline constexpr uint8_t kDbiMask = 0x07;
constexpr PixelFormat mcu_format(uint8_t colmod) {
  return static_cast<PixelFormat>(colmod & kDbiMask);
}

}  // namespace vkit
