#pragma once
// The libzip baselines open the package bytes straight from memory, as the package
// manager's reader does, so the two are compared on the same footing.

#include <zip.h>

#include <stdexcept>
#include <string>

namespace corvanta_bench {

// The archive over `bytes`, which must outlive it; the caller closes it with zip_close.
inline zip_t* OpenArchiveInMemory(std::string const& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    throw std::runtime_error("libzip could not open the package");
  }
  return archive;
}

}  // namespace corvanta_bench
