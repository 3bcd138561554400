# Windows-only settings of the plug-in modules: the image codecs that Debian's
# JUCE leaves out, a self-contained static link, and the version resource with
# the icon. Included from Plugin.cmake when building for Windows.

enable_language(RC)

# Static Windows builds of libpng and libjpeg-turbo (tools/windows/deps.sh).
set(MURMELIO_WIN_DEPS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
    "Prefix with static Windows builds of libpng and libjpeg (made by tools/windows/deps.sh)")
find_path(MURMELIO_PNG_INCLUDE_DIR png.h PATHS "${MURMELIO_WIN_DEPS}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(MURMELIO_JPEG_INCLUDE_DIR jpeglib.h PATHS "${MURMELIO_WIN_DEPS}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(MURMELIO_PNG_LIBRARY NAMES libpng16.a libpng.a PATHS "${MURMELIO_WIN_DEPS}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(MURMELIO_JPEG_LIBRARY NAMES libjpeg.a PATHS "${MURMELIO_WIN_DEPS}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
foreach(_murmelio_var MURMELIO_PNG_INCLUDE_DIR MURMELIO_JPEG_INCLUDE_DIR MURMELIO_PNG_LIBRARY MURMELIO_JPEG_LIBRARY)
    if(NOT ${_murmelio_var})
        message(FATAL_ERROR "MurmelioDemo: no static libpng/libjpeg for Windows in MURMELIO_WIN_DEPS "
                            "(${MURMELIO_WIN_DEPS}); run tools/windows/deps.sh <build dir> first")
    endif()
endforeach()

target_include_directories(MurmelioDemo SYSTEM PRIVATE "${MURMELIO_PNG_INCLUDE_DIR}" "${MURMELIO_JPEG_INCLUDE_DIR}")
# zlib again after libpng: static archives resolve left to right.
target_link_libraries(MurmelioDemo PRIVATE "${MURMELIO_PNG_LIBRARY}" "${MURMELIO_JPEG_LIBRARY}" z)

# Version resource and icon: JUCE writes resources.rc only for apps, so the
# module gets the same helper call; the icon has to be in the info file first.
# juceaide names the icon by its file name alone, so it sits beside the .rc.
set(MURMELIO_ICON "${CMAKE_CURRENT_LIST_DIR}/MurmelioDemo.ico")
get_target_property(_murmelio_generated MurmelioDemo JUCE_GENERATED_SOURCES_DIRECTORY)
configure_file("${MURMELIO_ICON}" "${_murmelio_generated}/icon.ico" COPYONLY)
set_target_properties(MurmelioDemo PROPERTIES JUCE_ICON_FILE "${_murmelio_generated}/icon.ico")
_juce_write_configure_time_info(MurmelioDemo)

foreach(_murmelio_format IN ITEMS VST3 AAX)
    set(_murmelio_module MurmelioDemo_${_murmelio_format})
    if(NOT TARGET ${_murmelio_module})
        continue()
    endif()

    _juce_add_resources_rc(MurmelioDemo ${_murmelio_module})

    # No MinGW runtime DLLs beside the module: a host loads it on its own.
    # Static also keeps Debian JUCE's bare -lz from picking zlib's DLL.
    target_link_options(${_murmelio_module} PRIVATE
        -static -static-libgcc -static-libstdc++ -Wl,--subsystem,windows
        $<$<CONFIG:Release,MinSizeRel>:-s>)

    # The bundle's folder icon (Windows shows it through desktop.ini).
    get_target_property(_murmelio_products ${_murmelio_module} LIBRARY_OUTPUT_DIRECTORY)
    string(REGEX REPLACE "/Contents/[^/]+$" "" _murmelio_bundle "${_murmelio_products}")
    if(NOT _murmelio_bundle STREQUAL _murmelio_products)
        file(GENERATE OUTPUT "${_murmelio_bundle}/desktop.ini"
             CONTENT "[.ShellClassInfo]\r\nIconResource=Plugin.ico,0\r\nIconFile=Plugin.ico\r\nIconIndex=0\r\n")
        add_custom_command(TARGET ${_murmelio_module} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E copy "${MURMELIO_ICON}" "${_murmelio_bundle}/Plugin.ico"
            VERBATIM)
    endif()
endforeach()
