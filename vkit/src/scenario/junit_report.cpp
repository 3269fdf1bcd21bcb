#include "scenario/junit_report.hpp"

#include <cstdio>

namespace vkit::scenario {

namespace {

// Length of the UTF-8 sequence at s[i] that encodes a character XML 1.0 allows, or 0.
size_t xml_char_at(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0x7F ? 1 : 0;
  size_t n = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0)
    n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    n = 4, cp = c & 0x07;
  else
    return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return n;
}

std::string attr(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + xml_text(value) + "\"";
}

std::string secs(uint64_t ns) {
  char t[32];
  std::snprintf(t, sizeof t, "%.6f", static_cast<double>(ns) * 1e-9);
  return t;
}

const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

std::string xml_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = xml_char_at(text, i);
    if (n == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += hex;
      ++i;
      continue;
    }
    if (n == 1) {
      switch (text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += text[i];
      }
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

std::string junit_report(const Scenario& scenario, const ScenarioResult& result) {
  size_t failures = 0, skipped = 0;
  for (const auto& r : result.steps) {
    failures += r.outcome == StepResult::Outcome::Failed;
    skipped += r.outcome == StepResult::Outcome::NotRun;
  }
  uint64_t total = 0;
  for (const auto& r : result.steps) total += r.end_ns - r.start_ns;
  const std::string counts = attr("tests", std::to_string(scenario.steps.size())) +
                             attr("failures", std::to_string(failures)) + attr("errors", "0") +
                             attr("skipped", std::to_string(skipped)) + attr("time", secs(total));
  std::string x = kHeader;
  x += "<testsuites" + attr("name", "vkit test") + counts + ">\n";
  x += "  <testsuite" + attr("name", scenario.name) + counts + attr("file", scenario.file) + ">\n";
  for (size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& s = scenario.steps[i];
    const StepResult& r = result.steps.at(i);
    const std::string where = scenario.file + ":" + std::to_string(s.line);
    x += "    <testcase" +
         attr("name", std::to_string(i + 1) + ". line " + std::to_string(s.line) + ": " + s.describe()) +
         attr("classname", scenario.name) + attr("file", scenario.file) + attr("line", std::to_string(s.line)) +
         attr("time", secs(r.end_ns - r.start_ns));
    switch (r.outcome) {
      case StepResult::Outcome::Passed: x += "/>\n"; break;
      case StepResult::Outcome::Failed:
        x += ">\n      <failure" + attr("message", where + ": " + r.message) + attr("type", keyword(s.action)) + ">" +
             xml_text(where + ": " + s.describe() + " failed at " + secs(r.end_ns) +
                      " s of virtual time: " + r.message) +
             "</failure>\n    </testcase>\n";
        break;
      case StepResult::Outcome::NotRun:
        x += ">\n      <skipped" + attr("message", "not run: an earlier step failed") + "/>\n    </testcase>\n";
        break;
    }
  }
  x += "  </testsuite>\n</testsuites>\n";
  return x;
}

std::string junit_refusal(const std::string& file, const std::string& message) {
  const std::string counts =
      attr("tests", "1") + attr("failures", "0") + attr("errors", "1") + attr("skipped", "0") + attr("time", "0");
  std::string x = kHeader;
  x += "<testsuites" + attr("name", "vkit test") + counts + ">\n";
  x += "  <testsuite" + attr("name", file) + counts + attr("file", file) + ">\n";
  x += "    <testcase" + attr("name", "reading the scenario") + attr("classname", file) + attr("file", file) +
       attr("time", "0") + ">\n      <error" + attr("message", message) + attr("type", "bad scenario") + ">" +
       xml_text(message) + "</error>\n    </testcase>\n";
  x += "  </testsuite>\n</testsuites>\n";
  return x;
}

}  // namespace vkit::scenario
