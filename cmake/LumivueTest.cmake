# add_lumivue_test(<name> SOURCES <files...> LIBS <targets...> [SANITIZE] [TIMEOUT <s>] [LABELS <l...>])
#
# One QtTest executable per test. Widgets run on the offscreen platform and sound on SDL's dummy
# driver, so no test needs a display or an audio device. SANITIZE marks a test that the sanitizer
# build (LUMIVUE_SANITIZE) also builds and runs.
add_custom_target(sanitize_tests)

function(add_lumivue_test name)
    cmake_parse_arguments(T "SANITIZE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE LUMIVUE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(labels ${T_LABELS})
    if(T_SANITIZE)
        list(APPEND labels sanitize)
        add_dependencies(sanitize_tests ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${labels}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
