#pragma once
// A conversion's output holds its whole source or is not written: a source cut short or damaged in
// its pixel data fails the run, instead of giving filler rows (black, or flat grey) under a name
// that looks finished.
#include <stdexcept>
#include <string>

namespace sips {

// The source does not decode whole; what() is the decoder's reason.
struct BrokenSource : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws BrokenSource when the file's own structure says it goes on past its end (declared_length.h):
// a decoder may read a TIFF, HEIF or WebP so cut without a word, or fail with no more than "unable to
// parse image".
void refuse_cut_short_source(const std::string& path);

// For a conversion that failed while decoding and encoding: throws BrokenSource when `path` does not
// decode whole, so the failure is the source's; returns when it does, and the failure was the
// conversion's own.
void blame_source_if_broken(const std::string& path);

}  // namespace sips
