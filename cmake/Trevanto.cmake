# Flags every target of the project shares.
add_library(trv_flags INTERFACE)
target_compile_features(trv_flags INTERFACE cxx_std_20)
target_compile_definitions(trv_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS
  TRV_APPDATA_DIR="${CMAKE_SOURCE_DIR}/appdata")
target_compile_options(trv_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(trv_flags INTERFACE ${CMAKE_SOURCE_DIR})

# One precompiled header for engine libraries, one for window libraries.
set(TRV_PCH_CORE <QString> <QStringList> <QByteArray> <QHash> <QList> <QDateTime> <QFile> <QDir> <vector> <memory> <atomic> <mutex>)
set(TRV_PCH_GUI ${TRV_PCH_CORE} <QWidget> <QPainter> <QImage>)

# trv_core_library(name SOURCES ... LIBS ...): a static engine library, Qt6::Core only.
function(trv_core_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC trv_flags Qt6::Core ${A_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(NOT TARGET trv_pch_core)
    add_library(trv_pch_core STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_core.cpp)
    target_link_libraries(trv_pch_core PUBLIC trv_flags Qt6::Core)
    target_precompile_headers(trv_pch_core PRIVATE ${TRV_PCH_CORE})
  endif()
  target_precompile_headers(${name} REUSE_FROM trv_pch_core)
endfunction()

# trv_gui_library(name SOURCES ... LIBS ...): a static window library over Qt6::Widgets.
function(trv_gui_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC trv_flags Qt6::Widgets ${A_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(NOT TARGET trv_pch_gui)
    add_library(trv_pch_gui STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_gui.cpp)
    target_link_libraries(trv_pch_gui PUBLIC trv_flags Qt6::Widgets)
    target_precompile_headers(trv_pch_gui PRIVATE ${TRV_PCH_GUI})
  endif()
  target_precompile_headers(${name} REUSE_FROM trv_pch_gui)
endfunction()

# trv_test(name SOURCES ... LIBS ...): a GoogleTest executable registered with ctest.
# GUI tests run offscreen.
function(trv_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE trv_flags trv_testkit GTest::gtest ${A_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TRV_BUILD_DIR=${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
