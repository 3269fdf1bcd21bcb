#include "chip/cortex/scb.hpp"

namespace vkit {

namespace {
using X = ExceptionState;
// SHCSR's active and pending bits and the exceptions they show.
struct ShcsrBit {
  uint32_t bit;
  unsigned exception;
  bool pending;
};
constexpr ShcsrBit kShcsrBits[] = {
    {scb::shcsr::MEMFAULTACT, X::kMemManage, false},   {scb::shcsr::BUSFAULTACT, X::kBusFault, false},
    {scb::shcsr::USGFAULTACT, X::kUsageFault, false},  {scb::shcsr::SVCALLACT, X::kSvCall, false},
    {scb::shcsr::MONITORACT, X::kDebugMonitor, false}, {scb::shcsr::PENDSVACT, X::kPendSv, false},
    {scb::shcsr::SYSTICKACT, X::kSysTick, false},      {scb::shcsr::USGFAULTPENDED, X::kUsageFault, true},
    {scb::shcsr::MEMFAULTPENDED, X::kMemManage, true}, {scb::shcsr::BUSFAULTPENDED, X::kBusFault, true},
    {scb::shcsr::SVCALLPENDED, X::kSvCall, true},
};
constexpr struct {
  uint32_t bit;
  unsigned exception;
} kShcsrEnables[] = {{scb::shcsr::MEMFAULTENA, X::kMemManage},
                     {scb::shcsr::BUSFAULTENA, X::kBusFault},
                     {scb::shcsr::USGFAULTENA, X::kUsageFault}};
// The system handler priority registers: the exception of each byte, 0 where reserved.
constexpr unsigned kShpr[3][4] = {{4, 5, 6, 0}, {0, 0, 0, 11}, {12, 0, 14, 15}};
}  // namespace

void Scb::record_fault(uint32_t cfsr_bits, uint32_t address) {
  cfsr_ |= cfsr_bits;
  if (cfsr_bits & scb::cfsr::MMARVALID) mmfar_ = address;
  if (cfsr_bits & scb::cfsr::BFARVALID) bfar_ = address;
}

bool Scb::write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case CPUID: return true;  // read-only
    case ICSR:
      if (v & scb::icsr::NMIPENDSET) state_.set_pending(X::kNmi, true);
      if (v & scb::icsr::PENDSVSET)
        state_.set_pending(X::kPendSv, true);
      else if (v & scb::icsr::PENDSVCLR)
        state_.set_pending(X::kPendSv, false);
      if (v & scb::icsr::PENDSTSET)
        state_.set_pending(X::kSysTick, true);
      else if (v & scb::icsr::PENDSTCLR)
        state_.set_pending(X::kSysTick, false);
      return true;
    case VTOR: vtor_ = v & 0x3FFFFF80u; return true;
    case AIRCR:
      if (field(v, scb::aircr::VECTKEY) != scb::aircr::KEY) return true;  // without the key the write is ignored
      state_.set_prigroup(field(v, scb::aircr::PRIGROUP));
      if (v & scb::aircr::VECTCLRACTIVE) state_.clear_active();
      if (v & (scb::aircr::SYSRESETREQ | scb::aircr::VECTRESET)) {
        if (on_reset_request) on_reset_request(v & scb::aircr::SYSRESETREQ);
      }
      return true;
    case SCR:
      scr_ = v & (scb::scr::SLEEPONEXIT | scb::scr::SLEEPDEEP | scb::scr::SEVONPEND);
      state_.set_event_on_pend(scr_ & scb::scr::SEVONPEND);
      return true;
    case CCR: {
      const uint32_t before = ccr_;
      ccr_ = v & 0x31Bu;
      if (on_ccr_write) on_ccr_write(before, ccr_);
      return true;
    }
    case SHPR1:
    case SHPR2:
    case SHPR3:
      for (unsigned i = 0; i < 4; ++i)
        if (const unsigned n = kShpr[(offset - SHPR1) / 4][i])
          state_.set_priority(n, static_cast<uint8_t>(v >> (8 * i)));
      return true;
    case SHCSR:
      for (const ShcsrBit& b : kShcsrBits) {
        if (b.pending)
          state_.set_pending(b.exception, v & b.bit);
        else
          state_.set_active(b.exception, v & b.bit);
      }
      for (const auto& e : kShcsrEnables) state_.set_enabled(e.exception, v & e.bit);
      return true;
    case CFSR: cfsr_ &= ~v; return true;  // write one to clear
    case HFSR: hfsr_ &= ~v; return true;
    case DFSR: return true;
    case MMFAR: mmfar_ = v; return true;
    case BFAR: bfar_ = v; return true;
    case AFSR: return true;
    default: return false;
  }
}

std::optional<uint32_t> Scb::peek(uint32_t offset) const {
  switch (offset) {
    case CPUID: return kCpuid;
    case ICSR: {
      const unsigned active = current_exception ? current_exception() : 0;
      uint32_t v = active & scb::icsr::VECTACTIVE;
      if (state_.active_count() <= 1) v |= scb::icsr::RETTOBASE;
      v = with_field(v, scb::icsr::VECTPENDING, state_.highest_pending());
      if (state_.any_irq_pending()) v |= scb::icsr::ISRPENDING;
      if (state_.pending(X::kSysTick)) v |= scb::icsr::PENDSTSET;
      if (state_.pending(X::kPendSv)) v |= scb::icsr::PENDSVSET;
      if (state_.pending(X::kNmi)) v |= scb::icsr::NMIPENDSET;
      return v;
    }
    case VTOR: return vtor_;
    case AIRCR:
      return with_field(with_field(0, scb::aircr::VECTKEY, scb::aircr::KEY_READ), scb::aircr::PRIGROUP,
                        state_.prigroup());
    case SCR: return scr_;
    case CCR: return ccr_;
    case SHPR1:
    case SHPR2:
    case SHPR3: {
      uint32_t v = 0;
      for (unsigned i = 0; i < 4; ++i)
        if (const unsigned n = kShpr[(offset - SHPR1) / 4][i]) v |= uint32_t{state_.priority_byte(n)} << (8 * i);
      return v;
    }
    case SHCSR: {
      uint32_t v = 0;
      for (const ShcsrBit& b : kShcsrBits)
        if (b.pending ? state_.pending(b.exception) : state_.active(b.exception)) v |= b.bit;
      for (const auto& e : kShcsrEnables)
        if (state_.enabled(e.exception)) v |= e.bit;
      return v;
    }
    case CFSR: return cfsr_;
    case HFSR: return hfsr_;
    case DFSR: return 0u;
    case MMFAR: return mmfar_;
    case BFAR: return bfar_;
    case AFSR: return 0u;
    default: return std::nullopt;
  }
}

}  // namespace vkit
