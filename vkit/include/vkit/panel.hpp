// The panel module: an ILI9341 controller on the 4-line serial interface, its 240 x 320 glass
// and the separate backlight.
//
// Geometry of the module: the glass is mirrored horizontally against the controller's native
// column order and has a BGR colour filter, so Memory Access Control 0x48 (MX, BGR) shows
// column 0, page 0 at the viewer's top-left in true colours. Without MX the viewer sees the
// picture mirrored, without BGR red and blue trade places, MY turns it upside down, MV turns it
// a quarter.
//
// Addresses: "column" and "page" are the addresses the host sends (0x2A, 0x2B). With MV clear
// columns run 0..239 and pages 0..319; with MV set columns run 0..319 and pages 0..239.
// Pixel data aimed at an address beyond that range is dropped, the write position still moves.
//
// Visibility: with the backlight pin low the glass is black. With the backlight on but the
// display off, asleep or the controller held in reset, the glass shows a blank (white) page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vkit/ili9341_commands.hpp"
#include "vkit/image.hpp"

namespace vkit {

struct PanelWindow {
  uint16_t sc, ec;  // start and end column (inclusive)
  uint16_t sp, ep;  // start and end page (inclusive)
  bool operator==(const PanelWindow&) const = default;
};

struct PanelPosition {
  uint16_t col, page;
  bool operator==(const PanelPosition&) const = default;
};

// One command byte and what followed it until the next command.
struct PanelCommand {
  static constexpr size_t kKeptParams = 16;
  uint64_t cycle = 0;  // core cycle of the command byte
  uint8_t code = 0;
  uint32_t param_count = 0;                   // data bytes that followed (pixel bytes included)
  std::array<uint8_t, kKeptParams> params{};  // the first kKeptParams of them
  bool too_early = false;                     // arrived while the controller was still busy after a reset/sleep change
};

class Ili9341 {
 public:
  static constexpr int kColumns = 240;  // native columns (source lines)
  static constexpr int kRows = 320;     // native rows (gate lines)

  // Data-sheet defaults after any reset.
  static constexpr uint8_t kDefaultMadctl = 0x00;
  static constexpr uint8_t kDefaultColmod = 0x66;

  Ili9341();

  // ---- inputs (the board drives these) ----
  // Power-on: frame memory to black, registers to defaults, reset line released.
  void power_on();
  // One byte taken from the serial interface with the D/CX (LCD_RS) level it was sampled with.
  // time_ns matters only for command bytes (the controller's busy periods).
  void byte(bool is_data, uint8_t value, uint64_t cycle, uint64_t time_ns);
  // A run of data bytes (D/CX high), each taken as byte() takes it.
  void data(const uint8_t* bytes, size_t count);
  // RESX level (LCD_RST): low holds the controller in reset.
  void set_reset_line(bool high, uint64_t time_ns);
  void set_backlight(bool on);

  // ---- state ----
  // RGB565 of the frame-memory cell that address (col, page) reaches under the current Memory
  // Access Control; 0 for addresses beyond the controller's range.
  uint16_t pixel(unsigned col, unsigned page) const;
  // RGB565 of the cell at the native column and row (no address mapping).
  uint16_t native_pixel(unsigned column, unsigned row) const;
  // What the viewer sees, 240 wide and 320 high, (0, 0) top-left.
  Image visible() const;
  uint32_t visible_at(int x, int y) const;  // 0xRRGGBB
  // True when the glass shows frame memory (backlight on, display on, awake, not in reset).
  bool shows_picture() const;

  PanelWindow window() const { return window_; }
  PanelPosition write_position() const { return pos_; }
  bool memory_write_open() const { return writing_; }
  bool sleeping() const { return sleeping_; }
  bool display_on() const { return display_on_; }
  bool in_reset() const { return in_reset_; }
  bool backlight() const { return backlight_; }
  uint8_t madctl() const { return madctl_; }
  uint8_t colmod() const { return colmod_; }

  // Every command since power-on (when recording), and how often each code arrived.
  bool record_commands = true;
  const std::vector<PanelCommand>& commands() const { return commands_; }
  void clear_commands() { commands_.clear(); }
  uint64_t command_count(uint8_t code) const { return code_counts_[code]; }
  uint64_t pixels_written() const { return pixels_written_; }
  uint64_t pixels_dropped() const { return pixels_dropped_; }
  // Bytes taken from the interface (commands and data) since power-on.
  uint64_t bytes_received() const { return bytes_received_; }
  // Bumped by everything that can change what the viewer sees.
  uint64_t generation() const { return generation_; }
  // Human-readable notes on timing rules the host broke (command too soon after reset, ...).
  const std::vector<std::string>& timing_notes() const { return timing_notes_; }
  // The same for commands: a byte that is no command of the controller, a parameter list
  // shorter or longer than the data sheet's (ili9341_commands.hpp).
  const std::vector<std::string>& command_notes() const { return command_notes_; }

 private:
  void registers_to_defaults();
  void command(uint8_t code, uint64_t cycle, uint64_t time_ns);
  void data_byte(uint8_t value);
  void parameter(uint8_t value);
  void pixel_byte(uint8_t value);
  void store_pixel(uint32_t rgb666);
  bool map_address(unsigned col, unsigned page, unsigned& native_col, unsigned& native_row) const;
  uint32_t viewer_colour(uint32_t rgb666) const;
  void note(uint64_t time_ns, const std::string& what);
  static void note(std::vector<std::string>& notes, uint64_t time_ns, const std::string& what);
  static std::string describe(const CommandInfo& c);
  // The open command's list ends: a note when it is one the controller does not take.
  void end_parameters(uint64_t time_ns);

  std::vector<uint32_t> memory_;  // native order, 0x00RRGGBB with 6-bit channels in the low bits
  PanelWindow window_{};
  PanelPosition pos_{};
  uint8_t madctl_ = kDefaultMadctl;
  uint8_t colmod_ = kDefaultColmod;
  bool sleeping_ = true;
  bool display_on_ = false;
  bool in_reset_ = false;
  bool backlight_ = false;
  bool writing_ = false;
  int current_ = -1;  // command whose parameters are arriving, -1 = none
  uint32_t param_index_ = 0;
  uint8_t param_hi_ = 0;
  uint32_t pixel_bytes_ = 0;  // the current pixel's bytes, the latest lowest
  unsigned pixel_fill_ = 0;
  uint64_t busy_until_ns_ = 0;  // no command before this time
  uint64_t sleep_in_not_before_ns_ = 0;
  uint64_t reset_asserted_ns_ = 0;
  bool reset_while_awake_ = false;
  bool recording_current_ = false;  // commands_.back() belongs to the command in progress
  std::vector<PanelCommand> commands_;
  std::array<uint64_t, 256> code_counts_{};
  uint64_t pixels_written_ = 0;
  uint64_t pixels_dropped_ = 0;
  uint64_t bytes_received_ = 0;
  uint64_t generation_ = 0;
  std::vector<std::string> timing_notes_;
  const CommandInfo* open_ = nullptr;  // the command whose parameter list is open, if known
  uint32_t open_count_ = 0;            // data bytes after it
  uint64_t last_command_ns_ = 0;
  std::vector<std::string> command_notes_;
};

}  // namespace vkit
