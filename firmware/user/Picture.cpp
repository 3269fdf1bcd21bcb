// Placeholder picture until the generated one is committed (scripts/assets).
#include "Picture.h"

const unsigned char gImage_123[153600] = {};
