#pragma once
// SipHash-1-3 (one compression round, three finalization rounds), the 64-bit variant.
#include <cstdint>
#include <string_view>

namespace klarvo {

// `k0` and `k1` are the key's two halves, each read little-endian from the 16 key bytes.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace klarvo
