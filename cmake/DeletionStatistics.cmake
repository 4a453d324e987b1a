# A deletion is counted in the statistics from its step's record only, through
# stats::Stats_AddDeletion (foundation/stats): a counter kept beside the record (Stat_Deleted...,
# Stat_Errors_not_Deleted) or a deletion's counter written by hand can say what the machine did
# not take, so the modules may hold neither.
#
# Used at configure time (trv_check_deletion_statistics) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/DeletionStatistics.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_ds_counter "[^A-Za-z0-9_]Stat_(Deleted[A-Za-z0-9_]*|Errors_not_Deleted|ValuesDeleted|KeysDeleted)[^A-Za-z0-9_]")
set(_trv_ds_written "Stats_Add[ \t\n]*\\([ \t\n]*(u|QStringLiteral[ \t\n]*\\([ \t\n]*)?\"(Files_deleted|Folders_deleted|Registry_ValuesDeleted|Registry_KeysDeleted|DBEntries_deleted|Deleted_Bytes|IC_TotalObjectsDeleted)\"")

# Uses in one file, and the lines they stand on; comments aside.
function(_trv_deletion_statistics_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_ds_counter _trv_ds_written)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_deletion_statistics root)
  trv_counted_check(ROOT ${root} COUNT _trv_deletion_statistics_in
    DIRS foundation cleaners management tweaks drivetools sysinfo shell previous driver bench
    OWNERS foundation/stats.cpp
    WHAT "count(s) of a deletion kept beside its record"
    TITLE "A deletion is counted in the statistics from its record only"
    HINT "Note what the machine took in the step's StepOutcome (with its Kind) and let stats::Stats_AddDeletion count it.")
endfunction()

trv_check_as_script(trv_check_deletion_statistics)
