/*
 * Turns the words of a command line into a Request in two stages. parse_arguments walks the words
 * once and gathers raw text in Options; then property_request or convert_request checks that text
 * and builds the typed request. The first error ends the work and travels up as text, through an
 * optional string from read_option and through Result elsewhere. No file is opened on the way, so
 * input names and profile paths are passed on as typed.
 */
#include "arguments.h"

#include <charconv>
#include <map>

namespace sips {
namespace {

using klarvo::Result;

// What the options said, before they are checked against each other.
struct Options {
  // Also filled for a conversion, where the keys go along in the ConvertRequest instead of making
  // a PropertyRequest.
  std::vector<std::string> keys;
  std::vector<std::string> files;
  // Optional, so that an option given with an empty value still counts as given in converts. When
  // an option is repeated, the last value wins.
  std::optional<std::string> format;
  std::optional<std::string> format_options;
  std::optional<std::string> embed_profile;
  std::optional<std::string> match_profile;
  std::string intent;
  std::optional<std::string> max_side;
  std::optional<std::string> output;
  bool allow_partial = false;
};

// The bounds are inclusive, and the whole text must be the number: "12px" stops before the end and
// fails, as do empty text and a value too large for int.
std::optional<int> parse_int(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

Result<OutputFormat> parse_format(const std::string& name) {
  static const std::map<std::string, OutputFormat> formats = {
      {"png", OutputFormat::kPng}, {"jpeg", OutputFormat::kJpeg},
      {"tiff", OutputFormat::kTiff}, {"heic", OutputFormat::kHeic}};
  const auto found = formats.find(name);
  if (found == formats.end()) return Result<OutputFormat>::failure("unsupported format: " + name);
  return found->second;
}

// JPEG and HEIC take a quality: a number from 0 to 100 (optionally followed by "%") or a word.
Result<int> parse_quality(const std::optional<std::string>& option, int fallback) {
  static const std::map<std::string, int> words = {{"low", 25}, {"normal", 50}, {"high", 75}, {"best", 100}};
  // A missing option and the word "default" both give the caller's fallback, which differs between
  // JPEG and HEIC.
  if (!option || *option == "default") return fallback;
  if (const auto word = words.find(*option); word != words.end()) return word->second;
  std::string_view number = *option;
  // One sign is dropped, so "80%" gives 80, while "80%%" leaves "80%" and is refused by parse_int.
  if (number.ends_with('%')) number.remove_suffix(1);
  if (const auto value = parse_int(number, 0, 100)) return *value;
  return Result<int>::failure("invalid formatOptions for this format: " + *option);
}

Result<std::string> parse_tiff_compression(const std::optional<std::string>& option) {
  if (!option || *option == "default" || *option == "none") return std::string("none");
  if (*option == "lzw" || *option == "packbits" || *option == "deflate") return *option;
  return Result<std::string>::failure("invalid formatOptions for tiff: " + *option);
}

// Takes the values of one option; false when the command line ends too early.
bool take(const std::vector<std::string>& args, std::size_t& i, std::size_t count, std::vector<std::string>& values) {
  // args[i] is the option itself, so its last value sits at i + count. For {"-s", "format"} with i
  // = 0 and count = 2, 0 + 2 >= 2 and the option is refused.
  if (i + count >= args.size()) return false;
  values.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
  // Leaves i on the last value taken; the ++i of the loop in parse_arguments then moves to the
  // next word. Values are taken as they are, even when they begin with a dash.
  i += count;
  return true;
}

// Answers an error text for an unknown key, nothing on success. The value is stored unchecked,
// because what formatOptions may hold depends on a format that can come later on the line.
std::optional<std::string> apply_set(Options& o, const std::string& key, const std::string& value) {
  if (key == "format") o.format = value;
  else if (key == "formatOptions") o.format_options = value;
  else return "unknown property to set: " + key;
  return std::nullopt;
}

// Reads one option at args[i]; answers an error text when it cannot.
std::optional<std::string> read_option(const std::vector<std::string>& args, std::size_t& i, Options& o) {
  const std::string& name = args[i];
  std::vector<std::string> v;
  const auto need = [&](std::size_t count) { return take(args, i, count, v); };
  const std::string missing = "missing value for " + name;
  if (name == "-g" || name == "--getProperty") {
    if (!need(1)) return missing;
    // One key per -g; repeating the option adds to the list.
    o.keys.push_back(v[0]);
  } else if (name == "-s" || name == "--setProperty") {
    if (!need(2)) return missing;
    return apply_set(o, v[0], v[1]);
  } else if (name == "--embedProfile") {
    if (!need(1)) return missing;
    o.embed_profile = v[0];
  } else if (name == "--matchToWithIntent") {
    if (!need(2)) return missing;
    // Profile and intent are stored together, so a set match_profile means that an intent was
    // given too.
    o.match_profile = v[0];
    o.intent = v[1];
  } else if (name == "-Z" || name == "--resampleHeightWidthMax") {
    if (!need(1)) return missing;
    o.max_side = v[0];
  } else if (name == "--allowPartial") {
    o.allow_partial = true;
  } else if (name == "--out" || name == "-o") {
    if (!need(1)) return missing;
    o.output = v[0];
  } else {
    return "unknown option: " + name;
  }
  return std::nullopt;
}

// Tells a conversion from a property request. allow_partial is left out because it changes how a
// source is read but asks for no output: "-g all --allowPartial FILE" still prints properties.
bool converts(const Options& o) {
  return o.format || o.format_options || o.embed_profile || o.match_profile || o.max_side || o.output;
}

Result<Request> property_request(const Options& o) {
  if (o.files.empty()) return Result<Request>::failure("no file given");
  return Request(PropertyRequest{o.keys, o.files});
}

Result<Request> convert_request(const Options& o) {
  using R = Result<Request>;
  // Reached as soon as one conversion option is present, so "-g all --out X FILE" fails here for
  // want of a format instead of printing properties.
  if (!o.format) return R::failure("no output format given (-s format png|jpeg|tiff|heic)");
  if (o.files.size() != 1) return R::failure("exactly one input file is needed for a conversion");
  if (!o.output) return R::failure("no output file given (--out)");
  if (o.embed_profile && o.match_profile) return R::failure("--embedProfile and --matchToWithIntent exclude each other");
  ConvertRequest r;
  const Result<OutputFormat> format = parse_format(*o.format);
  if (!format) return R::failure(format.error());
  r.format = format.value();
  if (r.format == OutputFormat::kJpeg || r.format == OutputFormat::kHeic) {
    // Without formatOptions JPEG gets quality 85 and HEIC 80.
    const Result<int> quality = parse_quality(o.format_options, r.format == OutputFormat::kJpeg ? 85 : 80);
    if (!quality) return R::failure(quality.error());
    r.quality = quality.value();
  } else if (r.format == OutputFormat::kTiff) {
    const Result<std::string> compression = parse_tiff_compression(o.format_options);
    if (!compression) return R::failure(compression.error());
    r.tiff_compression = compression.value();
  } else if (o.format_options && *o.format_options != "default") {
    return R::failure("invalid formatOptions for png: " + *o.format_options);
  }
  // intent_of in colour.cpp looks the word up with at(), which throws for an unknown one, so a new
  // intent has to be added in both places.
  if (o.match_profile && o.intent != "relative" && o.intent != "absolute" && o.intent != "perceptual" &&
      o.intent != "saturation") {
    return R::failure("unknown rendering intent: " + o.intent);
  }
  if (o.max_side) {
    // From 1 to 1048576. Zero is refused, which keeps the scale computed in fit_within above zero.
    r.max_side = parse_int(*o.max_side, 1, 1 << 20);
    if (!r.max_side) return R::failure("invalid size for -Z: " + *o.max_side);
  }
  r.embed_profile = o.embed_profile;
  r.match_profile = o.match_profile;
  r.intent = o.intent;
  r.allow_partial = o.allow_partial;
  r.input = o.files.front();
  r.output = *o.output;
  r.keys = o.keys;
  return Request(std::move(r));
}

}  // namespace

Result<Request> parse_arguments(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A lone "-" and an empty word count as file names. The size test comes first, so front() is
    // not called on an empty string.
    const bool is_option = args[i].size() > 1 && args[i].front() == '-';
    if (!is_option) {
      o.files.push_back(args[i]);
    } else if (const std::optional<std::string> error = read_option(args, i, o)) {
      return Result<Request>::failure(*error);
    }
  }
  // Keys alone mean printing properties. Keys beside a conversion option fall through to
  // convert_request, which carries them along.
  if (!o.keys.empty() && !converts(o)) return property_request(o);
  if (!converts(o)) return Result<Request>::failure("nothing to do: use -g all FILE or -s format F IN --out OUT");
  return convert_request(o);
}

}  // namespace sips
