# Shared compile settings for the project's own targets (never for JUCE's sources).

set(SONAPLEX_WARNING_FLAGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

set(SONAPLEX_SANITIZER_FLAGS "")
if(SONAPLEX_SANITIZER STREQUAL "thread")
    set(SONAPLEX_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(SONAPLEX_SANITIZER STREQUAL "address")
    set(SONAPLEX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(NOT SONAPLEX_SANITIZER STREQUAL "")
    message(FATAL_ERROR "SONAPLEX_SANITIZER must be empty, thread or address")
endif()

if(SONAPLEX_SANITIZER_FLAGS)
    # Every translation unit, JUCE's included, must be instrumented alike.
    add_compile_options(${SONAPLEX_SANITIZER_FLAGS})
    add_link_options(${SONAPLEX_SANITIZER_FLAGS})

    # GCC 12 reports false "maybe uninitialized" inside the standard library (std::regex,
    # std::function) once the sanitizers change its inlining.
    list(APPEND SONAPLEX_WARNING_FLAGS -Wno-error=maybe-uninitialized)
endif()

# Applies the project's warning policy to one of our own targets.
function(sonaplex_target_defaults target)
    target_compile_options(${target} PRIVATE ${SONAPLEX_WARNING_FLAGS})
    sonaplex_allow_precompiled_headers(${target})
endfunction()

# Links the shared object of target so that it exports only the named symbols: every other symbol
# of everything linked into it is local to it. The version script is written into the build folder.
function(sonaplex_export_only target)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
    list(JOIN ARGN ";\n        " globals)
    file(CONFIGURE OUTPUT "${script}" CONTENT "{\n    global:\n        ${globals};\n    local:\n        *;\n};\n" @ONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

# Sets the variables named after row, in order, to the fields of the table row "a|b|c": a case of a
# test table, the facts of one plug-in format.
function(sonaplex_row_fields row)
    string(REPLACE "|" ";" fields "${row}")
    set(index 0)
    foreach(name IN LISTS ARGN)
        list(GET fields ${index} value)
        set(${name} "${value}" PARENT_SCOPE)
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()

# Adds the folders named that hold a CMakeLists.txt, each built in a folder named without its
# spaces: ninja records no header dependencies for objects whose paths hold one, so an incremental
# build would keep stale objects. A macro, so that the folders' variables land where it is called.
macro(sonaplex_add_folders)
    foreach(folder ${ARGN})
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt")
            string(REPLACE " " "" folder_build_dir "${folder}")
            add_subdirectory(${folder} ${folder_build_dir})
        endif()
    endforeach()
endmacro()

# One GoogleTest executable per test area, registered with CTest.
function(sonaplex_add_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} sonaplex_test_support GTest::gtest)
    sonaplex_target_defaults(${name})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "SONAPLEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

include(SonaplexPrecompiledHeaders)
include(SonaplexUiLibraries)
include(SonaplexXvfbTests)
