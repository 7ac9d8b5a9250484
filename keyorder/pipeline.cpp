/*
 * Reads the key token, then pairs, sorts and writes the lines, finishing a timer stage after each
 * of these three. The output is started from a callback of the reading stage, which supplies the
 * text size. Records hold offsets into lines.text, so the text must stay unchanged until the
 * writing ends.
 */
#include "keyorder/pipeline.h"

#include "keyorder/arguments.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/early_output.h"
#include "keyorder/key_token.h"
#include "keyorder/keyed_lines.h"
#include "keyorder/output_in_place.h"
#include "keyorder/record_order.h"
#include "keyorder/sorted_output.h"

namespace vof::keyorder {

int sort_table(int threads, StageTimer& timer) {
  const KeyToken token = read_key_token(table_path);
  if (!token.has_data_lines) {
    const int status = put_no_lines_in_place(program_name);
    timer.finish("write");
    return status;
  }
  EarlyOutput output;
  KeyedLines lines = read_keyed_lines(token, threads, [&](std::size_t text_bytes) {
    output.start(output_path, text_bytes, threads > 1);
  });
  timer.finish("read");
  sort_records(lines.records, threads);
  timer.finish("sort");
  // The output's file and buffer are used only after this wait.
  output.wait();
  const int status = put_output_in_place(program_name, output.file(), [&](OutputFile& out) {
    write_sorted_lines(out, lines, threads, output.buffer());
  });
  timer.finish("write");
  return status;
}

}  // namespace vof::keyorder
