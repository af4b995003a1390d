#pragma once
// A run of the image tool: forked by its waiting copy where the platform's tool can serve runs,
// started afresh otherwise. Either way it answers as run_capture does.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "process/process.h"

namespace klarvo {

// `args` follow the program's name.
Result<Captured, ProcessError> run_sips(const std::vector<std::string>& args, const RunOptions& options,
                                        const Platform& platform);

}  // namespace klarvo
