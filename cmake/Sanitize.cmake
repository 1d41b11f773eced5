# LUMIVUE_SANITIZE builds the whole tree with ASan and UBSan; `make test` configures a second
# build directory with it and builds and runs only the tests labelled "sanitize" (the engine and
# the parsers of outside bytes), so the GUI tests are not built twice.
if(LUMIVUE_SANITIZE)
    set(LUMIVUE_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${LUMIVUE_SAN_FLAGS})
    add_link_options(${LUMIVUE_SAN_FLAGS})
endif()
