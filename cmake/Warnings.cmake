# Warnings apply to the project's own sources only: JUCE's module sources are
# compiled inside the plug-in target and are not ours to clean up.
set(MURMELIO_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wno-dangling-pointer)
if(MURMELIO_WERROR)
    list(APPEND MURMELIO_WARNING_FLAGS -Werror)
endif()

# murmelio_sources(TARGET file...): adds our own files to a target and gives them
# the warning flags. The flags are appended, so options a room sets on one of its
# files (see engine/voice) are kept beside them.
function(murmelio_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    if(NOT MSVC)
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target}
                     APPEND PROPERTY COMPILE_OPTIONS ${MURMELIO_WARNING_FLAGS})
    endif()
endfunction()

# murmelio_warnings(TARGET): the warning flags for a target whose every source is ours.
function(murmelio_warnings target)
    if(NOT MSVC)
        target_compile_options(${target} PRIVATE ${MURMELIO_WARNING_FLAGS})
    endif()
endfunction()
