// The JSON reader, over the catalogue's record: a list of records and one record from the
// same text. A text either decodes or fails with WEB_E_INVALID_JSON_STRING; nothing else
// may leave the reader. The reader's parser and its slow syntax reading must agree on
// which texts are valid, and a refusal for invalid syntax says where.

#include <exception>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "catalogue/CorvaApp.h"
#include "platform/data/JsonReader.h"
#include "platform/data/JsonSyntax.h"
#include "platform/foundation/Hresult.h"
#include "platform/foundation/HresultError.h"

namespace {

using winrt::Windows::Data::Json::JsonReader;

constexpr std::string_view kInvalid = "the JSON text is not valid: ";
constexpr std::string_view kTooLarge = "the JSON text is too large";

template <class Decode>
void CheckOne(std::string_view text, Decode const& decode) {
  bool const valid = !winrt::impl::FindJsonSyntaxError(text, winrt::impl::kJsonMaxDepth).has_value();
  try {
    decode();
  } catch (winrt::hresult_error const& error) {
    corvanta_fuzz::FuzzCheck(error.code() == WEB_E_INVALID_JSON_STRING,
                             "a refusal has another code than WEB_E_INVALID_JSON_STRING");
    std::string_view const message = error.message();
    if (message.starts_with(kTooLarge)) return;
    if (message.starts_with(kInvalid)) {
      corvanta_fuzz::FuzzCheck(!valid, "the parser refused a text that the syntax reading finds valid");
      corvanta_fuzz::FuzzCheck(message.find("(offset ") != std::string_view::npos,
                               "a refusal for invalid syntax does not say where");
      return;
    }
    corvanta_fuzz::FuzzCheck(valid, "the parser took a text that the syntax reading finds invalid");
    corvanta_fuzz::FuzzCheck(message.find("a number with a fraction or an exponent") == std::string_view::npos,
                             "a number's source text was not found in a valid text");
    return;
  }
  corvanta_fuzz::FuzzCheck(valid, "the reader decoded a text that the syntax reading finds invalid");
}

}  // namespace

CORVANTA_FUZZ_TARGET(JsonReader) {
  std::string_view const text = AsText(data, size);
  // No value at all is absent before any parsing, which the syntax reading calls an error.
  if (text.find_first_not_of(" \t\n\r") == std::string_view::npos) return 0;
  CheckOne(text, [&] { (void)JsonReader::DecodeList<Corvanta::CorvaApp>(text); });
  CheckOne(text, [&] { (void)JsonReader::DecodeRecord<Corvanta::CorvaApp>(text); });
  return 0;
}
