#include "fontcore/png_chunks.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace fontcore {

namespace {

constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
/// Length, type and CRC around each chunk's data.
constexpr qsizetype frame_bytes = 12;
constexpr std::uint32_t longest_chunk = 0x7fffffffu;

/// A chunk of zero length named IEND, with its CRC.
constexpr std::array<unsigned char, 12> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};

/// The ancillary chunks libpng allocates at their claimed (or inflated) length.
constexpr std::array<const char*, 8> left_out = {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL"};

std::uint32_t big_endian(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

bool is_left_out(const char* type) {
  for (const char* name : left_out)
    if (std::memcmp(type, name, 4) == 0) return true;
  return false;
}

}  // namespace

bool is_png(QByteArrayView bytes) {
  return bytes.size() >= qsizetype(signature.size()) &&
         std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

void strip_png_chunks(QByteArray& bytes) {
  if (!is_png(bytes)) return;
  QByteArray out;
  out.reserve(bytes.size() + qsizetype(iend.size()));
  out.append(bytes.constData(), qsizetype(signature.size()));
  qsizetype at = qsizetype(signature.size());
  while (at < bytes.size()) {
    const qsizetype left = bytes.size() - at;
    if (left < 8) {  // not even a length and a type: the decoder finds the end either way
      out.append(bytes.constData() + at, left);
      break;
    }
    const char* head = bytes.constData() + at;
    const std::uint32_t length = big_endian(head);
    const char* type = head + 4;
    const bool image_data = std::memcmp(type, "IDAT", 4) == 0;
    const bool fits = length <= longest_chunk && qsizetype(length) <= left - frame_bytes;
    if (!fits) {
      if (image_data)
        out.append(head, left);
      else
        out.append(reinterpret_cast<const char*>(iend.data()), qsizetype(iend.size()));
      break;
    }
    const qsizetype whole = frame_bytes + qsizetype(length);
    if (!is_left_out(type)) out.append(head, whole);
    at += whole;
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  bytes = std::move(out);
}

}  // namespace fontcore
