#pragma once
// Uri: an absolute URI, parsed once (scheme, host, port, path, query). A text that is no
// absolute URI fails with E_INVALIDARG, as the platform's Uri does.

#include <cstdint>

#include "IInspectable.h"

namespace winrt::impl {

class Uri final : public Object {
 public:
  explicit Uri(hstring text);

  hstring m_absolute;
  hstring m_scheme;
  hstring m_host;
  std::int32_t m_port = 0;  // 0 when the URI names none and the scheme has no default
  hstring m_path;
  hstring m_query;
};

}  // namespace winrt::impl

namespace winrt::Windows::Foundation {

class Uri : public IInspectable {
 public:
  using implementation_type = impl::Uri;
  using IInspectable::IInspectable;
  explicit Uri(hstring const& text);

  hstring AbsoluteUri() const { return self<impl::Uri>().m_absolute; }
  hstring RawUri() const { return self<impl::Uri>().m_absolute; }
  hstring SchemeName() const { return self<impl::Uri>().m_scheme; }
  hstring Host() const { return self<impl::Uri>().m_host; }
  std::int32_t Port() const { return self<impl::Uri>().m_port; }
  hstring Path() const { return self<impl::Uri>().m_path; }
  hstring Query() const { return self<impl::Uri>().m_query; }
};

}  // namespace winrt::Windows::Foundation
