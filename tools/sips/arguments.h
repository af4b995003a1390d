#pragma once
// The command lines klarvo-sips answers: `-g KEY... FILE...` to print properties, and
// `-s format F [-s formatOptions Q] [--embedProfile P | --matchToWithIntent P INTENT] [-Z N] [--allowPartial]
// IN --out OUT` to convert. A conversion reads its source whole or refuses it; `--allowPartial` makes
// do with what a cut-short or damaged source gives, as a preview may. `-g KEY` with a conversion
// prints the properties of the file written, read back from it once it is whole. Everything is
// checked here, before any file is touched.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace sips {

struct PropertyRequest {
  std::vector<std::string> keys;  // "all" or property names
  std::vector<std::string> files;
};

enum class OutputFormat { kPng, kJpeg, kTiff, kHeic };

struct ConvertRequest {
  OutputFormat format = OutputFormat::kPng;
  int quality = 0;                   // JPEG and HEIC
  std::string tiff_compression;      // "none", "lzw", "packbits" or "deflate"
  std::optional<std::string> embed_profile;
  std::optional<std::string> match_profile;
  std::string intent;                // with match_profile: relative, absolute, perceptual, saturation
  std::optional<int> max_side;       // -Z
  bool allow_partial = false;        // --allowPartial
  std::string input;
  std::string output;
  std::vector<std::string> keys;     // -g: the written file's properties to print
};

using Request = std::variant<PropertyRequest, ConvertRequest>;

klarvo::Result<Request> parse_arguments(const std::vector<std::string>& args);

}  // namespace sips
