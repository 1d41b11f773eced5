# add_lumivue_test(<name> SOURCES <files...> LIBS <targets...> [SANITIZE] [TIMEOUT <s>] [LABELS <l...>]
#                  [BUNDLE <executable>])
#
# One QtTest test, one ctest entry of the same name. Widgets run on the offscreen platform and sound
# on SDL's dummy driver, so no test needs a display or an audio device. SANITIZE marks a test that
# the sanitizer build (LUMIVUE_SANITIZE) also builds and runs; the thread-sanitizer build
# (LUMIVUE_TSAN) builds and runs those of them under tests/engine. Every test is labelled with its
# folder under tests/.
#
# BUNDLE puts the test into one executable with the other tests of its folder that name the same
# bundle (tests/support/TestBundle.h): the program's libraries are linked, and moc set up, once for
# all of them. Its ctest entry runs `<executable> <name>`, with the test's own limits and labels.
# The tests of a bundle link the union of their LIBS (all of them widget tests: the application
# each creates stays the same) and share their folder, where they find the language files; each
# keeps its own application name (TestBundleMain.cpp). A sanitized test is never bundled: the
# sanitizer trees build those alone. A test with a main of its own stays apart.
# -DLUMIVUE_TEST_BUNDLES=OFF builds every test on its own (to debug one, or to check that a test of
# a bundle does not lean on another's definitions).
#
add_custom_target(sanitize_tests)
add_custom_target(tsan_tests)
option(LUMIVUE_TEST_BUNDLES "Build the tests that name a BUNDLE into one executable per bundle" ON)
# Every bundle is a widget test: QtWidgets and QtTest, read for each of its sources otherwise, are
# compiled once per bundle. (Not once for all: QtTest's headers test QT_TESTCASE_BUILDDIR, which
# names each folder's build directory, and GCC takes a precompiled header only where the macros it
# tested are alike; it warns, -Winvalid-pch, and reads the headers as usual where they are not.)
# TestWait.h and TestBundle.h go in with them: a header forced in before the precompiled one
# would keep it unused.
option(LUMIVUE_TEST_PCH "Precompile QtWidgets and QtTest once for the test bundles" ON)
# ccache compiles a source with a precompiled header only when told that the header's macros and
# time stamps may be trusted; without it every such source would miss the cache.
set(LUMIVUE_TEST_PCH_LAUNCHER "")
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(LUMIVUE_TEST_PCH_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The factor TestWait.cpp takes from the environment, when it is a positive decimal number. Zero is
# refused here as there, and the machine's default used. The value is kept before it is looked at
# again: an if() expands its arguments before it runs, so a CMAKE_MATCH_1 read in the if() whose
# MATCHES sets it would still be an earlier match's.
set(_scale "")
if("$ENV{LUMIVUE_TEST_TIME_SCALE}" MATCHES "^[ \t]*([0-9]+(\\.[0-9]+)?)[ \t]*$")
    set(_scale "${CMAKE_MATCH_1}")
    if(_scale MATCHES "^[0.]+$")
        set(_scale "")
    endif()
endif()
if(_scale STREQUAL "" AND NOT "$ENV{LUMIVUE_TEST_TIME_SCALE}" MATCHES "^[ \t]*$")
    message(STATUS "LUMIVUE_TEST_TIME_SCALE=\"$ENV{LUMIVUE_TEST_TIME_SCALE}\" is not a positive decimal number; the limits use the machine's default")
endif()
if(NOT _scale STREQUAL "")
    # Whole percent, rounded up: cmake's arithmetic is integer.
    string(REGEX MATCH "^([0-9]+)\\.?([0-9]?)([0-9]?)([0-9]*)$" _scale_parts "${_scale}")
    set(_whole "${CMAKE_MATCH_1}")
    set(_tenths "${CMAKE_MATCH_2}")
    set(_hundredths "${CMAKE_MATCH_3}")
    set(_rest "${CMAKE_MATCH_4}")
    if(_tenths STREQUAL "")
        set(_tenths 0)
    endif()
    if(_hundredths STREQUAL "")
        set(_hundredths 0)
    endif()
    math(EXPR LUMIVUE_TEST_LIMIT_PERCENT "${_whole} * 100 + ${_tenths} * 10 + ${_hundredths}")
    if(_rest MATCHES "[1-9]")
        math(EXPR LUMIVUE_TEST_LIMIT_PERCENT "${LUMIVUE_TEST_LIMIT_PERCENT} + 1")
    endif()
    if(LUMIVUE_TEST_LIMIT_PERCENT LESS 100)
        set(LUMIVUE_TEST_LIMIT_PERCENT 100)   # the limits never shrink below the chosen ones
    endif()
else()
    execute_process(COMMAND nproc OUTPUT_VARIABLE _cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT _cores MATCHES "^[0-9]+$" OR _cores LESS 1)
        set(_cores 1)
    endif()
    # As in TestWait.cpp: 4 cores and up count as 1, fewer as 4/cores; ASan/UBSan 2, TSan 5; and 3
    # for a busy machine, the most the waits grow for load.
    math(EXPR _cores_percent "(400 + ${_cores} - 1) / ${_cores}")
    if(_cores_percent LESS 100)
        set(_cores_percent 100)
    endif()
    set(_san 1)
    if(LUMIVUE_TSAN)
        set(_san 5)
    elseif(LUMIVUE_SANITIZE)
        set(_san 2)
    endif()
    math(EXPR LUMIVUE_TEST_LIMIT_PERCENT "${_cores_percent} * ${_san} * 3")
endif()
message(STATUS "Test time limits: ${LUMIVUE_TEST_LIMIT_PERCENT}% of the nominal ones")

# TSan: a report fails the test at its exit (exit code 66) after the rest has run. die_after_fork=0:
# the tests start processes (the RTSP server, a child run of the test itself) through QProcess,
# which forks the many-threaded test and execs at once; the sanitizer stops such a child by default.
function(add_lumivue_test name)
    cmake_parse_arguments(T "SANITIZE" "TIMEOUT;BUNDLE" "SOURCES;LIBS;LABELS" ${ARGN})
    # The headers every test source sees first. Only the test's own sources: the moc file of a
    # target (mocs_compilation.cpp, empty when the tests include their .moc) would read QtTest for
    # nothing, three seconds of CPU each.
    set(forced ${CMAKE_SOURCE_DIR}/tests/support/TestWait.h)
    if(T_BUNDLE AND T_SANITIZE)
        message(FATAL_ERROR "${name}: a sanitized test is built on its own (the sanitizer trees build only those)")
    endif()
    if(T_BUNDLE AND LUMIVUE_TEST_BUNDLES)
        set(target ${T_BUNDLE})
        if(NOT TARGET ${target})
            add_executable(${target} ${CMAKE_SOURCE_DIR}/tests/support/TestBundleMain.cpp)
            target_link_libraries(${target} PRIVATE Qt6::Test lumivue_test_wait)
            target_compile_definitions(${target} PRIVATE LUMIVUE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
            set_property(TARGET ${target} PROPERTY LUMIVUE_BUNDLE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            if(LUMIVUE_TEST_PCH)
                target_precompile_headers(${target} PRIVATE <QtWidgets> <QtTest>
                    ${CMAKE_SOURCE_DIR}/tests/support/TestWait.h ${CMAKE_SOURCE_DIR}/tests/support/TestBundle.h)
                if(LUMIVUE_TEST_PCH_LAUNCHER)
                    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${LUMIVUE_TEST_PCH_LAUNCHER})
                endif()
            endif()
        endif()
        if(NOT LUMIVUE_TEST_PCH)
            list(APPEND forced ${CMAKE_SOURCE_DIR}/tests/support/TestBundle.h)
        else()
            set(forced "")
        endif()
        get_property(bundleDir TARGET ${target} PROPERTY LUMIVUE_BUNDLE_DIR)
        if(NOT bundleDir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
            message(FATAL_ERROR "${name}: bundle ${target} belongs to ${bundleDir}")
        endif()
        # The bundle knows a test by the file its QTEST_*MAIN stands in.
        if(NOT "${name}.cpp" IN_LIST T_SOURCES)
            message(FATAL_ERROR "${name}: a bundled test has its main in ${name}.cpp")
        endif()
        target_sources(${target} PRIVATE ${T_SOURCES})
        target_link_libraries(${target} PRIVATE ${T_LIBS})
        foreach(src ${T_SOURCES})
            if(src MATCHES "\\.cpp$")
                get_property(owner SOURCE ${src} PROPERTY LUMIVUE_TEST_OF)
                if(owner)
                    message(FATAL_ERROR "${src} is a source of ${owner} and ${name}: a bundle compiles it once")
                endif()
                set_property(SOURCE ${src} PROPERTY LUMIVUE_TEST_OF ${name})
            endif()
        endforeach()
        add_test(NAME ${name} COMMAND ${target} ${name})
    else()
        set(target ${name})
        add_executable(${name} ${T_SOURCES})
        target_link_libraries(${name} PRIVATE Qt6::Test lumivue_test_wait ${T_LIBS})
        target_compile_definitions(${name} PRIVATE LUMIVUE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        add_test(NAME ${name} COMMAND ${name})
    endif()
    foreach(src ${T_SOURCES})
        if(src MATCHES "\\.cpp$")
            get_property(options SOURCE ${src} PROPERTY COMPILE_OPTIONS)
            foreach(header ${forced})
                if(NOT header IN_LIST options)   # a source two tests share
                    set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -include ${header})
                endif()
            endforeach()
        endif()
    endforeach()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    math(EXPR nTimeout "(${T_TIMEOUT} * ${LUMIVUE_TEST_LIMIT_PERCENT} + 99) / 100")
    # QtTest's own watchdog names the function that hangs; it fires a little before ctest's limit.
    math(EXPR nMargin "${nTimeout} / 20")
    if(nMargin LESS 5)
        set(nMargin 5)
    endif()
    math(EXPR nFunctionMs "(${nTimeout} - ${nMargin}) * 1000")
    get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(labels ${area} ${T_LABELS})
    list(REMOVE_DUPLICATES labels)
    if(T_SANITIZE)
        list(APPEND labels sanitize)
        add_dependencies(sanitize_tests ${target})
        if(area STREQUAL "engine")
            list(APPEND labels tsan)
            add_dependencies(tsan_tests ${target})
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${nTimeout}
        LABELS "${labels}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;QTEST_FUNCTION_TIMEOUT=${nFunctionMs};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:halt_on_error=0:second_deadlock_stack=1:history_size=4:die_after_fork=0")
endfunction()
