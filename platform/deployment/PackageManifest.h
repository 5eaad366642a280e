#pragma once
// PackageManifest: the identity a package's AppxManifest.xml declares (see PackageFormat.h
// for what a valid one holds). Parse refuses anything else with APPX_E_INVALID_MANIFEST and
// a message that says what is wrong, in words that follow "the package could not be
// installed: ".

#include <string_view>

#include "../appmodel/Package.h"

namespace winrt::impl {

struct PackageManifest {
  hstring name;
  hstring publisher;
  Windows::ApplicationModel::PackageVersion version;

  static PackageManifest Parse(std::string_view xml);
};

// "1.2.3.0".
hstring FormatPackageVersion(Windows::ApplicationModel::PackageVersion const& version);
// Negative, zero or positive as a is lower than, equal to or higher than b.
int ComparePackageVersions(Windows::ApplicationModel::PackageVersion const& a,
                           Windows::ApplicationModel::PackageVersion const& b) noexcept;
// A name a package may have (it names the package's folder in the store).
bool IsValidPackageName(std::string_view name) noexcept;

}  // namespace winrt::impl
