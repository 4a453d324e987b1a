# Files of the machine are reached only through the layer's confined access
# (platform/MachineFiles), and the few host files the program owns through platform/HostFiles.
# This check refuses Qt's and the C library's file calls everywhere else in the program's sources.
#
# Files still being moved onto the confined access are listed in cmake/file-calls-pending.txt with
# the number of calls they hold: a listed file may only lose calls (its line is then lowered), a
# file not listed may hold none. Tests, benchmarks and build tools are not the program and are
# not checked.
#
# Used at configure time (trv_check_file_calls) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> [-DTRV_PENDING=<list>] [-DTRV_WRITE_PENDING=<list>] -P cmake/FileCalls.cmake

# Qt classes that touch the disk, POSIX calls in their global form (::open), stdio and streams.
set(_trv_file_call_regex
  "(QFile[ (<&*]|QFile::(remove|rename|copy|exists|link|setPermissions|permissions|resize|moveToTrash|symLinkTarget)|QSaveFile|QDirIterator|QTemporaryFile|QLockFile|QFileInfo|QDir[ (]|QDir::(mkpath|rmpath|exists|remove|rename|setCurrent|home|temp|current|root|entryList|entryInfoList)|[^A-Za-z0-9_]::(open|openat|creat|unlink|unlinkat|rename|renameat|renameat2|mkdir|mkdirat|rmdir|opendir|fdopendir|stat|lstat|fstatat|statx|chmod|fchmodat|chown|lchown|truncate|symlink|symlinkat|link|linkat|readlink|readlinkat|realpath|access|faccessat|utimensat|mknod)[ ]*\\(|fopen[ ]*\\(|std::[io]?fstream|std::filesystem|[^A-Za-z0-9_.>:~](unlink|unlinkat|renameat|renameat2|mkdir|mkdirat|rmdir|opendir|fdopendir|lstat|fstatat|statx|chmod|fchmodat|chown|lchown|fchownat|truncate|symlink|symlinkat|linkat|readlink|readlinkat|realpath|faccessat|utimensat|mknod|openat|openat2|creat)[ ]*\\()")

# The only places of the program where file calls stand: the confined access itself and the
# named exception for the program's own host files.
# The driver host is a program of its own without Qt or the layer: it reaches /proc and its own
# socket, never a file of the machine.
set(_trv_file_call_owners platform/MachineFiles.cpp platform/HostFiles.cpp
    driver/host/DeviceServer.cpp driver/host/ProcPoller.cpp driver/host/main.cpp)

# Sources of the program below Root, relative to it.
function(_trv_program_sources root out)
  set(files)
  foreach(dir platform foundation cleaners management tweaks drivetools sysinfo shell previous driver)
    file(GLOB_RECURSE found RELATIVE ${root} ${root}/${dir}/*.cpp ${root}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX "(^|/)(tests|fuzz)/")
  list(FILTER files EXCLUDE REGEX "(^|/)tools/(skingen)/")
  list(REMOVE_ITEM files ${_trv_file_call_owners})
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Calls in one file; comments and includes aside.
function(_trv_file_calls_in path out)
  file(READ ${path} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "${_trv_file_call_regex}" hits "${text}")
  list(LENGTH hits n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# Fails the configure step with every file that holds more calls than it may.
function(trv_check_file_calls root pending_list)
  set(allowed_files)
  if(EXISTS ${pending_list})
    file(STRINGS ${pending_list} lines REGEX "^[^#]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ ]+) ([0-9]+)$")
        set(_allowed_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
        list(APPEND allowed_files ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  _trv_program_sources(${root} files)
  set(wrong)
  foreach(f IN LISTS files)
    _trv_file_calls_in(${root}/${f} n)
    set(may 0)
    if(DEFINED _allowed_${f})
      set(may ${_allowed_${f}})
    endif()
    if(n GREATER may)
      if(may EQUAL 0)
        list(APPEND wrong "${f}: ${n} file call(s) outside the layer's confined access")
      else()
        list(APPEND wrong "${f}: ${n} file call(s), ${may} still allowed while it moves onto the confined access")
      endif()
    elseif(n LESS may)
      # The list stays tight, so no call can come back in the room one left.
      list(APPEND wrong "${f}: ${n} file call(s) now, listed with ${may}: lower its line in the pending list")
    endif()
  endforeach()
  foreach(f IN LISTS allowed_files)
    if(NOT EXISTS ${root}/${f})
      list(APPEND wrong "${f}: listed as pending but gone: remove its line")
    endif()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " text)
    message(FATAL_ERROR "Machine files are reached only through platform/MachineFiles:\n  ${text}\n"
                        "Use the layer's confined access (or platform/HostFiles for the program's own host files).")
  endif()
endfunction()

# Writes the list of files that still hold calls, with their counts.
function(trv_write_file_calls_pending root pending_list)
  _trv_program_sources(${root} files)
  set(text "# Files still moving onto the confined access, with the file calls they hold (may only go down).\n")
  foreach(f IN LISTS files)
    _trv_file_calls_in(${root}/${f} n)
    if(n GREATER 0)
      string(APPEND text "${f} ${n}\n")
    endif()
  endforeach()
  file(WRITE ${pending_list} "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT TRV_SOURCE_DIR)
    message(FATAL_ERROR "TRV_SOURCE_DIR is not set")
  endif()
  if(TRV_WRITE_PENDING)
    trv_write_file_calls_pending(${TRV_SOURCE_DIR} ${TRV_WRITE_PENDING})
  else()
    if(NOT TRV_PENDING)
      set(TRV_PENDING ${TRV_SOURCE_DIR}/cmake/file-calls-pending.txt)
    endif()
    trv_check_file_calls(${TRV_SOURCE_DIR} ${TRV_PENDING})
  endif()
endif()
