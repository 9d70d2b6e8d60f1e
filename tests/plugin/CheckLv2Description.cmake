# What an LV2 host reads of the bundle: lv2info finds the plug-in under its full URI and lists its
# preset by name, and the bundle's description names the 50 host parameters of the table, each
# under that URI, with the table's minimum, maximum, default and skew in real units.
#   cmake -DLV2INFO=... -DAWK=... -DBUNDLE=... -DURI=... -DTABLE=HostParameters.csv -P CheckLv2Description.cmake

get_filename_component(bundle_parent "${BUNDLE}/.." ABSOLUTE)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "LV2_PATH=${bundle_parent}" "${LV2INFO}" "${URI}"
    OUTPUT_VARIABLE info
    ERROR_VARIABLE info_errors
    RESULT_VARIABLE info_result)
if(NOT info_result EQUAL 0 OR NOT info MATCHES "Name: +Sonaplex Pro")
    message(FATAL_ERROR "lv2info does not find ${URI}: ${info_errors}")
endif()

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "<${URI}>" at)
if(at LESS 0)
    message(FATAL_ERROR "manifest.ttl does not name <${URI}>")
endif()

# Hosts list the presets by their labels: every one has a name, the one there is "Default".
# Each preset: its type, the plug-in it applies to, then its label (Turtle's ";" read as "|", so
# that CMake keeps each match one list element).
string(REPLACE ";" "|" manifest_statements "${manifest}")
string(REGEX MATCHALL "a pset:Preset \\|[^|]*\\|[ \t\n]*rdfs:label \"[^\"]*\"" presets "${manifest_statements}")
list(LENGTH presets preset_count)
string(REGEX MATCHALL "a pset:Preset" declared_presets "${manifest}")
list(LENGTH declared_presets declared_preset_count)
if(NOT preset_count EQUAL declared_preset_count)
    message(FATAL_ERROR "manifest.ttl declares ${declared_preset_count} presets, ${preset_count} of them labelled")
endif()
foreach(preset IN LISTS presets)
    if(preset MATCHES "rdfs:label \"[ \t]*\"$")
        message(FATAL_ERROR "manifest.ttl declares a preset without a name:\n${preset}")
    endif()
endforeach()
if(NOT info MATCHES "Presets: *\n[ \t]+Default\n")
    message(FATAL_ERROR "lv2info does not list the preset \"Default\":\n${info}")
endif()

file(READ "${BUNDLE}/dsp.ttl" description)
string(FIND "${description}" "@prefix plug:  <${URI}:>" at)
if(at LESS 0)
    message(FATAL_ERROR "dsp.ttl does not put its names under ${URI}")
endif()

file(STRINGS "${TABLE}" rows REGEX "^[0-9]")
list(LENGTH rows count)
if(NOT count EQUAL 50)
    message(FATAL_ERROR "the table holds ${count} rows, not 50")
endif()

foreach(row IN LISTS rows)
    string(REPLACE "," ";" fields "${row}")
    list(GET fields 0 index)
    list(GET fields 1 name)
    string(REGEX MATCH "plug:p${index}\n[ \t]+a lv2:Parameter ;\n[ \t]+rdfs:label \"([^\"]*)\"" found "${description}")
    if(NOT found)
        message(FATAL_ERROR "parameter ${index} (${name}) is not described")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL name)
        message(FATAL_ERROR "parameter ${index} is labelled \"${CMAKE_MATCH_1}\", not \"${name}\"")
    endif()
endforeach()

# The numbers, read by awk (CMake has no arithmetic on fractions).
execute_process(
    COMMAND "${AWK}" -F, -v "description=${BUNDLE}/dsp.ttl" -f "${CMAKE_CURRENT_LIST_DIR}/Lv2Ranges.awk" "${TABLE}"
    OUTPUT_VARIABLE ranges
    RESULT_VARIABLE ranges_result)
if(NOT ranges_result EQUAL 0)
    message(FATAL_ERROR "dsp.ttl does not describe the table's ranges:\n${ranges}")
endif()

string(REGEX MATCHALL "\na lv2:Parameter|\n[ \t]+a lv2:Parameter" declared "${description}")
list(LENGTH declared declared_count)
if(NOT declared_count EQUAL 50)
    message(FATAL_ERROR "dsp.ttl declares ${declared_count} parameters, not 50")
endif()

message(STATUS "lv2info and the bundle's description show the 50 parameters under ${URI}, in the table's real ranges")
