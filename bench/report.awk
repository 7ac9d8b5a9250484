#!/usr/bin/awk -f
# Turns bench/run.sh's results (workload, variant, key, value; tab-separated)
# into the benchmark tables: one per workload with a column per run, the
# baseline/fast time ratios and fast/baseline memory ratios (the baselines
# are the plain twins and, for keyorder, the baseline sorter), throughput, the
# output comparison, how each program's cost grows from the small to the
# large workload, and whether the whole-run targets are met. Variables:
# cores (the all-cores thread count); small=1 for a run of the reduced sizes,
# which the targets (set for the full sizes) are not applied to.

BEGIN { FS = "\t" }

{
  w = $1; v = $2; k = $3
  if (!(w in seen_workload)) { seen_workload[w] = 1; workloads[++nw] = w }
  if (v != "all" && !((w, v) in seen_variant)) {
    seen_variant[w, v] = 1
    variants[w, ++nv[w]] = v
  }
  if (k == "info") {
    program[w] = $4; rows[w] = $5; bytes[w] = $6; args[w] = $7
  } else if (k ~ /^compare/) {
    notes[w, ++nn[w]] = $4
  } else if (k ~ /^stage:/) {
    s = substr(k, 7)
    if (!((w, s) in seen_stage)) { seen_stage[w, s] = 1; stages[w, ++ns[w]] = s }
    value[w, v, k] = $4
  } else {
    value[w, v, k] = $4
  }
}

function label(v) {
  if (v ~ /^plain-/) return "plain " substr(v, 7) " thr"
  if (v ~ /^baseline-/) return "baseline " substr(v, 10) " thr"
  if (v ~ /^fast-/) return "fast " substr(v, 6) " thr"
  if (v ~ /^sort-/) return "sort -g p=" substr(v, 6)
  if (v == "key-command") return "key cmd alone"
  return v
}
function seconds(x) { return x == "" ? "-" : sprintf("%.3f s", x) }
function ratio(a, b) { return (a == "" || b == "" || b + 0 <= 0) ? "-" : sprintf("%.1fx", a / b) }
function fast_variant(v) { return v ~ /^fast-/ }
function baseline_variant(v) { return v ~ /^(plain|baseline)-/ }
function threads_of(v) { return substr(v, index(v, "-") + 1) }
function baseline_name(v) { return substr(v, 1, index(v, "-") - 1) }

# The ratio columns: one per baseline and fast run, each "baseline|fast".
function ratio_columns(w,    i, j, b, n) {
  n = 0
  for (i = 1; i <= nv[w]; i++) {
    b = variants[w, i]
    if (!baseline_variant(b)) continue
    for (j = 1; j <= nv[w]; j++)
      if (fast_variant(variants[w, j])) columns[w, ++n] = b "|" variants[w, j]
  }
  ncolumns[w] = n
}
function column_base(c) { return substr(c, 1, index(c, "|") - 1) }
function column_fast(c) { return substr(c, index(c, "|") + 1) }

function row_times(w, title, key,    i, c, line) {
  line = sprintf("  %-24s", title)
  for (i = 1; i <= nv[w]; i++) line = line sprintf(" %13s", seconds(value[w, variants[w, i], key]))
  for (i = 1; i <= ncolumns[w]; i++) {
    c = columns[w, i]
    line = line sprintf(" %15s", ratio(value[w, column_base(c), key], value[w, column_fast(c), key]))
  }
  print line
}

function row_memory(w,    i, v, c, line) {
  line = sprintf("  %-24s", "peak RSS (fast/baseline)")
  for (i = 1; i <= nv[w]; i++) {
    v = variants[w, i]
    line = line sprintf(" %13s", sprintf("%.0f MiB", value[w, v, "rss_kib"] / 1024))
  }
  for (i = 1; i <= ncolumns[w]; i++) {
    c = columns[w, i]
    line = line sprintf(" %15s", memory_ratio(value[w, column_fast(c), "rss_kib"], value[w, column_base(c), "rss_kib"]))
  }
  print line
}
# Two decimals: the memory targets are 0.15x and 1.25x.
function memory_ratio(a, b) { return (a == "" || b == "" || b + 0 <= 0) ? "-" : sprintf("%.2fx", a / b) }

function row_rate(w, title, amount, unit, scale,    i, t, line) {
  line = sprintf("  %-24s", title)
  for (i = 1; i <= nv[w]; i++) {
    t = value[w, variants[w, i], "wall"]
    line = line sprintf(" %13s", t > 0 ? sprintf("%.1f%s", amount / t / scale, unit) : "-")
  }
  print line
}

function table(w,    i, c, header) {
  printf "\n%s on %s: %d rows, %.1f MB; arguments: %s\n", program[w], w, rows[w], bytes[w] / 1e6, args[w]
  ratio_columns(w)
  header = sprintf("  %-24s", "stage")
  for (i = 1; i <= nv[w]; i++) header = header sprintf(" %13s", label(variants[w, i]))
  for (i = 1; i <= ncolumns[w]; i++) {
    c = columns[w, i]
    header = header sprintf(" %15s", baseline_name(column_base(c)) "/fast " threads_of(column_fast(c)))
  }
  print header
  for (i = 1; i <= ns[w]; i++) row_times(w, stages[w, i], "stage:" stages[w, i])
  row_times(w, "whole run (wall)", "wall")
  row_memory(w)
  row_rate(w, "throughput", bytes[w], " MB/s", 1e6)
  row_rate(w, "rows per second", rows[w], " M/s", 1e6)
  for (i = 1; i <= nv[w]; i++) {
    v = variants[w, i]
    if (value[w, v, "status"] != 0) printf "  %s FAILED with exit status %s\n", label(v), value[w, v, "status"]
  }
  for (i = 1; i <= nn[w]; i++) printf "  outputs: %s\n", notes[w, i]
}

