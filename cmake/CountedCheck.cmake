# One way for the source checks that count what a file may not hold (file calls outside the layer,
# size texts of their own, Qt's file dialog): each check says which files it reads and how it
# counts one file; this file lists the files, finds the lines, keeps the pending list and words
# the refusal.
#
# A pending list holds "<file> <count>" lines ('#' starts a comment): a listed file may hold that
# many and no more. The list only shrinks: a file that holds fewer than its line says, a line for a
# file that is gone or not checked, and a line that is not "<file> <count>" are refused too, so no
# place can come back into the room one left.
include_guard(GLOBAL)

# The program's sources below root (relative to it) in the DIRS, without tests and fuzzers, without
# what matches an EXCLUDE expression and without the OWNERS (the one place for what a check
# refuses elsewhere).
function(_trv_counted_files root out)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;OWNERS" ${ARGN})
  set(files)
  foreach(dir IN LISTS A_DIRS)
    file(GLOB_RECURSE found RELATIVE ${root} ${root}/${dir}/*.cpp ${root}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX "(^|/)(tests|fuzz)/")
  foreach(expression IN LISTS A_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${expression}")
  endforeach()
  if(A_OWNERS)
    list(REMOVE_ITEM files ${A_OWNERS})
  endif()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(_trv_line_breaks text out)
  string(REGEX REPLACE "[^\n]" "" breaks "${text}")
  string(LENGTH "${breaks}" n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# Counts the matches in the text held by text_var of the expressions held by the variables named
# after out_lines, and the lines they stand on (each once, in order). Text and expressions are
# matched with every ';' made a '}' (both end a statement), so no match holds CMake's list
# separator; line breaks must be kept where the file has them.
#   trv_count_matches(<text_var> <out_count> <out_lines> <expression_var>...)
function(trv_count_matches text_var out_count out_lines)
  string(REPLACE ";" "}" text "${${text_var}}")
  set(n 0)
  set(lines)
  foreach(name IN LISTS ARGN)
    string(REPLACE ";" "}" expression "${${name}}")
    string(REGEX MATCHALL "${expression}" hits "${text}")
    list(LENGTH hits found)
    if(found EQUAL 0)
      continue()
    endif()
    math(EXPR n "${n} + ${found}")
    # The matches come in order and never overlap: each is looked for after the one before.
    set(rest "${text}")
    set(line 1)
    foreach(hit IN LISTS hits)
      string(FIND "${rest}" "${hit}" at)
      if(at LESS 0)
        break()
      endif()
      # A match may start with what leads into it (a break, a bracket); its line is the word's.
      string(REGEX MATCH "^[^A-Za-z0-9_\"]+" lead "${hit}")
      string(SUBSTRING "${rest}" 0 ${at} before)
      _trv_line_breaks("${before}${lead}" k)
      math(EXPR hitLine "${line} + ${k}")
      list(APPEND lines ${hitLine})
      string(LENGTH "${hit}" length)
      math(EXPR end "${at} + ${length}")
      string(SUBSTRING "${rest}" 0 ${end} passed)
      _trv_line_breaks("${passed}" k)
      math(EXPR line "${line} + ${k}")
      string(SUBSTRING "${rest}" ${end} -1 rest)
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES lines)
  list(SORT lines COMPARE NATURAL)
  set(${out_count} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

# What is wrong with the files against the pending list, one line each (empty: nothing).
#   trv_counted_verdicts(<out> ROOT <dir> DIRS <folder>... [EXCLUDE <regex>...] [OWNERS <file>...]
#                        COUNT <function> WHAT <text> [PENDING <list>])
# The files read are the program's sources in the DIRS below ROOT, without tests and fuzzers, what
# an EXCLUDE expression matches and the OWNERS. COUNT is called as
# <function>(<path> <out_count> <out_lines>); WHAT says what one counted place is ("file call(s)
# outside the layer's confined access"). Without PENDING, or where the list is missing, no file
# may hold any.
function(trv_counted_verdicts out)
  cmake_parse_arguments(A "" "ROOT;COUNT;WHAT;PENDING" "DIRS;EXCLUDE;OWNERS" ${ARGN})
  _trv_counted_files(${A_ROOT} A_FILES DIRS ${A_DIRS} EXCLUDE ${A_EXCLUDE} OWNERS ${A_OWNERS})
  set(wrong)
  set(listed)
  set(pendingName "the pending list")
  if(A_PENDING)
    get_filename_component(pendingName ${A_PENDING} NAME)
  endif()
  if(A_PENDING AND EXISTS ${A_PENDING})
    file(STRINGS ${A_PENDING} entries REGEX "^[^#]")
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^([^ ]+) ([0-9]+)$")
        set(_may_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
        list(APPEND listed ${CMAKE_MATCH_1})
      elseif(NOT entry MATCHES "^[ \t]*$")
        list(APPEND wrong "${pendingName}: \"${entry}\" is not a \"<file> <count>\" line: mend or remove it")
      endif()
    endforeach()
  endif()
  foreach(f IN LISTS A_FILES)
    cmake_language(CALL ${A_COUNT} ${A_ROOT}/${f} n lines)
    set(may 0)
    if(DEFINED _may_${f})
      set(may ${_may_${f}})
    endif()
    list(JOIN lines ", " at)
    if(lines MATCHES ";")
      set(at "lines ${at}")
    else()
      set(at "line ${at}")
    endif()
    if(n GREATER may)
      if(may EQUAL 0)
        list(APPEND wrong "${f}: ${n} ${A_WHAT}, at ${at}")
      else()
        list(APPEND wrong "${f}: ${n} ${A_WHAT}, ${may} still allowed by ${pendingName}, at ${at}")
      endif()
    elseif(DEFINED _may_${f} AND n EQUAL 0)
      list(APPEND wrong "${f}: holds none now, listed with ${may} in ${pendingName}: remove its line")
    elseif(n LESS may)
      list(APPEND wrong "${f}: holds ${n} now, listed with ${may} in ${pendingName}: lower its line")
    endif()
  endforeach()
  foreach(f IN LISTS listed)
    list(FIND A_FILES ${f} read)
    if(NOT EXISTS ${A_ROOT}/${f})
      list(APPEND wrong "${f}: listed in ${pendingName} but gone: remove its line")
    elseif(read LESS 0)
      list(APPEND wrong "${f}: listed in ${pendingName} but not a file this check reads: remove its line")
    endif()
  endforeach()
  set(${out} "${wrong}" PARENT_SCOPE)
endfunction()

# Fails the configure step (or the script) naming each file that holds more than it may, and
# each line of the pending list that no longer holds. Takes trv_counted_verdicts' arguments and
#   TITLE <what the rule is> [HINT <what to do instead>]
function(trv_counted_check)
  cmake_parse_arguments(A "" "TITLE;HINT" "" ${ARGN})
  trv_counted_verdicts(wrong ${A_UNPARSED_ARGUMENTS})
  if(wrong)
    list(JOIN wrong "\n  " text)
    if(A_HINT)
      string(APPEND text "\n${A_HINT}")
    endif()
    message(FATAL_ERROR "${A_TITLE}:\n  ${text}")
  endif()
endfunction()

# Writes a pending list that allows each file what it holds now.
#   trv_write_counted_pending(<list> ROOT <dir> DIRS <folder>... [EXCLUDE <regex>...]
#                             [OWNERS <file>...] COUNT <function> HEADER <comment line>)
function(trv_write_counted_pending pending_list)
  cmake_parse_arguments(A "" "ROOT;COUNT;HEADER" "DIRS;EXCLUDE;OWNERS" ${ARGN})
  _trv_counted_files(${A_ROOT} A_FILES DIRS ${A_DIRS} EXCLUDE ${A_EXCLUDE} OWNERS ${A_OWNERS})
  set(text "# ${A_HEADER}\n")
  foreach(f IN LISTS A_FILES)
    cmake_language(CALL ${A_COUNT} ${A_ROOT}/${f} n lines)
    if(n GREATER 0)
      string(APPEND text "${f} ${n}\n")
    endif()
  endforeach()
  file(WRITE ${pending_list} "${text}")
endfunction()

# The script side of a check with a pending list:
#   cmake -DTRV_SOURCE_DIR=<tree> [-DTRV_PENDING=<list>] [-DTRV_WRITE_PENDING=<list>] -P <check>.cmake
# runs check(<tree> <list>), or write(<tree> <list>) with TRV_WRITE_PENDING; the list is
# default_pending below the tree unless TRV_PENDING names one.
function(trv_counted_script check write default_pending)
  if(NOT TRV_SOURCE_DIR)
    message(FATAL_ERROR "TRV_SOURCE_DIR is not set")
  endif()
  if(TRV_WRITE_PENDING)
    cmake_language(CALL ${write} ${TRV_SOURCE_DIR} ${TRV_WRITE_PENDING})
    return()
  endif()
  set(pending ${TRV_SOURCE_DIR}/${default_pending})
  if(TRV_PENDING)
    set(pending ${TRV_PENDING})
  endif()
  cmake_language(CALL ${check} ${TRV_SOURCE_DIR} ${pending})
endfunction()

# The matches of the expressions (the names of variables holding them) in one file of code,
# comments aside, and the lines they stand on: the count function of most checks.
function(trv_count_in_code path out out_lines)
  file(READ ${path} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  trv_count_matches(text n lines ${ARGN})
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

# A check's file run as a script (cmake -DTRV_SOURCE_DIR=<tree> -P <file>) judges that tree
# with Check.
macro(trv_check_as_script check)
  if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT TRV_SOURCE_DIR)
      message(FATAL_ERROR "TRV_SOURCE_DIR is not set")
    endif()
    cmake_language(CALL ${check} ${TRV_SOURCE_DIR})
  endif()
endmacro()
