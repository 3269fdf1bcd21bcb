// Board-level helpers kept for users of the driver; nothing in the firmware calls them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The clock set-up again (SystemInit).
void RCC_Configuration(void);

// Uncalibrated busy wait: counts nCount down to zero in a volatile counter.
void Delayms(uint32_t nCount);

#ifdef __cplusplus
}
#endif
