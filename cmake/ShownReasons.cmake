# A window says why the machine refused something in the interface's language: it turns a
# Windows error code into words through StepOutcome::shownReason only (its log lines through
# StepOutcome::reasonOf, the layer's English words every reader of a log shares). This check
# refuses, in the windows and pages (files named Form... or ...Page..., engines named nogui_...
# aside), the calls that hand out the layer's English text of a code: OsInfo::errorText and the
# older helpers that wrap it (Get_ErrorText, Get_LastErrorText).
#
# Used at configure time (trv_check_shown_reasons) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/ShownReasons.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_sr_layer_text "OsInfo[ \t]*::[ \t]*errorText[ \t]*\\(")
set(_trv_sr_wrapper "(^|[^A-Za-z0-9_])(Get_ErrorText|Get_LastErrorText)[ \t]*\\(")

# A window or a page, by its file's name.
function(_trv_shown_reasons_judged path out)
  get_filename_component(name ${path} NAME)
  if(name MATCHES "^nogui_")
    set(${out} FALSE PARENT_SCOPE)
  elseif(name MATCHES "^Form" OR name MATCHES "Page")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Calls in one file, and the lines they stand on; comments aside, files that are no window none.
function(_trv_shown_reasons_in path out out_lines)
  _trv_shown_reasons_judged(${path} judged)
  if(NOT judged)
    set(${out} 0 PARENT_SCOPE)
    set(${out_lines} "" PARENT_SCOPE)
    return()
  endif()
  trv_count_in_code(${path} n lines _trv_sr_layer_text _trv_sr_wrapper)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_shown_reasons root)
  trv_counted_check(ROOT ${root} COUNT _trv_shown_reasons_in
    DIRS foundation cleaners management tweaks drivetools sysinfo shell previous driver
    WHAT "call(s) for the layer's English error text"
    TITLE "A window says an error code through StepOutcome::shownReason only"
    HINT "Show StepOutcome::shownReason(code), and say StepOutcome::reasonOf(code) in a log line.")
endfunction()

trv_check_as_script(trv_check_shown_reasons)
