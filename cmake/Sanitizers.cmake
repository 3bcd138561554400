# MURMELIO_SANITIZE: every target, JUCE's code included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any undefined behaviour stops the program.
if(MURMELIO_SANITIZE)
    if(MSVC OR CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "MURMELIO_SANITIZE is for native GCC or Clang builds")
    endif()
    set(_murmelio_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    add_compile_options(${_murmelio_sanitizers} -fno-omit-frame-pointer)
    add_link_options(${_murmelio_sanitizers})
endif()
