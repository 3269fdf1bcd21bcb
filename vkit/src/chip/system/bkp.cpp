#include "chip/system/bkp.hpp"

namespace vkit {

unsigned Bkp::data_index(uint32_t offset) {
  if (offset >= 0x04 && offset <= 0x28) return offset / 4;                // DR1-DR10
  if (offset >= 0x40 && offset <= 0xBC) return 11 + (offset - 0x40) / 4;  // DR11-DR42
  return 0;
}

std::optional<uint32_t> Bkp::peek(uint32_t offset) const {
  if (const unsigned n = data_index(offset)) return data_[n - 1];
  switch (offset) {
    case RTCCR: return rtccr_;
    case CR: return cr_;
    case CSR: return csr_;
    default: return std::nullopt;
  }
}

bool Bkp::write(uint32_t offset, uint32_t value) {
  const unsigned n = data_index(offset);
  if (!n && offset != RTCCR && offset != CR && offset != CSR) return false;
  if (offset == CR || offset == CSR) {  // the tamper pin's registers are outside the backup domain
    if (offset == CR)
      cr_ = value & 0x3u;  // TPE, TPAL
    else
      csr_ = value & 0x4u;  // TPIE; CTE and CTI clear flags that never set
    return true;
  }
  if (writable && !writable()) {
    if (!noted_ && on_note)
      on_note(
          "BKP written while PWR_CR.DBP is clear (the backup domain is write-protected): the write is lost, as "
          "on the chip; set DBP first");
    noted_ = true;
    return true;
  }
  if (n)
    data_[n - 1] = static_cast<uint16_t>(value);
  else
    rtccr_ = value & 0x3FFu;  // CAL, CCO, ASOE, ASOS
  return true;
}

}  // namespace vkit
