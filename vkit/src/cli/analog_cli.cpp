#include "cli/analog_cli.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "vkit/error.hpp"

namespace vkit {

namespace {
bool volts_of(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size() && std::isfinite(out);
}

// "PA0" ... "PG15", any case.
bool pin_of(const std::string& s, char& port, unsigned& pin) {
  if (s.size() < 3 || s.size() > 4 || std::toupper(static_cast<unsigned char>(s[0])) != 'P') return false;
  port = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
  if (port < 'A' || port > 'G') return false;
  pin = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    pin = pin * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return pin <= 15 && !(s.size() == 4 && s[2] == '0');
}
}  // namespace

void add_analog_options(CLI::App& run, AnalogArgs& a) {
  run.add_option("--adc", a.adc,
                 "A voltage on an analog pin: PIN=VOLTS (PA0=1.65), PIN=FILE (a CSV of time,volts lines: seconds of "
                 "virtual time, volts) or default=VOLTS for every pin not given (0 V unless given); repeatable")
      ->allow_extra_args(false);
  run.add_option("--chip-temperature", a.temperature,
                 "The chip's temperature in degrees Celsius for its sensor (ADC1 channel 16; default 25)");
}

AnalogInputs read_analog_args(const AnalogArgs& a) {
  AnalogInputs inputs;
  try {
    inputs.set_temperature(a.temperature);
  } catch (const std::invalid_argument& e) {
    throw LoadError(std::string("--chip-temperature: ") + e.what());
  }
  for (const std::string& arg : a.adc) {
    const std::string where = "--adc " + arg;
    const size_t eq = arg.find('=');
    if (eq == std::string::npos)
      throw LoadError(where + ": expected PIN=VOLTS, PIN=FILE or default=VOLTS (as in --adc PA0=1.65)");
    const std::string name = arg.substr(0, eq), value = arg.substr(eq + 1);
    double volts = 0;
    const bool number = volts_of(value, volts);
    try {
      if (name == "default") {
        if (!number) throw LoadError(where + ": default takes a number of volts (as in --adc default=0.5)");
        inputs.set_default(volts);
        continue;
      }
      char port = 0;
      unsigned pin = 0;
      if (!pin_of(name, port, pin))
        throw LoadError(where + ": '" + name + "' is not a pin; pins are PA0 to PG15 (or default=VOLTS)");
      if (number)
        inputs.set(port, pin, volts);
      else if (value.empty())
        throw LoadError(where + ": needs a number of volts or a CSV file of time,volts lines after the '='");
      else
        inputs.set(port, pin, read_voltage_csv(value));
    } catch (const std::invalid_argument& e) {
      throw LoadError(where + ": " + e.what());
    }
  }
  return inputs;
}

}  // namespace vkit
