#!/usr/bin/awk -f
# Turns bench/run.sh's results (workload, variant, key, value; tab-separated)
# into the benchmark tables: one per workload with a column per run, the
# baseline/fast time ratios and fast/baseline memory ratios (the baselines
# are the plain twins and, for keyorder, the baseline sorter), throughput, the
# output comparison, how each program's cost grows from the small to the
# large workload, and whether the whole-run targets are met. Variables:
# cores (the all-cores thread count); small=1 for a run of the reduced sizes,
# which the targets (set for the full sizes) are not applied to; literal=1
# when the literal build was built and run (literal_source: where it was
# looked for), else the report says loudly that there is none and gives no
# verdict on the targets set against it.

BEGIN { FS = "\t" }

{
  w = $1; v = $2; k = $3
  if (!(w in seen_workload)) { seen_workload[w] = 1; workloads[++nw] = w }
  if (k == "floor_bytes") { floor_bytes[w, v] = $4; floor_of_rss[w, v] = $5; next }
  if (k == "after") {
    # The run after other work: kind (literal, in-turn, alone), run, wall,
    # system time, page faults, peak RSS.
    if (!((w, v) in seen_after)) { seen_after[w, v] = 1; afters[++na] = w SUBSEP v }
    n = ++after_runs[w, v, $4]
    after_wall[w, v, $4, n] = $6; after_sys[w, v, $4, n] = $7; after_faults[w, v, $4, n] = $8
    after_rss[w, v, $4, n] = $9
    next
  }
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
  if (v ~ /^literal-/) return "literal " substr(v, 9) " thr"
  if (v ~ /^fast-/) return "fast " substr(v, 6) " thr"
  if (v ~ /^sort-/) return "sort -g p=" substr(v, 6)
  if (v == "key-command") return "key cmd alone"
  return v
}
function seconds(x) { return x == "" ? "-" : sprintf("%.3f s", x) }
function ratio(a, b) { return (a == "" || b == "" || b + 0 <= 0) ? "-" : sprintf("%.1fx", a / b) }
function fast_variant(v) { return v ~ /^fast-/ }
function baseline_variant(v) { return v ~ /^(plain|baseline|literal)-/ }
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

# The median of a[1..n] (the mean of the middle two when n is even).
function median(a, n,    i, j, t, b) {
  if (n == 0) return ""
  for (i = 1; i <= n; i++) b[i] = a[i]
  for (i = 2; i <= n; i++) for (j = i; j > 1 && b[j - 1] > b[j]; j--) { t = b[j]; b[j] = b[j - 1]; b[j - 1] = t }
  return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
}

# One kind of run of the run after other work: its median and every run's figures.
function after_kind(w, v, kind,    i, n, list, walls) {
  n = after_runs[w, v, kind]
  list = ""
  for (i = 1; i <= n; i++) {
    walls[i] = after_wall[w, v, kind, i]
    list = list sprintf("%s%.3f s (sys %.2f s, %d faults)", i > 1 ? ", " : "", walls[i],
      after_sys[w, v, kind, i], after_faults[w, v, kind, i])
  }
  after_median[kind] = median(walls, n)
  printf "      %-13s median %s: %s\n", kind, seconds(after_median[kind]), list
}

function after_other_work(    i, w, v, parts, threads, ratio_after, ratio_floor) {
  if (na == 0) return
  print "\nThe run after other work (the literal build and the program in turn, then the program alone back to back; medians), " cores " cores:"
  for (i = 1; i <= na; i++) {
    split(afters[i], parts, SUBSEP); w = parts[1]; v = parts[2]
    threads = substr(v, index(v, "-") + 1)
    printf "  %s on %s, %s threads:\n", program[w], w, threads
    delete after_median
    after_kind(w, v, "literal"); after_kind(w, v, "in-turn"); after_kind(w, v, "alone")
    if (after_runs[w, v, "floor-in-turn"] > 0) {
      after_kind(w, v, "floor-in-turn"); after_kind(w, v, "floor-alone")
      printf "      the floor took %.0f MiB fresh (the program's peak %.0f MiB, less the floor's reading alone); its own peak %.0f MiB\n",
        floor_bytes[w, v] / 1048576, floor_of_rss[w, v] / 1024, after_rss[w, v, "floor-in-turn", 1] / 1024
    }
    ratio_after = quotient(after_median["in-turn"], after_median["alone"])
    ratio_floor = floor_ratio()
    if (small == 1) {
      printf "    in turn / alone %s  (not judged on a --small run)\n", ratio_after == "" ? "-" : sprintf("%.2fx", ratio_after)
      if (ratio_floor != "") printf "    in turn / (alone + floor's extra) %.2fx  (not judged on a --small run)\n", ratio_floor
    } else {
      target_line("in turn / alone, time", ratio_after, "<=", 1.3, 2)
      if (ratio_floor != "") {
        target_line("in turn / (alone + floor's extra)", ratio_floor, "<=", 1.1, 2)
        if (ratio_after > 1.3 && ratio_floor <= 1.1)
          print "    (the rest beyond 1.3x is the host's: the floor pays it too)"
      }
    }
  }
}

# The program's in-turn median against its run alone plus what the floor
# pays for coming after other work (its median in turn less its median
# alone); "" when the floor was not run.
function floor_ratio(    extra) {
  if (after_median["floor-in-turn"] == "" || after_median["floor-alone"] == "") return ""
  extra = after_median["floor-in-turn"] - after_median["floor-alone"]
  return quotient(after_median["in-turn"], after_median["alone"] + extra)
}

# The targets against the literal build: time ratios literal/fast, the
# literal's best of two runs against the fast program's best of its first three.
function literal_target(w, v, title, bound,    fast) {
  fast = value[w, v, "wall_best3"]
  if (fast == "") fast = value[w, v, "wall"]
  target_line(title, quotient(value[w, "literal-1", "wall"], fast), ">=", bound, 2)
}

function literal_targets(    w, memory) {
  print "\nTargets against the literal build (whole run, same output bytes; the literal's best of two runs, the program's best of three):"
  if (literal != 1) {
    print "  NO LITERAL BUILD (looked for " (literal_source == "" ? "../shared/literal" : literal_source) "): NO VERDICT on these targets"
    return
  }
  w = "gapfinder-large"
  if ((w, "literal-1") in seen_variant) {
    printf "  %s on %s (%d rows), against literal 1 thr:\n", program[w], w, rows[w]
    literal_target(w, "fast-" cores, "all cores (" cores " threads), time", 100)
    literal_target(w, "fast-2", "two threads, time", 24)
    literal_target(w, "fast-1", "one thread, time", 14)
    memory = value[w, "fast-" cores, "rss_kib"]
    if (memory != "" && rows[w] > 0)
      printf "    %-36s %9s  target <= %-6s %s\n", "peak memory per row, " cores " threads",
        sprintf("%.1f B", memory * 1024 / rows[w]), "56 B", verdict(memory * 1024 / rows[w], "<=", 56)
  }
  w = "bandprofile-large"
  if ((w, "literal-1") in seen_variant) {
    printf "  %s on %s (%d rows), against literal 1 thr:\n", program[w], w, rows[w]
    literal_target(w, "fast-" cores, "all cores (" cores " threads), time", 60)
    literal_target(w, "fast-1", "one thread, time", 12)
  }
}

END {
  if (literal != 1)
    print "NO LITERAL BUILD (looked for " (literal_source == "" ? "../shared/literal" : literal_source) "): the ratios against it and the verdicts on its targets are missing"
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

  after_other_work()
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
  literal_targets()
}
