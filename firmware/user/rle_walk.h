// The walk of a compressed picture, shared by the byte-by-byte drawer and the streamed one so
// that both draw the same pixels and stop at the same fault. The sink gets open(x, y, w, h)
// once the header checks out, run(colour, count) for every token, and close() at the end or at
// the first fault.
#pragma once

#include "types.h"

namespace rle {

// Where the pixels go.
struct Sink {
  void (*open)(void* context, u16 x, u16 y, u16 w, u16 h);
  void (*run)(void* context, u16 colour, u32 count);
  void (*close)(void* context);
  void* context;
};

void draw(u16 x, u16 y, const u8* pic, u32 length, const Sink& sink);

}  // namespace rle
