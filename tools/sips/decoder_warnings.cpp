#include "decoder_warnings.h"

#include <algorithm>
#include <vector>

namespace sips {
namespace {

// A damaged file can warn once a row; the first few say what is wrong.
constexpr std::size_t kKept = 4;

std::vector<std::string>& kept() {
  static std::vector<std::string> messages;
  return messages;
}

}  // namespace

void keep_decoder_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  if (message == nullptr) return;
  std::vector<std::string>& messages = kept();
  if (messages.size() >= kKept || std::find(messages.begin(), messages.end(), message) != messages.end()) return;
  messages.emplace_back(message);
}

std::string decoder_warnings() {
  std::string joined;
  for (const std::string& message : kept()) {
    if (!joined.empty()) joined += "; ";
    joined += message;
  }
  return joined;
}

}  // namespace sips
