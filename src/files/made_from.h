#pragma once
// Which source and preset made an output, kept on the output itself (an extended attribute, so it
// travels with the file and needs no list of klarvo's own): a later job for the same source and
// preset may replace that file without asking, as it would replace what it wrote a moment ago.
// Where the file system keeps no user attributes nothing is recorded, and the output counts as
// anyone's.
#include <string>

#include "files/pending_output.h"

namespace klarvo {

struct MadeFrom {
  std::string source;  // the file or frame folder read
  std::string preset_id;
};

// Records on the pending file, once it is whole and checked, what made it, with its size and time of
// change: a file changed after klarvo wrote it is no longer klarvo's.
void record_made_from(const PendingOutput& pending, const MadeFrom& made);

// Whether `output` is a regular file recorded as made from `made`, and unchanged since.
bool was_made_from(const std::string& output, const MadeFrom& made);

}  // namespace klarvo
