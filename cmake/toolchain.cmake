set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

find_program(CCACHE ccache)
if(CCACHE)
    # The base folder lets checkouts in different places share one cache.
    set(CMAKE_C_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Werror;-Wno-missing-field-initializers;-Wno-invalid-offsetof>"
    # g++ 12 reports overlapping copies inside std::string that cannot happen (GCC bug 105329).
    $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-restrict>
    # Objects implement several interfaces that name their operations alike, each overload reached through its own
    # interface; clang warns of that.
    $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-Wno-overloaded-virtual>
    # Exceptions name their source file relative to the tree.
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= -fmacro-prefix-map=../=
    -fstack-protector-strong)
add_link_options(LINKER:-z,relro,-z,now LINKER:--build-id)

set(WIREHUB_SANITIZE "" CACHE STRING "The sanitizers to build with, as -fsanitize takes them")
if(WIREHUB_SANITIZE)
    add_compile_options(-fsanitize=${WIREHUB_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${WIREHUB_SANITIZE})
    # Asio puts fences around its handlers, and g++ warns that the thread sanitizer ignores them.
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
endif()

# A module must name every library it needs. clang puts the sanitizers' run-time only into programs, so a sanitized
# module of its making is left with undefined names by design.
if(WIREHUB_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(WIREHUB_NO_UNDEFINED "")
else()
    set(WIREHUB_NO_UNDEFINED LINKER:-z,defs)
endif()
