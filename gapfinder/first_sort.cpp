#include "gapfinder/first_sort.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/parallel_record_sort.h"
#include "common/threads.h"
#include "gapfinder/bands.h"
#include "gapfinder/key_first_sort.h"
#include "gapfinder/quick_sort.h"
#include "gapfinder/sorted_keys_order.h"

namespace vof::gapfinder {

namespace {

// A function object rather than a function, so the sort's scans inline it.
struct ZOf {
  double operator()(const TableRow& row) const { return row.z; }
};
constexpr ZOf z_of{};

// A table counts as nearly sorted when fewer than one row in this many
// stands below the row before it, judged on pairs of neighbours spread
// evenly over the table.
constexpr std::size_t nearly_sorted_ratio = 16;
constexpr std::size_t sampled_pairs = 1 << 16;

// Keys copied per work item.
constexpr std::size_t keys_per_chunk = std::size_t{1} << 18;

bool nearly_sorted_by_z(std::span<const TableRow> rows) {
  const std::size_t n = rows.size();
  if (n < 2) return true;
  const std::size_t pairs = std::min(sampled_pairs, n - 1);
  std::size_t descents = 0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::size_t i = k * (n - 1) / pairs;
    descents += rows[i + 1].z < rows[i].z;
  }
  return descents * nearly_sorted_ratio < pairs;
}

// Moves every row to the place that positions[] gives it (the row then at i
// stood at positions[i]), one permutation cycle at a time, over [begin,
// end), which no cycle leaves. A row already in its place is not touched.
// Each row is shown to note(row, place) once, at its new place, while it is
// at hand: a pass of its own over the table would fetch every row again.
template <class Note>
void move_rows(TableRow* rows, std::uint32_t* positions, std::size_t begin, std::size_t end,
               Note& note) {
  for (std::size_t start = begin; start < end; ++start) {
    if (positions[start] == position_done) continue;
    if (positions[start] == start) {
      positions[start] = position_done;
      note(rows[start], start);
      continue;
    }
    const TableRow held = rows[start];
    std::size_t to = start;
    for (;;) {
      const std::uint32_t from = positions[to];
      positions[to] = position_done;
      if (from == start) {
        rows[to] = held;
        note(held, to);
        break;
      }
      const TableRow row = rows[from];
      rows[to] = row;
      note(row, to);
      to = from;
    }
  }
}

// Notes the places of the interface vectors in one range of the table, in
// the order the cycles reach them.
struct VectorNote {
  double x_cutoff;
  std::vector<std::uint32_t> places;
  void operator()(const TableRow& row, std::size_t place) {
    if (is_interface_vector(row, x_cutoff)) places.push_back(static_cast<std::uint32_t>(place));
  }
};

// The sort of a table whose z values (keys, copied) are in order: only rows
// of equal z trade places, each moved once (see sorted_keys_order.h). Rows
// of different z never share a cycle, so the moves are cut at changes of z
// and made on the threads, each range with a note of its own, made by
// make_note() and handed back in the ranges' order. The positions are
// copied to `places` first, when it is given.
template <class MakeNote>
auto sort_rows_in_key_order(std::span<TableRow> rows, const double* keys, std::uint32_t* positions,
                            std::uint32_t* places, int threads, const MakeNote& make_note) {
  const std::size_t n = rows.size();
  sorted_keys_order(std::span<const double>(keys, n), std::span<std::uint32_t>(positions, n),
                    threads);
  const std::size_t chunks = (n + keys_per_chunk - 1) / keys_per_chunk;
  std::vector<std::size_t> bounds(chunks + 1, n);
  for (std::size_t c = 0; c < chunks; ++c) {
    std::size_t b = c * n / chunks;
    while (b > 0 && b < n && keys[b - 1] == keys[b]) ++b;
    bounds[c] = b;
  }
  for (std::size_t c = chunks; c-- > 1;) bounds[c - 1] = std::min(bounds[c - 1], bounds[c]);
  std::vector<decltype(make_note())> notes(chunks, make_note());
  parallel_chunks(chunks, chunks, threads, [&](std::size_t c, std::size_t, std::size_t) {
    if (places != nullptr) {
      std::copy(positions + bounds[c], positions + bounds[c + 1], places + bounds[c]);
    }
    move_rows(rows.data(), positions, bounds[c], bounds[c + 1], notes[c]);
  });
  return notes;
}

// The sort of a nearly sorted table from the copy of its z values, which
// it reorders along with the rows. When the keys ascend the rows are moved
// here, each shown to a note (see sort_rows_in_key_order), and the notes
// are returned; otherwise the sort is left to the key-first quicksort, and
// nothing is returned.
template <class MakeNote>
auto sort_on_copied_keys(std::span<TableRow> rows, double* keys, bool keys_ascend,
                         std::uint32_t* places, int threads, SortScratch& scratch,
                         const MakeNote& make_note)
    -> std::optional<std::vector<decltype(make_note())>> {
  const std::size_t n = rows.size();
  if (n < position_done && keys_ascend) {
    return sort_rows_in_key_order(rows, keys, scratch.key_positions(), places, threads, make_note);
  }
  key_first_quick_sort_parallel(keys, rows.data(), static_cast<std::int64_t>(n), z_of, threads - 1);
  return std::nullopt;
}

// The places of the interface vectors that the notes found, each range's
// in ascending order, the ranges one after the other.
std::vector<std::uint32_t> joined_places(std::vector<VectorNote>& notes) {
  std::size_t total = 0;
  for (const VectorNote& note : notes) total += note.places.size();
  std::vector<std::uint32_t> places;
  places.reserve(total);
  for (VectorNote& note : notes) {
    std::sort(note.places.begin(), note.places.end());
    places.insert(places.end(), note.places.begin(), note.places.end());
  }
  return places;
}

// Copies every z value to `keys`; returns whether they ascend.
bool copy_z_keys(std::span<const TableRow> rows, double* keys, int threads) {
  const std::size_t n = rows.size();
  // Each chunk tells from the key before it on whether the keys are in order.
  const std::size_t chunks = (n + keys_per_chunk - 1) / keys_per_chunk;
  std::vector<char> chunk_in_order(chunks, 0);
  parallel_chunks(n, chunks, threads, [&](std::size_t begin, std::size_t end, std::size_t c) {
    bool in_order = true;
    keys[begin] = rows[begin].z;
    if (begin > 0) in_order = rows[begin - 1].z <= rows[begin].z;
    for (std::size_t i = begin + 1; i < end; ++i) {
      keys[i] = rows[i].z;
      in_order &= rows[i - 1].z <= rows[i].z;  // false for a NaN
    }
    chunk_in_order[c] = in_order;
  });
  return std::all_of(chunk_in_order.begin(), chunk_in_order.end(), [](char c) { return c != 0; });
}

// The place before the sort of each row the sort leaves at k, from the
// record quicksort on (z, place) pairs: it compares the keys alone, so it
// moves the pairs as it moves rows of the same keys.
void places_by_pair_sort(std::span<const TableRow> rows, std::span<std::uint32_t> places,
                         int threads) {
  const std::size_t n = rows.size();
  auto pairs = std::make_unique_for_overwrite<KeyIndex[]>(n);
  parallel_chunks(n, n / keys_per_chunk + 1, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t i = begin; i < end; ++i) {
                      pairs[i] = {rows[i].z, static_cast<std::uint32_t>(i)};
                    }
                  });
  record_quick_sort_parallel(pairs.get(), static_cast<std::int64_t>(n), key_of_key_index,
                             threads - 1);
  parallel_chunks(n, n / keys_per_chunk + 1, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t k = begin; k < end; ++k) {
                      const KeyIndex pair = pairs[k];  // packed: read by value
                      places[k] = pair.index;
                    }
                  });
}

}  // namespace

