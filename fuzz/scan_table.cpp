// The numeric scanner and the table readers against the C library.
//
// Every read of scan_number must match fscanf(f, "%lf ") on the same bytes:
// the same outcome, the same value bits, the same number of bytes consumed.
// Then the fast table reader, the plain one and the table the fscanf loop
// implies must agree on every value and on where and why the reading ended.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/number_scanner.h"
#include "common/table_reader.h"
#include "fuzz_input.h"

namespace {

using vof::fuzz::check;

struct OracleRead {
  int result;  // fscanf's return: 1, 0 or EOF
  double value;
  long consumed;  // stream position after the read
};

// The reads fscanf makes on the text, up to and including the first that
// does not convert.
std::vector<OracleRead> fscanf_reads(std::string_view text) {
  std::vector<OracleRead> reads;
  if (text.empty()) {
    reads.push_back({EOF, 0.0, 0});
    return reads;
  }
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  check(f != nullptr, "fmemopen failed");
  for (;;) {
    double v = 0.0;
    const int r = std::fscanf(f, "%lf ", &v);
    reads.push_back({r, v, std::ftell(f)});
    if (r != 1) break;
  }
  std::fclose(f);
  return reads;
}

void compare_scanner(std::string_view text, const std::vector<OracleRead>& oracle) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  for (const OracleRead& expected : oracle) {
    const vof::ScanResult got = vof::scan_number(p, end);
    check(got.next >= p && got.next <= end, "scan_number moved outside the text");
    check(got.next - begin == expected.consumed, "consumed length differs from fscanf");
    switch (expected.result) {
      case 1:
        check(got.status == vof::ScanStatus::converted, "fscanf converted, scan_number did not");
        check(vof::fuzz::same_bits(got.value, expected.value), "value bits differ from fscanf");
        break;
      case 0:
        check(got.status == vof::ScanStatus::not_a_number,
              "fscanf failed to match, scan_number did not");
        break;
      default:
        check(got.status == vof::ScanStatus::end_of_input,
              "fscanf saw the end, scan_number did not");
        break;
    }
    p = got.next;
  }
}

struct ReadTable {
  std::vector<double> values;
  vof::TableEnd end;
};

template <class Reader>
ReadTable read_with(const std::string& path, int columns, const Reader& reader) {
  vof::InputFile file(path);
  ReadTable table;
  table.end = reader(file, columns, [&](std::span<const double> row) {
    check(row.size() % static_cast<std::size_t>(columns) == 0, "a sink call holds a partial row");
    table.values.insert(table.values.end(), row.begin(), row.end());
  });
  return table;
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!vof::fuzz::same_bits(a[i], b[i])) return false;
  return true;
}

void compare_readers(std::string_view text, int columns, std::size_t block_bytes,
                     const std::vector<OracleRead>& oracle) {
  const vof::fuzz::MemoryFile file(text);
  // Small blocks put block edges inside tokens, white space and failures.
  const ReadTable fast = read_with(file.path(), columns, [&](auto& f, int c, const auto& sink) {
    return vof::read_numeric_table(f, c, 3, sink, block_bytes);
  });
  const ReadTable plain = read_with(file.path(), columns, [](auto& f, int c, const auto& sink) {
    return vof::read_numeric_table_plain(f, c, sink);
  });

  // What the fscanf loop implies: the complete rows before the first failing read.
  const std::int64_t converted = static_cast<std::int64_t>(oracle.size()) - 1;
  const std::int64_t rows = converted / columns;
  std::vector<double> expected;
  for (std::int64_t i = 0; i < rows * columns; ++i) expected.push_back(oracle[i].value);
  const bool on_text = oracle.back().result == 0;

  for (const ReadTable* t : {&fast, &plain}) {
    check(t->end.rows == rows, "row count differs from the fscanf loop");
    check(t->end.on_text == on_text, "kind of ending differs from the fscanf loop");
    check(same_values(t->values, expected), "row values differ from the fscanf loop");
  }
  check(fast.end.line == plain.end.line, "fast and plain readers end on different lines");
  check(fast.end.excerpt == plain.end.excerpt, "fast and plain readers quote different text");
  check(fast.end.excerpt.size() <= 40, "excerpt longer than 40 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vof::fuzz::ByteTaker take(data, size);
  const int columns = 1 + take.byte() % 9;
  const std::size_t block_bytes = 1 + take.byte() % 96;
  const std::string_view text = take.rest();
  const std::vector<OracleRead> oracle = fscanf_reads(text);
  compare_scanner(text, oracle);
  compare_readers(text, columns, block_bytes, oracle);
  return 0;
}
