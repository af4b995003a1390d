/*
 * Recognises a folder of numbered PNG frames and tells which frame numbers it holds.
 * png_sequence_in takes the prefix, digit width, start and extension from the first name in byte
 * order; frame_numbering_in then tests each listed name by rebuilding it with png_seq_frame_name.
 * Detection reads lossily decoded names, while the numbering compares names as the folder spells
 * them, so a name that is not valid UTF-8 can be counted and still lie outside the run.
 */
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

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The frame number `name` stands for, when it is the name png_seq_frame_name gives that number.
std::optional<std::uint64_t> frame_number(const PngSeqInfo& info, std::string_view name) {
  if (!name.starts_with(info.prefix) || !name.ends_with(info.extension)) return std::nullopt;
  // Prefix and extension can overlap: with the prefix "x.png" the name "x.png" passes both tests
  // above, and the length computed below would wrap under zero.
  if (name.size() < info.prefix.size() + info.extension.size()) return std::nullopt;
  const std::string_view digits =
      name.substr(info.prefix.size(), name.size() - info.prefix.size() - info.extension.size());
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return std::nullopt;
  const std::optional<std::uint64_t> number = parse_unsigned(digits);
  // Comparing the rebuilt name leaves each number one spelling: at four digits "0012" is frame 12,
  // but "00012" also parses to 12 and is refused.
  if (!number || *number < info.start || png_seq_frame_name(info, *number) != name) return std::nullopt;
  return number;
}

// Whether `count` takes the PNG named `name` in: a name that, lossily decoded, begins with the prefix.
bool counts_in(const PngSeqInfo& info, const std::string& name) {
  return ends_with_ignoring_ascii_case(name, ".png") && decode_utf8_lossy(name).starts_with(info.prefix);
}

// `entry` points into the caller's listing, which must outlive this.
struct Numbered {
  std::uint64_t number;
  const PngEntry* entry;
};

// Numbers `first` to `last`, both counted as missing; the first few named.
void add_missing(const PngSeqInfo& info, std::uint64_t first, std::uint64_t last, FrameNumbering& run) {
  const std::uint64_t count = last - first + 1;  // 0 only for every number there is
  // The total stays at UINT64_MAX instead of wrapping.
  run.missing_count = count == 0 || run.missing_count > UINT64_MAX - count ? UINT64_MAX : run.missing_count + count;
  // The five names are shared by all gaps, so a huge gap costs no more than a small one. The test
  // for the end sits in the body because `n <= last` would hold for every n when `last` is
  // UINT64_MAX.
  for (std::uint64_t n = first; run.missing.size() < kNamesListed; ++n) {
    run.missing.push_back(png_seq_frame_name(info, n));
    if (n == last) break;
  }
}

// The case must match exactly, and `suffix` must not be empty or the loop would never end.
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
  // The lazy first group leaves the whole trailing run to the second: "a10b007" splits into "a10b"
  // and "007".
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
    // pcre2_match answers one more than the highest group it set, so 3 means both groups; no match
    // and errors are negative.
    return std::nullopt;
  }
  // Byte offsets in pairs: 0 and 1 bound the whole match, 2 and 3 the prefix, 4 and 5 the digits.
  // `match` owns them.
  const PCRE2_SIZE* at = pcre2_get_ovector_pointer(match.get());
  return Split{std::string(stem.substr(at[2], at[3] - at[2])), std::string(stem.substr(at[4], at[5] - at[4]))};
}

}  // namespace

std::optional<std::vector<PngEntry>> list_png_entries(const std::filesystem::path& dir) {
  std::optional<std::vector<std::string>> listed = list_folder(dir);
  if (!listed) return std::nullopt;
  std::vector<PngEntry> entries;
  for (std::string& name : *listed) {
    if (!ends_with_ignoring_ascii_case(name, ".png")) continue;
    // Asked before the next line moves `name` away.
    const bool regular = file_kind(dir / name) == FileKind::kRegular;
    entries.push_back({std::move(name), regular});
  }
  return entries;
}

