#pragma once
// Package::Current(): the running application's package, read from the
// Package.appxmanifest installed with it before the application starts. Its identity's
// Version has four parts of 0 to 65535 ("2.5.17.0"); anything else is malformed.

#include <cstdint>
#include <filesystem>

#include "../foundation/IInspectable.h"

namespace winrt::Windows::ApplicationModel {

struct PackageVersion {
  std::uint16_t Major = 0;
  std::uint16_t Minor = 0;
  std::uint16_t Build = 0;
  std::uint16_t Revision = 0;
  friend bool operator==(PackageVersion const&, PackageVersion const&) = default;
};

}  // namespace winrt::Windows::ApplicationModel

namespace winrt::impl {

class PackageIdentity final : public Object {
 public:
  hstring name;
  hstring publisher;
  Windows::ApplicationModel::PackageVersion version;

  // Reads a package manifest. A missing or malformed manifest fails with an
  // hresult_error that names the file and what is wrong with it.
  static std::shared_ptr<PackageIdentity> LoadManifest(std::filesystem::path const& file);
  // Parses "a.b.c.d"; false for anything else.
  static bool ParseVersion(std::string_view text, Windows::ApplicationModel::PackageVersion& version);
};

}  // namespace winrt::impl

namespace winrt::Windows::ApplicationModel {

class PackageId : public Foundation::IInspectable {
 public:
  using implementation_type = impl::PackageIdentity;
  using IInspectable::IInspectable;
  hstring Name() const { return self<impl::PackageIdentity>().name; }
  hstring Publisher() const { return self<impl::PackageIdentity>().publisher; }
  PackageVersion Version() const { return self<impl::PackageIdentity>().version; }
};

class Package : public Foundation::IInspectable {
 public:
  using implementation_type = impl::PackageIdentity;
  using IInspectable::IInspectable;
  // The running application's package; APPMODEL_ERROR_NO_PACKAGE outside a run.
  static Package Current();
  PackageId Id() const { return PackageId(get_abi()); }
};

}  // namespace winrt::Windows::ApplicationModel
