/*
 * Opens missing standard descriptors first, then ignores write signals and sets binary stdio.
 */
#include "options/program_start.h"

#include "platform/platform.h"
#include "platform/signals.h"

namespace options {

void prepare_standard_streams() {
  platform::open_missing_standard_streams();
  platform::ignore_write_signals();
  platform::use_binary_stdio();
}

}  // namespace options
