// The command line's analog inputs: --adc PIN=VOLTS (a constant), --adc PIN=FILE (a CSV file of
// "time,volts" lines: seconds of virtual time, volts; each value holds until the next), --adc
// default=VOLTS (every pin not given) and --chip-temperature C (the sensor on ADC1's channel 16).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "vkit/analog_inputs.hpp"

namespace vkit {

struct AnalogArgs {
  std::vector<std::string> adc;  // PIN=VOLTS, PIN=FILE, default=VOLTS
  double temperature = 25.0;
};

void add_analog_options(CLI::App& run, AnalogArgs& args);

// Every --adc read and checked (a file's lines too) before the run: throws LoadError naming the
// argument, the file and the line.
AnalogInputs read_analog_args(const AnalogArgs& args);

}  // namespace vkit
