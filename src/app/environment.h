#pragma once
// Whether the tools klarvo converts with are installed.
#include <optional>
#include <string>

#include "base/record.h"
#include "platform/platform.h"

namespace klarvo {

struct EnvCheck {
  std::optional<std::string> brew;
  std::optional<std::string> ffmpeg;
  std::optional<std::string> ffprobe;
  bool ready = false;  // ffmpeg and ffprobe both found; brew plays no part
};

template <>
struct Record<EnvCheck> {
  static constexpr std::string_view name = "EnvCheck";
  static constexpr auto fields = std::tuple{
      field("brew", &EnvCheck::brew), field("ffmpeg", &EnvCheck::ffmpeg),
      field("ffprobe", &EnvCheck::ffprobe), field("ready", &EnvCheck::ready)};
};

EnvCheck check_environment(const Platform& platform = default_platform());

}  // namespace klarvo
