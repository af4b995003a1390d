/*
 * Builds a folder of numbered symbolic links to a run's frames and names it to ffmpeg as an image2
 * pattern. create() hands the held folder to a FrameStage before making the first link, so a link
 * that fails leaves the cleanup to the destructor. The pattern leads to the links only while that
 * object lives.
 */
#include "jobs/frame_stage.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/held_file.h"
#include "jobs/image2_pattern.h"
#include "process/process.h"

namespace klarvo {
namespace {

std::string link_name(std::size_t number) { return std::to_string(number) + ".png"; }

}  // namespace

Result<FrameStage> FrameStage::create(const PngSeqInfo& sequence, const std::vector<Frame>& frames) {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return Result<FrameStage>::failure(error.message());
  // A relative link target would be resolved from the folder holding the link, so the frames'
  // folder is made absolute.
  const std::filesystem::path folder_of_frames = std::filesystem::absolute(sequence.dir, error);
  if (error) return Result<FrameStage>::failure(error.message());
  // A folder left by a klarvo killed outright goes first.
  Result<HeldFolder, int> held = create_held_folder(temp.string());
  if (!held) return Result<FrameStage>::failure(os_error_text(held.error()));
  FrameStage stage{std::filesystem::path(held.value().path), held.value().fd};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string link = link_name(i + 1);
    if (::symlinkat((folder_of_frames / frames[i].name).c_str(), stage.lock_, link.c_str()) != 0) {
      return Result<FrameStage>::failure(os_error_text(errno));
    }
  }
  return stage;
}

FrameStage::FrameStage(FrameStage&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::exchange(other.lock_, -1)) {
  other.folder_.clear();
}

FrameStage::~FrameStage() {
  if (lock_ < 0) return;
  remove_links_in(lock_);  // links only: their frames stay
  // rmdir works by path, so the path is first checked against the held descriptor.
  if (folder_still_at(lock_, folder_.string())) ::rmdir(folder_.c_str());
  ::close(lock_);
}

std::string FrameStage::input_pattern() const {
  // Only the folder is escaped: "%d" must remain a pattern.
  return "file:" + escape_image2_pattern(folder_.string() + "/") + "%d.png";
}

}  // namespace klarvo
