#include "keyorder/keyorder_run.h"

#include <optional>

#include "common/environment_settings.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/stage_timer.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "keyorder/awk_pipes.h"
#include "keyorder/early_output.h"
#include "keyorder/key_token.h"
#include "keyorder/keyed_lines.h"
#include "keyorder/record_order.h"
#include "keyorder/sorted_output.h"

namespace vof::keyorder {

namespace {

// Writes through `write_lines` into `out` (created here when it was not
// created before) and renames the result into place; a failure here has
// its own status, so it is reported here rather than by run_main.
template <class WriteLines>
int put_output_in_place(std::string_view program, std::optional<OutputFile>& file,
                        const WriteLines& write_lines) {
  if (!file) file.emplace(output_path, OutputFile::Mode::replace);
  OutputFile& out = *file;
  try {
    write_lines(out);
    out.commit();
  } catch (const ToolError& e) {
    print_message(program, e.what());
    return output_failure_status;
  }
  return 0;
}

// A table without data lines sorts to an empty output; no command starts.
int put_no_lines_in_place(std::string_view program, StageTimer& timer) {
  std::optional<OutputFile> file;
  const int status = put_output_in_place(program, file, [](OutputFile&) {});
  timer.finish("write");
  return status;
}

}  // namespace

int run(int argc, const char* const* argv) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  check_environment_settings();
  StageTimer timer;
  const int threads = configured_thread_count();
  const KeyToken token = read_key_token(table_path);
  if (!token.has_data_lines) return put_no_lines_in_place(program_name, timer);
  EarlyOutput output;
  KeyedLines lines = read_keyed_lines(token, threads, [&](std::size_t text_bytes) {
    output.start(output_path, text_bytes, threads > 1);
  });
  timer.finish("read");
  sort_records(lines.records, threads);
  timer.finish("sort");
  output.wait();
  const int status = put_output_in_place(program_name, output.file(), [&](OutputFile& out) {
    write_sorted_lines(out, lines, threads, output.room());
  });
  timer.finish("write");
  return status;
}

int run_plain(int argc, const char* const* argv) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  check_environment_settings();
  StageTimer timer;
  const KeyToken token = read_key_token(table_path);
  if (!token.has_data_lines) return put_no_lines_in_place(plain_program_name, timer);
  KeyedLines lines = read_keyed_lines_plain(token, 1);
  timer.finish("read");
  sort_records_plain(lines.records, 1);
  timer.finish("sort");
  std::optional<OutputFile> file;
  const int status = put_output_in_place(
      plain_program_name, file, [&](OutputFile& out) { write_sorted_lines_plain(out, lines, 1); });
  timer.finish("write");
  return status;
}

}  // namespace vof::keyorder
