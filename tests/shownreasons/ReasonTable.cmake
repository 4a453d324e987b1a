# Feeds the shown-reason check one sample file per row of reasons.txt and says which rows it
# judged wrongly: every call that shows the layer's English error text in a window or a page
# refused, the look-alikes and the engines let pass.
#   cmake -DTRV_SOURCE_DIR=<tree> -DTRV_WORK=<scratch folder> -P tests/shownreasons/ReasonTable.cmake
cmake_policy(VERSION 3.20)
include(${TRV_SOURCE_DIR}/cmake/ShownReasons.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../CheckTable.cmake)

function(_trv_count_shown_reasons sample out)
  _trv_shown_reasons_in(${sample} n lines)
  set(${out} ${n} PARENT_SCOPE)
endfunction()
trv_check_table(${CMAKE_CURRENT_LIST_DIR}/reasons.txt "shown-reason" _trv_count_shown_reasons cleaners NAMED)
