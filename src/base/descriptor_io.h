#pragma once
// Whole writes and line-by-line reads on a file descriptor, for the protocols that speak over one.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace klarvo {

// Writes every byte, going on after partial writes and interrupted calls. False when the
// descriptor takes no more (the reader went away); how much got through is then unknown.
bool write_all(int fd, std::string_view bytes);

// Cuts what a descriptor delivers into lines, however the reads fall.
class LineReader {
 public:
  // A longer line is cut to its first max_line + 1 bytes (so the reader can tell it was too long);
  // the rest of it is read and dropped.
  explicit LineReader(std::size_t max_line = SIZE_MAX) : max_line_(max_line) {}

  enum class Read {
    lines,        // bytes arrived; every line they completed was handed on
    nothing_yet,  // a non-blocking descriptor has nothing now
    end,          // end of input, or an error that ends it
  };

  // Reads once from `fd` and hands each completed line, without its '\n', to `take`.
  Read read_from(int fd, const std::function<void(std::string_view line)>& take);

  // What came after the last '\n': at the end of input, a last line that had none.
  const std::string& rest() const { return pending_; }

 private:
  std::size_t max_line_;
  std::string pending_;
};

}  // namespace klarvo
