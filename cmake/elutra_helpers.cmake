# Warning flags, set once: every library, test, benchmark and program links this target.
# Three checks are off, each for one compiler, because what they report is not a fault here:
# GCC 12 reports -Wrestrict inside libstdc++'s own string code at -O2 (its bug 105329); GCC
# and Clang take every member an aggregate initializer leaves to its default (the parameter
# tables' trailing presentation fields, designated initializers) for a missing one;
# Clang finds RapidJSON 1.1.0's member iterators, which compare through a conversion, ambiguous
# under C++20's reversed comparisons at every `it != object.MemberEnd()`.
# ELUTRA_WARNINGS_AS_ERRORS turns the warnings into errors (./test --clang builds that way).
option(ELUTRA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_library(elutra_warnings INTERFACE)
target_compile_options(elutra_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wpedantic>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
  $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wno-missing-field-initializers>
  $<$<CXX_COMPILER_ID:Clang,AppleClang>:-Wno-ambiguous-reversed-operator>
  $<$<AND:$<BOOL:${ELUTRA_WARNINGS_AS_ERRORS}>,$<CXX_COMPILER_ID:GNU,Clang,AppleClang>>:-Werror>)

# elutra_layer_target(TARGET LAYER dependencies...): makes an existing target part of a layer of
# cmake/layers.cmake. It sees only its layer's include root (exported to its users, whose own
# roots hold it anyway), gets the warning flags, and links only layers the table allows.
function(elutra_layer_target target layer)
  set_target_properties(${target} PROPERTIES ELUTRA_LAYER ${layer})
  elutra_layer_include_root(${layer} root)
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  target_link_libraries(${target} PRIVATE elutra_warnings)
  target_link_libraries(${target} ${scope} ${ARGN})
  elutra_check_layer_links(${target} ${layer} ${ARGN})
endfunction()

# elutra_add_layer(NAME [LAYER layer] SOURCES ... DEPENDS ...): the static library elutra_NAME in
# a layer (by default the layer named NAME): one per src/ folder, plus the command-line parts
# some folders keep apart.
function(elutra_add_layer name)
  cmake_parse_arguments(ARG "" "LAYER" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_LAYER)
    set(ARG_LAYER ${name})
  endif()
  add_library(elutra_${name} STATIC ${ARG_SOURCES})
  elutra_layer_target(elutra_${name} ${ARG_LAYER} ${ARG_DEPENDS})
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
  target_link_libraries(${name} PRIVATE elutra_warnings)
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
