# The benchmarks stop and start their clock through bench::pause and bench::resume only: after a
# failed round the library aborts the whole binary on a clock touched before the loop's next
# check, and every later figure is lost with it.
#
# Used at configure time (trv_check_bench_clock) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/BenchClock.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_bench_clock_use "(\\.|->)[ \t]*(PauseTiming|ResumeTiming)[ \t]*\\(")

# Uses in one file, and the lines they stand on; comments aside.
function(_trv_bench_clock_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_bench_clock_use)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_bench_clock root)
  trv_counted_check(ROOT ${root} COUNT _trv_bench_clock_in
    DIRS bench
    OWNERS bench/BenchFigures.h
    WHAT "clock call(s) that abort after a failed round"
    TITLE "The benchmarks stop their clock through bench::pause and bench::resume only")
endfunction()

trv_check_as_script(trv_check_bench_clock)
