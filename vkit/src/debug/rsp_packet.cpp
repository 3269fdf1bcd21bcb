#include "debug/rsp_packet.hpp"

namespace vkit::rsp {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Event> Decoder::feed(char c) {
  const auto byte = static_cast<uint8_t>(c);
  switch (state_) {
    case State::Idle:
      if (c == '$') {
        payload_.clear();
        sum_ = 0;
        bad_escape_ = false;
        state_ = State::Body;
      } else if (c == '+') {
        return Event{Event::Ack, {}};
      } else if (c == '-') {
        return Event{Event::Nak, {}};
      } else if (byte == 0x03) {
        return Event{Event::Interrupt, {}};
      }
      return std::nullopt;  // line noise between packets
    case State::Body:
    case State::Escape:
      if (c == '#') {
        if (state_ == State::Escape) bad_escape_ = true;
        state_ = State::Sum1;
        return std::nullopt;
      }
      if (c == '$') {  // a new packet before this one ended: start over
        payload_.clear();
        sum_ = 0;
        bad_escape_ = false;
        state_ = State::Body;
        return std::nullopt;
      }
      sum_ = static_cast<uint8_t>(sum_ + byte);
      if (state_ == State::Escape) {
        payload_.push_back(static_cast<char>(byte ^ 0x20));
        state_ = State::Body;
      } else if (c == '}') {
        state_ = State::Escape;
        return std::nullopt;
      } else {
        payload_.push_back(c);
      }
      if (payload_.size() > kMaxPacket) {
        payload_.clear();
        state_ = State::Skip;
        return Event{Event::Oversized, {}};
      }
      return std::nullopt;
    case State::Sum1:
      given_ = hex_value(c) < 0 ? -256 : hex_value(c) << 4;
      state_ = State::Sum2;
      return std::nullopt;
    case State::Sum2: {
      state_ = State::Idle;
      const int low = hex_value(c);
      if (given_ < 0 || low < 0 || (given_ | low) != sum_) {
        payload_.clear();
        return Event{Event::BadChecksum, {}};
      }
      if (bad_escape_) {
        payload_.clear();
        return Event{Event::BadEscape, {}};
      }
      Event e{Event::Packet, std::move(payload_)};
      payload_.clear();
      return e;
    }
    case State::Skip:
      if (c == '#') state_ = State::Skip1;
      return std::nullopt;
    case State::Skip1: state_ = State::Skip2; return std::nullopt;
    case State::Skip2: state_ = State::Idle; return std::nullopt;
  }
  return std::nullopt;
}

std::string frame(std::string_view payload) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(payload.size() + 4);
  out.push_back('$');
  uint8_t sum = 0;
  auto put = [&](char c) {
    out.push_back(c);
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  };
  for (char c : payload) {
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      put('}');
      put(static_cast<char>(c ^ 0x20));
    } else {
      put(c);
    }
  }
  out.push_back('#');
  out.push_back(digits[sum >> 4]);
  out.push_back(digits[sum & 15]);
  return out;
}

std::optional<uint32_t> parse_hex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : digits) {
    const int d = hex_value(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

std::string to_hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

std::string to_hex(std::string_view text) {
  return to_hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  return out;
}

std::string le32_hex(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return to_hex(b, 4);
}

}  // namespace vkit::rsp
