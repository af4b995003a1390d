#pragma once
// Records cross the bridge as JSON objects. Each record declares its fields once, as a
// specialisation of Record<T>; its writer and its reader both come from that declaration:
//
//   template <> struct Record<EnvCheck> {
//     static constexpr std::string_view name = "EnvCheck";
//     static constexpr auto fields = std::tuple{field("brew", &EnvCheck::brew), ...};
//   };
//
// Writing: keys in declaration order; absent optionals and non-finite floats become null.
// Reading: unknown keys are ignored; `optional` fields keep the member's default when missing or
// null; `field` (required) fields must be present; a repeated key or a wrong type is an error whose
// text follows serde's wording ("missing field `x`", "duplicate field `x`", "invalid type: ...").
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json_input.h"
#include "base/result.h"

namespace klarvo {

template <class T>
struct Record;  // specialised once per record type

template <class T>
concept IsRecord = requires { Record<T>::fields; };

template <class C, class M>
struct FieldSpec {
  std::string_view key;
  M C::*member;
  bool required;
};

// A field that must be present when read (every field is written).
template <class C, class M>
constexpr FieldSpec<C, M> field(std::string_view key, M C::*member) {
  return {key, member, true};
}
// A field that may be absent or null when read; the member's own initial value is its default.
template <class C, class M>
constexpr FieldSpec<C, M> optional(std::string_view key, M C::*member) {
  return {key, member, false};
}

// Values that are neither records nor the built-in kinds below (enums, tagged kinds) specialise
// Codec<T> with `static json write(const T&)` and `static Result<T> read(const JsonView&)`.
template <class T>
struct Codec;

template <class T>
concept HasCodec = requires(const T& t, const JsonView& v) {
  { Codec<T>::write(t) } -> std::same_as<json>;
  { Codec<T>::read(v) } -> std::same_as<Result<T>>;
};

// ---- writing ----

template <class T>
json write_value(const T& value);

template <IsRecord T>
json write_record(const T& record) {
  json out = json::object();
  std::apply([&](const auto&... f) { ((out[std::string(f.key)] = write_value(record.*(f.member))), ...); },
             Record<T>::fields);
  return out;
}

template <class T>
json write_value(const T& value) {
  if constexpr (IsRecord<T>) {
    return write_record(value);
  } else if constexpr (HasCodec<T>) {
    return Codec<T>::write(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(value) ? json(value) : json(nullptr);
  } else if constexpr (requires { value.has_value(); *value; }) {
    return value.has_value() ? write_value(*value) : json(nullptr);
  } else if constexpr (requires { value.begin(); value.end(); typename T::value_type; } &&
                       !std::is_convertible_v<T, std::string_view>) {
    json out = json::array();
    for (const auto& item : value) out.push_back(write_value(item));
    return out;
  } else {
    return json(value);
  }
}

// Lets `json j = record;` and containers of records work with nlohmann directly.
template <IsRecord T>
void to_json(json& out, const T& record) {
  out = write_record(record);
}

// ---- reading ----

namespace record_detail {

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

inline std::string invalid_type(const json& got, std::string_view expected) {
  return "invalid type: " + describe_json_value(got) + ", expected " + std::string(expected);
}

template <class T>
Result<T> fail(std::string why) {
  return Result<T>::failure(std::move(why));
}

}  // namespace record_detail

template <class T>
Result<T> read_value(const JsonView& view);

template <IsRecord T>
Result<T> read_record(const JsonView& view) {
  const json& v = view.value();
  if (!v.is_object()) {
    return record_detail::fail<T>(
        record_detail::invalid_type(v, "struct " + std::string(Record<T>::name)));
  }
  if (const std::string* repeated = view.repeated_key()) {
    return record_detail::fail<T>("duplicate field `" + *repeated + "`");
  }
  T out{};
  std::string error;
  auto read_field = [&](const auto& f) {
    if (!error.empty()) return;
    using Member = std::remove_cvref_t<decltype(out.*(f.member))>;
    const json* present = view.find(f.key);
    if (present == nullptr || (present->is_null() && !f.required)) {
      if (f.required && present == nullptr) error = "missing field `" + std::string(f.key) + "`";
      return;
    }
    Result<Member> got = read_value<Member>(view.member(f.key));
    if (got) out.*(f.member) = std::move(got).value();
    else error = got.error();
  };
  std::apply([&](const auto&... f) { (read_field(f), ...); }, Record<T>::fields);
  if (!error.empty()) return record_detail::fail<T>(std::move(error));
  return out;
}

template <class T>
Result<T> read_value(const JsonView& view) {
  using namespace record_detail;
  const json& v = view.value();
  if constexpr (IsRecord<T>) {
    return read_record<T>(view);
  } else if constexpr (HasCodec<T>) {
    return Codec<T>::read(view);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return fail<T>(invalid_type(v, "a string"));
    return v.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return fail<T>(invalid_type(v, "a boolean"));
    return v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    constexpr std::string_view name = integer_name<T>();
    if (v.is_number_unsigned()) {
      const auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return fail<T>("invalid value: integer `" + v.dump() + "`, expected " + std::string(name));
      }
      return static_cast<T>(n);
    }
    if (v.is_number_integer()) {
      const auto n = v.get<std::int64_t>();
      if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        return fail<T>("invalid value: integer `" + v.dump() + "`, expected " + std::string(name));
      }
      return static_cast<T>(n);
    }
    return fail<T>(invalid_type(v, name));
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return fail<T>(invalid_type(v, std::is_same_v<T, float> ? "f32" : "f64"));
    return v.get<T>();
  } else if constexpr (requires { typename T::value_type; T{}.has_value(); }) {
    if (v.is_null()) return T{};
    Result<typename T::value_type> inner = read_value<typename T::value_type>(view);
    if (!inner) return fail<T>(inner.error());
    return T{std::move(inner).value()};
  } else if constexpr (requires { typename T::value_type; T{}.push_back(std::declval<typename T::value_type>()); }) {
    if (!v.is_array()) return fail<T>(invalid_type(v, "a sequence"));
    T out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto item = read_value<typename T::value_type>(view.element(i));
      if (!item) return fail<T>(item.error());
      out.push_back(std::move(item).value());
    }
    return out;
  } else {
    static_assert(sizeof(T) == 0, "no JSON reader for this type");
  }
}

}  // namespace klarvo