std::optional<std::vector<std::uint32_t>> sort_by_z(std::span<TableRow> rows,
                                                    std::optional<bool> keys_ascend,
                                                    double x_cutoff, int threads,
                                                    SortScratch& scratch,
                                                    std::span<std::uint32_t> source_places) {
  const std::size_t n = rows.size();
  if (scratch.rows() < n) throw std::invalid_argument("sort scratch: no room for the keys");
  if (!source_places.empty() && source_places.size() != n) {
    throw std::invalid_argument("first sort: room for " + std::to_string(source_places.size()) +
                                " places, the table has " + std::to_string(n) + " rows");
  }
  // A table close to z order (as a simulation writes its grid) partitions
  // fastest through a copy of its z values: the scans read eight keys per
  // cache line and few rows move. Otherwise partitioning the rows themselves
  // streams through the table, level after level, on more threads at each
  // level. Sorting (z, position) pairs and then moving each row once is no
  // faster on a table in grid order and several times slower on a shuffled
  // one, where following the permutation is one cache miss after another.
  // Keys that the reading found in order need no sampling: it costs a cache
  // miss or two for each of its sixty thousand pairs.
  const bool keys_written = keys_ascend.has_value();
  const bool in_order = keys_ascend.value_or(false);
  // The places come from the key order itself when the keys ascend, and
  // otherwise from the same quicksort on (z, place) pairs, made first.
  std::uint32_t* places = source_places.empty() ? nullptr : source_places.data();
  if (places != nullptr && !in_order) {
    places_by_pair_sort(rows, source_places, threads);
    places = nullptr;
  }
  if (!in_order && !nearly_sorted_by_z(rows)) {
    record_quick_sort_parallel(rows.data(), static_cast<std::int64_t>(n), z_of, threads - 1);
    return std::nullopt;
  }
  double* keys = scratch.keys();
  const bool ascend = keys_written ? in_order : copy_z_keys(rows, keys, threads);
  if (places != nullptr && !ascend) {
    places_by_pair_sort(rows, source_places, threads);
    places = nullptr;
  }
  auto notes = sort_on_copied_keys(rows, keys, ascend, places, threads, scratch, [x_cutoff] {
    return VectorNote{x_cutoff, {}};
  });
  if (!notes) return std::nullopt;
  return joined_places(*notes);
}

}  // namespace vof::gapfinder
