# Folders and files of the machine are picked only through foundation/quib_folderpicker (the
# machine's own picker, which opens at the machine's drives and answers Windows paths). Qt's
# file dialog and its file system model show the host's folders and host paths, so the program's
# sources may not use them; tests, benchmarks and build tools are not the program.
#
# Used at configure time (trv_check_pickers) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/Pickers.cmake

set(_trv_picker_classes "QFileDialog|QFileSystemModel")

function(trv_check_pickers root)
  set(files)
  foreach(dir platform foundation cleaners management tweaks drivetools sysinfo shell previous driver)
    file(GLOB_RECURSE found RELATIVE ${root} ${root}/${dir}/*.cpp ${root}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX "(^|/)(tests|fuzz)/")
  list(SORT files)
  set(wrong)
  foreach(f IN LISTS files)
    file(READ ${root}/${f} text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(${_trv_picker_classes})([^A-Za-z0-9_]|$)" hits "${text}")
    list(LENGTH hits n)
    if(n GREATER 0)
      list(APPEND wrong "${f}: ${n} use(s) of Qt's file dialog")
    endif()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " text)
    message(FATAL_ERROR "Folders and files are picked only through foundation/quib_folderpicker:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT TRV_SOURCE_DIR)
    message(FATAL_ERROR "TRV_SOURCE_DIR is not set")
  endif()
  trv_check_pickers(${TRV_SOURCE_DIR})
endif()
