#include "media/png_sequence.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "platform/system_calls.h"

namespace klarvo {
namespace {

// Names (lossily decoded) of the folder's regular files ending in ".png" in any case; nothing when
// the folder cannot be listed. A pipe, device or socket so named is no frame: reading one would
// keep ffmpeg waiting for ever.
std::optional<std::vector<std::string>> png_names(const std::filesystem::path& dir) {
  std::optional<std::vector<std::string>> listed = list_folder(dir);
  if (!listed) return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& name : *listed) {
    if (ends_with_ignoring_ascii_case(name, ".png") && file_kind(dir / name) == FileKind::kRegular) {
      names.push_back(decode_utf8_lossy(name));
    }
  }
  return names;
}

std::string_view strip_all(std::string_view name, std::string_view suffix) {
  while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return name;
}

struct Split {
  std::string prefix;
  std::string digits;
};

// "^(.*?)(\d+)$" where \d is any Unicode decimal digit (Nd), and "$" is the very end.
std::optional<Split> split_trailing_digits(std::string_view stem) {
  using CompileContext = std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)>;
  using Code = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;
  using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;

  CompileContext context(pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
  if (!context) return std::nullopt;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);  // "." stops only at a line feed
  constexpr std::string_view kPattern = R"(^(.*?)(\d+)$)";
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern.data()), kPattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error_code, &error_offset, context.get()),
            pcre2_code_free);
  if (!code) return std::nullopt;
  MatchData match(pcre2_match_data_create_from_pattern(code.get(), nullptr), pcre2_match_data_free);
  if (!match) return std::nullopt;
  // The stem comes from lossy decoding, so it is valid UTF-8.
  if (pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(stem.data()), stem.size(), 0, PCRE2_NO_UTF_CHECK,
                  match.get(), nullptr) < 3) {
    return std::nullopt;
  }
  const PCRE2_SIZE* at = pcre2_get_ovector_pointer(match.get());
  return Split{std::string(stem.substr(at[2], at[3] - at[2])), std::string(stem.substr(at[4], at[5] - at[4]))};
}

}  // namespace

std::optional<PngSeqInfo> detect_png_sequence(const std::filesystem::path& dir) {
  std::optional<std::vector<std::string>> names = png_names(dir);
  if (!names || names->empty()) return std::nullopt;
  std::sort(names->begin(), names->end());  // std::string compares bytes as unsigned char

  const std::string_view stem = strip_all(strip_all(names->front(), ".png"), ".PNG");
  std::optional<Split> split = split_trailing_digits(stem);
  if (!split) return std::nullopt;
  const std::optional<std::uint64_t> start = parse_unsigned(split->digits);
  if (!start) return std::nullopt;  // too large, or digits of another script

  const std::size_t count = static_cast<std::size_t>(
      std::count_if(names->begin(), names->end(), [&](const std::string& name) { return name.starts_with(split->prefix); }));
  if (count < 2) return std::nullopt;
  const std::string& first = names->front();
  return PngSeqInfo{dir, std::move(split->prefix), split->digits.size(), *start, count, first.substr(first.size() - 4)};
}

std::string png_seq_frame_name(const PngSeqInfo& info, std::uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < info.digits) digits.insert(0, info.digits - digits.size(), '0');
  return info.prefix + digits + info.extension;
}

std::string png_seq_first_frame_name(const PngSeqInfo& info) { return png_seq_frame_name(info, info.start); }

std::filesystem::path png_seq_first_frame_path(const PngSeqInfo& info) {
  return info.dir / png_seq_first_frame_name(info);
}

}  // namespace klarvo
