#pragma once
// The facts `klarvo info` shows for one path, as the card and the info panel name them.
#include <string>
#include <vector>

#include "base/record.h"

namespace klarvo::cli {

struct InfoRow {
  std::string key;
  std::string value;
};

std::vector<InfoRow> video_rows(const json& video_info);
std::vector<InfoRow> image_rows(const json& image_info);
std::vector<InfoRow> sequence_rows(const json& analysis);

// "  Key        value" lines, the values in one column.
std::string aligned_rows(const std::vector<InfoRow>& rows);

}  // namespace klarvo::cli
