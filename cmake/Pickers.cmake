# Folders and files of the machine are picked only through foundation/quib_folderpicker (the
# machine's own picker, which opens at the machine's drives and answers Windows paths). Qt's
# file dialog and its file system model show the host's folders and host paths, so the program's
# sources may not use them; tests, benchmarks and build tools are not the program.
#
# Used at configure time (trv_check_pickers) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/Pickers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_picker_classes "QFileDialog|QFileSystemModel")
set(_trv_picker_use "(^|[^A-Za-z0-9_])(${_trv_picker_classes})([^A-Za-z0-9_]|$)")

# Uses in one file, and the lines they stand on; comments aside.
function(_trv_pickers_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_picker_use)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_pickers root)
  trv_counted_check(ROOT ${root} COUNT _trv_pickers_in
    DIRS platform foundation cleaners management tweaks drivetools sysinfo shell previous driver
    WHAT "use(s) of Qt's file dialog"
    TITLE "Folders and files are picked only through foundation/quib_folderpicker")
endfunction()

trv_check_as_script(trv_check_pickers)
