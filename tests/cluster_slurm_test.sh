#!/usr/bin/env bash
# The Slurm scripts of tools/slurm on a real, private one-node cluster: a
# slurm.conf for this machine, munged on its own key and socket, slurmctld
# and slurmd from a scratch directory on free ports. submit-snapshots sends
# the gapfinder.out array over three generated snapshots and the dependent
# bandprofile.out job; their stats-output must equal that of
# tools/process-snapshots run serially on copies of the same snapshots.
# Every daemon started here is stopped by its process id, whatever happens.
#
#   tests/cluster_slurm_test.sh SOURCE_DIR BIN_DIR
#
# Exits 77 (a skip) when the daemons cannot run here, saying why.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
skip() {
  echo "cluster test SKIPPED: $*" >&2
  exit 77
}
fail() {
  echo "cluster test FAILED: $*" >&2
  exit 1
}

for command in munged munge unmunge slurmctld slurmd sbatch squeue scontrol scancel sinfo; do
  command -v "$command" >/dev/null ||
    skip "no $command on the PATH (Debian packages slurm-wlm and munge)"
done
[ "$(id -u)" = 0 ] || skip "slurmd must run as root to start jobs, and this is user $(id -un)"
for program in vof-generate gapfinder.out bandprofile.out; do
  [ -x "$bin_dir/$program" ] || fail "no $bin_dir/$program; build first"
done

# The daemons and the jobs get a bounded address space each, well above the
# few hundred megabytes they need here; not so for programs built with
# AddressSanitizer, which reserve terabytes of address space for its shadow.
# ldd's list is taken whole first: piped into grep -q, ldd could be cut off
# by SIGPIPE after the match, and pipefail took that for no match (a
# sanitizer run of CI once bounded the programs so and they could not start).
libraries=$(ldd "$bin_dir/gapfinder.out" 2>/dev/null || true)
if grep libasan >/dev/null <<<"$libraries"; then
  echo "cluster test: sanitizer build, address space left unbounded" >&2
else
  ulimit -v 8000000
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vof-slurm.XXXXXX")
chmod 700 "$scratch"
pids=()
export SLURM_CONF=$scratch/slurm.conf

