/*
 * Settles how many threads a capture gets.
 */
#include "tabsnap/capture/block_ring.h"

#include <algorithm>
#include <thread>

namespace tabsnap {

int capture_threads(int wanted) {
  if (wanted > 0) return wanted;
  unsigned cores = std::thread::hardware_concurrency();
  // An unknown core count comes as 0 and becomes 1.
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

}  // namespace tabsnap
