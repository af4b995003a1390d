/*
 * Puts together ffmpeg argument lists without running anything. Video files and frame sequences go
 * through the same helper, which places the input first and the output path last. Redirecting a
 * command to another file depends on that last place. The overloads without an output path work
 * one out and pass it to those that take one.
 */
#include "jobs/ffmpeg_command.h"

#include "base/utf8.h"
#include "jobs/output_naming.h"
#include "jobs/video_args.h"

namespace klarvo {
namespace {

// The input and how to read it, then the preset's arguments, then the output.
FfmpegCommand assemble(std::vector<std::string> args, const std::vector<std::string>& middle,
                       std::string output_path) {
  args.insert(args.end(), middle.begin(), middle.end());
  // Copied rather than moved, because the path is needed again for the command's own field.
  args.push_back(output_path);
  return {std::move(args), std::move(output_path), {}};
}

}  // namespace

FfmpegCommand video_command(const std::string& source, const Preset& preset, const VideoOptions& options,
                            bool odd_sized_source) {
  return video_command(source, video_output_path(source, preset, options), preset, options, odd_sized_source);
}

FfmpegCommand video_command(const std::string& source, const std::string& output_path, const Preset& preset,
                            const VideoOptions& options, bool odd_sized_source) {
  return assemble({"-i", source}, build_video_args(preset, options, odd_sized_source).args, output_path);
}

FfmpegCommand written_to(FfmpegCommand command, const std::string& path) {
  // Only the last argument changes, so this must be given a command whose output path still stands
  // last. The test for empty is needed because back() on an empty vector is undefined.
  if (!command.args.empty()) command.args.back() = path;
  return command;
}

FfmpegCommand png_sequence_command(const PngSeqInfo& sequence, const Preset& preset, const std::string& framerate,
                                   const std::string& frames) {
  return png_sequence_command(sequence, png_sequence_output_path(decode_utf8_lossy(sequence.dir.string()), preset),
                              preset, framerate, frames);
}

FfmpegCommand png_sequence_command(const PngSeqInfo& sequence, const std::string& output_path, const Preset& preset,
                                   const std::string& framerate, const std::string& frames) {
  // A frame that does not decode ends the run: the decoder would otherwise pass over it, and the
  // frame rate fill its place with its neighbour.
  const std::vector<std::string> input = {"-xerror", "-framerate", framerate, "-start_number", "1",
                                          "-f", "image2", "-i", frames};
  // ffmpeg applies file options to the next file named, so the frame rate and start number must
  // stand before -i, and the preset's arguments after it to reach the output.
  FfmpegCommand command = assemble(input, preset.args, output_path);
  command.working_directory = sequence.dir.string();
  return command;
}

bool copies_a_stream(const FfmpegCommand& command) {
  const std::vector<std::string>& args = command.args;
  // Starts at 1 so that each argument looked at has one before it; a list of none or one gives
  // false.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& flag = args[i - 1];
    // The prefix takes in "-c", "-c:v" and "-codec:a" alike. It also matches "-crf", but "-crf 18"
    // then fails on its value, so flag and value must be tested together.
    const bool codec_flag = flag.starts_with("-c") || flag == "-vcodec" || flag == "-acodec" || flag == "-scodec";
    if (codec_flag && args[i] == "copy") return true;
  }
  return false;
}

}  // namespace klarvo