# Cancels whatever jobs are left, stops the daemons by their ids (last
# started first), and shows the daemons' logs when the test did not pass.
stop_all() {
  local status=$? pid i
  trap - EXIT INT TERM
  if [ ${#pids[@]} -ge 2 ]; then
    scancel --quiet --full --user=root 2>/dev/null || true
    # A cancelled job's step daemon ends within a second or two.
    for i in $(seq 50); do
      [ -z "$(squeue -h -t RUNNING,COMPLETING -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for i in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "cluster test: process $pid did not stop on SIGTERM; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$scratch"/*.log "$scratch"/out/slurm-*.out; do
      [ -f "$log" ] || continue
      echo "---- $log" >&2
      tail -n 30 "$log" >&2
    done
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

# Two ports nobody is listening on, for the controller and the node daemon.
read -r ctld_port slurmd_port < <(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("", 0))
print(*(s.getsockname()[1] for s in socks))')

host=$(hostname -s)
# slurmd -C describes this machine in slurm.conf's own words.
node=$(slurmd -C | grep '^NodeName=') || skip "slurmd -C cannot describe this machine"
node="NodeName=$host ${node#NodeName=* }"
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/munge"
chmod 700 "$scratch/munge"
cat >"$SLURM_CONF" <<EOF
ClusterName=vof-test
SlurmctldHost=$host
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool/%n
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/builtin
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=2
MinJobAge=600
$node
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

# munged on a key of its own, so it neither needs nor touches the system's.
dd if=/dev/urandom of="$scratch/munge/key" bs=1024 count=1 status=none
chmod 400 "$scratch/munge/key"
munged --foreground --force --socket="$scratch/munge/socket" --key-file="$scratch/munge/key" \
  --pid-file="$scratch/munge/pid" --seed-file="$scratch/munge/seed" \
  --log-file="$scratch/munged.log" 2>>"$scratch/munged.log" &
pids+=($!)
for i in $(seq 50); do
  [ -S "$scratch/munge/socket" ] && break
  sleep 0.1
done
munge -S "$scratch/munge/socket" -n 2>/dev/null | unmunge -S "$scratch/munge/socket" >/dev/null 2>&1 ||
  skip "munged does not start here (see its log: $(tail -n 3 "$scratch/munged.log" 2>/dev/null))"

slurmctld -D -f "$SLURM_CONF" >>"$scratch/slurmctld.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >>"$scratch/slurmd.log" 2>&1 &
pids+=($!)
state=
for i in $(seq 150); do
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null ||
      skip "a Slurm daemon stopped at once (last lines of its logs: $(tail -n 2 "$scratch"/slurm*.log | tr '\n' ' '))"
  done
  state=$(sinfo -h -n "$host" -o %T 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || skip "the one-node cluster did not come up in 30 s (node state: '${state:-none}')"
echo "cluster test: slurmctld on port $ctld_port, slurmd on port $slurmd_port: $node" >&2

# Three snapshots, and a copy of each for the serial run.
arguments=$("$bin_dir/vof-generate" field --grid 24x20x16 --output /dev/null --print-arguments \
  2>"$scratch/generate.log") || fail "vof-generate failed: $(cat "$scratch/generate.log")"
read -r z_spacing max_distance half_width distance_scale <<<"$arguments"
snapshots=() copies=()
for seed in 1 2 3; do
  dir=$scratch/snapshots/snapshot-$seed
  mkdir -p "$dir" "$scratch/serial/snapshot-$seed"
  (cd "$dir" && "$bin_dir/vof-generate" field --grid 24x20x16 --shuffle --seed "$seed" \
    2>"$scratch/generate.log") || fail "vof-generate failed: $(cat "$scratch/generate.log")"
  cp "$dir/input" "$scratch/serial/snapshot-$seed/input"
  snapshots+=("$dir")
  copies+=("$scratch/serial/snapshot-$seed")
done

read -r array stats < <("$source_dir/tools/slurm/submit-snapshots" --bin "$bin_dir" -o "$scratch/out" \
  --cpus-per-task 2 --mem 512M --at-once 3 \
  "$z_spacing" "$max_distance" "$half_width" "$distance_scale" "${snapshots[@]}")
[ -n "$stats" ] || fail "submit-snapshots gave no job ids"
echo "cluster test: gapfinder array job $array, bandprofile job $stats" >&2

# The states of a job's tasks, each once ("" when the job is unknown).
job_states() {
  scontrol -o show job "$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | sort -u | tr '\n' ' '
}
# Waits (at most 120 s) for job $1 to reach a final state and prints it.
wait_for_job() {
  local i states
  for i in $(seq 600); do
    states=$(job_states "$1")
    case $states in
      "COMPLETED " | *FAILED* | *CANCELLED* | *TIMEOUT* | *OUT_OF_MEMORY* | *NODE_FAIL* | *BOOT_FAIL*)
        echo "$states"
        return
        ;;
    esac
    sleep 0.2
  done
  fail "job $1 did not finish in 120 s (its tasks: '$states')"
}
final=$(wait_for_job "$stats")
[ "$(job_states "$array")" = "COMPLETED " ] || fail "the gapfinder array ended $(job_states "$array")"
[ "$final" = "COMPLETED " ] || fail "the bandprofile job ended $final"
# afterok: the statistics started only once the last snapshot had ended.
last_end=$(scontrol -o show job "$array" | sed -n 's/.* EndTime=\([^ ]*\).*/\1/p' | sort | tail -n 1)
stats_start=$(scontrol -o show job "$stats" | sed -n 's/.* StartTime=\([^ ]*\).*/\1/p')
[[ ! "$stats_start" < "$last_end" ]] ||
  fail "the bandprofile job started at $stats_start, before the array's last task ended at $last_end"
for dir in "${snapshots[@]}"; do
  [ -s "$dir/output" ] || fail "no output in $dir"
done

"$source_dir/tools/process-snapshots" --no-parallel --bin "$bin_dir" -o "$scratch/serial/out" \
  "$z_spacing" "$max_distance" "$half_width" "$distance_scale" "${copies[@]}" \
  >"$scratch/serial/stdout" 2>"$scratch/serial/stderr" ||
  fail "process-snapshots failed: $(cat "$scratch/serial/stderr")"
cmp "$scratch/serial/out/ensemble" "$scratch/out/ensemble" ||
  fail "the joined ensembles differ"
cmp "$scratch/serial/out/stats-output" "$scratch/out/stats-output" ||
  fail "stats-output differs between the Slurm jobs and process-snapshots"
[ "$(wc -l <"$scratch/out/stats-output")" = 13 ] || fail "stats-output does not have 13 lines"
cmp "$scratch/serial/stdout" "$scratch/out/slurm-bandprofile-$stats.out" ||
  fail "bandprofile.out's summary differs between the Slurm job and process-snapshots"
echo "cluster test: the Slurm jobs' stats-output equals the serial run's ($(wc -c <"$scratch/out/stats-output") bytes)" >&2

# Snapshot names that look like an option or hold a newline, through
# sbatch and the jobs, with --to and --profile; vof-distance and
# vof-profile are here test doubles of their command lines only, which note
# their arguments (NUL-separated) and write a plausible result.
doubles=$scratch/doubles
mkdir -p "$doubles"
printf '%s\n' '#!/bin/bash' "# Test double: vof-distance's command line only." \
  "printf '%s\\0' \"\$@\" >vof-distance.args" "printf '1 0 0 1 -0.01\\n' >output" \
  >"$doubles/vof-distance"
printf '%s\n' '#!/bin/bash' "# Test double: vof-profile's command line only." \
  "printf '%s\\0' \"\$@\" >\"\$(dirname \"\$0\")/vof-profile.args\"" \
  "while [ \$# -gt 0 ]; do [ \"\$1\" = -o ] && echo profile >\"\$2\"; shift; done" \
  >"$doubles/vof-profile"
chmod +x "$doubles/vof-distance" "$doubles/vof-profile"
odd=("$scratch/odd/-x" "$scratch/odd/new
line" "$scratch/odd/-")
for dir in "${odd[@]}"; do
  mkdir -p "$dir"
  cp "${snapshots[0]}/input" "$dir/input"
done
read -r array stats < <("$source_dir/tools/slurm/submit-snapshots" --bin "$doubles" --to surface \
  --profile 0:1:4 -o "$scratch/out-odd" --cpus-per-task 1 --mem 512M \
  "$z_spacing" "$max_distance" "$half_width" "$distance_scale" "${odd[@]}")
final=$(wait_for_job "$stats")
[ "$final" = "COMPLETED " ] || fail "the profile job over odd names ended '$final'"
for dir in "${odd[@]}"; do
  mapfile -d '' words <"$dir/vof-distance.args"
  [ "${words[*]}" = "--to surface $max_distance" ] || fail "vof-distance in '$dir' got: ${words[*]}"
done
mapfile -d '' words <"$doubles/vof-profile.args"
[ "${words[*]:0:3}" = "--edges 0:1:4 -o" ] || fail "vof-profile got: ${words[*]}"
[ ${#words[@]} = 7 ] || fail "vof-profile got ${#words[@]} words: ${words[*]}"
for k in 0 1 2; do
  [ "${words[4 + k]}" = "${odd[k]}/output" ] || fail "vof-profile's file $k is '${words[4 + k]}'"
done
[ "$(cat "$scratch/out-odd/profile.tsv")" = profile ] || fail "no profile.tsv from the profile job"
echo "cluster test: odd names, --to and --profile reach the programs whole" >&2

# A snapshot that gapfinder.out cannot read fails its task; the statistics
# job is then cancelled rather than left waiting, and writes nothing.
mkdir -p "$scratch/bad/input"
read -r array stats < <("$source_dir/tools/slurm/submit-snapshots" --bin "$bin_dir" -o "$scratch/out-bad" \
  --cpus-per-task 1 --mem 512M \
  "$z_spacing" "$max_distance" "$half_width" "$distance_scale" "${snapshots[0]}" "$scratch/bad")
final=$(wait_for_job "$stats")
[ "$final" = "CANCELLED " ] || fail "after a failed snapshot the bandprofile job ended '$final', not cancelled"
case $(job_states "$array") in *FAILED*) ;; *) fail "the array with a bad snapshot ended $(job_states "$array")" ;; esac
[ ! -e "$scratch/out-bad/stats-output" ] || fail "a stats-output was written after a failed snapshot"
grep -q "gapfinder.out failed in $scratch/bad" "$scratch"/out-bad/slurm-gapfinder-*_1.out ||
  fail "the failed task's log does not name its snapshot"
echo "cluster test: a failed snapshot fails the array and cancels the statistics job" >&2
