#include "vkit/panel.hpp"

#include <algorithm>
#include <cstdio>

#include "vkit/ili9341_commands.hpp"

namespace vkit {

namespace {
constexpr uint64_t kMs = 1'000'000;  // ns
constexpr size_t kMaxNotes = 100;

constexpr uint32_t rgb666(uint32_t r6, uint32_t g6, uint32_t b6) {
  return (r6 << 12) | (g6 << 6) | b6;
}
constexpr uint32_t widen6(uint32_t v) {
  return (v << 2) | (v >> 4);
}
}  // namespace

Ili9341::Ili9341() : memory_(static_cast<size_t>(kColumns) * kRows, 0) {
  power_on();
}

void Ili9341::power_on() {
  std::fill(memory_.begin(), memory_.end(), 0u);  // the chip's is random; ours is black
  registers_to_defaults();
  in_reset_ = false;
  backlight_ = false;
  busy_until_ns_ = sleep_in_not_before_ns_ = 0;
  commands_.clear();
  code_counts_.fill(0);
  pixels_written_ = pixels_dropped_ = bytes_received_ = 0;
  timing_notes_.clear();
  command_notes_.clear();
  recording_current_ = false;
  open_ = nullptr;
  ++generation_;
}

void Ili9341::registers_to_defaults() {
  madctl_ = kDefaultMadctl;
  colmod_ = kDefaultColmod;
  sleeping_ = true;
  display_on_ = false;
  window_ = {0, kColumns - 1, 0, kRows - 1};
  pos_ = {0, 0};
  writing_ = false;
  current_ = -1;
  param_index_ = 0;
  pixel_fill_ = 0;
  recording_current_ = false;
  ++generation_;
}

void Ili9341::note(std::vector<std::string>& notes, uint64_t time_ns, const std::string& what) {
  if (notes.size() >= kMaxNotes) return;
  char at[48];
  std::snprintf(at, sizeof at, "at %.3f ms: ", static_cast<double>(time_ns) / kMs);
  notes.push_back(at + what);
}

void Ili9341::note(uint64_t time_ns, const std::string& what) {
  note(timing_notes_, time_ns, what);
}

std::string Ili9341::describe(const CommandInfo& c) {
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c.code));
  return std::string(c.name) + " (" + code + ")";
}

void Ili9341::end_parameters(uint64_t time_ns) {
  if (!open_ || open_->takes(open_count_) || open_count_ > open_->params) return;
  note(command_notes_, time_ns,
       describe(*open_) + " ended after " + std::to_string(open_count_) + " parameter bytes; it takes " +
           std::to_string(open_->params));
}

