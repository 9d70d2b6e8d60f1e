# The preset saver and manager, the about window and the version windows: a user-interface
# library (cmake/SonaplexUiLibraries.cmake), so their registrations reach the plug-in unreferenced.
set(dir "${CMAKE_CURRENT_LIST_DIR}")
sonaplex_add_ui_library(sonaplex_preset_windows
    SOURCES
        "${dir}/SonaplexProSavePresetDialog.h"
        "${dir}/SonaplexProSavePresetDialog.cpp"
        "${dir}/XciSonaplexProPresetSaver.h"
        "${dir}/XciSonaplexProPresetSaver.cpp"
        "${dir}/PresetFileOperation.h"
        "${dir}/PresetFileOperation.cpp"
        "${dir}/PresetManagerView.h"
        "${dir}/PresetManagerView.cpp"
        "${dir}/PresetFileOperations.h"
        "${dir}/PresetFileOperations.cpp"
        "${dir}/PresetRenameOperation.h"
        "${dir}/PresetRenameOperation.cpp"
        "${dir}/PresetNewFolderOperation.h"
        "${dir}/PresetNewFolderOperation.cpp"
        "${dir}/PresetTrashOperation.h"
        "${dir}/PresetTrashOperation.cpp"
        "${dir}/PresetMoveCopyOperation.h"
        "${dir}/PresetMoveCopyOperation.cpp"
        "${dir}/DisclosureTriangleLAF.h"
        "${dir}/DisclosureTriangleLAF.cpp"
        "${dir}/PresetFolderTreeItem.h"
        "${dir}/PresetFolderTreeItem.cpp"
        "${dir}/PresetFolderTree.h"
        "${dir}/PresetFolderTree.cpp"
        "${dir}/PresetListItem.h"
        "${dir}/PresetListItem.cpp"
        "${dir}/PresetManagerListView.h"
        "${dir}/PresetManagerListView.cpp"
        "${dir}/BuildInformation.h"
        "${dir}/BuildInformation.cpp"
        "${dir}/SonaplexProInfoFooterWindowHolder.h"
        "${dir}/SonaplexProInfoFooterWindowHolder.cpp"
        "${dir}/XciAboutWindow.h"
        "${dir}/XciAboutWindow.cpp"
    LIBRARIES
        vesk_toolkit
        sonaplex_top_bar
        sonaplex_constants
        sonaplex_platform
        vesk_core
        sonaplex_juce)
target_include_directories(sonaplex_preset_windows_objects PUBLIC "${dir}/../..")

# The about window names the sources it was built from: the commit's short hash when the build
# is configured inside the repository.
execute_process(
    COMMAND git rev-parse --short=8 HEAD
    WORKING_DIRECTORY "${dir}"
    OUTPUT_VARIABLE SONAPLEX_BUILD_TAG
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE build_tag_result
    ERROR_QUIET)
if(NOT build_tag_result EQUAL 0 OR SONAPLEX_BUILD_TAG STREQUAL "")
    set(SONAPLEX_BUILD_TAG "local")
endif()
set_source_files_properties("${dir}/BuildInformation.cpp" PROPERTIES
    COMPILE_DEFINITIONS "SONAPLEX_BUILD_TAG=\"${SONAPLEX_BUILD_TAG}\"")
