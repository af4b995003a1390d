#pragma once
// The outcome of every job: video, PNG sequence or image.
#include <optional>
#include <string>

#include "base/record.h"

namespace klarvo {

struct JobResult {
  std::string job_id;
  bool ok = false;
  std::string message;                     // "klar", or a Swedish failure text
  std::optional<std::string> output_path;  // the produced file; absent when ok is false
  std::optional<std::string> detail;       // a failure's reason as the tool gave it; absent on success

  static JobResult success(std::string job_id, std::string message, std::string output_path) {
    return {std::move(job_id), true, std::move(message), std::move(output_path), std::nullopt};
  }
  static JobResult failure(std::string job_id, std::string message, std::optional<std::string> detail = {}) {
    return {std::move(job_id), false, std::move(message), std::nullopt, std::move(detail)};
  }
};

template <>
struct Record<JobResult> {
  static constexpr std::string_view name = "JobResult";
  static constexpr auto fields = std::tuple{field("job_id", &JobResult::job_id), field("ok", &JobResult::ok),
                                            field("message", &JobResult::message),
                                            field("output_path", &JobResult::output_path),
                                            optional("detail", &JobResult::detail)};
};

}  // namespace klarvo
