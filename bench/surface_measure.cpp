// Times the distances to the reconstructed interface beside the cell-centre
// distances (each row to the nearest interface row's centre, signed by its
// phase, through the same exact tree search) on one nine-column table, and
// writes both per row: "surface cells", full precision. For
// bench/surface_accuracy.py; never installed.
//
//   surface-measure INPUT OUTPUT   (threads: VOF_THREADS, else every core)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/threads.h"
#include "vof_distance/surface_distance.h"
#include "vof_distance/surface_search.h"

namespace {

// One entry per row in each column, all of the same length.
struct Table {
  std::vector<double> x, y, z, weight, phase;
};

Table read_table(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  Table t;
  double v[9];
  for (;;) {
    // A row is added only once all nine of its values are read, which keeps the columns equally
    // long; the first read that fails ends the table.
    for (double& value : v) {
      if (!(in >> value)) return t;
    }
    t.x.push_back(v[0]);
    t.y.push_back(v[1]);
    t.z.push_back(v[2]);
    // Values 3 to 5 and 8 are read only to step over them.
    t.weight.push_back(v[6]);
    t.phase.push_back(v[7]);
  }
}

std::vector<double> cell_centre_distances(const Table& t, unsigned threads) {
  std::vector<vof::SurfacePiece> centres;
  double scale = 0.0;
  for (std::size_t r = 0; r < t.x.size(); ++r) {
    // The largest absolute coordinate of all rows, those skipped as centres below included.
    scale = std::max({scale, std::fabs(t.x[r]), std::fabs(t.y[r]), std::fabs(t.z[r])});
    // Only rows with a phase other than 1, -1 or NaN give a centre: 0.3 does, -1 does not.
    if (std::isnan(t.phase[r]) || t.phase[r] == 1.0 || t.phase[r] == -1.0) continue;
    centres.push_back(vof::point_piece({t.x[r], t.y[r], t.z[r]}));
  }
  const vof::PieceTree tree = vof::build_piece_tree(centres, scale);
  std::vector<double> d(t.x.size());
  // 10000 rows give 10000 / 4096 + 1 = 3 chunks; the 1 keeps the count above zero for small
  // tables. Each row writes only its own d[r], so the threads need no lock.
  vof::parallel_chunks(t.x.size(), t.x.size() / 4096 + 1, static_cast<int>(threads),
                       [&](std::size_t begin, std::size_t end, std::size_t) {
                         // Local to the chunk, so that threads share no hint; it is passed to the
                         // search of each row in turn.
                         std::uint32_t hint = vof::no_piece;
                         for (std::size_t r = begin; r < end; ++r) {
                           const double s = std::sqrt(vof::nearest_distance_squared(
                               tree, centres, {t.x[r], t.y[r], t.z[r]}, hint));
                           // A phase of zero or NaN is not below zero and so takes the positive
                           // sign.
                           d[r] = t.phase[r] < 0.0 ? -s : s;
                         }
                       });
  return d;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: surface-measure INPUT OUTPUT\n", stderr);
    return 2;
  }
  try {
    const Table t = read_table(argv[1]);
    const auto threads = static_cast<unsigned>(vof::configured_thread_count());
    const vof::SurfaceColumns columns{t.x, t.y, t.z, t.weight, t.phase};
    // Both timings leave out reading and writing the files; the second includes collecting the
    // centres and building their tree.
    auto start = std::chrono::steady_clock::now();
    const std::vector<double> surface = vof::surface_signed_distances(columns, threads);
    const double surface_time = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const std::vector<double> cells = cell_centre_distances(t, threads);
    const double cells_time = seconds_since(start);
    std::ofstream out(argv[2]);
    // "%.17g" takes at most 24 characters, so a line needs at most 24 + 1 + 24 + 1 and the closing
    // null, 51 bytes.
    char line[64];
    for (std::size_t r = 0; r < surface.size(); ++r) {
      // Seventeen significant digits bring back the same double when read again.
      std::snprintf(line, sizeof line, "%.17g %.17g\n", surface[r], cells[r]);
      out << line;
    }
    // A stream stays failed after an error, so this one check also catches a file that did not
    // open or an earlier write that failed.
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    std::printf("rows %zu threads %u surface_seconds %.4f cells_seconds %.4f\n", surface.size(),
                threads, surface_time, cells_time);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "surface-measure: %s\n", e.what());
    return 1;
  }
  return 0;
}