void Ili9341::set_reset_line(bool high, uint64_t time_ns) {
  if (!high && !in_reset_) {
    reset_while_awake_ = !sleeping_;
    end_parameters(time_ns);
    open_ = nullptr;
    registers_to_defaults();
    in_reset_ = true;
    reset_asserted_ns_ = time_ns;
  } else if (high && in_reset_) {
    if (time_ns - reset_asserted_ns_ < 10'000) note(time_ns, "reset pulse shorter than 10 us");
    registers_to_defaults();
    in_reset_ = false;
    // 5 ms after the release; a reset out of sleep also runs the 120 ms blanking from its start.
    busy_until_ns_ = time_ns + 5 * kMs;
    if (reset_while_awake_) busy_until_ns_ = std::max(busy_until_ns_, reset_asserted_ns_ + 120 * kMs);
  }
}

void Ili9341::set_backlight(bool on) {
  if (on != backlight_) {
    backlight_ = on;
    ++generation_;
  }
}

void Ili9341::byte(bool is_data, uint8_t value, uint64_t cycle, uint64_t time_ns) {
  if (in_reset_) return;  // held in reset: the interface takes nothing
  ++bytes_received_;
  if (!is_data) {
    command(value, cycle, time_ns);
    return;
  }
  data_byte(value);
}

void Ili9341::data(const uint8_t* bytes, size_t count) {
  if (in_reset_) return;  // held in reset: the interface takes nothing
  bytes_received_ += count;
  size_t i = 0;
  // The command log keeps a command's first bytes: those one by one.
  if (recording_current_)
    while (i < count && commands_.back().param_count < PanelCommand::kKeptParams) data_byte(bytes[i++]);
  // Pixels of a memory write in 16-bit format: two bytes a pixel, only counted in the log.
  if (writing_ && (!open_ || open_->params == CommandInfo::kAnyCount) && mcu_format(colmod_) == PixelFormat::Bits16) {
    const auto rest = static_cast<uint32_t>(count - i);
    if (open_) open_count_ += rest;
    if (recording_current_) commands_.back().param_count += rest;
    if (pixel_fill_ != 0 && i < count) pixel_byte(bytes[i++]);
    for (; i + 1 < count; i += 2) {
      const uint32_t c = (uint32_t{bytes[i]} << 8) | bytes[i + 1];
      pixel_bytes_ = (pixel_bytes_ << 16) | c;
      const uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
      store_pixel(rgb666((r5 << 1) | (r5 >> 4), g6, (b5 << 1) | (b5 >> 4)));
    }
    if (i < count) pixel_byte(bytes[i]);
    return;
  }
  for (; i < count; ++i) data_byte(bytes[i]);
}

void Ili9341::data_byte(uint8_t value) {
  if (open_ && open_count_++ == open_->params && open_->params != CommandInfo::kAnyCount)
    note(command_notes_, last_command_ns_,
         describe(*open_) + " got more than its " + std::to_string(open_->params) + " parameter bytes");
  if (recording_current_) {
    PanelCommand& c = commands_.back();
    if (c.param_count < PanelCommand::kKeptParams) c.params[c.param_count] = value;
    ++c.param_count;
  }
  if (writing_)
    pixel_byte(value);
  else if (current_ >= 0)
    parameter(value);
}

void Ili9341::command(uint8_t code, uint64_t cycle, uint64_t time_ns) {
  const bool early = time_ns < busy_until_ns_;
  if (early) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "command 0x%02X sent %.3f ms before the controller was ready", code,
                  static_cast<double>(busy_until_ns_ - time_ns) / kMs);
    note(time_ns, buf);
  }
  ++code_counts_[code];
  end_parameters(time_ns);
  open_ = command_info(code);
  open_count_ = 0;
  last_command_ns_ = time_ns;
  if (!open_) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%02X is not a command of the controller", code);
    note(command_notes_, time_ns, buf);
  }
  recording_current_ = record_commands;
  if (record_commands) {
    PanelCommand c;
    c.cycle = cycle;
    c.code = code;
    c.too_early = early;
    commands_.push_back(c);
  }
  writing_ = false;
  pixel_fill_ = 0;
  current_ = code;
  param_index_ = 0;
  ++generation_;
  using C = Ili9341Command;
  switch (static_cast<C>(code)) {
    case C::SoftwareReset:
      registers_to_defaults();
      recording_current_ = record_commands;
      busy_until_ns_ = time_ns + 5 * kMs;
      break;
    case C::SleepIn:
      if (time_ns < sleep_in_not_before_ns_) note(time_ns, "Sleep In less than 120 ms after Sleep Out");
      sleeping_ = true;
      busy_until_ns_ = time_ns + 5 * kMs;
      break;
    case C::SleepOut:
      sleeping_ = false;
      busy_until_ns_ = time_ns + 5 * kMs;
      sleep_in_not_before_ns_ = time_ns + 120 * kMs;
      break;
    case C::DisplayOff: display_on_ = false; break;
    case C::DisplayOn: display_on_ = true; break;
    case C::MemoryWrite:
      writing_ = true;
      pos_ = {window_.sc, window_.sp};
      break;
    case C::WriteMemoryContinue: writing_ = true; break;
    default: break;  // recorded; parameters, if any, follow
  }
}

void Ili9341::parameter(uint8_t value) {
  const uint32_t i = param_index_++;
  using C = Ili9341Command;
  switch (static_cast<C>(current_)) {
    case C::ColumnAddressSet:  // SC, then EC; a list cut short keeps the rest
      if (i == 0 || i == 2)
        param_hi_ = value;
      else if (i == 1)
        window_.sc = static_cast<uint16_t>((param_hi_ << 8) | value);
      else if (i == 3)
        window_.ec = static_cast<uint16_t>((param_hi_ << 8) | value);
      break;
    case C::PageAddressSet:
      if (i == 0 || i == 2)
        param_hi_ = value;
      else if (i == 1)
        window_.sp = static_cast<uint16_t>((param_hi_ << 8) | value);
      else if (i == 3)
        window_.ep = static_cast<uint16_t>((param_hi_ << 8) | value);
      break;
    case C::MemoryAccessControl:
      if (i == 0) madctl_ = value;
      break;
    case C::PixelFormatSet:
      if (i == 0) colmod_ = value;
      break;
    default: break;
  }
}

