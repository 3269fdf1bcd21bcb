#include "scenario/scenario_reader.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "scenario/screenshot.hpp"

namespace vkit::scenario {

namespace {

constexpr size_t kMaxFileBytes = 1u << 20;
constexpr int kPanelWidth = 240, kPanelHeight = 320;

const std::vector<std::string> kSteps = {"delay",           "set-control", "touch",    "write-serial",
                                         "wait-serial",     "expect-pin",  "wait-pin", "take-screenshot",
                                         "expect-no-notes", "set-adc"};

struct Reader {
  const PartIndex& board;
  std::string folder;

  // The part a step names, of the type it needs; without `part-id` the board's only one.
  std::string part_of(const MapFields& f, const std::string& type, const std::string& step) const {
    if (!f.has("part-id")) {
      const auto ids = board.ids_of(type);
      if (ids.size() == 1) return ids.front();
      fail(f.node(), step + " needs 'part-id': the board has " +
                         (ids.empty() ? "no " + type
                                      : std::to_string(ids.size()) + " of type " + type + " (" + list_of(ids) + ")"));
    }
    const YAML::Node n = f.get("part-id");
    const std::string id = text_of(n, "part-id");
    const PartIndex::Part* p = board.find(id);
    if (!p) {
      std::vector<std::string> ids;
      for (const auto& q : board.parts) ids.push_back(q.id);
      fail(n, "the board has no part '" + id + "'" + (ids.empty() ? std::string() : "; its parts are " + list_of(ids)));
    }
    if (p->type != type) fail(n, step + " needs a part of type " + type + "; '" + id + "' is a " + p->type);
    return id;
  }

  PinName pin_of(const MapFields& f, const std::string& step) const {
    const YAML::Node n = f.need("pin");
    const std::string text = text_of(n, "pin");
    PinName pin;
    if (!f.has("part-id")) {
      if (!parse_chip_pin(text, pin.port, pin.pin))
        fail(n, step + ": '" + text + "' is not a chip pin (PA0 to PG15); a part's pin needs its part-id too");
      return pin;
    }
    const YAML::Node idn = f.get("part-id");
    const std::string id = text_of(idn, "part-id");
    const PartIndex::Part* p = board.find(id);
    if (!p) fail(idn, "the board has no part '" + id + "'");
    std::vector<std::string> names;
    for (const auto& [name, chip] : p->pins) {
      names.push_back(name);
      if (name == text && parse_chip_pin(chip, pin.port, pin.pin)) {
        pin.part = id;
        pin.part_pin = name;
        return pin;
      }
    }
    fail(n, "'" + id + "' (" + p->type + ") has no pin '" + text + "'" +
                (names.empty() ? std::string() : "; its pins are " + list_of(names)));
  }

  static unsigned usart_of(const MapFields& f) {
    if (!f.has("usart")) return 1;
    const YAML::Node n = f.get("usart");
    const std::string t = text_of(n, "usart");
    static const char* kNames[] = {"USART1", "USART2", "USART3", "UART4", "UART5"};
    for (unsigned i = 0; i < 5; ++i)
      if (t == kNames[i]) return i + 1;
    fail(n, "usart must be USART1, USART2, USART3, UART4 or UART5, not '" + t + "'");
  }

  Action delay(const YAML::Node& v) const { return Delay{duration_of(v, "delay")}; }

  Action set_control(const YAML::Node& v) const {
    MapFields f(v, "set-control", {"part-id", "control", "value"});
    SetControl s;
    if (!f.has("part-id")) fail(v, "set-control needs 'part-id' (the button's id)");
    s.part = part_of(f, "button", "set-control");
    const YAML::Node c = f.need("control");
    s.control = text_of(c, "control");
    if (s.control != "pressed") fail(c, "a button's control is 'pressed', not '" + s.control + "'");
    s.value = level_of(f.need("value"), "a button's pressed") ? 1 : 0;
    return s;
  }

