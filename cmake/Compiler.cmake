set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_STANDARD_REQUIRED ON)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

add_compile_options(-Wall -Wextra -Wshadow -Wformat-security -Wno-missing-field-initializers
                    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports these inside std::string and std::vector for correct code (GCC bugs 105329 and 107852).
    add_compile_options(-Wno-restrict -Wno-stringop-overread)
endif()
if(QXSDK_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

if(QXSDK_SANITIZERS)
    add_compile_options(-fsanitize=${QXSDK_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${QXSDK_SANITIZERS})
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
if(QXSDK_LIBFUZZER)
    # The counters that libFuzzer adds to every branch keep the loops that ask to be vectorised from being so, at any
    # optimisation; that they are not is no fault of the loops.
    add_compile_options(-fsanitize=fuzzer-no-link -Wno-pass-failed)
endif()

# qx_add_precompiled_headers(<target> <header>...): the standard library's headers and the given ones, compiled once
# for the targets that REUSE_FROM <target>. Reading them anew would be most of the time that a source file takes.
function(qx_add_precompiled_headers target)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "")
    add_library(${target} OBJECT ${source})
    target_precompile_headers(${target} PRIVATE <algorithm> <array> <atomic> <chrono> <condition_variable> <deque>
        <functional> <map> <memory> <mutex> <optional> <set> <span> <string> <thread> <unordered_map> <vector> ${ARGN})
endfunction()
