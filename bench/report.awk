#!/usr/bin/awk -f
# Turns bench/run.sh's results (workload, variant, key, value; tab-separated)
# into the benchmark tables: one per workload with a column per run, the
# plain/fast time ratios and fast/plain memory ratios, throughput, the output
# comparison, and at the end how each program's cost grows from the small to
# the large workload. Variables: cores (the all-cores thread count).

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
  if (v ~ /^fast-/) return "fast " substr(v, 6) " thr"
  if (v ~ /^sort-/) return "sort -g p=" substr(v, 6)
  return v
}
function seconds(x) { return x == "" ? "-" : sprintf("%.3f s", x) }
function ratio(a, b) { return (a == "" || b == "" || b + 0 <= 0) ? "-" : sprintf("%.1fx", a / b) }
function fast_variant(v) { return v ~ /^fast-/ }

function row_times(w, title, key,    i, v, line) {
  line = sprintf("  %-24s", title)
  for (i = 1; i <= nv[w]; i++) line = line sprintf(" %13s", seconds(value[w, variants[w, i], key]))
  for (i = 1; i <= nv[w]; i++) {
    v = variants[w, i]
    if (fast_variant(v)) line = line sprintf(" %13s", ratio(value[w, "plain-1", key], value[w, v, key]))
  }
  print line
}

function row_memory(w,    i, v, line) {
  line = sprintf("  %-24s", "peak RSS (fast/plain)")
  for (i = 1; i <= nv[w]; i++) {
    v = variants[w, i]
    line = line sprintf(" %13s", sprintf("%.0f MiB", value[w, v, "rss_kib"] / 1024))
  }
  for (i = 1; i <= nv[w]; i++) {
    v = variants[w, i]
    if (fast_variant(v)) line = line sprintf(" %13s", ratio(value[w, v, "rss_kib"], value[w, "plain-1", "rss_kib"]))
  }
  print line
}

function row_rate(w, title, amount, unit, scale,    i, t, line) {
  line = sprintf("  %-24s", title)
  for (i = 1; i <= nv[w]; i++) {
    t = value[w, variants[w, i], "wall"]
    line = line sprintf(" %13s", t > 0 ? sprintf("%.1f%s", amount / t / scale, unit) : "-")
  }
  print line
}

function table(w,    i, v, header) {
  printf "\n%s on %s: %d rows, %.1f MB; arguments: %s\n", program[w], w, rows[w], bytes[w] / 1e6, args[w]
  header = sprintf("  %-24s", "stage")
  for (i = 1; i <= nv[w]; i++) header = header sprintf(" %13s", label(variants[w, i]))
  for (i = 1; i <= nv[w]; i++) {
    v = variants[w, i]
    if (fast_variant(v)) header = header sprintf(" %13s", "plain/fast " substr(v, 6))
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
}
