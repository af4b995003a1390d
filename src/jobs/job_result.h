#pragma once
// The outcome of every job: video, PNG sequence or image.
#include <optional>
#include <string>

#include "base/record.h"
#include "texts/text.h"

namespace klarvo {

struct JobResult {
  std::string job_id;
  bool ok = false;
  std::string message;                     // `text` in this process's message language
  std::optional<std::string> output_path;  // the produced file; absent when ok is false
  std::optional<std::string> detail;       // a failure's reason as the tool gave it; absent on success
  Text text;                               // the message as a catalogue key, for a front end in another language

  static JobResult success(std::string job_id, Text text, std::string output_path) {
    std::string message = render_message(text);
    return {std::move(job_id), true, std::move(message), std::move(output_path), std::nullopt, std::move(text)};
  }
  static JobResult failure(std::string job_id, Text text, std::optional<std::string> detail = {}) {
    std::string message = render_message(text);
    return {std::move(job_id), false, std::move(message), std::nullopt, std::move(detail), std::move(text)};
  }
};

template <>
struct Record<JobResult> {
  static constexpr std::string_view name = "JobResult";
  static constexpr auto fields = std::tuple{field("job_id", &JobResult::job_id), field("ok", &JobResult::ok),
                                            field("message", &JobResult::message),
                                            field("output_path", &JobResult::output_path),
                                            optional("detail", &JobResult::detail),
                                            optional("text", &JobResult::text)};
};

}  // namespace klarvo