  Action set_adc(const YAML::Node& v) const {
    MapFields f(v, "set-adc", {"pin", "part-id", "volts"});
    SetAdc a;
    a.pin = pin_of(f, "set-adc");
    const YAML::Node n = f.need("volts");
    const std::string t = text_of(n, "volts");
    char* end = nullptr;
    a.volts = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(a.volts))
      fail(n, "set-adc: volts must be a number of volts (as in volts: 1.65), not '" + t + "'");
    return a;
  }

  Action touch(const YAML::Node& v) const {
    MapFields f(v, "touch", {"part-id", "action", "x", "y", "duration"});
    Touch t;
    t.part = part_of(f, "xpt2046", "touch");
    if (f.has("action")) {
      const YAML::Node a = f.get("action");
      const std::string w = text_of(a, "action");
      if (w == "press")
        t.action = Touch::Action::Press;
      else if (w == "move")
        t.action = Touch::Action::Move;
      else if (w == "release")
        t.action = Touch::Action::Release;
      else
        fail(a, "a touch's action is press, move or release, not '" + w + "' (a tap gives x, y and duration)");
      if (f.has("duration")) fail(f.get("duration"), "a touch's duration is for a tap, without action");
    } else if (!f.has("duration")) {
      fail(v, "touch needs 'duration' for a tap (x, y, duration), or 'action' (press, move, release)");
    } else {
      t.ns = duration_of(f.get("duration"), "the touch's duration");
    }
    if (t.action == Touch::Action::Release) {
      for (const char* k : {"x", "y"})
        if (f.has(k)) fail(f.get(k), "a release takes no position");
      return t;
    }
    t.x = static_cast<int>(integer_of(f.need("x"), "x", 0, kPanelWidth - 1));
    t.y = static_cast<int>(integer_of(f.need("y"), "y", 0, kPanelHeight - 1));
    return t;
  }

  Action write_serial(const YAML::Node& v) const {
    WriteSerial w;
    if (v.IsScalar()) {
      w.bytes = v.Scalar();
    } else {
      MapFields f(v, "write-serial", {"text", "bytes", "usart"});
      w.usart = usart_of(f);
      if (f.has("text") == f.has("bytes")) fail(v, "write-serial takes either 'text' or 'bytes' (a list of 0 to 255)");
      if (f.has("text")) {
        w.bytes = text_of(f.get("text"), "text");
      } else {
        const YAML::Node b = f.get("bytes");
        if (!b.IsSequence()) fail(b, "bytes must be a list of numbers from 0 to 255");
        for (const auto& e : b) w.bytes += static_cast<char>(integer_of(e, "a byte", 0, 255));
      }
    }
    if (w.bytes.empty()) fail(v, "write-serial needs at least one byte");
    return w;
  }

  Action wait_serial(const YAML::Node& v) const {
    WaitSerial w;
    w.timeout_ns = kDefaultTimeoutNs;
    if (v.IsScalar()) {
      w.text = v.Scalar();
    } else {
      MapFields f(v, "wait-serial", {"text", "timeout", "usart"});
      w.text = text_of(f.need("text"), "text");
      if (f.has("timeout")) w.timeout_ns = duration_of(f.get("timeout"), "timeout");
      w.usart = usart_of(f);
    }
    if (w.text.empty()) fail(v, "wait-serial needs a text to wait for");
    return w;
  }

  Action expect_pin(const YAML::Node& v) const {
    MapFields f(v, "expect-pin", {"part-id", "pin", "value"});
    return ExpectPin{pin_of(f, "expect-pin"), level_of(f.need("value"), "value")};
  }

  Action wait_pin(const YAML::Node& v) const {
    MapFields f(v, "wait-pin", {"part-id", "pin", "value", "timeout"});
    WaitPin w{pin_of(f, "wait-pin"), level_of(f.need("value"), "value"), kDefaultTimeoutNs};
    if (f.has("timeout")) w.timeout_ns = duration_of(f.get("timeout"), "timeout");
    return w;
  }

