// The voltages on the chip's analog inputs, as the user sets them: a default for every pin, a
// constant on a pin, or a list of values in time on a pin, and the chip's temperature for its
// sensor. The ADCs sample them at the end of each conversion's sampling time.
//
//   h.analog_inputs().set('A', 0, 1.65);                           // PA0 at 1.65 V from now on
//   h.analog_inputs().set('A', 1, {{0, 0.5}, {2'000'000, 3.0}});   // 0.5 V, 3.0 V from 2 ms on
//   h.analog_inputs().set_default(0.2);                            // every pin not set
//
// A list holds each value from its time (ns of virtual time since power-on) until the next one's;
// before the first time the first value holds. A code is round(V / VREF+ x 4095), clamped to
// 0..4095, with VREF+ at 3.3 V.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkit {

struct VoltagePoint {
  uint64_t ns = 0;  // virtual time since power-on
  double volts = 0;
};

class AnalogInputs {
 public:
  static constexpr double kVrefPlus = 3.3;
  // The temperature sensor and the internal reference, the data sheet's typical values.
  static constexpr double kV25 = 1.43, kAvgSlope = 0.0043, kVrefInt = 1.20;

  // Every pin not set reads this (0 V unless set). Throws std::invalid_argument for a value that
  // is not a finite number.
  void set_default(double volts);
  double default_volts() const { return default_; }
  // `port` 'A'..'G', `pin` 0..15; throws std::invalid_argument otherwise, or for values that
  // are not finite, a list without values or one whose times do not rise.
  void set(char port, unsigned pin, double volts);
  void set(char port, unsigned pin, std::vector<VoltagePoint> points);
  // The pin at `volts` from `ns` on; what it held before stays (a conversion sampling then sees it).
  void set_from(char port, unsigned pin, uint64_t ns, double volts);
  // The pin reads the default again.
  void clear(char port, unsigned pin);
  double volts(char port, unsigned pin, uint64_t ns) const;

  void set_temperature(double celsius);
  double temperature() const { return celsius_; }
  // The sensor's output at the temperature set: V25 - (T - 25 degC) x Avg_Slope.
  double sensor_volts() const { return kV25 - (celsius_ - 25.0) * kAvgSlope; }

  // The 12-bit code of a voltage.
  static uint32_t code(double volts);

 private:
  static size_t index(char port, unsigned pin);
  std::array<std::vector<VoltagePoint>, 7 * 16> pins_{};  // empty: the default
  double default_ = 0;
  double celsius_ = 25.0;
};

// A list of values in time from a CSV text: one "time,volts" line each, the time in seconds of
// virtual time, rising from line to line; blank lines, lines starting with '#' and a first line
// "time,volts" are skipped. Throws std::invalid_argument naming `name` and the line.
std::vector<VoltagePoint> parse_voltage_csv(std::string_view text, const std::string& name);
// The same from a file; throws std::invalid_argument when it cannot be read too.
std::vector<VoltagePoint> read_voltage_csv(const std::string& path);

}  // namespace vkit
