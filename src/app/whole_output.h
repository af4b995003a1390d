#pragma once
// Whether what sits at a job's output name is a whole output of that job, for a batch that resumes
// (`--skip-existing`): one cut short by a copy that stopped half-way or a full disk is converted
// again instead of being taken for done.
#include "app/run_job.h"
#include "platform/platform.h"

namespace klarvo {

// The job's output opens and holds what its preset promises, as the job's own check before the
// rename asks it; a video's, besides, has its data up to the end its header gives (a cut-short MP4
// keeps its header at the front and says its whole length), and a still's decodes whole. The
// request's paths may be relative.
bool output_is_whole(const JobRequest& request, const Platform& platform = default_platform());

}  // namespace klarvo
