# The allocator's settings and the system's page advice are set in one place, platform/LargePages:
# a tuning spread over the program
# cannot be weighed against the benchmark that keeps it. Tests, benchmarks and build tools are not
# the program.
#
# Used at configure time (trv_check_heap_tuning) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/HeapTuning.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_heap_calls "madvise|posix_madvise|mallopt|malloc_trim|mallinfo|mallinfo2|sbrk|brk")
set(_trv_heap_use "(^|[^A-Za-z0-9_.>:])(::)?(${_trv_heap_calls})[ \t]*\\(")

# Uses in one file, and the lines they stand on; comments aside.
function(_trv_heap_tuning_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_heap_use)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_heap_tuning root)
  trv_counted_check(ROOT ${root} COUNT _trv_heap_tuning_in
    DIRS platform foundation cleaners management tweaks drivetools sysinfo shell previous driver
    OWNERS platform/LargePages.cpp
    WHAT "call(s) that tune the allocator or advise the system on pages"
    TITLE "The allocator and page advice are set in platform/LargePages only")
endfunction()

trv_check_as_script(trv_check_heap_tuning)
