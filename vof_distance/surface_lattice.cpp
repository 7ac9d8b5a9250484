/*
 * Turns a table of cell centres into a grid: the distinct coordinates along each axis, a cell
 * width for each of them, and a lookup from three line numbers to a table row.
 * build_surface_lattice gathers and sorts the lines, derives the widths, then files each row under
 * its point, either in one slot per grid point or in a sorted list of occupied points. The filling
 * looks coordinates up in the lines, so these must be complete first. Afterwards line_of and
 * row_at answer queries from either form alike, and where rows share a point both forms keep the
 * lowest row number.
 */
#include "vof_distance/surface_lattice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "common/threads.h"
#include "common/tool_error.h"

namespace vof {

namespace {

constexpr std::size_t rows_per_chunk = 1 << 16;

// Depends on the row count alone, not on the threads, and is at least 1 even for an empty table:
// 200000 rows give 3 + 1 = 4 chunks.
std::size_t chunk_count(std::size_t n) { return n / rows_per_chunk + 1; }

const SurfaceColumn& axis_column(const SurfaceColumns& rows, int axis) {
  return axis == 0 ? rows.x : axis == 1 ? rows.y : rows.z;
}

// The distinct values of each coordinate over the lattice's rows,
// ascending, and the count of those rows, in one pass over the table. A
// structured grid repeats a few values over and over, so a small table of
// the values last seen keeps most of them away from the sets.
struct DistinctCoordinates {
  std::array<std::vector<double>, 3> lines;
  std::size_t members = 0;
};

DistinctCoordinates distinct_coordinates(const SurfaceColumns& rows, unsigned threads) {
  const std::size_t n = rows.x.size();
  const std::size_t chunks = chunk_count(n);
  std::vector<std::array<std::vector<double>, 3>> found(chunks);
  std::vector<std::size_t> counted(chunks, 0);
  parallel_chunks(
      n, chunks, static_cast<int>(threads),
      [&](std::size_t begin, std::size_t end, std::size_t chunk) {
        constexpr std::size_t slots = 1024;
        std::array<std::vector<std::uint64_t>, 3> recent;
        std::array<std::unordered_set<std::uint64_t>, 3> seen;
        // All bits set is a NaN pattern, which no lattice member's coordinate can have, so an
        // unused slot never passes for a value already seen.
        for (auto& table : recent) table.assign(slots, ~std::uint64_t{0});
        std::size_t count = 0;  // in a local: the chunks' slots share cache lines
        // The row before's values: in grid order two of the three repeat.
        std::array<std::uint64_t, 3> last{~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};
        for (std::size_t r = begin; r < end; ++r) {
          if (!lattice_member(rows, r)) continue;
          ++count;
          for (int axis = 0; axis < 3; ++axis) {
            // Adding 0.0 turns -0.0 into +0.0, so the two zeros, equal as numbers, also have equal
            // bits here.
            const auto bits = std::bit_cast<std::uint64_t>(axis_column(rows, axis)[r] + 0.0);
            if (bits == last[axis]) continue;
            last[axis] = bits;
            // Round coordinates differ mainly in their high bits, so those are folded down before
            // the remainder is taken. A collision only evicts the older value; if that comes back
            // it is inserted again, which the set ignores.
            std::uint64_t& slot = recent[axis][(bits ^ (bits >> 29) ^ (bits >> 41)) % slots];
            if (slot == bits) continue;
            slot = bits;
            seen[axis].insert(bits);
          }
        }
        counted[chunk] = count;
        for (int axis = 0; axis < 3; ++axis) {
          for (const std::uint64_t bits : seen[axis]) {
            found[chunk][axis].push_back(std::bit_cast<double>(bits));
          }
        }
      });
  DistinctCoordinates distinct;
  for (const std::size_t c : counted) distinct.members += c;
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double>& all = distinct.lines[axis];
    for (const auto& part : found) all.insert(all.end(), part[axis].begin(), part[axis].end());
    // Chunks find the same values independently and the sets have no fixed order; sorting and
    // dropping repeats makes the lines the same however the rows were split.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
  }
  return distinct;
}

// line_of, trying first the line of the row before and its neighbours: in
// a table in grid order the next row's line is one of them. The lines are
// distinct and ascending, so the line equal to the coordinate is the one
// the search finds.
std::int64_t line_near(const SurfaceLattice& lattice, int axis, double coordinate,
                       std::int64_t& hint) {
  const auto& lines = lattice.lines[axis];
  const auto size = static_cast<std::int64_t>(lines.size());
  for (const std::int64_t i : {hint, hint + 1, hint - 1}) {
    if (i >= 0 && i < size && lines[static_cast<std::size_t>(i)] == coordinate) return hint = i;
  }
  const std::int64_t found = line_of(lattice, axis, coordinate);
  // A failed search leaves the hint alone, so it stays a valid line to start the next row from.
  if (found >= 0) hint = found;
  return found;
}

// The lines of the row before, per axis.
using LineHints = std::array<std::int64_t, 3>;

LatticeIndex index_of(const SurfaceLattice& lattice, const SurfaceColumns& rows, std::size_t r,
                      LineHints& hints) {
  return {line_near(lattice, 0, rows.x[r], hints[0]), line_near(lattice, 1, rows.y[r], hints[1]),
          line_near(lattice, 2, rows.z[r], hints[2])};
}

std::size_t lattice_points(const SurfaceLattice& lattice) {
  // Multiplied as doubles because three long axes could overflow an integer. A huge product
  // becomes the largest size, which the test for the dense form then rejects.
  double points = 1.0;
  for (const auto& axis : lattice.lines) points *= static_cast<double>(axis.size());
  return points > 1e18 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(points);
}

// One slot per grid point, x running fastest, then y, then z; row_at repeats this layout and must
// change with it. Points without a row keep no_row.
void fill_dense(SurfaceLattice& lattice, const SurfaceColumns& rows, unsigned threads) {
  const std::size_t n0 = lattice.lines[0].size();
  const std::size_t n1 = lattice.lines[1].size();
  lattice.row_at.assign(lattice_points(lattice), no_row);
  const std::size_t n = rows.x.size();
  parallel_chunks(n, chunk_count(n), static_cast<int>(threads),
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    LineHints hints{0, 0, 0};
                    for (std::size_t r = begin; r < end; ++r) {
                      if (!lattice_member(rows, r)) continue;
                      const LatticeIndex at = index_of(lattice, rows, r, hints);
                      const auto point = static_cast<std::size_t>(at[0]) +
                                         n0 * (static_cast<std::size_t>(at[1]) +
                                               n1 * static_cast<std::size_t>(at[2]));
                      // Several rows at one point: the first in table order
                      // holds it, whichever thread gets there first.
                      std::atomic_ref<std::uint32_t> slot(lattice.row_at[point]);
                      auto held = slot.load();
                      const auto mine = static_cast<std::uint32_t>(r);
                      // An atomic minimum: a failed exchange reloads held, and the loop ends once
                      // this row is stored or a lower one is there. It relies on row numbers being
                      // below no_row, which build_surface_lattice checks beforehand.
                      while (mine < held && !slot.compare_exchange_weak(held, mine)) {
                      }
                    }
                  });
}

