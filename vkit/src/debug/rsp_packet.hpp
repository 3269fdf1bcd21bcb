// The framing of the GDB remote serial protocol: "$payload#cs" packets with a two-digit hex
// checksum, '}' escapes, '+'/'-' acknowledgements and the lone 0x03 byte a debugger sends to
// interrupt a running target.
//
// The decoder takes bytes as they come from the socket and never holds more than kMaxPacket
// payload bytes: a longer packet is reported as Oversized and the rest of it is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vkit::rsp {

// Largest payload accepted (and announced to the debugger as PacketSize).
inline constexpr size_t kMaxPacket = 4096;

struct Event {
  enum Kind {
    Packet,       // a whole packet with a good checksum; payload holds it, escapes undone
    BadChecksum,  // a whole packet whose checksum did not match (or was not hex)
    BadEscape,    // a '}' with nothing after it
    Oversized,    // more than kMaxPacket payload bytes
    Interrupt,    // 0x03 outside a packet
    Ack,          // '+'
    Nak,          // '-'
  } kind;
  std::string payload;
};

class Decoder {
 public:
  // Takes one byte; returns an event when the byte completes one.
  std::optional<Event> feed(char c);

 private:
  enum class State { Idle, Body, Escape, Sum1, Sum2, Skip, Skip1, Skip2 } state_ = State::Idle;
  std::string payload_;
  uint8_t sum_ = 0;
  int given_ = 0;
  bool bad_escape_ = false;
};

// "$payload#cs" with '$', '#', '}' and '*' escaped.
std::string frame(std::string_view payload);

// Hex helpers. parse_hex reads a whole field of at most 8 digits; nullopt for anything else.
std::optional<uint32_t> parse_hex(std::string_view digits);
int hex_value(char c);  // -1 for a non-hex character
std::string to_hex(const uint8_t* bytes, size_t n);
std::string to_hex(std::string_view text);
// Decodes pairs of hex digits; nullopt on an odd length or a non-hex character.
std::optional<std::string> from_hex(std::string_view hex);
// A 32-bit value as the target sends it: four bytes, least significant first.
std::string le32_hex(uint32_t v);

}  // namespace vkit::rsp
