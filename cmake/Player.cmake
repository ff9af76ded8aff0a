# The player: Qt application, its core library, tests and benchmarks.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Xml)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter) # spreadsheet exports
find_package(Qt6Keychain QUIET)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

if(ORVANTA_FUZZ)
  # Coverage for everything the fuzz targets reach.
  add_compile_options(-fsanitize=fuzzer-no-link,address)
  add_link_options(-fsanitize=address)
endif()

# Every source under src/ except the Qt-free script engine (its own target) and the entry point.
file(GLOB_RECURSE ORVANTA_CORE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
list(FILTER ORVANTA_CORE_SOURCES EXCLUDE REGEX "/src/script/engine/")
list(FILTER ORVANTA_CORE_SOURCES EXCLUDE REGEX "/src/app/main\\.cpp$")
if(NOT TARGET orvanta_script_engine)
  # Without the engine there is no script host: the player runs projects without scripts.
  list(FILTER ORVANTA_CORE_SOURCES EXCLUDE REGEX "/src/script/(host|lib)/")
endif()

add_library(orvanta_core STATIC ${ORVANTA_CORE_SOURCES})
find_package(ZLIB REQUIRED) # the picture pack
target_link_libraries(orvanta_core PUBLIC ZLIB::ZLIB)
target_include_directories(orvanta_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orvanta_core PUBLIC
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Xml
    PkgConfig::SQLITE3 PkgConfig::MARIADB PkgConfig::XLSXWRITER)
if(TARGET orvanta_script_engine)
  target_link_libraries(orvanta_core PUBLIC orvanta_script_engine)
  target_compile_definitions(orvanta_core PUBLIC ORVANTA_SCRIPT_HOST=1)
  target_compile_definitions(orvanta_core PUBLIC ORVANTA_HAVE_SCRIPT_ENGINE=1)
endif()
if(Qt6Keychain_FOUND)
  target_link_libraries(orvanta_core PUBLIC qt6keychain)
  target_compile_definitions(orvanta_core PUBLIC ORVANTA_HAVE_KEYCHAIN=1)
endif()
target_compile_options(orvanta_core PRIVATE -Wall -Wextra -Wno-unused-parameter)

add_executable(orvanta-player ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(orvanta-player PRIVATE orvanta_core)

# Tests: every tests/<area>/*_test.cpp (but the script engine's own suite) goes into one binary.
file(GLOB_RECURSE ORVANTA_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
list(FILTER ORVANTA_TEST_SOURCES EXCLUDE REGEX "/tests/script/")
file(GLOB_RECURSE ORVANTA_TEST_SUPPORT CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/support/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.h)
add_executable(orvanta_tests ${ORVANTA_TEST_SOURCES} ${ORVANTA_TEST_SUPPORT})
set_target_properties(orvanta_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_include_directories(orvanta_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(orvanta_tests PRIVATE orvanta_core GTest::gtest GTest::gmock)
target_compile_definitions(orvanta_tests PRIVATE
    ORVANTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANTA_PLAYER_EXE="$<TARGET_FILE:orvanta-player>")
add_dependencies(orvanta_tests orvanta-player)
include(GoogleTest)
gtest_discover_tests(orvanta_tests
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)

if(ORVANTA_BENCH)
  find_package(benchmark QUIET)
  file(GLOB ORVANTA_BENCH_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/bench/*)
  foreach(dir ${ORVANTA_BENCH_DIRS})
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND NOT name STREQUAL "script")
      add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/bench/${name})
    endif()
  endforeach()
endif()

if(ORVANTA_FUZZ)
  file(GLOB ORVANTA_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
  foreach(src ${ORVANTA_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE orvanta_core)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  endforeach()
endif()
target_compile_definitions(orvanta_core PUBLIC ORVANTA_VERSION="${PROJECT_VERSION}")

if(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()
