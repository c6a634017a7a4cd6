# qx_add_layer(<folder> [USES <folder>...] [PUBLIC_HEADERS <pattern>...] [LIBRARIES <target>...])
#
# Makes src/<folder> the static library qx_<folder, with "_" for "/">. The layer may include its own headers and those
# of the layers that it USES, directly or not; any other include of ours fails the build. PUBLIC_HEADERS are the paths
# under include/qxsdk/ that the layer implements, each given by its beginning.
function(qx_add_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "USES;PUBLIC_HEADERS;LIBRARIES")
    qx_layer_target(${folder} target)

    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    set(allowed ${folder}/ qxsdk/export.h qxsdk/CxxStandard.h)
    foreach(prefix IN LISTS LAYER_PUBLIC_HEADERS)
        file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/qxsdk/${prefix}*.h)
        list(APPEND files ${headers})
        list(APPEND allowed qxsdk/${prefix})
    endforeach()

    add_library(${target} STATIC ${files})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${target} PRIVATE ${LAYER_LIBRARIES})
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    target_precompile_headers(${target} REUSE_FROM qx_standard_headers)
    foreach(used IN LISTS LAYER_USES)
        qx_layer_target(${used} usedTarget)
        target_link_libraries(${target} PUBLIC ${usedTarget})
        get_target_property(inherited ${usedTarget} QX_ALLOWED_INCLUDES)
        list(APPEND allowed ${inherited})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    set_target_properties(${target} PROPERTIES QX_ALLOWED_INCLUDES "${allowed}")
    set_property(GLOBAL APPEND PROPERTY QX_LAYERS ${folder})

    # The check's stamp is an empty source file of the layer, so the layer cannot be built without passing it.
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.cpp)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DLAYER=${folder} "-DALLOWED=${allowed}"
                "-DFILES=${files}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMENT "Checking the includes of ${folder}"
        VERBATIM)
    target_sources(${target} PRIVATE ${stamp})
endfunction()

function(qx_layer_target folder result)
    string(REPLACE "/" "_" name ${folder})
    set(${result} qx_${name} PARENT_SCOPE)
endfunction()
