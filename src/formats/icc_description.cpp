/*
 * Reads the description text out of an ICC profile. icc_description finds the "desc" tag through
 * the tag table, lets the tag's own type choose the ASCII or the UTF-16 reader, and trims the
 * UTF-8 result. The big-endian readers do not check bounds, so each size test has to come before
 * the reads it covers.
 */
#include "formats/icc_description.h"

#include "base/utf8.h"
#include "formats/colour_walk.h"

namespace klarvo {
namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kTagEntrySize = 12;

// A description stays on one line, as the image tool prints it.
void append_description_char(std::string& out, char32_t c) {
  append_utf8(out, c == U'\n' || c == U'\r' ? U' ' : c);
}

// v2 textDescriptionType: a byte count (with its NUL), then the text.
std::string ascii_text(std::string_view tag) {
  // The text starts at byte 12; a count larger than the tag is cut to what is there.
  if (tag.size() < 12) return {};
  const std::string_view text = tag.substr(12, read_be32(tag, 8));
  std::string out;
  for (const char c : text) {
    if (c == '\0') break;
    append_description_char(out, static_cast<unsigned char>(c) < 0x80 ? static_cast<char32_t>(c) : U'\uFFFD');
  }
  return out;
}

// The record lcms2 picks for English in the United States.
std::optional<std::size_t> chosen_record(std::string_view tag, std::uint32_t count, std::uint32_t size) {
  // An exact "enUS" wins at once, then the first "en", then the first record of any language. With
  // 12-byte records for deDE, enGB and enUS at 16, 28 and 40, the answer is 40, or 28 without the
  // last.
  std::optional<std::size_t> english;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 16 + std::size_t{i} * size;
    // Ends the loop at the tag's end, however large a count the profile claims.
    if (at + 12 > tag.size()) break;
    if (tag.substr(at, 4) == "enUS") return at;
    if (!english && tag.substr(at, 2) == "en") english = at;
  }
  if (english) return english;
  if (count > 0 && 16 + 12 <= tag.size()) return std::size_t{16};
  return std::nullopt;
}

// v4 multiLocalizedUnicodeType: records of language, country, length and offset of UTF-16BE text.
std::string localised_text(std::string_view tag) {
  // Records shorter than 12 bytes could not hold language, country, length and offset; refusing
  // them also keeps the walk in chosen_record moving forward.
  if (tag.size() < 16 || read_be32(tag, 12) < 12) return {};
  const std::optional<std::size_t> record = chosen_record(tag, read_be32(tag, 8), read_be32(tag, 12));
  if (!record) return {};
  const std::size_t length = read_be32(tag, *record + 4);
  const std::size_t offset = read_be32(tag, *record + 8);
  // Subtracting after the first test avoids a sum that could wrap where size_t has 32 bits.
  if (offset > tag.size() || length > tag.size() - offset) return {};
  const std::string_view text = tag.substr(offset, length);
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    char32_t c = read_be16(text, i);
    if (c == 0) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < text.size()) {
      const char32_t low = read_be16(text, i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // step then skips the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    append_description_char(out, c);
  }
  return out;
}

std::optional<std::string_view> description_tag(std::string_view profile) {
  if (profile.size() < kHeaderSize + 4) return std::nullopt;
  const std::uint32_t count = read_be32(profile, kHeaderSize);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries follow the four-byte count, at 132, 144, 156 and so on.
    const std::size_t entry = kHeaderSize + 4 + std::size_t{i} * kTagEntrySize;
    if (entry + kTagEntrySize > profile.size()) break;
    if (profile.substr(entry, 4) != "desc") continue;
    const std::size_t offset = read_be32(profile, entry + 4);
    const std::size_t size = read_be32(profile, entry + 8);
    // The first "desc" entry decides: if its range leaves the profile, no later one is tried.
    if (offset > profile.size() || size > profile.size() - offset) return std::nullopt;
    return profile.substr(offset, size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> icc_description(std::string_view profile) {
  const std::optional<std::string_view> tag = description_tag(profile);
  if (!tag || tag->size() < 8) return std::nullopt;
  const std::string_view type = tag->substr(0, 4);
  // Any other tag type gives an empty text and so, like a blank description, no answer.
  const std::string text = type == "desc" ? ascii_text(*tag) : type == "mluc" ? localised_text(*tag) : std::string();
  const std::string_view trimmed = trim_ascii(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace klarvo
