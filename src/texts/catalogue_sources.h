#pragma once
// The catalogues lang/sv.json and lang/en.json, compiled in as they are written; the build
// generates their definitions.
#include <string_view>

namespace klarvo {

extern const std::string_view kSwedishCatalogue;
extern const std::string_view kEnglishCatalogue;

}  // namespace klarvo
