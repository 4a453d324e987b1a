# Feeds the language-text check one sample file per row of texts.txt and says which rows it
# judged wrongly: every raw read of a language file's lines refused, the look-alikes let pass.
#   cmake -DTRV_SOURCE_DIR=<tree> -DTRV_WORK=<scratch folder> -P tests/languagetexts/TextTable.cmake
cmake_policy(VERSION 3.20)
include(${TRV_SOURCE_DIR}/cmake/LanguageTexts.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../CheckTable.cmake)

function(_trv_count_language_texts sample out)
  _trv_language_texts_in(${sample} n lines)
  set(${out} ${n} PARENT_SCOPE)
endfunction()
trv_check_table(${CMAKE_CURRENT_LIST_DIR}/texts.txt "language-text" _trv_count_language_texts foundation/Sample.cpp)
