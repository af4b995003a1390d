#include "files/made_from.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <system_error>

#include "base/json_input.h"

namespace klarvo {
namespace {

constexpr const char* kAttribute = "user.klarvo.made_from";
constexpr std::size_t kMaxRecordBytes = 16 * 1024;

// The source as the same file is named whichever way it was reached: links and "." resolved.
std::string source_identity(const std::string& source) {
  std::error_code failed;
  std::filesystem::path resolved = std::filesystem::canonical(source, failed);
  if (failed) resolved = std::filesystem::absolute(source, failed).lexically_normal();
  return resolved.string();
}

// The record as written and as compared: one JSON text, keys in one order.
std::string record_text(const MadeFrom& made, const struct stat& file) {
  const std::int64_t modified_ns = static_cast<std::int64_t>(file.st_mtim.tv_sec) * 1'000'000'000 + file.st_mtim.tv_nsec;
  return dump_json(json{{"source", source_identity(made.source)},
                        {"preset_id", made.preset_id},
                        {"size", static_cast<std::int64_t>(file.st_size)},
                        {"modified_ns", modified_ns}});
}

}  // namespace

void record_made_from(const PendingOutput& pending, const MadeFrom& made) {
  struct stat file {};
  if (pending.descriptor() < 0 || ::fstat(pending.descriptor(), &file) != 0) return;
  const std::string text = record_text(made, file);
  // Without the record the output is merely anyone's, which costs a question later, not the job.
  (void)::fsetxattr(pending.descriptor(), kAttribute, text.data(), text.size(), 0);
}

bool was_made_from(const std::string& output, const MadeFrom& made) {
  struct stat file {};
  if (::stat(output.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
  std::string stored(kMaxRecordBytes, '\0');
  const ssize_t size = ::getxattr(output.c_str(), kAttribute, stored.data(), stored.size());
  if (size < 0) return false;
  stored.resize(static_cast<std::size_t>(size));
  return stored == record_text(made, file);
}

}  // namespace klarvo
