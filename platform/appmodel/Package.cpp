/*
 * Turns the package manifest into a PackageIdentity and gives the application access to it.
 * AppRun::Start calls LoadManifest before it registers the run, so a bad manifest leaves no run
 * behind. Package::Current later wraps the identity held by the run.
 */
#include "Package.h"

#include <charconv>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "AppRun.h"

namespace winrt::impl {

namespace {

[[noreturn]] void Malformed(std::filesystem::path const& file, std::string const& why) {
  throw hresult_error(E_INVALIDARG, "the package manifest " + file.string() + " is malformed: " + why);
}

}  // namespace

bool PackageIdentity::ParseVersion(std::string_view text, Windows::ApplicationModel::PackageVersion& version) {
  std::uint16_t parts[4]{};
  std::size_t part = 0;
  while (true) {
    auto dot = text.find('.');
    auto digits = text.substr(0, dot);
    // The part == 4 test stops "1.2.3.4.5" before a fifth write past the array. Five digits give
    // at most 99999, which fits in unsigned, so from_chars cannot overflow and its result needs no
    // check.
    if (digits.empty() || digits.size() > 5 || part == 4) return false;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
    }
    unsigned value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > 65535) return false;
    parts[part++] = static_cast<std::uint16_t>(value);
    // Must come before remove_prefix: npos + 1 wraps to 0, and the last number would be read
    // again.
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (part != 4) return false;
  version = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

std::shared_ptr<PackageIdentity> PackageIdentity::LoadManifest(std::filesystem::path const& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw hresult_error(E_FILE_NOT_FOUND, "the package manifest " + file.string() +
                                              " is missing: the application cannot start without its package");
  }
  std::stringstream content;
  content << in.rdbuf();
  auto text = content.str();

  pugi::xml_document doc;
  auto parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) Malformed(file, std::string("it is not well-formed XML (") + parsed.description() + ")");
  auto package = doc.document_element();
  if (std::string_view(package.name()) != "Package") Malformed(file, "its root element is not <Package>");
  auto identity = package.child("Identity");
  if (!identity) Malformed(file, "it has no <Identity> element");
  auto versionAttribute = identity.attribute("Version");
  if (!versionAttribute) Malformed(file, "its <Identity> has no Version");

  auto result = std::make_shared<PackageIdentity>();
  if (!ParseVersion(versionAttribute.value(), result->version)) {
    Malformed(file, std::string("its Identity Version \"") + versionAttribute.value() +
                        "\" is not four numbers from 0 to 65535 separated by points");
  }
  // pugixml gives an empty string for a missing attribute, so the check below catches both a
  // missing and an empty Name. Publisher may stay empty.
  result->name = identity.attribute("Name").value();
  result->publisher = identity.attribute("Publisher").value();
  if (result->name.empty()) Malformed(file, "its <Identity> has no Name");
  return result;
}

}  // namespace winrt::impl

namespace winrt::Windows::ApplicationModel {

Package Package::Current() {
  auto run = impl::AppRun::Current();
  if (!run || !run->PackageIdentity()) {
    throw hresult_error(APPMODEL_ERROR_NO_PACKAGE, "the process has no package: the application is not running");
  }
  // Shares the identity read at start; the manifest is not read again.
  return Package(run->PackageIdentity());
}

}  // namespace winrt::Windows::ApplicationModel
