#include "common/temporary_files.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/tool_error.h"

namespace vof {

namespace {

// A signal handler may touch only memory that is always there and atomics
// that need no lock, so the registry is a fixed table in static storage: the
// one piece of global state here, written by the run's threads and read by
// the handler. A slot's path is written while the slot is `filling`; the
// handler reads only `live` slots.
enum SlotState : int { free_slot, filling, live, removing };

constexpr int slot_count = 16;  // a run has at most a few outputs open at once

struct Slot {
  std::atomic<int> state{free_slot};
  char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

Slot slots[slot_count];
std::atomic<pid_t> owner{0};

}  // namespace

int remember_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) throw ToolError(describe_errno("cannot create", path, ENAMETOOLONG));
  owner.store(::getpid());
  for (int i = 0; i < slot_count; ++i) {
    int expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(live, std::memory_order_release);
    return i;
  }
  throw ToolError("cannot create '" + path + "': too many temporary files at once");
}

void forget_temporary(int slot) {
  if (slot >= 0 && slot < slot_count) slots[slot].state.store(free_slot);
}

void remove_remembered_temporaries() {
  if (::getpid() != owner.load()) return;
  for (Slot& slot : slots) {
    int expected = live;
    if (slot.state.compare_exchange_strong(expected, removing, std::memory_order_acquire)) {
      ::unlink(slot.path);
    }
  }
}

}  // namespace vof