void fill_sparse(SurfaceLattice& lattice, const SurfaceColumns& rows) {
  LineHints hints{0, 0, 0};
  for (std::size_t r = 0; r < rows.x.size(); ++r) {
    if (!lattice_member(rows, r)) continue;
    const LatticeIndex at = index_of(lattice, rows, r, hints);
    lattice.entries.push_back({static_cast<std::uint32_t>(at[2]), static_cast<std::uint32_t>(at[1]),
                               static_cast<std::uint32_t>(at[0]), static_cast<std::uint32_t>(r)});
  }
  const auto key = [](const SurfaceLattice::Entry& e) { return std::array{e.k, e.j, e.i, e.row}; };
  // The row number is the last part of the key, so among rows at one point the lowest comes first
  // and is the one std::unique keeps.
  std::sort(lattice.entries.begin(), lattice.entries.end(),
            [&](const auto& a, const auto& b) { return key(a) < key(b); });
  const auto same_point = [](const auto& a, const auto& b) {
    return a.k == b.k && a.j == b.j && a.i == b.i;
  };
  lattice.entries.erase(std::unique(lattice.entries.begin(), lattice.entries.end(), same_point),
                        lattice.entries.end());
}

}  // namespace

// Finite coordinates are what the sorting and the exact matching of lines rest on. Both passes
// over the table must use this same test, so that each row being filed finds its lines.
bool lattice_member(const SurfaceColumns& rows, std::size_t r) {
  return std::isfinite(rows.x[r]) && std::isfinite(rows.y[r]) && std::isfinite(rows.z[r]) &&
         !std::isnan(rows.phase[r]);
}

