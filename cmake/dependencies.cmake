# Every third-party library comes from Debian's packages (scripts/install-deps).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test Multimedia)
find_package(QCustomPlotQt6 CONFIG REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(LibXml2 REQUIRED)
find_package(PNG REQUIRED)
find_package(liblzf CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)
find_package(RapidJSON CONFIG REQUIRED)
if(ELUTRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ELUTRA_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# RapidJSON's config only gives include directories; wrap them in a target.
# Non-finite numbers are written as the bare tokens NaN, Infinity and -Infinity.
add_library(elutra_rapidjson INTERFACE)
target_include_directories(elutra_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
target_compile_definitions(elutra_rapidjson INTERFACE
  RAPIDJSON_WRITE_DEFAULT_FLAGS=kWriteNanAndInfFlag
  RAPIDJSON_HAS_STDSTRING=1)
