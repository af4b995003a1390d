/*
 * Builds ffmpeg argument lists for single videos and for numbered PNG frames, without running
 * anything. Both kinds are put together in the same order, input options first and output path
 * last, and the output path is also kept beside the list. The overloads without an output path
 * work out the default one and pass it to the overload that takes it.
 */
#include "runner/ffmpeg_command.h"

#include "base/utf8.h"
#include "runner/image2_pattern.h"
#include "runner/output_naming.h"
#include "runner/video_args.h"

namespace klarvo {
namespace {

// The input and how to read it, then the preset's arguments, then the output.
FfmpegCommand assemble(std::vector<std::string> args, const std::vector<std::string>& middle,
                       std::string output_path) {
  // ffmpeg applies options to the next file named on its command line, so the preset's arguments
  // must stand after the input and before the output.
  args.insert(args.end(), middle.begin(), middle.end());
  // Copied rather than moved, since the return below still needs the string.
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

// Changes the argument list only: output_path keeps the final name, so a job can write to a
// temporary file and still know where the result belongs. Relies on the output being the last
// argument.
FfmpegCommand written_to(FfmpegCommand command, const std::string& path) {
  if (!command.args.empty()) command.args.back() = path;
  return command;
}

std::string png_sequence_input_pattern(const PngSeqInfo& sequence) {
  // With prefix "shot_", 4 digits and extension ".png" this gives shot_%04d.png. The name's own
  // parts are escaped so that only the number in the middle acts as a pattern.
  return escape_image2_pattern(sequence.prefix) + "%0" + std::to_string(sequence.digits) + "d" +
         escape_image2_pattern(sequence.extension);
}

FfmpegCommand png_sequence_command(const PngSeqInfo& sequence, const Preset& preset, const std::string& framerate) {
  return png_sequence_command(sequence, png_sequence_output_path(decode_utf8_lossy(sequence.dir.string()), preset),
                              preset, framerate);
}

FfmpegCommand png_sequence_command(const PngSeqInfo& sequence, const std::string& output_path, const Preset& preset,
                                   const std::string& framerate) {
  // These are input options and must come before -i. Without -start_number ffmpeg looks for a
  // first frame numbered close to zero, and would not find a sequence that begins at 1001.
  const std::vector<std::string> input = {"-framerate", framerate, "-start_number", std::to_string(sequence.start),
                                          "-i", png_sequence_input_pattern(sequence)};
  FfmpegCommand command = assemble(input, preset.args, output_path);
  // The input pattern names no folder, so the frames are found only when ffmpeg runs here.
  command.working_directory = sequence.dir.string();
  return command;
}

// Looks at neighbouring pairs, so "-c:v" followed by "copy" matches. The "-c" prefix also covers
// -codec:a, and lets in options such as -crf, which their value then rules out.
bool copies_a_stream(const FfmpegCommand& command) {
  const std::vector<std::string>& args = command.args;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& flag = args[i - 1];
    const bool codec_flag = flag.starts_with("-c") || flag == "-vcodec" || flag == "-acodec" || flag == "-scodec";
    if (codec_flag && args[i] == "copy") return true;
  }
  return false;
}

}  // namespace klarvo
