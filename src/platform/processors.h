// How many processors this process may run on.
#pragma once

namespace velmora {

// The processors the process is allowed to use (its CPU affinity, which a
// container or `taskset` narrows), at least 1; all of the machine's when
// the system cannot say.
int AvailableProcessors();

}  // namespace velmora
