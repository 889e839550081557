// A benchmark program's standard output is its report (--benchmark_format=json
// must stay parseable), so the program's log goes to standard error.
#include "foundation/debug.h"

namespace {
const bool log_on_stderr = (log_stream = stderr, true);
}  // namespace
