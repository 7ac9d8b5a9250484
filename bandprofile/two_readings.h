#pragma once

// The statistics of an ensemble file read twice instead of held in memory:
// the first reading places every row and folds it into its bin's sums, in
// ensemble order; the second, from the finished means, folds the weighted
// squared deviations, in the same order. Memory stays that of the reader's
// blocks whatever the number of rows. Each row meets the very folds of the
// in-memory path (bin_sums.h), one after the other, so the bytes are the
// same at every thread count.
//
// Both readings must see the same text. The file's identity, size and
// modification time are taken before, between and after the readings, and
// the second reading must end where the first did with the same count and
// weight sum in every bin; anything else is an error, never a result.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bandprofile/bin_sums.h"
#include "bandprofile/bins.h"
#include "bandprofile/piece_reading.h"
#include "common/input_file.h"
#include "common/table_reader.h"

namespace vof::bandprofile {

// What the system says about a file's contents without reading them.
struct FileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;

  bool operator==(const FileState&) const = default;
};

// Throws ToolError when the state cannot be had.
FileState file_state(const InputFile& file);

// What the first reading leaves for the second.
struct FoldedSums {
  FileState state;
  TableEnd end;
  BinTable centres{};
  double reach = 0.0;
  std::array<std::int64_t, bin_total> counts{};
  std::array<Sums, bin_total> sums{};
  // Where the pieces of the text lie and which of them the second reading
  // needs (piece_reading.h).
  std::vector<PieceNote> pieces;
  // The reading's threads and block size, which set the pieces.
  int threads = 1;
  std::size_t block_bytes = 0;

  // Rows placed in any bin.
  std::int64_t binned_total() const;
};

// The first reading, of `file` from its start. Throws ToolError when the
// file cannot be read, or changes while it is.
FoldedSums fold_sums(InputFile& file, double half_width, double distance_scale, int threads,
                     std::size_t block_bytes);

// The second reading, of `file` from its start again, and the 13 bins'
// statistics from both. Throws ToolError when the file is not the one the
// first reading saw, std::invalid_argument when `threads` and `block_bytes`
// are not those of the first reading (they decide the pieces).
std::vector<BinStatistics> fold_deviations(InputFile& file, const FoldedSums& first, int threads,
                                           std::size_t block_bytes);

}  // namespace vof::bandprofile
