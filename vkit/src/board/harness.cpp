#include "vkit/harness.hpp"

#include <cstring>
#include <stdexcept>

#include "board/board.hpp"

namespace vkit {

namespace {
uint64_t seconds_to_ns(double s) {
  return s <= 0 ? 0 : static_cast<uint64_t>(s * 1e9 + 0.5);
}
// The symbol's ELF size when it is 1, 2, 4 or 8 bytes, a word otherwise.
unsigned natural_size(const Symbol& s) {
  return s.size == 1 || s.size == 2 || s.size == 4 || s.size == 8 ? s.size : 4;
}
}  // namespace

Harness::Harness(const std::string& elf_path, Options options)
    : board_(std::make_unique<Board>(ElfImage::load(elf_path), options)) {}
Harness::Harness(const std::string& elf_path, const BoardDescription& board, Options options)
    : board_(std::make_unique<Board>(
          ElfImage::load(elf_path),
          [&] {
            if (board.crystal_hz) options.hse_hz = board.crystal_hz;
            return options;
          }(),
          board)) {}
Harness::~Harness() = default;
Harness::Harness(Harness&&) noexcept = default;
Harness& Harness::operator=(Harness&&) noexcept = default;

void Harness::reset() {
  board_->power_on();
}
void Harness::prepare_memory() {
  board_->prepare_memory();
}

StopReport Harness::run_for(double seconds) {
  return board_->run_for_ns(seconds_to_ns(seconds));
}

StopReport Harness::run_until(std::string_view symbol_name, double max_seconds) {
  return board_->run_until(address_of(symbol_name), seconds_to_ns(max_seconds));
}

uint32_t Harness::call(std::string_view function, std::initializer_list<uint32_t> args, uint64_t cycle_budget) {
  return call(function, std::vector<uint32_t>(args), cycle_budget);
}

uint32_t Harness::call(std::string_view function, const std::vector<uint32_t>& args, uint64_t cycle_budget) {
  uint32_t result = 0;
  StopReport rep = try_call(function, args, cycle_budget, &result);
  if (rep.reason != StopReason::Returned)
    throw RunError("call of " + std::string(function) + " did not return: " + rep.message);
  return result;
}

StopReport Harness::try_call(std::string_view function, const std::vector<uint32_t>& args, uint64_t cycle_budget,
                             uint32_t* result) {
  if (board_->halted()) {
    StopReport rep = board_->last_stop();
    rep.message = "the board has stopped (" + rep.message + "); reset() it first";
    return rep;
  }
  return board_->call(symbol(function).value, args, cycle_budget, result, keep_stack);
}

bool Harness::has_symbol(std::string_view name) const {
  return board_->image().symbol(name).has_value();
}

Symbol Harness::symbol(std::string_view name) const {
  auto s = board_->image().symbol(name);
  if (!s) throw RunError("no symbol named " + std::string(name) + " in " + board_->image().path());
  return *s;
}

uint32_t Harness::address_of(std::string_view name) const {
  return symbol(name).address();
}

uint64_t Harness::value_of(std::string_view name) const {
  return value_of(name, natural_size(symbol(name)));
}

uint64_t Harness::value_of(std::string_view name, unsigned size) const {
  if (size == 0 || size > 8) throw RunError("value_of: size must be 1 to 8 bytes");
  uint64_t v = 0;
  if (!board_->read_memory(address_of(name), &v, size)) throw RunError(std::string(name) + " is not in flash or SRAM");
  return v;
}

void Harness::set_value(std::string_view name, uint64_t value) {
  set_value(name, natural_size(symbol(name)), value);
}

void Harness::set_value(std::string_view name, unsigned size, uint64_t value) {
  if (size == 0 || size > 8) throw RunError("set_value: size must be 1 to 8 bytes");
  if (!board_->write_sram(address_of(name), &value, size))
    throw RunError(std::string(name) + " is not in SRAM; only SRAM can be written");
}

uint8_t Harness::read8(uint32_t a) const {
  return read_bytes(a, 1)[0];
}
uint16_t Harness::read16(uint32_t a) const {
  auto b = read_bytes(a, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
uint32_t Harness::read32(uint32_t a) const {
  if (auto p = board_->peek(a)) return *p;
  auto b = read_bytes(a, 4);
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}
std::vector<uint8_t> Harness::read_bytes(uint32_t address, size_t count) const {
  std::vector<uint8_t> out(count);
  if (count == 0) return out;
  if (board_->read_memory(address, out.data(), count)) return out;
  if (auto p = board_->peek(address & ~3u); p && count <= 4 - (address & 3u)) {
    uint32_t v = *p >> ((address & 3u) * 8);
    std::memcpy(out.data(), &v, count);
    return out;
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "read of %zu bytes at 0x%08X: not flash, SRAM or a modelled register", count, address);
  throw RunError(buf);
}

void Harness::write8(uint32_t a, uint8_t v) {
  write_bytes(a, {v});
}
void Harness::write16(uint32_t a, uint16_t v) {
  write_bytes(a, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}
void Harness::write32(uint32_t a, uint32_t v) {
  write_bytes(a, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)});
}
void Harness::write_bytes(uint32_t address, const std::vector<uint8_t>& bytes) {
  if (!board_->write_sram(address, bytes.data(), bytes.size())) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "write of %zu bytes at 0x%08X: outside SRAM", bytes.size(), address);
    throw RunError(buf);
  }
}

uint32_t Harness::r(unsigned n) const {
  return board_->reg(n);
}
uint32_t Harness::sp() const {
  return board_->reg(13);
}
uint32_t Harness::pc() const {
  return board_->reg(15);
}

