#include "vkit/analog_inputs.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vkit {

namespace {
void check_volts(double volts, const std::string& what) {
  if (!std::isfinite(volts)) throw std::invalid_argument(what + ": a voltage must be a number of volts");
}

std::string pin_name(char port, unsigned pin) {
  return std::string("P") + port + std::to_string(pin);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A whole field as a finite number, or nothing.
bool number(std::string_view field, double& out) {
  const std::string s(trim(field));
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size() && std::isfinite(out);
}
}  // namespace

size_t AnalogInputs::index(char port, unsigned pin) {
  if (port < 'A' || port > 'G' || pin > 15)
    throw std::invalid_argument(pin_name(port, pin) + ": no such pin (ports A to G, pins 0 to 15)");
  return static_cast<size_t>(port - 'A') * 16 + pin;
}

void AnalogInputs::set_default(double volts) {
  check_volts(volts, "the default voltage");
  default_ = volts;
}

void AnalogInputs::set(char port, unsigned pin, double volts) {
  set(port, pin, std::vector<VoltagePoint>{{0, volts}});
}

void AnalogInputs::set(char port, unsigned pin, std::vector<VoltagePoint> points) {
  const size_t i = index(port, pin);
  const std::string name = pin_name(port, pin);
  if (points.empty()) throw std::invalid_argument(name + ": a list of voltages needs at least one value");
  for (size_t k = 0; k < points.size(); ++k) {
    check_volts(points[k].volts, name);
    if (k > 0 && points[k].ns <= points[k - 1].ns)
      throw std::invalid_argument(name + ": the times of a list of voltages must rise from one value to the next");
  }
  pins_[i] = std::move(points);
}

void AnalogInputs::set_from(char port, unsigned pin, uint64_t ns, double volts) {
  const size_t i = index(port, pin);
  check_volts(volts, pin_name(port, pin));
  std::vector<VoltagePoint>& p = pins_[i];
  if (ns == 0) {
    p = {{0, volts}};
    return;
  }
  if (p.empty()) p.push_back({0, default_});
  while (!p.empty() && p.back().ns >= ns) p.pop_back();
  if (p.empty()) p.push_back({0, volts});
  p.push_back({ns, volts});
}

void AnalogInputs::clear(char port, unsigned pin) {
  pins_[index(port, pin)].clear();
}

double AnalogInputs::volts(char port, unsigned pin, uint64_t ns) const {
  const std::vector<VoltagePoint>& p = pins_[index(port, pin)];
  if (p.empty()) return default_;
  // The last value whose time has come (the first one before it).
  auto after = std::upper_bound(p.begin(), p.end(), ns, [](uint64_t t, const VoltagePoint& v) { return t < v.ns; });
  return after == p.begin() ? p.front().volts : std::prev(after)->volts;
}

void AnalogInputs::set_temperature(double celsius) {
  if (!std::isfinite(celsius) || celsius < -273.15)
    throw std::invalid_argument("the chip's temperature must be a number of degrees Celsius above absolute zero");
  celsius_ = celsius;
}

uint32_t AnalogInputs::code(double volts) {
  const double c = std::round(volts / kVrefPlus * 4095.0);
  return c <= 0 ? 0u : c >= 4095 ? 4095u : static_cast<uint32_t>(c);
}

std::vector<VoltagePoint> parse_voltage_csv(std::string_view text, const std::string& name) {
  std::vector<VoltagePoint> points;
  unsigned line_no = 0;
  bool first = true;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++line_no;
    const bool header = first && line == "time,volts";
    if (!line.empty()) first = false;
    if (line.empty() || line.front() == '#' || header) continue;
    const std::string where = name + ":" + std::to_string(line_no) + ": ";
    const size_t comma = line.find(',');
    double seconds = 0, volts = 0;
    if (comma == std::string_view::npos || !number(line.substr(0, comma), seconds) ||
        !number(line.substr(comma + 1), volts))
      throw std::invalid_argument(where + "expected \"time,volts\" (seconds of virtual time, volts), got \"" +
                                  std::string(line) + "\"");
    if (seconds < 0 || seconds > 3600)
      throw std::invalid_argument(where + "the time must be 0 to 3600 s of virtual time");
    const auto ns = static_cast<uint64_t>(std::llround(seconds * 1e9));
    if (!points.empty() && ns <= points.back().ns)
      throw std::invalid_argument(where + "the times must rise from line to line");
    points.push_back({ns, volts});
  }
  if (points.empty()) throw std::invalid_argument(name + ": no \"time,volts\" line in it");
  return points;
}

std::vector<VoltagePoint> read_voltage_csv(const std::string& path) {
  constexpr std::uintmax_t kMaxBytes = 64u << 20;  // about two million lines
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
    throw std::invalid_argument(path +
                                ": is not a plain file (a folder, device or FIFO); give a CSV file of "
                                "time,volts lines");
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > kMaxBytes)
    throw std::invalid_argument(path + ": larger than 64 MiB; a list of voltages in time is at most that");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument(path + ": cannot read it (" + std::strerror(errno) + ")");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::invalid_argument(path + ": cannot read it");
  return parse_voltage_csv(text.str(), path);
}

}  // namespace vkit
