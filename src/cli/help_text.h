#pragma once
// The command line's help, in klarvo's Swedish; option names stay the English words Unix tools use.
#include <string_view>

namespace klarvo::cli {

extern const std::string_view kMainHelp;
extern const std::string_view kConvertHelp;
extern const std::string_view kInfoHelp;
extern const std::string_view kPresetsHelp;
extern const std::string_view kProfilesHelp;

}  // namespace klarvo::cli
