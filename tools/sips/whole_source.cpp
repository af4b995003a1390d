#include "whole_source.h"

#include "declared_length.h"
#include "decoder_warnings.h"
#include "image_io.h"

namespace sips {
namespace {

std::string reason_with_warnings(std::string reason) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  const std::string warnings = decoder_warnings();
  if (warnings.empty()) return reason;
  return (reason.empty() ? "" : reason + " ") + "(" + warnings + ")";
}

}  // namespace

void refuse_cut_short_source(const std::string& path) {
  if (std::optional<std::string> cut = cut_short(path)) throw BrokenSource(*cut);
}

void blame_source_if_broken(const std::string& path) {
  vips_error_clear();
  try {
    // The average reads every pixel and keeps none of them. A decoder that fails in one of
    // libvips's worker threads may leave only its message behind, not a failed read.
    (void)open_image(path, {.whole = true}).image.avg();
    const std::string left = vips_error_buffer();
    vips_error_clear();
    if (!left.empty()) throw BrokenSource(reason_with_warnings(left));
  } catch (const BrokenSource&) {
    throw;
  } catch (const vips::VError& e) {
    throw BrokenSource(reason_with_warnings(e.what()));
  } catch (const std::runtime_error&) {
    // Refused for another reason (its size, say): not a broken file.
  }
}

}  // namespace sips
