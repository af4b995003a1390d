#include "jobs/frame_stage.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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
  const std::filesystem::path folder_of_frames = std::filesystem::absolute(sequence.dir, error);
  if (error) return Result<FrameStage>::failure(error.message());
  std::string folder = (temp / "klarvo-frames-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return Result<FrameStage>::failure(os_error_text(errno));
  FrameStage stage{std::filesystem::path(folder)};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::filesystem::path link = stage.folder_ / link_name(i + 1);
    if (::symlink((folder_of_frames / frames[i].name).c_str(), link.c_str()) != 0) {
      return Result<FrameStage>::failure(os_error_text(errno));
    }
  }
  return stage;
}

FrameStage::FrameStage(FrameStage&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }

FrameStage::~FrameStage() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);  // links only: their frames stay
}

std::string FrameStage::input_pattern() const {
  return "file:" + escape_image2_pattern(folder_.string() + "/") + "%d.png";
}

}  // namespace klarvo
