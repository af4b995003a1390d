#pragma once
// The permission bits a finished output takes when it is renamed into place.
#include <sys/types.h>

#include <string>

namespace klarvo {

// Those of the file it replaces, so a rewrite keeps them; for a new file, what the umask allows.
mode_t output_mode(const std::string& target);

}  // namespace klarvo
