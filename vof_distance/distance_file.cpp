#include "vof_distance/distance_file.h"

#include <cerrno>

#include "common/chunked_writer.h"
#include "common/distance_line.h"
#include "common/tool_error.h"

namespace vof::distance {

namespace {
// How far ahead of the line being written its row is asked for: the rows
// lie at scattered places of a table far larger than the caches.
constexpr std::size_t row_lead = 8;
}  // namespace

void write_distance_file(OutputFile& file, const DistanceTable& table,
                         std::span<const KeyIndex> near, int threads) {
  // Room for the longest lines taken at once (the end is cut back to what
  // was written): the file system then allocates no block while the text
  // comes, which on all cores left writing the slowest stage.
  file.expect_size(near.size() * max_distance_line_chars);
  write_rows_in_chunks(
      file, near.size(), threads, [&](std::size_t begin, std::size_t end, std::string& text) {
        for (std::size_t i = begin; i < end; ++i) {
          if (i + row_lead < end) {
            __builtin_prefetch(table.place(near[i + row_lead].index, Column::u));
          }
          const std::size_t r = near[i].index;
          append_distance_line(text, table.at(r, Column::u), table.at(r, Column::v),
                               table.at(r, Column::w), table.at(r, Column::weight), near[i].key);
        }
      });
}

void write_distance_file_plain(std::FILE* file, const DistanceTable& table,
                               std::span<const KeyIndex> near) {
  for (const KeyIndex& pair : near) {
    const std::size_t r = pair.index;
    if (std::fprintf(file, "%g %g %g %g %g\n", table.at(r, Column::u), table.at(r, Column::v),
                     table.at(r, Column::w), table.at(r, Column::weight), pair.key) < 0) {
      throw ToolError(describe_errno("cannot write", "output", errno));
    }
  }
}

}  // namespace vof::distance
