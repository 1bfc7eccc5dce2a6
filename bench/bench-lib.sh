# Shared by the benchmarks in bench/: timing with exit codes checked, medians, a settled page
# cache, and pairs of variants run in alternating order. Source it after setting WORK.

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
ratio() { echo "$1 / $2" | bc -l; }

# Runs a command with its output discarded and prints the seconds it took; a command that
# fails stops the benchmark with its output, so no failed run is ever timed as a fast one.
timeit() {
  local t0 t1 rc=0
  t0=$(now)
  "$@" >"$WORK/.out" 2>&1 || rc=$?
  t1=$(now)
  if [ "$rc" -ne 0 ]; then
    echo "benchmark stopped: exit code $rc from: $*" >&2
    tail -5 "$WORK/.out" >&2
    return 1
  fi
  echo "$t1 - $t0" | bc -l
}

# The page cache dropped where the kernel lets us; CACHE says which.
CACHE=dropped
{ sync; echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null || CACHE="kept (drop_caches is not writable here)"

# Memory that was freed may have been handed back to the host of a virtual machine (free page
# reporting), and the first write into such a page then costs a host fault: writing 4 GiB into
# the page cache took 1.6 s or 5.3 s depending on how much memory the step before had touched,
# whatever the tool. So before each timed step as much memory as the step may write is touched
# and released again, and every variant writes into memory in the same state.
prime() { # bytes
  local avail bytes
  avail=$(awk '/^MemAvailable:/ {printf "%d\n", $2 * 1024}' /proc/meminfo)
  [ -n "$avail" ] || return 0
  bytes=$(( $1 < avail - (1 << 30) ? $1 : avail - (1 << 30) ))
  [ "$bytes" -le 0 ] || dd if=/dev/zero of=/dev/null bs="$bytes" count=1 iflag=fullblock status=none
}

# cold: everything written is on the medium and the page cache is dropped.
# warm FILE...: the same, then the files are read once, so the step reads them from memory.
settle() { # cold|warm [FILE...]
  local how=$1; shift
  sync
  if [ "$CACHE" = dropped ]; then echo 3 >/proc/sys/vm/drop_caches; fi
  if [ "$how" = warm ] && [ $# -gt 0 ]; then cat "$@" >/dev/null; fi
  prime "${PRIME_BYTES:-0}"
}

# Checks that a fixture has exactly the size it should; a broken source (a /dev/zero that
# gives nothing, a full disk) must not silently give a tiny disc.
check_size() { # file bytes
  local got
  got=$(stat -c %s "$1")
  [ "$got" -eq "$2" ] || { echo "fixture $1 has $got bytes, not $2" >&2; exit 1; }
}

# Order of a pair in run number n: the first variant first in odd runs, second first in even
# runs, so that neither always pays or profits for coming first.
pair_order() { # n a b
  if [ $(( $1 % 2 )) -eq 1 ]; then echo "$2 $3"; else echo "$3 $2"; fi
}
