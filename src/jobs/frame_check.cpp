/*
 * Opens and checks the frames one at a time in the given order, ending at the first that is
 * refused.
 */
#include "jobs/frame_check.h"

#include <cerrno>

#include "base/owned_fd.h"
#include "base/utf8.h"
#include "formats/png_integrity.h"

namespace klarvo {

std::optional<Text> frame_refusal(const PngSeqInfo& sequence, const std::vector<Frame>& frames,
                                  const std::shared_ptr<const StopSignal>& stop) {
  for (const Frame& frame : frames) {
    // Looked at between frames only, so a stop raised during a check takes effect after that
    // frame. A null stop is allowed.
    if (stop && stop->raised()) return Text{"job.stopped"};
    const std::string name = decode_utf8_lossy(frame.name);
    const OwnedFd fd(open_regular_file(sequence.dir / frame.name));
    if (fd.get() < 0) return Text{"job.frame_unreadable", {{"name", name}, {"reason", os_error_text(errno)}}};
    switch (check_png_integrity(fd.get())) {
      // Continues the for loop, not the switch.
      case PngIntegrity::kWhole: continue;
      case PngIntegrity::kDamaged: return Text{"job.frame_broken", {{"name", name}}};
      case PngIntegrity::kUnreadable:
        // errno is read while fd is still open, before closing it could change the value.
        return Text{"job.frame_unreadable", {{"name", name}, {"reason", os_error_text(errno)}}};
    }
  }
  return std::nullopt;
}

}  // namespace klarvo