void Ili9341::pixel_byte(uint8_t value) {
  const PixelFormat format = mcu_format(colmod_);
  if (format != PixelFormat::Bits16 && format != PixelFormat::Bits18) {  // no other on the serial interface
    ++pixels_dropped_;
    return;
  }
  // The pixel's bytes so far, the latest in the low byte (one register: no byte stores read
  // back as a wider load).
  pixel_bytes_ = (pixel_bytes_ << 8) | value;
  ++pixel_fill_;
  if (format == PixelFormat::Bits16 && pixel_fill_ == 2) {
    const uint32_t c = pixel_bytes_ & 0xFFFFu;
    const uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
    pixel_fill_ = 0;
    store_pixel(rgb666((r5 << 1) | (r5 >> 4), g6, (b5 << 1) | (b5 >> 4)));
  } else if (format == PixelFormat::Bits18 && pixel_fill_ == 3) {
    pixel_fill_ = 0;
    const uint32_t r = (pixel_bytes_ >> 16) & 0xFFu, g = (pixel_bytes_ >> 8) & 0xFFu, b = pixel_bytes_ & 0xFFu;
    store_pixel(rgb666(r >> 2, g >> 2, b >> 2));
  }
}

bool Ili9341::map_address(unsigned col, unsigned page, unsigned& native_col, unsigned& native_row) const {
  const bool my = has(madctl_, Madctl::MY), mx = has(madctl_, Madctl::MX), mv = has(madctl_, Madctl::MV);
  const unsigned max_col = mv ? kRows - 1 : kColumns - 1;
  const unsigned max_page = mv ? kColumns - 1 : kRows - 1;
  if (col > max_col || page > max_page) return false;
  const unsigned c = mx ? max_col - col : col;
  const unsigned p = my ? max_page - page : page;
  native_col = mv ? p : c;
  native_row = mv ? c : p;
  return true;
}

void Ili9341::store_pixel(uint32_t value) {
  unsigned nc, nr;
  if (map_address(pos_.col, pos_.page, nc, nr)) {
    memory_[static_cast<size_t>(nr) * kColumns + nc] = value;
    ++pixels_written_;
    ++generation_;
  } else {
    ++pixels_dropped_;
  }
  if (pos_.col >= window_.ec) {
    pos_.col = window_.sc;
    pos_.page = pos_.page >= window_.ep ? window_.sp : static_cast<uint16_t>(pos_.page + 1);
  } else {
    ++pos_.col;
  }
}

static uint16_t to_rgb565(uint32_t v) {
  const uint32_t r6 = (v >> 12) & 0x3F, g6 = (v >> 6) & 0x3F, b6 = v & 0x3F;
  return static_cast<uint16_t>(((r6 >> 1) << 11) | (g6 << 5) | (b6 >> 1));
}

uint16_t Ili9341::pixel(unsigned col, unsigned page) const {
  unsigned nc, nr;
  if (!map_address(col, page, nc, nr)) return 0;
  return to_rgb565(memory_[static_cast<size_t>(nr) * kColumns + nc]);
}

uint16_t Ili9341::native_pixel(unsigned column, unsigned row) const {
  if (column >= static_cast<unsigned>(kColumns) || row >= static_cast<unsigned>(kRows)) return 0;
  return to_rgb565(memory_[static_cast<size_t>(row) * kColumns + column]);
}

bool Ili9341::shows_picture() const {
  return backlight_ && display_on_ && !sleeping_ && !in_reset_;
}

uint32_t Ili9341::viewer_colour(uint32_t v) const {
  uint32_t r = widen6((v >> 12) & 0x3F), g = widen6((v >> 6) & 0x3F), b = widen6(v & 0x3F);
  // The glass's filter is BGR: the controller must swap (BGR set) for true colours.
  if (!has(madctl_, Madctl::BGR)) std::swap(r, b);
  return (r << 16) | (g << 8) | b;
}

uint32_t Ili9341::visible_at(int x, int y) const {
  if (!backlight_) return 0x000000;
  if (!shows_picture()) return 0xFFFFFF;  // blank page
  // The glass is mirrored horizontally against the native column order.
  return viewer_colour(memory_[static_cast<size_t>(y) * kColumns + (kColumns - 1 - x)]);
}

Image Ili9341::visible() const {
  Image img(kColumns, kRows);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) img.set(x, y, visible_at(x, y));
  return img;
}

}  // namespace vkit
