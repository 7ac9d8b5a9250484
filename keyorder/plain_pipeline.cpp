/*
 * Takes the table through the plain reading, sorting and writing in turn, finishing a timer stage
 * after each, or puts an empty output in place when there are no data lines.
 */
#include "keyorder/plain_pipeline.h"

#include <optional>

#include "keyorder/arguments.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/key_token.h"
#include "keyorder/keyed_lines_plain.h"
#include "keyorder/output_in_place.h"
#include "keyorder/record_order_plain.h"
#include "keyorder/sorted_output_plain.h"

namespace vof::keyorder {

int sort_table_plain(StageTimer& timer) {
  const KeyToken token = read_key_token(table_path);
  if (!token.has_data_lines) {
    const int status = put_no_lines_in_place(plain_program_name);
    timer.finish("write");
    return status;
  }
  KeyedLines lines = read_keyed_lines_plain(token, 1);
  timer.finish("read");
  sort_records_plain(lines.records, 1);
  timer.finish("sort");
  // Left empty, so put_output_in_place creates the file itself, after the reading and sorting have
  // succeeded.
  std::optional<OutputFile> file;
  const int status = put_output_in_place(
      plain_program_name, file, [&](OutputFile& out) { write_sorted_lines_plain(out, lines, 1); });
  timer.finish("write");
  return status;
}

}  // namespace vof::keyorder