function scaling(name,    small, large, line, v, i) {
  small = name "-small"; large = name "-large"
  if (!(small in seen_workload) || !(large in seen_workload)) return
  line = sprintf("  %-16s %.1fx rows:", program[small], rows[large] / rows[small])
  for (i = 1; i <= nv[large]; i++) {
    v = variants[large, i]
    line = line sprintf("  %s %s", label(v), ratio(value[large, v, "wall"], value[small, v, "wall"]) " time")
  }
  print line
}

# a / b, or "" when either is missing.
function quotient(a, b) { return (a == "" || b == "" || b + 0 <= 0) ? "" : a / b }

function verdict(measured, sense, bound) {
  if (measured == "") return "not measured"
  if (sense == ">=") return measured >= bound ? "met" : "NOT MET"
  if (sense == ">") return measured > bound ? "met" : "NOT MET"
  return measured <= bound ? "met" : "NOT MET"
}

# -1, 0 or 1 as a is below, at or above b.
function side(a, b) { return a < b ? -1 : (a > b ? 1 : 0) }

# The measured ratio with `digits` decimals, or more where fewer would put
# the shown figure on the other side of the bound, or on it, than the
# unrounded ratio that the verdict compares ("7.996x", not "8.00x").
function shown_ratio(measured, bound, digits,    text) {
  text = sprintf("%." digits "f", measured)
  while (digits < 9 && side(text + 0, bound) != side(measured, bound)) {
    digits++
    text = sprintf("%." digits "f", measured)
  }
  return text "x"
}

function target_line(title, measured, sense, bound, digits) {
  printf "    %-36s %9s  target %-2s %-6s %s\n", title,
    measured == "" ? "-" : shown_ratio(measured, bound, digits), sense, bound "x",
    verdict(measured, sense, bound)
}

# The whole-run targets of one program on workload w against its baseline:
# times as baseline/fast, peak memory as fast/baseline (the larger of the
# fast runs' peaks).
function targets(w, base, all_min, one_min, memory_max,    fast_all, memory) {
  if (!((w, base) in seen_variant)) return
  fast_all = "fast-" cores
  printf "  %s on %s (%d rows), against %s:\n", program[w], w, rows[w], label(base)
  target_line("all cores (" cores " threads), time", quotient(value[w, base, "wall"], value[w, fast_all, "wall"]), ">=", all_min, 2)
  target_line("one thread, time", quotient(value[w, base, "wall"], value[w, "fast-1", "wall"]), ">=", one_min, 2)
  memory = value[w, "fast-1", "rss_kib"]
  if (value[w, fast_all, "rss_kib"] + 0 > memory + 0) memory = value[w, fast_all, "rss_kib"]
  target_line("peak resident memory", quotient(memory, value[w, base, "rss_kib"]), "<=", memory_max, 2)
}

END {
  for (i = 1; i <= nw; i++) table(workloads[i])
  w = "keyorder"
  if ((w, "sort-" cores) in seen_variant) {
    printf "\n  keyorder (all cores) %.3f s against LC_ALL=C sort -g -k3,3 --parallel=%d %.3f s: %s faster\n",
      value[w, "fast-" cores, "wall"], cores, value[w, "sort-" cores, "wall"],
      ratio(value[w, "sort-" cores, "wall"], value[w, "fast-" cores, "wall"])
  }
  print "\nCost from the small to the large workload (close to the row ratio means linear):"
  scaling("gapfinder")
  scaling("bandprofile")

  if (small == 1) {
    print "\nTargets: not judged on a --small run; they are set for the full-size workloads."
    exit
  }
  print "\nTargets (whole run, same output bytes, against the single-threaded plain builds and, for keyorder, the baseline sorter):"
  targets("gapfinder-large", "plain-1", 40, 12, 1.25)
  w = "gapfinder-large"
  if ((w, "fast-2") in seen_variant)
    target_line("two threads, time", quotient(value[w, "plain-1", "wall"], value[w, "fast-2", "wall"]), ">=", 22, 2)
  targets("bandprofile-large", "plain-1", 40, 12, 0.75)
  targets("keyorder", "baseline-1", 10, 5, 0.15)
  w = "keyorder"
  if ((w, "key-command") in seen_variant)
    target_line("whole run / key command alone, time",
      quotient(value[w, "fast-" cores, "wall"], value[w, "key-command", "wall"]), "<=", 1.3, 2)
  if ((w, "sort-" cores) in seen_variant)
    target_line("against sort -g --parallel=" cores ", time",
      quotient(value[w, "sort-" cores, "wall"], value[w, "fast-" cores, "wall"]), ">", 1, 2)
}
