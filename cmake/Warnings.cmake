# Warnings apply to the project's own sources only: JUCE's module sources are
# compiled inside the plug-in target and are not ours to clean up.
set(MURMELIO_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wno-dangling-pointer)
if(MURMELIO_WERROR)
    list(APPEND MURMELIO_WARNING_FLAGS -Werror)
endif()

function(murmelio_warnings)
    if(MSVC)
        return()
    endif()
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${MURMELIO_WARNING_FLAGS}")
endfunction()
