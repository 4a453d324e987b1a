# Feeds the size-text check one sample file per row of texts.txt and says which rows it judged
# wrongly: every other way to write a byte size refused, the look-alikes let pass.
#   cmake -DTRV_SOURCE_DIR=<tree> -DTRV_WORK=<scratch folder> -P tests/sizetexts/TextTable.cmake
cmake_policy(VERSION 3.20)
include(${TRV_SOURCE_DIR}/cmake/SizeTexts.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../CheckTable.cmake)
trv_check_table(${CMAKE_CURRENT_LIST_DIR}/texts.txt "size-text" _trv_size_texts_in foundation/Sample.cpp)
