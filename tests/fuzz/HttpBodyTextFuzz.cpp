// The reply body decoder. An input is a Content-Type value on its first line and the body
// after it (without a line break, all of it is the body and nothing is declared). Whatever
// the bytes, the text is well-formed UTF-8 or the character set is refused with
// ERROR_NO_UNICODE_TRANSLATION_HRESULT; UTF-8 repair leaves well-formed text as it is.

#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "FuzzText.h"
#include "platform/foundation/Hresult.h"
#include "platform/foundation/HresultError.h"
#include "platform/web/HttpBodyText.h"

CORVANTA_FUZZ_TARGET(HttpBodyText) {
  std::string_view const input = AsText(data, size);
  std::string_view contentType;
  std::string_view body = input;
  if (auto const lineEnd = input.find('\n'); lineEnd != std::string_view::npos) {
    contentType = input.substr(0, lineEnd);
    body = input.substr(lineEnd + 1);
  }

  std::string const repaired = winrt::impl::DecodeUtf8(body);
  FuzzCheck(IsUtf8(repaired), "DecodeUtf8 gave text that is not well-formed UTF-8");
  if (IsUtf8(body)) FuzzCheck(repaired == body, "DecodeUtf8 changed text that was well-formed UTF-8");
  FuzzCheck(winrt::impl::DecodeUtf8(repaired) == repaired, "DecodeUtf8 of repaired text changed it again");

  (void)winrt::impl::DeclaredCharset(contentType);
  try {
    std::string const text = winrt::impl::DecodeBodyText(body, contentType, "localhost:8443");
    FuzzCheck(IsUtf8(text), "DecodeBodyText gave text that is not well-formed UTF-8");
  } catch (winrt::hresult_error const& error) {
    FuzzCheck(error.code() == ERROR_NO_UNICODE_TRANSLATION_HRESULT, "DecodeBodyText failed with another code");
    FuzzCheck(winrt::impl::DeclaredCharset(contentType).has_value(), "DecodeBodyText refused a body with no charset");
  }
  return 0;
}
