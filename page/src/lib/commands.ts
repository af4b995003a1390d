// The native commands as typed functions: the one place of the page that names them.
import { invoke } from "./bridge";
import { queued } from "./call_queue";
import type { JobRequest, OutputStateRequest, PredictRequest } from "./types";

export const getVersion = () => invoke("get_version");
export const checkEnvironment = () => invoke("check_environment");
export const listPresets = () => invoke("list_presets");
export const listIccProfiles = () => invoke("list_icc_profiles");
export const openTerminal = () => invoke("open_terminal");
export const getSystemInfo = () => invoke("get_system_info");

// The calls a drop makes by the hundred wait their turn in the one queue (see call_queue.ts).
export const analyzePath = (path: string) => queued(() => invoke("analyze_path", { path }), "later");
export const getThumbnail = (path: string, size: number) => queued(() => invoke("get_thumbnail", { path, size }));
export const getImageInfo = (path: string) => queued(() => invoke("get_image_info", { path }));
export const getVideoInfo = (path: string) => queued(() => invoke("get_video_info", { path }));
export const getLumaStats = (path: string) => queued(() => invoke("get_luma_stats", { path }));
export const quickLook = (path: string) => invoke("quick_look", { path });
export const revealInFinder = (path: string) => invoke("reveal_in_finder", { path });

export const predictOutputs = (reqs: PredictRequest[]) => queued(() => invoke("predict_outputs", { reqs }));
export const outputStates = (reqs: OutputStateRequest[]) => queued(() => invoke("output_states", { reqs }));
export const sameOutputs = (paths: string[]) => queued(() => invoke("same_outputs", { paths }));
export const runJob = (req: JobRequest) => invoke("run_job", { req });
export const cancelJob = (jobId: string) => invoke("cancel_job", { job_id: jobId });
export const notifyBatchDone = (done: number, failed: number) => invoke("notify_batch_done", { done, failed });
