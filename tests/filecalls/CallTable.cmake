# Feeds the file-call check one sample file per row of calls.txt and says which rows it judged
# wrongly: every way to a file must be refused, and the look-alikes beside them let pass. A row
# "header || code" declares a member in the sample's header.
#   cmake -DTRV_SOURCE_DIR=<tree> -DTRV_WORK=<scratch folder> -P tests/filecalls/CallTable.cmake
cmake_policy(VERSION 3.20)
include(${TRV_SOURCE_DIR}/cmake/FileCalls.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../CheckTable.cmake)
trv_check_table(${CMAKE_CURRENT_LIST_DIR}/calls.txt "file-call" _trv_file_calls_in foundation/Sample.cpp HEADERS)
