# A language file's texts reach the windows through TLang::TextAt only (foundation/nLang3), which
# leaves out every tag that would make Qt's rich-text engine read a file by the name the text
# gives (a picture, a style sheet, a style or background attribute). Reading the table's lines
# elsewhere would hand a window the text as the file has it. Tests, benchmarks and build tools
# are not the program.
#
# Used at configure time (trv_check_language_texts) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/LanguageTexts.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_lt_raw "(^|[^A-Za-z0-9_])(Translation|Index)[ \t\n]*(\\.|->)[ \t\n]*(value|line|lines)[ \t\n]*\\(")

# Raw reads in one file, and the lines they stand on; comments aside.
function(_trv_language_texts_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_lt_raw)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_language_texts root)
  trv_counted_check(ROOT ${root} COUNT _trv_language_texts_in
    DIRS platform foundation cleaners management tweaks drivetools sysinfo shell previous driver
    OWNERS foundation/nLang3.cpp
    WHAT "raw read(s) of a language file's lines"
    TITLE "A language file's texts are read through TLang::TextAt (or Get_StringW) only"
    HINT "Read a text with TLang::Get_StringW or TextAt: they leave out tags that name files.")
endfunction()

trv_check_as_script(trv_check_language_texts)
