#pragma once
// JsonReader: decodes JSON text into records (platform/data/Record.h), a list of them or
// one. The text is checked in full before anything is returned: a text that is not valid
// JSON, or whose values do not fit the record's fields, fails with an hresult_error of
// code WEB_E_INVALID_JSON_STRING whose message says what is wrong and where (a byte
// offset counted from 0, or the list entry counted from 1 and the key). The rules are
// stated once, at the top of JsonReader.cpp.
//
// Safe to call from any thread at the same time; a record made here is not yet shared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "../foundation/HresultError.h"
#include "../foundation/Object.h"
#include "Record.h"

namespace winrt::impl {

// How many arrays and objects may nest, the outermost included.
inline constexpr std::size_t kJsonMaxDepth = 64;

// A field of a record type, with the type erased.
struct JsonFieldInfo {
  std::string_view name;
  FieldKind kind = FieldKind::Int32;
};

// What the decoding core needs to make and fill records of a type it does not know. The
// list is a std::vector<std::shared_ptr<T>>, a record a T; a field is its index in the
// type's field table.
struct JsonRecordShape {
  std::span<JsonFieldInfo const> fields;
  void (*reserve)(void* list, std::size_t count);
  // Makes a record with its defaults, appends it to the list and gives it.
  void* (*appendRecord)(void* list);
  void (*appendNull)(void* list);
  void (*setInt32)(void* record, std::size_t field, std::int32_t value);
  // std::nullopt for JSON null.
  void (*setText)(void* record, std::size_t field, std::optional<std::string_view> value);
};

// The non-template core. Each gives false, with the list untouched, when the text holds no
// record (JSON null, or no value at all), and throws hresult_error (WEB_E_INVALID_JSON_STRING)
// for anything else that does not decode, leaving in the list what it had made so far for
// the caller to drop. DecodeJsonRecord appends exactly one record when it gives true.
bool DecodeJsonList(std::string_view text, JsonRecordShape const& shape, void* list);
bool DecodeJsonRecord(std::string_view text, JsonRecordShape const& shape, void* list);

template <class T>
struct JsonShapeOf {
  using List = std::vector<std::shared_ptr<T>>;

  static constexpr auto kFields = [] {
    std::array<JsonFieldInfo, T::Fields.size()> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = {T::Fields[i].name, T::Fields[i].kind};
    return fields;
  }();

  static constexpr bool kNamesAreUnique = [] {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      for (std::size_t j = i + 1; j < kFields.size(); ++j) {
        if (kFields[i].name == kFields[j].name) return false;
      }
    }
    return true;
  }();
  static_assert(kNamesAreUnique, "a record's field table names each key once");

  static void Reserve(void* list, std::size_t count) { static_cast<List*>(list)->reserve(count); }
  static void* AppendRecord(void* list) { return static_cast<List*>(list)->emplace_back(make_self<T>()).get(); }
  static void AppendNull(void* list) { static_cast<List*>(list)->emplace_back(); }
  static void SetInt32(void* record, std::size_t field, std::int32_t value) {
    static_cast<T*>(record)->*(T::Fields[field].int32Member) = value;
  }
  static void SetText(void* record, std::size_t field, std::optional<std::string_view> value) {
    auto& member = static_cast<T*>(record)->*(T::Fields[field].textMember);
    if (value) {
      member.emplace(*value);
    } else {
      member.reset();
    }
  }

  static constexpr JsonRecordShape kShape{kFields, &Reserve, &AppendRecord, &AppendNull, &SetInt32, &SetText};
};

}  // namespace winrt::impl

namespace winrt::Windows::Data::Json {

class JsonReader {
 public:
  // A JSON array of records. std::nullopt ("absent") for the literal null or a text with
  // no JSON value (empty or white space only); an entry that is JSON null is a null pointer.
  template <class T>
  static std::optional<std::vector<std::shared_ptr<T>>> DecodeList(std::string_view text) {
    static_assert(std::is_base_of_v<impl::Record<T>, T>, "JsonReader decodes records");
    std::vector<std::shared_ptr<T>> list;
    if (!impl::DecodeJsonList(text, impl::JsonShapeOf<T>::kShape, &list)) return std::nullopt;
    return list;
  }

  // One record (a JSON object); null ("absent") for the literal null or no value.
  template <class T>
  static std::shared_ptr<T> DecodeRecord(std::string_view text) {
    static_assert(std::is_base_of_v<impl::Record<T>, T>, "JsonReader decodes records");
    std::vector<std::shared_ptr<T>> one;
    if (!impl::DecodeJsonRecord(text, impl::JsonShapeOf<T>::kShape, &one)) return nullptr;
    return std::move(one.front());
  }
};

}  // namespace winrt::Windows::Data::Json