  Action take_screenshot(const YAML::Node& v) const {
    MapFields f(v, "take-screenshot", {"part-id", "save-to", "compare-with", "tolerance", "region"});
    TakeScreenshot s;
    s.part = part_of(f, "ili9341", "take-screenshot");
    if (f.has("save-to")) s.save_to = text_of(f.get("save-to"), "save-to");
    if (f.has("compare-with")) s.compare_with = text_of(f.get("compare-with"), "compare-with");
    if (f.has("save-to") && s.save_to.empty()) fail(f.get("save-to"), "save-to needs the name of a PNG file to write");
    if (s.save_to.empty() && s.compare_with.empty())
      fail(v, "take-screenshot needs 'save-to' (a PNG to write), 'compare-with' (a PNG to compare with) or both");
    if (f.has("tolerance")) {
      if (s.compare_with.empty()) fail(f.get("tolerance"), "a tolerance needs 'compare-with'");
      const YAML::Node t = f.get("tolerance");
      if (t.IsSequence()) {
        if (t.size() != 3) fail(t, "tolerance is one number, or three: red, green, blue");
        for (size_t i = 0; i < 3; ++i) s.tolerance[i] = static_cast<int>(integer_of(t[i], "tolerance", 0, 255));
      } else {
        s.tolerance.fill(static_cast<int>(integer_of(t, "tolerance", 0, 255)));
      }
    }
    if (f.has("region")) {
      MapFields r(f.get("region"), "region", {"x", "y", "width", "height"});
      Region g;
      g.x = static_cast<int>(integer_of(r.need("x"), "x", 0, kPanelWidth - 1));
      g.y = static_cast<int>(integer_of(r.need("y"), "y", 0, kPanelHeight - 1));
      g.width = static_cast<int>(integer_of(r.need("width"), "width", 1, kPanelWidth - g.x));
      g.height = static_cast<int>(integer_of(r.need("height"), "height", 1, kPanelHeight - g.y));
      s.region = g;
    }
    if (!s.compare_with.empty()) {
      const YAML::Node c = f.get("compare-with");
      const std::filesystem::path p(s.compare_with);
      s.compare_path = p.is_absolute() || folder.empty() ? p.string() : (std::filesystem::path(folder) / p).string();
      try {
        s.reference = read_png(s.compare_path);
      } catch (const LoadError& e) {
        fail(c, e.what());
      }
      const int w = s.region ? s.region->width : kPanelWidth, h = s.region ? s.region->height : kPanelHeight;
      if (s.reference->width != w || s.reference->height != h)
        fail(c, s.compare_path + " is " + std::to_string(s.reference->width) + " x " +
                    std::to_string(s.reference->height) + " pixels; the " + (s.region ? "region" : "panel") + " is " +
                    std::to_string(w) + " x " + std::to_string(h));
    }
    return s;
  }

  Action expect_no_notes(const YAML::Node& v) const {
    ExpectNoNotes e;
    if (v.IsNull() || (v.IsScalar() && v.Scalar() == "true")) return e;
    if (v.IsScalar()) fail(v, "expect-no-notes takes true, or {allow: [rules]}");
    MapFields f(v, "expect-no-notes", {"allow"});
    if (!f.has("allow")) return e;
    const YAML::Node a = f.get("allow");
    if (!a.IsSequence()) fail(a, "allow is a list of timing rules: " + list_of(rule_ids()));
    for (const auto& r : a) {
      const std::string id = text_of(r, "a timing rule");
      const auto rule = rule_from_id(id);
      if (!rule) fail(r, "'" + id + "' is no timing rule; they are " + list_of(rule_ids()));
      e.allowed.push_back(*rule);
    }
    return e;
  }

