#pragma once

// bandprofile's stages between the input and the output, in order, written
// once: the program runs them on the `ensemble` file, the Python module on
// the caller's arrays. The reading places every row in its bin (stage 3),
// then the statistics fold each bin (stage 4); a large file is instead read
// twice, folding the sums in the first reading and the deviations in the
// second (two_readings.h).

#include <cstdint>
#include <functional>
#include <span>
#include <variant>

#include "bandprofile/arguments.h"
#include "bandprofile/bin_statistics.h"
#include "common/input_file.h"
#include "common/table_reader_end.h"

namespace vof::bandprofile {

// An ensemble that is a regular file of at least this size is read twice
// (two_readings.h) instead of being held in memory; pipes and smaller
// files are held. The second reading parses again the pieces of text that
// hold rows placed in a bin, which costs more than holding the members (the
// more for a shuffled ensemble; docs/performance.md has the figures), so
// only files whose members would take hundreds of megabytes are read twice:
// below this size they take at most about 700 MB.
inline constexpr std::int64_t two_readings_from_bytes = std::int64_t{1} << 30;

// Whether a file of `regular_size` (InputFile::regular_size: -1 for a pipe)
// is read twice.
bool read_twice(std::int64_t regular_size);

// Which way a file is read: as read_twice decides for it, or always held in
// memory, or always read twice (the benchmark compares the two ways on one
// file with bandprofile-paths).
enum class ReadingWay { by_size, held, twice };

// The ensemble in a file, read from its start.
struct EnsembleFile {
  InputFile& file;
  ReadingWay way = ReadingWay::by_size;
};

// Hands over batches of whole rows (ensemble_columns values each), in
// ensemble order, to the function it is given.
using RowBatch = std::function<void(std::span<const double>)>;
using RowBatches = std::function<void(const RowBatch&)>;

// The ensemble in the caller's memory, always held.
struct EnsembleRows {
  RowBatches batches;
};

using EnsembleSource = std::variant<EnsembleFile, EnsembleRows>;

// Called once the reading is over (the first of two readings), with how it
// ended, before the statistics are computed: the program prints what the
// reading tells the user there. Rows from memory end with their count.
using ReadingOver = std::function<void(const TableEnd&)>;

// Every bin's statistics of the ensemble from `source`. Throws ToolError
// when a file cannot be read or changes between two readings.
EnsembleStatistics ensemble_statistics(const EnsembleSource& source, const Arguments& arguments,
                                       int threads, const ReadingOver& reading_over = {});

}  // namespace vof::bandprofile
