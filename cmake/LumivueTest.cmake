# add_lumivue_test(<name> SOURCES <files...> LIBS <targets...> [SANITIZE] [TIMEOUT <s>] [LABELS <l...>])
#
# One QtTest executable per test. Widgets run on the offscreen platform and sound on SDL's dummy
# driver, so no test needs a display or an audio device. SANITIZE marks a test that the sanitizer
# build (LUMIVUE_SANITIZE) also builds and runs; the thread-sanitizer build (LUMIVUE_TSAN) builds
# and runs those of them under tests/engine. Every test is labelled with its folder under tests/.
#
# Every test sees tests/support/TestWait.h: its waits, QTRY_* included, grow with the time factor
# of the machine. ctest's limit for a whole test and QtTest's limit for one test function grow
# with the same factor, worked out here for the machine that configures (LUMIVUE_TEST_TIME_SCALE
# from the environment, else the cores this configure may use, the sanitizer and room for a busy
# machine), so that a long table on a slow machine finishes and a hung test still ends.
add_custom_target(sanitize_tests)
add_custom_target(tsan_tests)

if("$ENV{LUMIVUE_TEST_TIME_SCALE}" MATCHES "^ *([0-9]+(\\.[0-9]+)?) *$" AND NOT "${CMAKE_MATCH_1}" MATCHES "^[0.]+$")
    # Whole percent, rounded up: cmake's arithmetic is integer.
    string(REGEX REPLACE "^([0-9]+)(\\.([0-9]?)([0-9]?).*)?$" "\\1;\\3;\\4" _scale_parts "${CMAKE_MATCH_1}")
    list(GET _scale_parts 0 _whole)
    list(GET _scale_parts 1 _tenths)
    list(GET _scale_parts 2 _hundredths)
    if(_tenths STREQUAL "")
        set(_tenths 0)
    endif()
    if(_hundredths STREQUAL "")
        set(_hundredths 0)
    endif()
    math(EXPR LUMIVUE_TEST_LIMIT_PERCENT "${_whole} * 100 + ${_tenths} * 10 + ${_hundredths}")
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
    cmake_parse_arguments(T "SANITIZE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test lumivue_test_wait ${T_LIBS})
    target_compile_definitions(${name} PRIVATE LUMIVUE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/TestWait.h>")
    add_test(NAME ${name} COMMAND ${name})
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
        add_dependencies(sanitize_tests ${name})
        if(area STREQUAL "engine")
            list(APPEND labels tsan)
            add_dependencies(tsan_tests ${name})
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${nTimeout}
        LABELS "${labels}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;QTEST_FUNCTION_TIMEOUT=${nFunctionMs};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:halt_on_error=0:second_deadlock_stack=1:history_size=4:die_after_fork=0")
endfunction()
