#include "app/same_outputs.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "files/same_file.h"

namespace klarvo {

// Keyed as is_same_file compares, so that a batch refuses what the one-writer rule would refuse,
// without comparing every pair.
std::vector<std::optional<std::size_t>> earlier_same_outputs(const std::vector<std::string>& outputs) {
  std::map<std::string, std::size_t> by_entry;
  std::map<std::pair<dev_t, ino_t>, std::size_t> by_file;
  std::vector<std::optional<std::size_t>> earlier(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].empty()) continue;
    const auto entry = by_entry.try_emplace(entry_identity(outputs[i]), i).first;
    if (entry->second != i) earlier[i] = entry->second;
    struct stat file {};
    if (::stat(outputs[i].c_str(), &file) != 0) continue;
    const auto same = by_file.try_emplace({file.st_dev, file.st_ino}, i).first;
    if (same->second != i && (!earlier[i] || same->second < *earlier[i])) earlier[i] = same->second;
  }
  return earlier;
}

}  // namespace klarvo
