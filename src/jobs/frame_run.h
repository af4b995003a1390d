#pragma once
// The frames an encode of a sequence takes: the first frame and each one numbered after it, up to
// the highest number the folder holds. Taken once, before the encode, so that the encode reads and
// the deletion removes exactly these files and never one beside them. A number inside the run
// without a regular file would be a hole in the video the user never sees, and a PNG the card
// counted but the run leaves out a frame missing from it: either refuses the run.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "media/png_sequence.h"
#include "platform/system_calls.h"
#include "texts/text.h"

namespace klarvo {

struct Frame {
  std::string name;  // the file's name in the sequence's folder, as the folder spells it
  FileStamp stamp;   // the file as it was when the run was taken
};

// The numbered run from the sequence's first frame, or why there is none: "bildruta NAME saknas"
// (or "N bildrutor saknas: NAMES") for numbers inside it that are missing or no regular file,
// "PNG-filer utanför numreringen: NAMES" for PNGs of the sequence's prefix that are no frame of it,
// "ingen PNG-sekvens hittades" when the folder cannot be listed or its first frame is gone.
Result<std::vector<Frame>, Text> frame_run(const PngSeqInfo& sequence);

// Whether `frame` is still the file the run found: same file, same size, untouched since.
bool frame_unchanged(const PngSeqInfo& sequence, const Frame& frame);

}  // namespace klarvo
