/*
 * Asks sysconf once, at the first call; 4096 stands in when it reports nothing positive.
 */
#include "common/page_sizes.h"

#include <unistd.h>

namespace vof {

std::size_t page_bytes() {
  static const std::size_t bytes = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
  }();
  return bytes;
}

}  // namespace vof
