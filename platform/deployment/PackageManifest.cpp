/*
 * Turns the bytes of a package's manifest into its name, publisher and version, or throws at the
 * first rule that is broken. Parse works inwards: well-formed XML, then the root, then a single
 * Identity element, then its three attributes. Failed checks leave through Invalid, which does not
 * return, so later steps rely on earlier ones and a returned manifest has passed them all. The
 * name check and the version helpers keep no state and serve other code too.
 */
#include "PackageManifest.h"

#include <pugixml.hpp>

#include "../foundation/Strings.h"
#include "DistinguishedName.h"
#include "PackageFormat.h"

namespace winrt::impl {

namespace {

constexpr std::size_t kMinNameLength = 3;
constexpr std::size_t kMaxNameLength = 50;
constexpr std::size_t kMaxPublisherLength = 8192;

[[noreturn]] void Invalid(std::string const& why) {
  throw hresult_error(APPX_E_INVALID_MANIFEST, "its " + std::string(kManifestEntry) + " is not valid: " + why);
}

}  // namespace

bool IsValidPackageName(std::string_view name) noexcept {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return false;
  // The length check above makes front() and back() valid here. Because the name becomes a folder
  // in the store, ".." must not occur, and a leading dot could produce the store's own ".lock".
  if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    bool const letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '.' && c != '-') return false;
  }
  return true;
}

hstring FormatPackageVersion(Windows::ApplicationModel::PackageVersion const& version) {
  return to_hstring(version.Major) + "." + to_hstring(version.Minor) + "." + to_hstring(version.Build) + "." +
         to_hstring(version.Revision);
}

int ComparePackageVersions(Windows::ApplicationModel::PackageVersion const& a,
                           Windows::ApplicationModel::PackageVersion const& b) noexcept {
  auto const key = [](Windows::ApplicationModel::PackageVersion const& v) {
    return (std::uint64_t{v.Major} << 48) | (std::uint64_t{v.Minor} << 32) | (std::uint64_t{v.Build} << 16) |
           std::uint64_t{v.Revision};
  };
  auto const ka = key(a);
  auto const kb = key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

PackageManifest PackageManifest::Parse(std::string_view xml) {
  pugi::xml_document document;
  auto const parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    Invalid(std::string("it is not well-formed XML (") + parsed.description() + " at byte " +
            to_hstring(parsed.offset) + ")");
  }
  auto const package = document.document_element();
  if (std::string_view(package.name()) != "Package") {
    Invalid("its root element is <" + std::string(package.name()) + ">, not <Package>");
  }
  auto const identity = package.child("Identity");
  if (!identity) Invalid("it has no <Identity> element");
  // child() returns just the first match, so a second Identity would otherwise be ignored
  // silently.
  if (identity.next_sibling("Identity")) Invalid("it has more than one <Identity> element");

  PackageManifest manifest;
  auto const name = identity.attribute("Name");
  if (!name) Invalid("its <Identity> has no Name");
  manifest.name = name.value();
  if (!IsValidPackageName(manifest.name)) {
    Invalid("its Identity Name \"" + manifest.name +
            "\" is not 3 to 50 letters, digits, dots and hyphens (not starting or ending with a dot, without \"..\")");
  }

  auto const publisher = identity.attribute("Publisher");
  if (!publisher || std::string_view(publisher.value()).empty()) Invalid("its <Identity> has no Publisher");
  manifest.publisher = publisher.value();
  if (manifest.publisher.size() > kMaxPublisherLength) Invalid("its Identity Publisher is longer than 8192 characters");
  for (char c : manifest.publisher) {
    // Without the cast, a signed char would make the bytes of non-ASCII UTF-8 text, such as 0xC3,
    // negative and thus below 0x20.
    if (static_cast<unsigned char>(c) < 0x20) Invalid("its Identity Publisher holds a control character");
  }
  // Only success matters here: the manifest keeps the text as written, and
  // PackageSignature::Verify parses the publisher it is given again.
  if (!DistinguishedName::Parse(manifest.publisher)) {
    Invalid("its Identity Publisher \"" + manifest.publisher +
            "\" is not a certificate subject with a CN (such as \"CN=Name, O=Organisation\")");
  }

  auto const version = identity.attribute("Version");
  if (!version) Invalid("its <Identity> has no Version");
  if (!PackageIdentity::ParseVersion(version.value(), manifest.version)) {
    Invalid(std::string("its Identity Version \"") + version.value() +
            "\" is not four numbers from 0 to 65535 separated by points");
  }
  return manifest;
}

}  // namespace winrt::impl