uint32_t Harness::peek(uint32_t address) const {
  auto v = board_->peek(address);
  if (!v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "peek at 0x%08X: no model implements that register", address);
    throw RunError(buf);
  }
  return *v;
}

PinState Harness::pin(unsigned n) const {
  return pin('B', n);
}
PinState Harness::pin(char port, unsigned n) const {
  if (port < 'A' || port > 'G' || n > 15) throw RunError("pin: ports are A to G, pins 0 to 15");
  return board_->gpio(port).pin(n);
}

void Harness::drive_pin(char port, unsigned n, bool level) {
  if (port < 'A' || port > 'G' || n > 15) throw RunError("drive_pin: ports are A to G, pins 0 to 15");
  board_->chip().sync_lazy_models(board_->clock().now());  // the edge falls now
  board_->gpio(port).drive(n, level);
}

namespace {
// A change of the inputs happens now: the conversions sampled before it are worked out first.
template <class Change>
void change_inputs(Board& board, const char* what, Change change) {
  board.chip().sync_lazy_models(board.clock().now());
  try {
    change(board.chip().analog);
  } catch (const std::invalid_argument& e) {
    throw RunError(std::string(what) + ": " + e.what());
  }
}
}  // namespace

void Harness::set_voltage(char port, unsigned n, double volts) {
  const uint64_t now = board_->clock().now_ns();
  change_inputs(*board_, "set_voltage", [&](AnalogInputs& a) { a.set_from(port, n, now, volts); });
}

void Harness::set_voltages(char port, unsigned n, std::vector<VoltagePoint> points) {
  change_inputs(*board_, "set_voltages", [&](AnalogInputs& a) { a.set(port, n, std::move(points)); });
}

void Harness::set_default_voltage(double volts) {
  change_inputs(*board_, "set_default_voltage", [&](AnalogInputs& a) { a.set_default(volts); });
}

void Harness::set_chip_temperature(double celsius) {
  change_inputs(*board_, "set_chip_temperature", [&](AnalogInputs& a) { a.set_temperature(celsius); });
}

const AnalogInputs& Harness::analog_inputs() const {
  return board_->chip().analog;
}

void Harness::release_pin(char port, unsigned n) {
  if (port < 'A' || port > 'G' || n > 15) throw RunError("release_pin: ports are A to G, pins 0 to 15");
  board_->chip().sync_lazy_models(board_->clock().now());
  board_->gpio(port).release(n);
}

const std::vector<TraceEntry>& Harness::trace() const {
  return board_->trace().entries();
}
void Harness::clear_trace() {
  board_->trace().clear();
}
uint64_t Harness::bytes_sent() const {
  return board_->trace().count();
}
const Ili9341& Harness::panel() const {
  return board_->panel();
}
Ili9341& Harness::panel() {
  return board_->panel();
}

uint64_t Harness::cycles() const {
  return board_->clock().now();
}
uint64_t Harness::time_ns() const {
  return board_->clock().now_ns();
}
uint32_t Harness::hclk_hz() const {
  return board_->rcc().hclk_hz();
}
uint32_t Harness::pclk1_hz() const {
  return board_->rcc().pclk1_hz();
}
uint32_t Harness::pclk2_hz() const {
  return board_->rcc().pclk2_hz();
}
uint64_t Harness::systick_ticks() const {
  return board_->systick().ticks_counted();
}
const std::vector<SysTickWait>& Harness::waits() const {
  return board_->systick().waits();
}
void Harness::clear_waits() {
  board_->systick().clear_waits();
}

void Harness::connect_serial(unsigned n, SerialLine* line, uint32_t baud) {
  if (n < 1 || n > 5) throw RunError("there is no USART " + std::to_string(n) + " (USART1-3, UART4-5: 1 to 5)");
  board_->connect_serial(n, line, baud);
}

const std::vector<TimingNote>& Harness::timing_notes() const {
  return board_->timing_notes();
}

const std::vector<WatchdogReset>& Harness::watchdog_resets() const {
  return board_->watchdog_resets();
}

const StopReport& Harness::last_stop() const {
  return board_->last_stop();
}
const ElfImage& Harness::image() const {
  return board_->image();
}
Board& Harness::board() {
  return *board_;
}
const Board& Harness::board() const {
  return *board_;
}

Part* Harness::find_part(std::string_view id) const {
  return board_->parts().find(id);
}

const BoardDescription& Harness::board_description() const {
  return board_->parts().description();
}

namespace {
template <class Kind>
Kind& part_of_kind(const Harness& h, std::string_view id, const char* kind) {
  Part* p = h.find_part(id);
  if (!p) {
    std::string m = "the board has no part '";
    m += id;
    m += "' (its parts: ";
    m += h.board_description().ids();
    m += ")";
    throw RunError(m);
  }
  auto* k = dynamic_cast<Kind*>(p);
  if (!k) {
    std::string m = "part '";
    m += id;
    m += "' is a ";
    m += to_string(p->type());
    m += ", not a ";
    m += kind;
    throw RunError(m);
  }
  return *k;
}
}  // namespace

Part& Harness::part(std::string_view id) const {
  return part_of_kind<Part>(*this, id, "part");
}
Button& Harness::button(std::string_view id) const {
  return part_of_kind<Button>(*this, id, "button");
}
TouchScreen& Harness::touch_screen(std::string_view id) const {
  return part_of_kind<TouchScreen>(*this, id, "xpt2046 touch controller");
}
Led& Harness::led(std::string_view id) const {
  return part_of_kind<Led>(*this, id, "led");
}

}  // namespace vkit
