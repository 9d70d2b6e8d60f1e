# Precompiled JUCE headers for our own targets.
#
# Every unit of ours reads JUCE's module headers (a test's also GoogleTest's) before its own code,
# and reading them was most of a build's time. GCC compiles them once into a precompiled header,
# and each unit loads that instead. A precompiled header only serves units compiled with the same
# code settings (position-independent code as a library or as a program, the defines it saw), so
# it is compiled once for each kind of target by a small donor target below, and every other
# target of that kind reuses the donor's.
#
# Two sets of headers: the core one (juce_core and the modules that need no drawing) and the
# drawing one (juce_gui_basics and juce_audio_processors). Loading the drawing one costs a unit
# that never draws about what reading juce_core costs it, so a target takes the drawing one only
# when most of its units draw: the UI libraries, and the targets named in
# SONAPLEX_DRAWING_TARGETS.
#
# Targets left as they were: those that reach no JUCE, those JUCE's own functions made (plug-ins
# and applications, whose defines the headers read), the ones built on sonaplex_juce_host (its
# hosting switches change juce_audio_processors), and units that read __DATE__ or __TIME__ (ccache
# caches a unit with a precompiled header only when told to ignore those macros).
#
# Used with SONAPLEX_PRECOMPILED_HEADERS=ON, the default; OFF, or CMAKE_DISABLE_PRECOMPILE_HEADERS=ON,
# builds every unit from the headers' text as before.

set(SONAPLEX_CORE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>)
set(SONAPLEX_DRAWING_HEADERS
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_processors/juce_audio_processors.h>)

# Targets other than the UI libraries whose units mostly draw.
set(SONAPLEX_DRAWING_TARGETS
    Corpusmaker
    corpusmaker_app
    corpusmaker_app_tests
    default_windows_tests
    disk_look_module
    library_browser_tests
    main_panels_tests
    preset_windows_tests
    sonaplex_analytics
    sonaplex_artwork_generator
    sonaplex_artwork_tables
    sonaplex_editor_display_tests
    sonaplex_editor_end_to_end_tests
    sonaplex_editor_tests
    sonaplex_face_packer
    sonaplex_lv2_description
    sonaplex_plugin
    sonaplex_plugin_tests
    sonaplex_processor_tests
    sonaplex_top_bar_tests
    sonaplex_visualiser
    sonaplex_visualiser_display_tests
    sonaplex_visualiser_tests
    vantric_ui_tests
    vesk_editor_tools_tests
    vesk_plugin_tests
    vesk_toolkit_tests)

# Marks a target of ours as one that may reuse a precompiled header (sonaplex_target_defaults does).
function(sonaplex_allow_precompiled_headers target)
    set_property(GLOBAL APPEND PROPERTY SONAPLEX_PCH_CANDIDATES ${target})
endfunction()

# Sets out to TRUE when target links, directly or through other targets, any of the targets
# named in wanted.
function(sonaplex_target_reaches target wanted out)
    set(seen "")
    set(queue ${target})
    set(found FALSE)
    while(queue AND NOT found)
        list(POP_FRONT queue current)
        if(NOT TARGET "${current}" OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        if(current IN_LIST wanted)
            set(found TRUE)
            break()
        endif()
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(item IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
            if(TARGET "${item}")
                list(APPEND queue ${item})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# A target that only compiles the precompiled header of one kind.
function(sonaplex_add_pch_donor name kind headers)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiles the precompiled header only.\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${source}")
    target_link_libraries(${name} PRIVATE sonaplex_juce)
    sonaplex_target_defaults(${name})
    if(kind STREQUAL "library")
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
        # Compiled as the programs' units are.
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    if(kind STREQUAL "test")
        target_link_libraries(${name} PRIVATE GTest::gtest)
        list(APPEND headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Gives every marked target that reaches JUCE the precompiled header of its kind. Called once,
# after every target has been defined, so that each target's links are known.
function(sonaplex_use_precompiled_headers)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    get_property(candidates GLOBAL PROPERTY SONAPLEX_PCH_CANDIDATES)
    get_property(ui_libraries GLOBAL PROPERTY SONAPLEX_UI_OBJECT_LIBRARIES)
    set(gtest_targets GTest::gtest GTest::GTest GTest::gtest_main)
    foreach(target IN LISTS candidates)
        get_target_property(product ${target} JUCE_PRODUCT_NAME)
        get_target_property(type ${target} TYPE)
        if(product OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        if(TARGET sonaplex_juce_host)
            sonaplex_target_reaches(${target} sonaplex_juce_host on_host)
            if(on_host)
                continue()
            endif()
        endif()
        sonaplex_target_reaches(${target} sonaplex_juce on_juce)
        if(NOT on_juce)
            continue()
        endif()

        if(type STREQUAL "EXECUTABLE")
            sonaplex_target_reaches(${target} "${gtest_targets}" on_gtest)
            if(on_gtest)
                set(kind test)
            else()
                set(kind program)
            endif()
        else()
            # A library's units are position-independent as a library's, tests' helpers included;
            # GoogleTest's headers are left out of the library's header, and their define does
            # not touch JUCE's headers.
            set(kind library)
        endif()
        if(target IN_LIST ui_libraries OR target IN_LIST SONAPLEX_DRAWING_TARGETS)
            set(headers drawing)
        else()
            set(headers core)
        endif()

        set(donor sonaplex_pch_${headers}_${kind})
        if(NOT TARGET ${donor})
            if(headers STREQUAL "drawing")
                sonaplex_add_pch_donor(${donor} ${kind} "${SONAPLEX_CORE_HEADERS};${SONAPLEX_DRAWING_HEADERS}")
            else()
                sonaplex_add_pch_donor(${donor} ${kind} "${SONAPLEX_CORE_HEADERS}")
            endif()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${donor})

        # Units that read the build's date or time, and C units, compile without it.
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx|c)$")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            if(source MATCHES "\\.c$")
                set(skip TRUE)
            else()
                set(skip FALSE)
                if(EXISTS "${path}")
                    file(STRINGS "${path}" time_macros REGEX "__DATE__|__TIME__|__TIMESTAMP__")
                    if(time_macros)
                        set(skip TRUE)
                    endif()
                endif()
            endif()
            if(skip)
                set_property(SOURCE "${path}" DIRECTORY "${source_dir}" PROPERTY SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
endfunction()
