# Flags every target of the project shares.
add_library(trv_flags INTERFACE)
target_compile_features(trv_flags INTERFACE cxx_std_20)
target_compile_definitions(trv_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS)
# The source folder's shipped files, for the few places that fall back to them. Kept off the
# command lines: an absolute path there would stop clones sharing ccache hits.
add_library(trv_appdata_dir INTERFACE)
# A generated header, included only where the path is used, keeps it out of the shared test
# precompiled header and out of every test's command line.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/trv_appdata/trv_appdata_dir.h
  CONTENT "#pragma once\n#define TRV_APPDATA_DIR \"${CMAKE_SOURCE_DIR}/appdata\"\n")
target_include_directories(trv_appdata_dir INTERFACE ${CMAKE_BINARY_DIR}/trv_appdata)
target_compile_options(trv_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(trv_flags INTERFACE ${CMAKE_SOURCE_DIR})

# Unity (jumbo) builds: each target compiles its sources in batches, so the shared headers and
# the templates they instantiate are compiled once a batch instead of once a file. Names private
# to a file (anonymous namespaces, statics) must therefore differ between the files of a target.
option(TRV_UNITY_BUILD "Compile each target's sources in batches" ON)
set(TRV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch in a unity build")
function(_trv_unity name)
  if(TRV_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TRV_UNITY_BATCH_SIZE})
  endif()
endfunction()

# A target's collected moc output is empty unless one of its headers declares a Q_OBJECT; loading
# a precompiled header of 130 MB or more for an empty file costs seconds of CPU, most of it in the
# kernel, while a full one compiles three times slower without it. Decided once the directory has
# added all its sources.
function(_trv_mocs_pch_check name)
  get_target_property(srcs ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\.h$")
      if(NOT IS_ABSOLUTE "${src}")
        set(src ${dir}/${src})
      endif()
      file(STRINGS ${src} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(meta)
        return()
      endif()
    endif()
  endforeach()
  get_target_property(bin ${name} BINARY_DIR)
  set_source_files_properties(${bin}/${name}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
function(_trv_mocs_without_pch name)
  # A deferred call reads its arguments when it runs: pass the name as written now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _trv_mocs_pch_check [[${name}]])")
endfunction()

# Test code only drives the code under test: optimising it costs compile time and buys nothing.
# A build only to run the tests does not optimise it at all.
if(TRV_TEST_BUILD)
  set(TRV_TEST_OPT -O0)
else()
  set(TRV_TEST_OPT $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endif()

# One precompiled header for engine libraries, one for window libraries.
set(TRV_PCH_CORE <QString> <QStringList> <QByteArray> <QHash> <QList> <QDateTime> <QFile> <QDir> <vector> <memory> <atomic> <mutex>)
set(TRV_PCH_GUI ${TRV_PCH_CORE} <QWidget> <QPainter> <QImage>)

# Shared body of the two library functions: a static library over one Qt module, reusing the
# precompiled header of its kind (core or gui), built once.
function(_trv_static_library name kind qt_lib)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  string(TOUPPER ${kind} kind_upper)
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC trv_flags ${qt_lib} ${A_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  _trv_unity(${name})
  if(NOT TARGET trv_pch_${kind})
    add_library(trv_pch_${kind} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_${kind}.cpp)
    target_link_libraries(trv_pch_${kind} PUBLIC trv_flags ${qt_lib})
    target_precompile_headers(trv_pch_${kind} PRIVATE ${TRV_PCH_${kind_upper}})
  endif()
  target_precompile_headers(${name} REUSE_FROM trv_pch_${kind})
  _trv_mocs_without_pch(${name})
endfunction()

# trv_core_library(name SOURCES ... LIBS ...): a static engine library, Qt6::Core only.
function(trv_core_library name)
  _trv_static_library(${name} core Qt6::Core ${ARGN})
endfunction()

# trv_gui_library(name SOURCES ... LIBS ...): a static window library over Qt6::Widgets.
function(trv_gui_library name)
  _trv_static_library(${name} gui Qt6::Widgets ${ARGN})
endfunction()

# trv_test_code(target): compiles a target of test-only code as the tests are: the tests'
# optimisation, their precompiled header, in batches.
function(trv_test_code name)
  target_compile_options(${name} PRIVATE ${TRV_TEST_OPT})
  # GoogleTest and Qt headers dominate a test file's compile time: one shared header for all
  # (built with the tests' own optimisation, or the compiler would not take it).
  if(NOT TARGET trv_pch_test)
    add_library(trv_pch_test STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_test.cpp)
    target_link_libraries(trv_pch_test PUBLIC trv_flags trv_appdata_dir Qt6::Widgets GTest::gtest)
    target_compile_options(trv_pch_test PRIVATE ${TRV_TEST_OPT})
    target_precompile_headers(trv_pch_test PRIVATE ${TRV_PCH_GUI} <gtest/gtest.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM trv_pch_test)
  _trv_unity(${name})
endfunction()

# trv_test(name SOURCES ... LIBS ...): a GoogleTest executable registered with ctest.
# GUI tests run offscreen.
function(trv_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE trv_flags trv_appdata_dir trv_testkit GTest::gtest ${A_LIBS})
  trv_test_code(${name})
  _trv_mocs_without_pch(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TRV_BUILD_DIR=${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# The floors: platform, foundation, the modules, the shell. Nothing under a module folder
# includes a shell header or links a shell target (directly or through another library).
function(_trv_links_of target out)
  set(seen ${${out}})
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    set(libs)
  endif()
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  if(ilibs)
    list(APPEND libs ${ilibs})
  endif()
  foreach(lib IN LISTS libs)
    if(TARGET ${lib} AND NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      _trv_links_of(${lib} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_trv_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _trv_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Nor does a module's code include another module's header: what two modules share lives in
# the foundation. Tests may reach into several modules. Includes still being moved down are
# listed in cmake/floors-pending.txt ("<file> <header>", paths from the source folder); the list
# only shrinks, and a line whose include is gone must go with it.
function(trv_check_floors)
  set(wrong)
  set(modules cleaners management tweaks drivetools sysinfo)
  list(JOIN modules "|" moduleAlternatives)
  set(pendingFile ${CMAKE_SOURCE_DIR}/cmake/floors-pending.txt)
  set(pending)
  if(EXISTS ${pendingFile})
    file(STRINGS ${pendingFile} pending REGEX "^[^#]")
  endif()
  set(seenPending)
  foreach(module IN LISTS modules)
    file(GLOB_RECURSE files ${CMAKE_SOURCE_DIR}/${module}/*.h ${CMAKE_SOURCE_DIR}/${module}/*.cpp)
    foreach(f IN LISTS files)
      file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]shell/")
      if(hits)
        list(APPEND wrong "${f} includes a shell header")
      endif()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
      if(rel MATCHES "/tests/")
        continue()
      endif()
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<](${moduleAlternatives})/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
        if(header MATCHES "^${module}/")
          continue()
        endif()
        if("${rel} ${header}" IN_LIST pending)
          list(APPEND seenPending "${rel} ${header}")
        else()
          list(APPEND wrong "${rel} includes ${header} of another module")
        endif()
      endforeach()
    endforeach()
    _trv_targets_under(${CMAKE_SOURCE_DIR}/${module} targets)
    foreach(t IN LISTS targets)
      set(links)
      _trv_links_of(${t} links)
      foreach(lib IN LISTS links)
        if(lib MATCHES "^shell_" OR lib STREQUAL "QX27")
          list(APPEND wrong "${t} links ${lib}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  foreach(p IN LISTS pending)
    if(NOT p IN_LIST seenPending)
      list(APPEND wrong "cmake/floors-pending.txt still lists \"${p}\", which is gone: remove the line")
    endif()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " text)
    message(FATAL_ERROR "Modules stand below the shell and beside each other, yet:\n  ${text}")
  endif()
endfunction()

# Texts a user or a machine supplies (translations above all) are data, never a printf format:
# above the layer every printf-style call (QString::asprintf too) takes its format as a literal
# on the call's own line; texts are filled in with QString::arg. Checked at configure time over
# the translated floors.
function(trv_check_formats)
  set(wrong)
  foreach(floor foundation shell cleaners management tweaks drivetools sysinfo previous)
    file(GLOB_RECURSE files ${CMAKE_SOURCE_DIR}/${floor}/*.h ${CMAKE_SOURCE_DIR}/${floor}/*.cpp)
    foreach(f IN LISTS files)
      file(STRINGS ${f} lines REGEX "printf[ \t]*\\(")
      foreach(line IN LISTS lines)
        set(ok FALSE)
        # format first, second or third, as each call takes it
        if(line MATCHES "(^|[^A-Za-z_])(v?as)?printf[ \t]*\\([ \t]*\"")
          set(ok TRUE)
        elseif(line MATCHES "(^|[^A-Za-z_])v?fprintf[ \t]*\\([^,\"()]*,[ \t]*\"")
          set(ok TRUE)
        elseif(line MATCHES "(^|[^A-Za-z_])v?sprintf[ \t]*\\([^,\"()]*,[ \t]*\"")
          set(ok TRUE)
        elseif(line MATCHES "(^|[^A-Za-z_])q?v?snprintf[ \t]*\\([^,\"]*,[^,\"]*,[ \t]*\"")
          set(ok TRUE)
        endif()
        if(NOT ok)
          string(STRIP "${line}" shown)
          list(APPEND wrong "${f}: ${shown}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " text)
    message(FATAL_ERROR "A printf-style format that is not a literal (use QString::arg):\n  ${text}")
  endif()
endfunction()
