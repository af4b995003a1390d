#pragma once
// The frames an encode of a sequence takes: the first frame and each one numbered after it, up to
// the first number that is missing or not a regular file. Taken once, before the encode, so that
// the encode reads and the deletion removes exactly these files and never one beside them.
#include <filesystem>
#include <string>
#include <vector>

#include "media/png_sequence.h"
#include "platform/system_calls.h"

namespace klarvo {

struct Frame {
  std::string name;  // the file's name in the sequence's folder, as the folder spells it
  FileStamp stamp;   // the file as it was when the run was taken
};

// The numbered run from the sequence's first frame; empty when the first frame is not a regular file.
std::vector<Frame> numbered_frames(const PngSeqInfo& sequence);

// Whether `frame` is still the file the run found: same file, same size, untouched since.
bool frame_unchanged(const PngSeqInfo& sequence, const Frame& frame);

}  // namespace klarvo