std::optional<PngSeqInfo> detect_png_sequence(const std::filesystem::path& dir) {
  const std::optional<std::vector<PngEntry>> entries = list_png_entries(dir);
  if (!entries) return std::nullopt;
  return png_sequence_in(dir, *entries);
}

// A pipe, device or socket named like a frame is none: reading one would keep ffmpeg waiting for ever.
std::optional<PngSeqInfo> png_sequence_in(const std::filesystem::path& dir, const std::vector<PngEntry>& entries) {
  std::vector<std::string> names;
  for (const PngEntry& entry : entries) {
    if (entry.regular && ends_with_ignoring_ascii_case(entry.name, ".png")) {
      names.push_back(decode_utf8_lossy(entry.name));
    }
  }
  if (names.empty()) return std::nullopt;
  // Byte order is not number order: "frame_10.png" sorts before "frame_9.png", so a folder of
  // these two starts at 10.
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char

  // A view into names.front(), so `names` must not change while it is in use. A spelling such as
  // ".Png" is not stripped; the stem then ends in a letter and the folder is no sequence.
  const std::string_view stem = strip_all(strip_all(names.front(), ".png"), ".PNG");
  std::optional<Split> split = split_trailing_digits(stem);
  if (!split) return std::nullopt;
  const std::optional<std::uint64_t> start = parse_unsigned(split->digits);
  if (!start) return std::nullopt;  // too large, or digits of another script

  // Only the prefix is compared, so an empty one takes in every name.
  const std::size_t count = static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [&](const std::string& name) { return name.starts_with(split->prefix); }));
  if (count < 2) return std::nullopt;
  const std::string& first = names.front();
  return PngSeqInfo{dir, std::move(split->prefix), split->digits.size(), *start, count, first.substr(first.size() - 4)};
}

std::string png_seq_frame_name(const PngSeqInfo& info, std::uint64_t number) {
  std::string digits = std::to_string(number);
  // The width is a minimum: at four digits 7 becomes "0007" and 12345 stays as it is.
  if (digits.size() < info.digits) digits.insert(0, info.digits - digits.size(), '0');
  return info.prefix + digits + info.extension;
}

FrameNumbering frame_numbering_in(const PngSeqInfo& info, const std::vector<PngEntry>& entries) {
  std::vector<Numbered> numbered;
  std::vector<std::string> outside;
  for (const PngEntry& entry : entries) {
    if (const std::optional<std::uint64_t> number = frame_number(info, entry.name)) {
      // Kept even when it is not a regular file, so that the walk below reports its number as
      // missing.
      numbered.push_back({*number, &entry});
    } else if (entry.regular && counts_in(info, entry.name)) {
      outside.push_back(entry.name);
    }
  }
  std::sort(numbered.begin(), numbered.end(), [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
  std::sort(outside.begin(), outside.end());
  FrameNumbering run;
  // Taken before the list is cut to its first few names.
  run.outside_count = outside.size();
  outside.resize(std::min(outside.size(), kNamesListed));
  run.outside = std::move(outside);
  // The lowest number not yet accounted for. With start 1 and frames 1, 2 and 5 it is 3 when 5
  // comes up, so 3 and 4 are added as missing.
  std::uint64_t expected = info.start;
  for (const Numbered& frame : numbered) {
    if (frame.number > expected) add_missing(info, expected, frame.number - 1, run);
    if (frame.entry->regular) {
      run.frames.push_back(frame.entry->name);
    } else {
      add_missing(info, frame.number, frame.number, run);
    }
    // One more would wrap `expected` to 0.
    if (frame.number == UINT64_MAX) break;
    expected = frame.number + 1;
  }
  return run;
}

std::string png_seq_first_frame_name(const PngSeqInfo& info) { return png_seq_frame_name(info, info.start); }

std::filesystem::path png_seq_first_frame_path(const PngSeqInfo& info) {
  return info.dir / png_seq_first_frame_name(info);
}

}  // namespace klarvo
