#pragma once
// The scheduling priority a program is started at, for work that should give way to klarvo's own.
#include <optional>

namespace klarvo {

// The priority `niceness` steps below the calling thread's, within the lowest there is (nice(1)'s
// steps); none when no step is asked for or the priority cannot be read.
std::optional<int> lowered_priority(int niceness);

}  // namespace klarvo
