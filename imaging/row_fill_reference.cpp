// One element at a time: what the fast versions are checked against.
#include <cstring>

#include "imaging/row_fill.h"

namespace depthscope::imaging::reference {

void FillSamples16(uint16_t* row, size_t count, uint16_t value) {
  for (size_t i = 0; i < count; ++i) row[i] = value;
}

void FillPixels32(uint8_t* row, size_t count, uint32_t pixel) {
  for (size_t i = 0; i < count; ++i) std::memcpy(row + 4 * i, &pixel, sizeof pixel);
}

void ReplaceSamples16(uint16_t* row, size_t count, uint16_t from, uint16_t to) {
  for (size_t i = 0; i < count; ++i) {
    if (row[i] == from) row[i] = to;
  }
}

}  // namespace depthscope::imaging::reference
