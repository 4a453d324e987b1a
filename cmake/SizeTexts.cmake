# A size in bytes is written by foundation/ShownText's Bytes() only, so a drive or a file reads
# the same in every window: one unit, one rounding. This check refuses the other ways in the
# program's sources: ShownText::Size with a byte unit, and text literals that put a byte unit
# after a number ("12 MB", u" GB"_s, u"KB"_s).
#
# Files that still write sizes their own way are listed in cmake/size-texts-pending.txt with the
# number of such places: a listed file may only lose places (its line is then lowered), a file not
# listed may hold none. The layer (platform/) is not checked: its tools answer in the words of the
# Windows programs they stand for. Tests and benchmarks are not the program.
#
# Used at configure time (trv_check_size_texts) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> [-DTRV_PENDING=<list>] [-DTRV_WRITE_PENDING=<list>] -P cmake/SizeTexts.cmake

set(_trv_st_units "B|KB|MB|GB|TB|PB|Bytes")
# ShownText::Size called with a byte unit.
set(_trv_st_size_call "ShownText::Size[ \t]*\\([^;]*\"(${_trv_st_units})\"")
# A literal that writes a byte unit after a space ("252 GB", " MB (", " KB)"); a rate (MB/sec),
# a name with a size in it ("EVO 500GB") and a name that starts with one ("PB_Protocol") pass.
set(_trv_st_unit_after "\"[^\"\n]* (KB|MB|GB|TB|PB)([^A-Za-z0-9_/\"\n][^\"\n]*)?\"")
# A text that is a byte unit alone (u"MB"_s beside a number); a country code in a table passes,
# and so does "PB", the profile booster's name in its keys (no window writes petabytes alone).
set(_trv_st_unit_alone "(u|QStringLiteral\\(|QLatin1String\\()\"(KB|MB|GB|TB)\"")
set(_trv_size_text_checks _trv_st_size_call _trv_st_unit_after _trv_st_unit_alone)

set(_trv_size_text_owners foundation/ShownText.cpp foundation/ShownText.h)

function(_trv_size_text_sources root out)
  set(files)
  foreach(dir foundation cleaners management tweaks drivetools sysinfo shell previous driver)
    file(GLOB_RECURSE found RELATIVE ${root} ${root}/${dir}/*.cpp ${root}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX "(^|/)(tests|fuzz)/")
  list(FILTER files EXCLUDE REGEX "^foundation/tools/")
  list(REMOVE_ITEM files ${_trv_size_text_owners})
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Places in one file; comments and includes aside.
function(_trv_size_texts_in path out)
  file(READ ${path} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
  # A caption that names the unit an entry takes ("Puffer in KB:") writes no size.
  string(REGEX REPLACE " in (KB|MB|GB|TB)([^A-Za-z0-9])" " in unit\\2" text "${text}")
  # CMake lists split at ';': a statement's end stays one for the call's match.
  string(REPLACE ";" "}" text "${text}")
  set(n 0)
  foreach(check IN LISTS _trv_size_text_checks)
    string(REPLACE ";" "}" expression "${${check}}")
    string(REGEX MATCHALL "${expression}" hits "${text}")
    list(LENGTH hits found)
    math(EXPR n "${n} + ${found}")
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

function(trv_check_size_texts root pending_list)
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
  _trv_size_text_sources(${root} files)
  set(wrong)
  foreach(f IN LISTS files)
    _trv_size_texts_in(${root}/${f} n)
    set(may 0)
    if(DEFINED _allowed_${f})
      set(may ${_allowed_${f}})
    endif()
    if(n GREATER may)
      list(APPEND wrong "${f}: ${n} size text(s) written its own way, ${may} allowed")
    elseif(n LESS may)
      list(APPEND wrong "${f}: ${n} size text(s) now, listed with ${may}: lower its line in the pending list")
    endif()
  endforeach()
  foreach(f IN LISTS allowed_files)
    if(NOT EXISTS ${root}/${f})
      list(APPEND wrong "${f}: listed as pending but gone: remove its line")
    endif()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " text)
    message(FATAL_ERROR "Sizes in bytes are written by ShownText::Bytes only:\n  ${text}\n")
  endif()
endfunction()

function(trv_write_size_texts_pending root pending_list)
  _trv_size_text_sources(${root} files)
  set(text "# Files that still write sizes their own way, with the places they hold (may only go down).\n")
  foreach(f IN LISTS files)
    _trv_size_texts_in(${root}/${f} n)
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
    trv_write_size_texts_pending(${TRV_SOURCE_DIR} ${TRV_WRITE_PENDING})
  else()
    if(NOT TRV_PENDING)
      set(TRV_PENDING ${TRV_SOURCE_DIR}/cmake/size-texts-pending.txt)
    endif()
    trv_check_size_texts(${TRV_SOURCE_DIR} ${TRV_PENDING})
  endif()
endif()
