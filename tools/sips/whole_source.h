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

// For a conversion that failed while decoding and encoding: throws BrokenSource when `path` does not
// decode whole, so the failure is the source's; returns when it does, and the failure was the
// conversion's own.
void blame_source_if_broken(const std::string& path);

}  // namespace sips
