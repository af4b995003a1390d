// Any bytes, read as a request line and as each kind of record the page sends: never a crash,
// and whatever reads back writes out again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/environment.h"
#include "base/record.h"
#include "jobs/image_options.h"
#include "jobs/job_result.h"
#include "presets.h"

namespace {

template <class T>
void read_and_write(const klarvo::JsonView& view) {
  auto record = klarvo::read_value<T>(view);
  if (record) (void)klarvo::dump_json(klarvo::write_value(record.value()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto input = klarvo::parse_json_input(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!input) return 0;
  const klarvo::JsonView view(input.value());
  read_and_write<klarvo::ImageOptions>(view);
  read_and_write<klarvo::Preset>(view);
  read_and_write<klarvo::JobResult>(view);
  read_and_write<klarvo::EnvCheck>(view);
  if (const nlohmann::ordered_json* args = view.find("args")) {
    read_and_write<klarvo::ImageOptions>(view.member("args"));
    (void)args;
  }
  return 0;
}
