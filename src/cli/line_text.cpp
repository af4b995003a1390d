/*
 * Builds the single lines a batch shows, for jobs under way and for finished items. Names pass
 * through shown_name, which makes control characters and broken UTF-8 visible, and messages
 * through one_line, which folds them to one line. columns and fit measure and cut by character,
 * and progress_line relies on both to stay within its width. progress_line does no escaping
 * itself, so its caller passes a name already made fit to show.
 */
#include "cli/line_text.h"

#include <algorithm>
#include <cstdio>

#include "base/utf8.h"
#include "cli/cli_text.h"

namespace klarvo::cli {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. In "ä", C3 A4, only the second byte matches.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string bar(double fraction, std::size_t cells) {
  // Cut downwards, so 0.42 of 10 cells fills 4, and the last cell fills only at 1.0.
  const auto full = static_cast<std::size_t>(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(cells));
  std::string text = "[";
  for (std::size_t i = 0; i < cells; ++i) text += i < full ? "█" : "░";
  return text + "]";
}

std::string hex_escape(char prefix, unsigned value, int digits) {
  // The star takes the field width from digits: prefix 'x', value 1 and 2 digits give "\x01".
  char text[16];
  std::snprintf(text, sizeof text, "\\%c%0*x", prefix, digits, value);
  return text;
}

std::string ascii_escape(unsigned char c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case 0x1b: return "\\e";
    default: return hex_escape('x', c, 2);
  }
}

// The length of the UTF-8 character at the start of `bytes`, or 0 when none starts there.
std::size_t character_length(std::string_view bytes) {
  // Reads the first byte unchecked, so `bytes` must not be empty.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // The lead byte only proposes a length; a character cut off by the end, or one is_valid_utf8
  // refuses, counts as 0.
  return length > 0 && length <= bytes.size() && is_valid_utf8(bytes.substr(0, length)) ? length : 0;
}

}  // namespace

std::string shown_name(std::string_view name) {
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = character_length(name.substr(i));
    const auto byte = static_cast<unsigned char>(name[i]);
    if (length == 0) {
      shown += hex_escape('x', byte, 2);
      // Moves on by one byte only, so that a good character right after a bad byte is still found.
      ++i;
      continue;
    }
    if (length == 1 && (byte < 0x20 || byte == 0x7f)) {
      shown += ascii_escape(byte);
    } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      shown += hex_escape('u', static_cast<unsigned char>(name[i + 1]), 4);  // C1 controls, U+0080–U+009F
    } else {
      shown.append(name.substr(i, length));
    }
    i += length;
  }
  return shown;
}

std::size_t columns(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return !continues_character(c); }));
}

std::string fit(std::string_view text, std::size_t width) {
  if (columns(text) <= width) return std::string(text);
  if (width == 0) return "";
  std::string cut;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stops where character number `width` starts, which leaves a column for the "…": "abcdef" at
    // width 4 becomes "abc…". Continuation bytes are copied without counting, so no character is
    // split.
    if (!continues_character(text[i]) && ++taken == width) break;
    cut += text[i];
  }
  return cut + "…";
}

std::string progress_line(std::string_view name, const JobProgress& p, std::size_t width) {
  std::string figures;
  if (p.total > 0) {
    const double fraction = std::min(1.0, static_cast<double>(p.frame) / static_cast<double>(p.total));
    figures = "  " + std::to_string(static_cast<int>(fraction * 100)) + "%  " + std::to_string(p.frame) + "/" +
              std::to_string(p.total) + "  " + duration_text(p.elapsed);
    if (p.frame > 0) {
      // The pace so far, carried over the frames left: 120 of 300 after 12 s gives 12 * 180 / 120
      // = 18 s. The inner min keeps the unsigned subtraction from wrapping when more frames come
      // than were announced.
      const double left = p.elapsed * static_cast<double>(p.total - std::min(p.frame, p.total)) / static_cast<double>(p.frame);
      figures += "  " + say("batch.time_left", {{"time", duration_text(left)}});
    }
    const std::size_t bar_cells = width >= 70 ? 20 : 10;
    // The bar adds its cells, two brackets and two spaces, so 14 spare columns beyond the cells
    // leave at least 10 for the name.
    if (columns(figures) + bar_cells + 14 <= width) figures = "  " + bar(fraction, bar_cells) + figures;
  } else {
    figures = "  " + (p.frame > 0 ? say("batch.progress_frames", {{"frames", p.frame}}) : say("batch.working")) + "  " +
              duration_text(p.elapsed);
  }
  const std::size_t room = width > columns(figures) ? width - columns(figures) : 0;
  // With so little room the whole line is cut from the right, giving up figures before the name.
  if (room < 8) return fit(std::string(name) + figures, width);
  return fit(name, room) + figures;
}

std::string finished_line(const PlannedItem& item, const Outcome& outcome, bool full_paths) {
  const std::string name = shown_name(full_paths ? item.path : (item.label.empty() ? item.path : item.label));
  const std::string output = shown_name(full_paths ? item.output : file_name_of(item.output));
  switch (outcome.kind) {
    case Outcome::Kind::kDone:
      return say("batch.done", {{"name", name}, {"output", output}, {"time", duration_text(outcome.seconds)}});
    case Outcome::Kind::kSkipped:
      if (item.held_back) return say("batch.skipped_because", {{"name", name}, {"reason", one_line(outcome.message)}});
      return say("batch.skipped", {{"name", name}, {"output", output}});
    case Outcome::Kind::kFailed:
    // A cancelled item is told the same way as a failed one, with its message.
    case Outcome::Kind::kCancelled: break;
  }
  if (!outcome.detail || outcome.detail->empty()) {
    return say("batch.failed", {{"name", name}, {"message", one_line(outcome.message)}});
  }
  return say("batch.failed_detail",
             {{"name", name}, {"message", one_line(outcome.message)}, {"detail", one_line(*outcome.detail)}});
}

std::string one_line(std::string_view text) {
  std::string line;
  // Line breaks and tabs become one space, none at the start or after another space: "a\r\n\tb"
  // gives "a b". Other ASCII control characters vanish. The unsigned cast keeps the bytes of "ä",
  // which would be negative where char is signed.
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace klarvo::cli
