/*
 * Keeps side rows in chunks of 65536 that are allocated when first reached and stay put until the
 * store is destroyed. A writer first takes a run of places from an atomic counter, then puts a row
 * into each; a place must be put before it is read. values_of joins a packed table row with its
 * side row.
 */
#include "gapfinder/side_rows.h"

#include <string>

#include "common/tool_error.h"

namespace vof::gapfinder {

SideRows::SideRows() : store_(std::make_unique<Store>()) {
  // Value-initialised, so the slots start null, which chunk_for and the destructor rely on.
  store_->chunks = std::make_unique<std::atomic<SideRow*>[]>(chunk_count);
}

SideRows::Store::~Store() {
  for (std::size_t c = 0; c < chunk_count; ++c) delete[] chunks[c].load(std::memory_order_relaxed);
}

SideRow* SideRows::chunk_for(std::uint32_t place) {
  std::atomic<SideRow*>& slot = store_->chunks[place >> chunk_bits];
  if (SideRow* chunk = slot.load(std::memory_order_acquire)) return chunk;
  const std::lock_guard lock(store_->chunk_mutex);
  // Looked at again under the lock: another thread may have made the chunk meanwhile, and a second
  // one would replace it and lose its rows.
  SideRow* chunk = slot.load(std::memory_order_relaxed);
  if (chunk == nullptr) {
    chunk = new SideRow[rows_per_chunk];  // left uninitialised: only what is put is touched
    slot.store(chunk, std::memory_order_release);
  }
  return chunk;
}

std::uint32_t SideRows::take_places(std::size_t count) {
  const std::uint64_t first = store_->taken.fetch_add(count, std::memory_order_relaxed);
  if (first + count > chunk_count * rows_per_chunk) {
    throw ToolError("input: more than " + std::to_string(chunk_count * rows_per_chunk - 1) +
                    " rows that the table keeps whole");
  }
  return static_cast<std::uint32_t>(first);
}

void SideRows::put(std::uint32_t place, const SideRow& row) {
  chunk_for(place)[place & (rows_per_chunk - 1)] = row;
}

VectorRow values_of(const TableRow& row, const SideRows& side) {
  const WrittenValues written = written_values(row, side);
  const bool keeps_area = is_interface_row(row);
  return {row.x,
          row.y,
          row.z,
          written.u,
          written.v,
          written.w,
          written.weight,
          phase_of(row, side),
          keeps_area ? interface_area(row, side) : 0.0};
}

}  // namespace vof::gapfinder
