// keyorder-baseline: the benchmark's baseline for keyorder, the keyed line
// sorter in its single-threaded fixed-record form. One table of a million
// 1008-byte records reserved up front, the key column's number read with a
// bounded fscanf, two awk commands on popen'ed pipes read one number and one
// fgets line at a time, the record quicksort moving whole 1008-byte records,
// one fputs per line. It pairs keys and lines by position alone, so on
// tables with missing or odd keys its output is not keyorder's; the
// benchmark runs it on clean generated tables only. (The program keeps the
// name the benchmark scripts know it by.)

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/record_sort.h"
#include "common/run_main.h"
#include "common/stage_timer.h"
#include "common/tool_error.h"

namespace vof::bench::baseline {

namespace {

constexpr std::string_view program_name = "keyorder-baseline";
constexpr int table_capacity = 1'000'000;
constexpr int line_capacity = 1000;  // 999 characters and the closing zero byte
constexpr int longest_field_number = 15;

// One record: the key from the key pipe and the text of its line.
struct BaselineKeyedLine {
  double key;
  char line[line_capacity];
};
static_assert(sizeof(BaselineKeyedLine) == 1008);

struct KeyOfBaselineKeyedLine {
  double operator()(const BaselineKeyedLine& record) const { return record.key; }
};

struct FreeTable {
  void operator()(BaselineKeyedLine* table) const { std::free(table); }
};
using RecordTable = std::unique_ptr<BaselineKeyedLine[], FreeTable>;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// The whole table at once and left as malloc gives it: the pages become
// resident as the records are filled and moved.
RecordTable reserve_table() {
  void* memory = std::malloc(sizeof(BaselineKeyedLine) * table_capacity);
  if (memory == nullptr) throw ToolError("cannot reserve the record table");
  return RecordTable(static_cast<BaselineKeyedLine*>(memory));
}

bool is_field_number(std::string_view word) {
  if (word.empty() || word.size() > longest_field_number) return false;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The first word of the table. The read stores one character more than a
// field number may have, so a longer word is seen as too long without
// being stored whole.
std::string read_field_number(const char* path) {
  File table(std::fopen(path, "r"));
  if (!table) throw ToolError(std::string("cannot open '") + path + "'");
  char word[longest_field_number + 2] = {};
  if (std::fscanf(table.get(), "%16s", word) != 1 || !is_field_number(word)) {
    throw ToolError(std::string("the first word of '") + path + "' is not a field number");
  }
  return word;
}

// The shell closes the pipe and waits for its command when it goes.
struct ClosePipe {
  void operator()(std::FILE* pipe) const { pclose(pipe); }
};
using Pipe = std::unique_ptr<std::FILE, ClosePipe>;

Pipe start_command(const char* command) {
  Pipe pipe(popen(command, "r"));
  if (!pipe) throw ToolError(std::string("cannot start: ") + command);
  return pipe;
}

// The key command from its fixed beginning, the checked digits and its
// fixed end, in a buffer that fits the longest field number.
std::string key_command(const std::string& field_number) {
  char command[64];
  std::snprintf(command, sizeof command, "awk '{if(NR>1) print $%s;}'<input-to-sort",
                field_number.c_str());
  return command;
}

constexpr const char* line_command = "awk '{if(NR>1) print $0;}'<input-to-sort";

// One key and one line per record until either pipe gives out or a key does
// not convert; the table's end stops the reading too.
int read_records(std::FILE* keys, std::FILE* lines, BaselineKeyedLine* table) {
  int count = 0;
  while (count < table_capacity) {
    BaselineKeyedLine& record = table[count];
    const bool key_read = std::fscanf(keys, "%lf", &record.key) == 1;
    const bool line_read = std::fgets(record.line, line_capacity, lines) != nullptr;
    if (!key_read || !line_read) break;
    ++count;
  }
  return count;
}

void write_lines(std::FILE* out, const BaselineKeyedLine* table, int count) {
  for (int i = 0; i < count; ++i) std::fputs(table[i].line, out);
}

int run() {
  StageTimer timer;
  const RecordTable table = reserve_table();
  const std::string field_number = read_field_number("input-to-sort");
  const std::string key_text = key_command(field_number);
  Pipe keys = start_command(key_text.c_str());
  Pipe lines = start_command(line_command);
  std::FILE* out = std::fopen("sorted-ascending", "w");
  if (out == nullptr) throw ToolError("cannot create 'sorted-ascending'");
  const int count = read_records(keys.get(), lines.get(), table.get());
  timer.finish("read");
  record_quick_sort(table.get(), count, KeyOfBaselineKeyedLine{});
  timer.finish("sort");
  write_lines(out, table.get(), count);
  keys.reset();
  lines.reset();
  const int closed = std::fclose(out);
  timer.finish("write");
  return closed == 0 ? 0 : 255;
}

}  // namespace

}  // namespace vof::bench::baseline

int main() {
  return vof::run_main(vof::bench::baseline::program_name,
                       [] { return vof::bench::baseline::run(); });
}
