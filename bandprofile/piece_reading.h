#pragma once

// The two readings of an ensemble file, piece by piece: two sinks of the
// block loop (common/block_loop.h). The first reading
// parses every piece and notes, per piece, where it starts, how many
// values it holds and whether a row placed in a bin has a value in it. The
// second reading parses only the pieces so noted: the others hold rows of
// no bin, which add nothing to any sum, and are passed over by their value
// count, so the rows keep their places. In an ensemble ordered by distance
// (a distance file, or several joined end to end) the rows between and
// beyond the bins lie together, whole pieces of them.
//
// The notes are one small record per piece (a quarter of a block per
// thread), not per row. The second reading sees the same blocks and pieces
// as the first only if the text is the same; where a piece starts
// elsewhere, holds another count of values or, when it is parsed again,
// other bytes (a checksum of its text, taken on the parsing threads in
// both readings), the file changed, and the reading stops with an error.
// A file rewritten in place with the same size and its old times restored
// shows only there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bandprofile/bin_locator.h"
#include "common/input_file.h"
#include "common/table_reader_end.h"
#include "common/tool_error.h"

namespace vof::bandprofile {

struct PieceNote {
  std::uint64_t offset = 0;    // of the piece's first byte in the file
  std::uint64_t values = 0;    // the values parsed in it
  std::uint64_t checksum = 0;  // of the piece's bytes (text_checksum)
  bool needed = false;         // a placed row has a value in it, or the reading ends in it
};

// A checksum of `text`: any change of the bytes changes it but for a
// chance of about one in 2^64; it costs a few per cent of a parse of the
// same text (docs/performance.md).
std::uint64_t text_checksum(std::string_view text);

// Folds whole rows (a multiple of the five values) in ensemble order with
// the bin of each (BinLocator::index, found on the parsing threads where
// they know where the rows start), or with no bins (then the fold finds
// them), and says whether any of them was placed in a bin.
using RowFold =
    std::function<bool(std::span<const double> values, std::span<const std::int8_t> bins)>;

// The first reading, of `file` from where it stands: the rows to `fold`,
// exactly as read_numeric_table hands them on, and a note per piece.
TableEnd read_noting_pieces(InputFile& file, int threads, std::size_t block_bytes,
                            const BinLocator& locator, const RowFold& fold,
                            std::vector<PieceNote>& notes);

// The second reading, with the same threads and block size: only the rows
// of the pieces noted as needed reach `fold` (the others' rows are counted,
// not read); the same end. Throws ToolError when the pieces are not those
// of the notes.
TableEnd read_needed_pieces(InputFile& file, int threads, std::size_t block_bytes,
                            const BinLocator& locator, const RowFold& fold,
                            const std::vector<PieceNote>& notes);

// The error for a file whose text changed between or during the readings.
ToolError changed_between_readings(const std::string& path);

}  // namespace vof::bandprofile
