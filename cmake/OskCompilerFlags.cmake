# Warning and code-generation flags shared by every target of the project.
#
# -ffp-contract=off: the codec's floating-point steps are specified one rounding at a time;
# letting the compiler fuse a multiply and an add changes decoded values.

set(OSK_WARNING_FLAGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    list(APPEND OSK_WARNING_FLAGS -Wno-missing-field-initializers)
endif()
# Warnings are errors in the project's own test runs (every suite of scripts/test turns this
# on), never by default: another compiler or a newer release may warn where these did not.
if(OSK_WERROR)
    list(APPEND OSK_WARNING_FLAGS -Werror)
endif()

set(OSK_SANITIZER_FLAGS "")
if(OSK_SANITIZE)
    set(OSK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        list(APPEND OSK_SANITIZER_FLAGS
            -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizer-ignorelist.txt)
    endif()
elseif(OSK_TSAN)
    set(OSK_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(OSK_SANITIZER_FLAGS)
    add_compile_options(${OSK_SANITIZER_FLAGS})
    add_link_options(${OSK_SANITIZER_FLAGS})
endif()

# Applied to the project's own targets (not to third-party code such as GoogleTest).
function(osk_target_flags target)
    target_compile_options(${target} PRIVATE ${OSK_WARNING_FLAGS} -ffp-contract=off)
endfunction()

# The codec's row kernels need -O3 to be vectorised; g++ at -O2 leaves them scalar.
function(osk_hot_path_sources)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        # The library's objects are a target of the top-level directory: the property must be
        # set there to be seen.
        set_property(SOURCE ${ARGN} DIRECTORY ${PROJECT_SOURCE_DIR}
            APPEND PROPERTY COMPILE_OPTIONS -O3)
    endif()
endfunction()
