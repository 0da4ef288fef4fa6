# elutra_add_layer(NAME SOURCES ... DEPENDS ...): one static library per src/ folder.
function(elutra_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(elutra_${name} STATIC ${ARG_SOURCES})
  target_include_directories(elutra_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(elutra_${name} PRIVATE -Wall -Wextra -Wpedantic -Wno-restrict)
  target_link_libraries(elutra_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# elutra_add_test(NAME SOURCES ... DEPENDS ... [QT_MAIN] [TIMEOUT s] [LABELS ...]): one GoogleTest
# program. QT_MAIN gives it a main() that creates the QApplication GUI tests need.
function(elutra_add_test name)
  cmake_parse_arguments(ARG "QT_MAIN" "TIMEOUT" "SOURCES;DEPENDS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_QT_MAIN)
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/qt_test_main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} Qt6::Widgets Qt6::Test GTest::gmock GTest::gtest)
  else()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    ELUTRA_TEST_SHARE_DIR="${ELUTRA_SHARE_DIR}"
    ELUTRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(${name} elutra_data)
  set(properties TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # Test names carry the program's name, e.g. "io_tests.Json.RoundTrip...".
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
