# User-interface libraries whose components register themselves by type name.
#
# A registration is a static object in a source file that nothing else references. Linked from
# an archive, such a file would be dropped and its registration lost, so every UI library is
# compiled as an OBJECT library and reaches its consumers as object files: each consumer, however
# indirect (through a static library, a plug-in's shared code), links all of them, once.
#
#   sonaplex_add_ui_library(<name> SOURCES ... [LIBRARIES ...] [TEST_ONLY])
#
# makes <name>, which consumers link as usual; LIBRARIES are its public dependencies. Every such
# library, unless TEST_ONLY, is also collected in `sonaplex_ui_libraries`, which the plug-in and
# the gallery link to get every registered type without naming each library.

add_library(sonaplex_ui_libraries INTERFACE)

function(sonaplex_add_ui_library name)
    cmake_parse_arguments(ARG "TEST_ONLY" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name}_objects OBJECT ${ARG_SOURCES})
    target_link_libraries(${name}_objects PUBLIC ${ARG_LIBRARIES})
    sonaplex_target_defaults(${name}_objects)
    set_property(GLOBAL APPEND PROPERTY SONAPLEX_UI_OBJECT_LIBRARIES ${name}_objects)

    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${name}_objects $<TARGET_OBJECTS:${name}_objects>)
    if(NOT ARG_TEST_ONLY)
        target_link_libraries(sonaplex_ui_libraries INTERFACE ${name})
    endif()
endfunction()
