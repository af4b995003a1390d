#include "platform/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace klarvo {

bool open_cloexec_pipe(std::array<int, 2>& ends) { return pipe2(ends.data(), O_CLOEXEC) == 0; }

std::int64_t modified_seconds(const struct stat& info) { return info.st_mtim.tv_sec; }

}  // namespace klarvo
