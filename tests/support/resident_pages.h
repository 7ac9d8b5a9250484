#pragma once

#include <cstddef>

namespace vof::test_support {

// The pages of [first, last) this process has mapped in, from
// /proc/self/pagemap (bit 63 of each page's entry); -1 where it cannot be read.
long resident_pages(const char* first, const char* last);

}  // namespace vof::test_support
