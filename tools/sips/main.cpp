// klarvo-sips: klarvo's stand-in for the macOS image tool, on libvips and lcms2. It answers the
// command lines klarvo uses: `-g all FILE`, and conversions to PNG, JPEG, TIFF or HEIC.
#include <glib.h>
#include <vips/vips8>

#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "base/image_tool_status.h"
#include "convert.h"
#include "decoder_warnings.h"
#include "properties.h"
#include "serve.h"
#include "whole_source.h"

namespace {

// klarvo shows the reason of a failure on one line.
std::string one_line(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      if (!out.empty() && !out.ends_with("; ")) out += "; ";
    } else {
      out += c;
    }
  }
  while (out.ends_with(' ') || out.ends_with(';')) out.pop_back();
  return out.empty() ? std::string("unknown failure") : out;
}

int fail(std::string_view reason, int status = klarvo::kImageToolFailed) {
  std::fprintf(stderr, "Error: %s\n", one_line(reason).c_str());
  return status;
}

int run(const sips::Request& request) {
  if (const auto* properties = std::get_if<sips::PropertyRequest>(&request)) {
    return sips::print_properties(properties->keys, properties->files);
  }
  const auto& conversion = std::get<sips::ConvertRequest>(request);
  sips::convert_image(conversion);
  if (conversion.keys.empty()) return 0;
  // Read back in this run, with libvips loaded already, the output costs its caller no second start
  // of the tool. Written but unreadable, it is the caller's to find out: the conversion itself did
  // not fail.
  try {
    return sips::print_properties(conversion.keys, {conversion.output});
  } catch (const std::exception&) {
    return 0;
  }
}

// One run of the tool, libvips started: as a program of its own, or as a child of the server.
int run_command(int argc, char** argv) {
  const klarvo::Result<sips::Request> request = sips::parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
  int status = 0;
  if (!request) {
    status = fail(request.error());
  } else {
    try {
      status = run(request.value());
    } catch (const sips::BrokenSource& e) {
      status = fail(e.what(), klarvo::kImageToolBrokenSource);
    } catch (const std::exception& e) {
      status = fail(e.what());
    }
  }
  std::fflush(stdout);
  vips_shutdown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) return fail("cannot start libvips");
  // Decoder warnings (a truncated file, an ignored nclx box) are not failures by themselves; stderr is
  // kept for the reason, which they may explain.
  g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, sips::keep_decoder_warning, nullptr);
  if (argc == 2 && std::string_view(argv[1]) == "--serve") {
    const int status = sips::serve(0, run_command);
    vips_shutdown();
    return status;
  }
  return run_command(argc, argv);
}
