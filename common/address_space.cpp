#include "common/address_space.h"

#include <malloc.h>
#include <pthread.h>

namespace vof {

void limit_address_space_use() {
  // A refusal of either leaves the defaults: more address space, same results.
  ::mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) != 0) return;
  std::size_t stack = 0;
  if (::pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > thread_stack_bytes &&
      ::pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0) {
    ::pthread_setattr_default_np(&attributes);
  }
  ::pthread_attr_destroy(&attributes);
}

}  // namespace vof
