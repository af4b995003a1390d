#pragma once
// Which threads answer a request, told from its head alone. Only calls that carry this run's token
// reach the threads that serve commands; the page's own files and every request without the token
// go to a few threads of their own, so that no stranger can keep the page's calls waiting.
#include <string_view>

namespace klarvo {

enum class RequestLane {
  kCommands,  // the token is there and the path is none of the page's files
  kOpen,      // anything else, answered (or refused) on the open lane
};

// `head` is a whole request head, from its request line to the blank line after its headers. The
// token is looked for as access checks it (the `token` query parameter, the X-Klarvo-Token header),
// but spelt plainly: a request that hides it behind escapes goes to the open lane, where it is
// still answered.
RequestLane lane_for(std::string_view head, std::string_view token);

}  // namespace klarvo
