// The block map, from the text of an AppxBlockMap.xml. Whatever the text, it is refused
// with ERROR_INSTALL_INVALID_PACKAGE or read as files with names, once each, and digests
// of 64 lowercase hexadecimal digits that Find gives back.

#include <string_view>

#include "FuzzTarget.h"
#include "platform/deployment/BlockMap.h"
#include "platform/foundation/Hresult.h"
#include "platform/foundation/HresultError.h"

CORVANTA_FUZZ_TARGET(BlockMap) {
  try {
    auto const map = winrt::impl::BlockMap::Parse(AsText(data, size));
    for (auto const& file : map.Files()) {
      FuzzCheck(!file.name.empty(), "a block map file has no name");
      FuzzCheck(map.Find(file.name) == &file, "Find does not give a block map's file");
      FuzzCheck(file.digest.size() == 64, "a block map digest is not 64 digits");
      for (char c : file.digest)
        FuzzCheck((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "a block map digest is not lowercase hexadecimal");
    }
  } catch (winrt::hresult_error const& error) {
    FuzzCheck(error.code() == ERROR_INSTALL_INVALID_PACKAGE, "a block map was refused with another code");
  }
  return 0;
}
