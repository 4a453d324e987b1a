# A step's registry changes count by the save of each one's own hive, through RegistryChanges
# (foundation/RegistryChanges) only: it ties each item to its hive and takes back those whose
# hive did not save. Taking done items back by hand (StepOutcome::undone) counts them by some
# other save, so the modules may not call it.
#
# Used at configure time (trv_check_registry_counts) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/RegistryCounts.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_rc_undone "(\\.|->)[ \t\n]*undone[ \t\n]*\\(")

# Uses in one file, and the lines they stand on; comments aside.
function(_trv_registry_counts_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_rc_undone)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_registry_counts root)
  trv_counted_check(ROOT ${root} COUNT _trv_registry_counts_in
    DIRS foundation cleaners management tweaks drivetools sysinfo shell previous driver
    OWNERS foundation/RegistryChanges.cpp foundation/StepOutcome.cpp
    WHAT "call(s) taking done items back by hand"
    TITLE "Registry changes count by their own hive's save, through RegistryChanges only"
    HINT "Count a registry change with RegistryChanges::done and confirm it with RegistryChanges::confirm.")
endfunction()

trv_check_as_script(trv_check_registry_counts)
