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
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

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

# Places in one file, and the lines they stand on (optional third argument); comments and
# includes aside.
function(_trv_size_texts_in path out)
  file(READ ${path} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
  # A caption that names the unit an entry takes ("Puffer in KB:") writes no size.
  string(REGEX REPLACE " in (KB|MB|GB|TB)([^A-Za-z0-9])" " in unit\\2" text "${text}")
  trv_count_matches(text n lines ${_trv_size_text_checks})
  set(${out} ${n} PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} "${lines}" PARENT_SCOPE)
  endif()
endfunction()

# The program's sources above the layer, without ShownText itself, counted place by place.
set(_trv_size_text_rule
  DIRS foundation cleaners management tweaks drivetools sysinfo shell previous driver
  EXCLUDE "^foundation/tools/"
  OWNERS ${_trv_size_text_owners}
  COUNT _trv_size_texts_in)

function(trv_check_size_texts root pending_list)
  trv_counted_check(ROOT ${root} PENDING ${pending_list} ${_trv_size_text_rule}
    WHAT "size text(s) written their own way"
    TITLE "Sizes in bytes are written by ShownText::Bytes only")
endfunction()

function(trv_write_size_texts_pending root pending_list)
  trv_write_counted_pending(${pending_list} ROOT ${root} ${_trv_size_text_rule}
    HEADER "Files that still write sizes their own way, with the places they hold (may only go down).")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  trv_counted_script(trv_check_size_texts trv_write_size_texts_pending cmake/size-texts-pending.txt)
endif()
