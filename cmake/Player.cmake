# The player: one static library per source folder, linked in layer order from the bottom
# up, the executable, its tests and benchmarks. A folder may include only the folders below
# it; scripts/check-layers (run by `make test`) enforces that, and the link order follows it.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network PrintSupport Xml Test Multimedia MultimediaWidgets
  SerialPort Charts Svg)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter) # spreadsheet exports
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)         # OpenDocument exports
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)     # multi-page TIFF exports
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode) # the report's QR code object
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16) # TRegExp works on the scripts' UTF-16 text
find_package(ZLIB REQUIRED) # the picture pack
find_package(GIF REQUIRED) # animated GIFs that scripts write
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl) # scripts' HTTP, mail and SMS gateways
find_package(OpenSSL REQUIRED)                           # the tests' own TLS servers and certificates
# The report's barcodes. Debian's libzint ships no pkg-config file.
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(Zint::Zint UNKNOWN IMPORTED)
set_target_properties(Zint::Zint PROPERTIES IMPORTED_LOCATION ${ZINT_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${ZINT_INCLUDE_DIR})
find_package(Qt6Keychain QUIET)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

if(ORVANTA_FUZZ)
  # Coverage for everything the fuzz targets reach.
  add_compile_options(-fsanitize=fuzzer-no-link,address)
  add_link_options(-fsanitize=address)
endif()

# orvanta_layer(NAME FOLDER BELOW...): the library of src/FOLDER (its sub-folders too), which
# links the libraries of the layers it stands on.
function(orvanta_layer name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${ORVANTA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# From the bottom up (the script engine, below db, has its own CMakeLists).
orvanta_layer(orvanta_util util Qt6::Core Qt6::Gui ZLIB::ZLIB GIF::GIF PkgConfig::CURL)
orvanta_layer(orvanta_core core orvanta_util Qt6::Widgets)
orvanta_layer(orvanta_db db orvanta_core orvanta_util PkgConfig::SQLITE3 PkgConfig::MARIADB)
orvanta_layer(orvanta_settings settings orvanta_db orvanta_core Qt6::Widgets)
if(Qt6Keychain_FOUND)
  target_link_libraries(orvanta_settings PUBLIC qt6keychain)
  target_compile_definitions(orvanta_settings PRIVATE ORVANTA_HAVE_KEYCHAIN=1)
endif()
orvanta_layer(orvanta_controls controls orvanta_settings Qt6::Widgets Qt6::Network)
orvanta_layer(orvanta_reports reports orvanta_controls orvanta_script_engine Qt6::PrintSupport PkgConfig::QRENCODE Zint::Zint
  PkgConfig::XLSXWRITER PkgConfig::LIBZIP PkgConfig::LIBTIFF)
orvanta_layer(orvanta_loader loader orvanta_reports Qt6::Xml)
orvanta_layer(orvanta_actions actions orvanta_loader PkgConfig::XLSXWRITER)
orvanta_layer(orvanta_script_lib script/lib orvanta_actions orvanta_script_engine Qt6::Multimedia)
orvanta_layer(orvanta_script_host script/host orvanta_script_lib PkgConfig::PCRE2 Qt6::SerialPort
  Qt6::MultimediaWidgets Qt6::Charts Qt6::Svg)
orvanta_layer(orvanta_app app orvanta_script_host)
target_compile_definitions(orvanta_app PUBLIC ORVANTA_VERSION="${PROJECT_VERSION}")

add_executable(orvanta-player ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(orvanta-player PRIVATE orvanta_app)
target_compile_options(orvanta-player PRIVATE ${ORVANTA_WARNINGS})

# Tests: every tests/<area>/*_test.cpp (but the script engine's own suite) goes into one binary.
file(GLOB_RECURSE ORVANTA_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
list(FILTER ORVANTA_TEST_SOURCES EXCLUDE REGEX "/tests/script/engine/")
file(GLOB_RECURSE ORVANTA_TEST_SUPPORT CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/support/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.h)
add_executable(orvanta_tests ${ORVANTA_TEST_SOURCES} ${ORVANTA_TEST_SUPPORT})
set_target_properties(orvanta_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_include_directories(orvanta_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# QTest drives windows with the mouse and keyboard (the report designer's tests).
target_link_libraries(orvanta_tests PRIVATE orvanta_app GTest::gtest GTest::gmock Qt6::Test OpenSSL::SSL OpenSSL::Crypto)
target_compile_definitions(orvanta_tests PRIVATE
    ORVANTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANTA_PLAYER_EXE="$<TARGET_FILE:orvanta-player>"
    ORVANTA_ERROR_RECEIVER_EXE="$<TARGET_FILE:orvanta-error-receiver>")
add_dependencies(orvanta_tests orvanta-player orvanta-error-receiver)
include(GoogleTest)
set(ORVANTA_TEST_FILTER)
if(ORVANTA_SANITIZE)
  # The browser engine inside Qt WebEngine frees some of its own objects through another
  # type than it made them with; the sanitizer's check of that is switched off for the tests
  # that load it, and only for them.
  gtest_discover_tests(orvanta_tests
      TEST_FILTER "WebBrowserScript.*"
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0"
      DISCOVERY_TIMEOUT 60)
  set(ORVANTA_TEST_FILTER TEST_FILTER "-WebBrowserScript.*")
endif()
gtest_discover_tests(orvanta_tests
    ${ORVANTA_TEST_FILTER}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)

# The public report template corpus, rendered from where it lives, as its own test; it skips
# with a message when the corpus is not there.
add_executable(orvanta_report_corpus ${CMAKE_SOURCE_DIR}/tests/reports/corpus/ReportCorpus.cpp
                                     ${CMAKE_SOURCE_DIR}/tests/support/ReportFixtures.cpp)
set_target_properties(orvanta_report_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_include_directories(orvanta_report_corpus PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(orvanta_report_corpus PRIVATE orvanta_reports GTest::gtest PkgConfig::SQLITE3)
target_compile_options(orvanta_report_corpus PRIVATE ${ORVANTA_WARNINGS})
target_compile_definitions(orvanta_report_corpus PRIVATE ORVANTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME report-corpus COMMAND orvanta_report_corpus)
set_tests_properties(report-corpus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The structure checks: no include runs up a layer, and the database dialect is asked
# nowhere outside src/db; the whole tree keeps its clang-format style.
add_test(NAME layers COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check-layers ${CMAKE_SOURCE_DIR})
add_test(NAME format COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-format ${CMAKE_SOURCE_DIR})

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
  list(FILTER ORVANTA_FUZZ_SOURCES EXCLUDE REGEX "/fuzz_script\\.cpp$") # built with the engine
  foreach(src ${ORVANTA_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    if(name STREQUAL "fuzz_report")
      target_link_libraries(${name} PRIVATE orvanta_reports) # the report layer is all it reaches
    elseif(name STREQUAL "fuzz_formsxml")
      target_link_libraries(${name} PRIVATE orvanta_loader)
    else()
      target_link_libraries(${name} PRIVATE orvanta_app)
    endif()
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  endforeach()
endif()

add_subdirectory(tools)
add_subdirectory(plugins/webbrowser)
if(TARGET orvanta-webbrowser)
  add_dependencies(orvanta_tests orvanta-webbrowser)
  add_dependencies(orvanta-player orvanta-webbrowser)
endif()