  Step step(const YAML::Node& node) const {
    if (!node.IsMap() || node.size() == 0)
      fail(node, "a step is a mapping with one of " + list_of(kSteps) + " (and an optional name)");
    Step s;
    s.line = line_of(node);
    std::optional<YAML::Node> action, key;
    for (auto it = node.begin(); it != node.end(); ++it) {
      const std::string k = it->first.IsScalar() ? it->first.Scalar() : std::string();
      if (k == "name") {
        if (!s.name.empty()) fail(it->first, "the step's 'name' is given twice");
        s.name = text_of(it->second, "the step's name");
        continue;
      }
      bool known = false;
      for (const auto& w : kSteps) known = known || w == k;
      if (!known) fail(it->first, "unknown step '" + k + "'; the steps are " + list_of(kSteps));
      if (key) fail(it->first, "a step does one thing: this one has both " + key->Scalar() + " and " + k);
      key.emplace(it->first);
      action.emplace(it->second);
    }
    if (!key) fail(node, "the step has only a name; give it one of " + list_of(kSteps));
    const std::string k = key->Scalar();
    const YAML::Node& v = *action;
    if (k == "delay")
      s.action = delay(v);
    else if (k == "set-control")
      s.action = set_control(v);
    else if (k == "touch")
      s.action = touch(v);
    else if (k == "write-serial")
      s.action = write_serial(v);
    else if (k == "wait-serial")
      s.action = wait_serial(v);
    else if (k == "expect-pin")
      s.action = expect_pin(v);
    else if (k == "wait-pin")
      s.action = wait_pin(v);
    else if (k == "take-screenshot")
      s.action = take_screenshot(v);
    else if (k == "set-adc")
      s.action = set_adc(v);
    else
      s.action = expect_no_notes(v);
    return s;
  }
};

}  // namespace

const PartIndex::Part* PartIndex::find(const std::string& id) const {
  for (const Part& p : parts)
    if (p.id == id) return &p;
  return nullptr;
}

PartIndex parts_of(const BoardDescription& board) {
  PartIndex index;
  for (const PartSpec& spec : board.parts) {
    PartIndex::Part p{spec.id, to_string(spec.type), {}};
    for (const auto& [role, pin] : spec.connections()) p.pins.emplace_back(role, pin.text());
    index.parts.push_back(std::move(p));
  }
  return index;
}

std::vector<std::string> PartIndex::ids_of(const std::string& type) const {
  std::vector<std::string> ids;
  for (const Part& p : parts)
    if (p.type == type) ids.push_back(p.id);
  return ids;
}

Scenario parse_scenario(const std::string& text, const std::string& file, const std::string& folder,
                        const PartIndex& board) {
  Scenario sc;
  sc.file = file;
  sc.name = std::filesystem::path(file).stem().string();
  try {
    YAML::Node root;
    try {
      root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
      throw ScenarioError(e.mark.is_null() ? 0 : e.mark.line + 1, "not YAML: " + e.msg);
    }
    if (!root.IsDefined() || root.IsNull()) throw ScenarioError(0, "the scenario is empty; it needs a list of steps");
    MapFields top(root, "a scenario", {"name", "version", "author", "description", "steps"});
    if (top.has("name")) sc.name = text_of(top.get("name"), "name");
    if (top.has("version") && integer_of(top.get("version"), "version", 0, 1000) != 1)
      fail(top.get("version"), "version must be 1 (the only version of the format)");
    const YAML::Node steps = top.need("steps");
    if (!steps.IsSequence() || steps.size() == 0) fail(steps, "steps must be a list of at least one step");
    const Reader reader{board, folder};
    for (const auto& node : steps) sc.steps.push_back(reader.step(node));
  } catch (const ScenarioError& e) {
    std::string where = file;
    if (e.line() > 0) where += ":" + std::to_string(e.line());
    throw ScenarioError(e.line(), where + ": " + e.what());
  }
  return sc;
}

Scenario read_scenario(const std::string& path, const PartIndex& board) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw ScenarioError(0, path + ": cannot read the scenario: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw ScenarioError(0, path + ": the scenario is not a plain file");
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
    throw ScenarioError(0, path + ": the scenario is larger than 1 MiB");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw ScenarioError(0, path + ": cannot read the scenario: " + std::strerror(errno ? errno : EIO));
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return parse_scenario(text.str(), path, folder, board);
}

}  // namespace vkit::scenario