// Expects distinct, ascending centres. A single line has no spacing to judge by and gets NaN,
// which lattice_box in surface_fit.cpp takes as an unknown width.
std::vector<double> widths_from_lines(const std::vector<double>& lines) {
  const std::size_t n = lines.size();
  std::vector<double> widths(n, std::numeric_limits<double>::quiet_NaN());
  if (n < 2) return widths;
  std::vector<double> spacing(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) spacing[i] = lines[i + 1] - lines[i];
  if (n == 2) {
    widths[0] = widths[1] = spacing[0];
    return widths;
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double two_point = 0.5 * (spacing[i - 1] + spacing[i]);
    double width = two_point;
    if (i >= 2 && i + 2 < n) {
      // Exact where widths vary quadratically along the axis, while the two-point mean is exact
      // only for linear change. Widths 1, 4, 9, 16, 25 put the centres 2.5, 6.5, 12.5, 20.5 apart:
      // for the middle cell the mean gives 9.5, this gives (5 * 19 - 23) / 8 = 9.
      width = (5.0 * (spacing[i - 1] + spacing[i]) - (spacing[i - 2] + spacing[i + 1])) / 8.0;
    }
    // Very uneven spacings can push the formula below zero: 10, 1, 1, 10 gives (10 - 20) / 8, so
    // the mean, 1, is used.
    widths[i] = width > 0.0 ? width : two_point;
  }
  // The end cells: their width and the next one's add up to twice the spacing.
  const double first = 2.0 * spacing[0] - widths[1];
  const double last = 2.0 * spacing[n - 2] - widths[n - 2];
  widths[0] = first > 0.0 ? first : spacing[0];
  widths[n - 1] = last > 0.0 ? last : spacing[n - 2];
  return widths;
}

SurfaceLattice build_surface_lattice(const SurfaceColumns& rows, unsigned threads) {
  if (rows.x.size() >= no_row) {
    throw ToolError("the surface distances take at most " + std::to_string(no_row - 1) + " rows");
  }
  SurfaceLattice lattice;
  DistinctCoordinates distinct = distinct_coordinates(rows, threads);
  const std::size_t members = distinct.members;
  for (int axis = 0; axis < 3; ++axis) {
    lattice.lines[axis] = std::move(distinct.lines[axis]);
    lattice.widths[axis] = widths_from_lines(lattice.lines[axis]);
  }
  const std::size_t points = lattice_points(lattice);
  // Dense while the grid has at most about two points per member: a million points with 600000
  // members qualify (limit 1204096), with 400000 they do not (limit 804096).
  lattice.dense = members > 0 && points <= 2 * members + 4096;
  if (lattice.dense) {
    fill_dense(lattice, rows, threads);
  } else {
    fill_sparse(lattice, rows);
  }
  return lattice;
}

// Matches exactly, with no tolerance; a coordinate on no line, NaN included, gives -1.
std::int64_t line_of(const SurfaceLattice& lattice, int axis, double coordinate) {
  const auto& lines = lattice.lines[axis];
  const auto at = std::lower_bound(lines.begin(), lines.end(), coordinate);
  if (at == lines.end() || *at != coordinate) return -1;
  return at - lines.begin();
}

std::uint32_t row_at(const SurfaceLattice& lattice, const LatticeIndex& index) {
  for (int axis = 0; axis < 3; ++axis) {
    // Neighbour lookups step past the grid's edge, as in fitted_gradient, so out-of-range indices
    // are ordinary input. They must be caught before the casts below, where -1 would wrap to a
    // huge number.
    if (index[axis] < 0 || index[axis] >= static_cast<std::int64_t>(lattice.lines[axis].size())) {
      return no_row;
    }
  }
  const auto i = static_cast<std::uint32_t>(index[0]);
  const auto j = static_cast<std::uint32_t>(index[1]);
  const auto k = static_cast<std::uint32_t>(index[2]);
  if (lattice.dense) {
    const std::size_t n0 = lattice.lines[0].size();
    const std::size_t n1 = lattice.lines[1].size();
    return lattice.row_at[i + n0 * (j + n1 * std::size_t{k})];
  }
  const SurfaceLattice::Entry probe{k, j, i, 0};
  const auto before = [](const SurfaceLattice::Entry& a, const SurfaceLattice::Entry& b) {
    return std::array{a.k, a.j, a.i} < std::array{b.k, b.j, b.i};
  };
  const auto at = std::lower_bound(lattice.entries.begin(), lattice.entries.end(), probe, before);
  // The search stops at the first entry not before the probe; if the probe sorts before that
  // entry, the point holds no row.
  if (at == lattice.entries.end() || before(probe, *at)) return no_row;
  return at->row;
}

}  // namespace vof
