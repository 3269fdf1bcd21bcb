#include "vkit/ili9341_commands.hpp"

#include <array>

namespace vkit {

namespace {

using C = Ili9341Command;
constexpr uint8_t kAny = CommandInfo::kAnyCount;

// The data sheet's command list (level 1 and level 2). Read commands take no parameter bytes
// from the host: the controller answers on its data-out line, which this module leaves open.
constexpr CommandInfo kCommands[] = {
    {C::Nop, "No Operation", 0, 0},
    {C::SoftwareReset, "Software Reset", 0, 0},
    {C::ReadDisplayIdentification, "Read Display Identification Information", 0, 0},
    {C::ReadDisplayStatus, "Read Display Status", 0, 0},
    {C::ReadDisplayPowerMode, "Read Display Power Mode", 0, 0},
    {C::ReadDisplayMadctl, "Read Display MADCTL", 0, 0},
    {C::ReadDisplayPixelFormat, "Read Display Pixel Format", 0, 0},
    {C::ReadDisplayImageFormat, "Read Display Image Format", 0, 0},
    {C::ReadDisplaySignalMode, "Read Display Signal Mode", 0, 0},
    {C::ReadDisplaySelfDiagnostic, "Read Display Self-Diagnostic Result", 0, 0},
    {C::SleepIn, "Enter Sleep Mode", 0, 0},
    {C::SleepOut, "Sleep Out", 0, 0},
    {C::PartialModeOn, "Partial Mode ON", 0, 0},
    {C::NormalDisplayModeOn, "Normal Display Mode ON", 0, 0},
    {C::DisplayInversionOff, "Display Inversion OFF", 0, 0},
    {C::DisplayInversionOn, "Display Inversion ON", 0, 0},
    {C::GammaSet, "Gamma Set", 1, 1},
    {C::DisplayOff, "Display OFF", 0, 0},
    {C::DisplayOn, "Display ON", 0, 0},
    // A list of the start address alone sets the start and keeps the end.
    {C::ColumnAddressSet, "Column Address Set", 4, 2},
    {C::PageAddressSet, "Page Address Set", 4, 2},
    {C::MemoryWrite, "Memory Write", kAny, 0},
    {C::ColorSet, "Color Set", 128, 128},
    {C::MemoryRead, "Memory Read", 0, 0},
    {C::PartialArea, "Partial Area", 4, 4},
    {C::VerticalScrollingDefinition, "Vertical Scrolling Definition", 6, 6},
    {C::TearingEffectLineOff, "Tearing Effect Line OFF", 0, 0},
    {C::TearingEffectLineOn, "Tearing Effect Line ON", 1, 1},
    {C::MemoryAccessControl, "Memory Access Control", 1, 1},
    {C::VerticalScrollingStartAddress, "Vertical Scrolling Start Address", 2, 2},
    {C::IdleModeOff, "Idle Mode OFF", 0, 0},
    {C::IdleModeOn, "Idle Mode ON", 0, 0},
    {C::PixelFormatSet, "Pixel Format Set", 1, 1},
    {C::WriteMemoryContinue, "Write Memory Continue", kAny, 0},
    {C::ReadMemoryContinue, "Read Memory Continue", 0, 0},
    {C::SetTearScanline, "Set Tear Scanline", 2, 2},
    {C::GetScanline, "Get Scanline", 0, 0},
    {C::WriteDisplayBrightness, "Write Display Brightness", 1, 1},
    {C::ReadDisplayBrightness, "Read Display Brightness", 0, 0},
    {C::WriteCtrlDisplay, "Write CTRL Display", 1, 1},
    {C::ReadCtrlDisplay, "Read CTRL Display", 0, 0},
    {C::WriteContentAdaptiveBrightnessControl, "Write Content Adaptive Brightness Control", 1, 1},
    {C::ReadContentAdaptiveBrightnessControl, "Read Content Adaptive Brightness Control", 0, 0},
    {C::WriteCabcMinimumBrightness, "Write CABC Minimum Brightness", 1, 1},
    {C::ReadCabcMinimumBrightness, "Read CABC Minimum Brightness", 0, 0},
    {C::RgbInterfaceSignalControl, "RGB Interface Signal Control", 1, 1},
    {C::FrameRateControlNormal, "Frame Rate Control (In Normal Mode/Full Colors)", 2, 2},
    {C::FrameRateControlIdle, "Frame Rate Control (In Idle Mode/8 colors)", 2, 2},
    {C::FrameRateControlPartial, "Frame Rate control (In Partial Mode/Full Colors)", 2, 2},
    {C::DisplayInversionControl, "Display Inversion Control", 1, 1},
    {C::BlankingPorchControl, "Blanking Porch Control", 4, 4},
    // The fourth parameter, PCDIV, keeps its value when the list ends after the line count.
    {C::DisplayFunctionControl, "Display Function Control", 4, 3},
    {C::EntryModeSet, "Entry Mode Set", 1, 1},
    {C::BacklightControl1, "Backlight Control 1", 1, 1},
    {C::BacklightControl2, "Backlight Control 2", 1, 1},
    {C::BacklightControl3, "Backlight Control 3", 1, 1},
    {C::BacklightControl4, "Backlight Control 4", 1, 1},
    {C::BacklightControl5, "Backlight Control 5", 1, 1},
    {C::BacklightControl7, "Backlight Control 7", 1, 1},
    {C::BacklightControl8, "Backlight Control 8", 1, 1},
    {C::PowerControl1, "Power Control 1", 1, 1},
    {C::PowerControl2, "Power Control 2", 1, 1},
    {C::VcomControl1, "VCOM Control 1", 2, 2},
    {C::VcomControl2, "VCOM Control 2", 1, 1},
    {C::PowerControlA, "Power control A", 5, 5},
    {C::PowerControlB, "Power control B", 3, 3},
    {C::NvMemoryWrite, "NV Memory Write", 2, 2},
    {C::NvMemoryProtectionKey, "NV Memory Protection Key", 3, 3},
    {C::NvMemoryStatusRead, "NV Memory Status Read", 0, 0},
    {C::ReadId4, "Read ID4", 0, 0},
    {C::ReadId1, "Read ID1", 0, 0},
    {C::ReadId2, "Read ID2", 0, 0},
    {C::ReadId3, "Read ID3", 0, 0},
    {C::PositiveGammaCorrection, "Positive Gamma Correction", 15, 15},
    {C::NegativeGammaCorrection, "Negative Gamma Correction", 15, 15},
    {C::DigitalGammaControl1, "Digital Gamma Control 1", 16, 16},
    {C::DigitalGammaControl2, "Digital Gamma Control 2", 64, 64},
    {C::DriverTimingControlA, "Driver timing control A", 3, 3},
    {C::DriverTimingControlB, "Driver timing control B", 2, 2},
    {C::PowerOnSequenceControl, "Power on sequence control", 4, 4},
    {C::Enable3Gamma, "Enable 3G", 1, 1},
    {C::InterfaceControl, "Interface Control", 3, 3},
    {C::PumpRatioControl, "Pump ratio control", 1, 1},
};

// By code, for the model's per-command look-up.
constexpr std::array<const CommandInfo*, 256> by_code() {
  std::array<const CommandInfo*, 256> index{};
  for (const CommandInfo& c : kCommands) index[static_cast<uint8_t>(c.code)] = &c;
  return index;
}
constexpr std::array<const CommandInfo*, 256> kByCode = by_code();

}  // namespace

const CommandInfo* command_info(uint8_t code) {
  return kByCode[code];
}

bool CommandInfo::takes(uint32_t count) const {
  return params == kAnyCount || count == params || count == fewest;
}

}  // namespace vkit
