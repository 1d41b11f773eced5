# LUMIVUE_SANITIZE builds the whole tree with ASan and UBSan; `make test` configures a second
# build directory with it and builds and runs only the tests labelled "sanitize" (the engine and
# the parsers of outside bytes), so the GUI tests are not built twice.
# LUMIVUE_TSAN builds it with ThreadSanitizer instead; `make test-tsan` (by hand, not in CI) builds
# and runs the engine tests labelled "tsan" with the suppressions in cmake/tsan.supp.
if(LUMIVUE_SANITIZE AND LUMIVUE_TSAN)
    message(FATAL_ERROR "LUMIVUE_SANITIZE and LUMIVUE_TSAN need separate build directories")
endif()
if(LUMIVUE_SANITIZE)
    set(LUMIVUE_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${LUMIVUE_SAN_FLAGS})
    add_link_options(${LUMIVUE_SAN_FLAGS})
elseif(LUMIVUE_TSAN)
    set(LUMIVUE_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${LUMIVUE_SAN_FLAGS})
    add_link_options(${LUMIVUE_SAN_FLAGS})
endif()
