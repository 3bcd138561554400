# murmelio_link_plugin_code(TARGET): builds TARGET against the plug-in's shared code the way the
# plug-in's own sources are built. JUCE keeps the modules' include paths and settings private to
# the plug-in target, so they are taken from it here, once, for every test and benchmark.
function(murmelio_link_plugin_code target)
    target_link_libraries(${target} PRIVATE MurmelioDemo)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:MurmelioDemo,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:MurmelioDemo,COMPILE_DEFINITIONS>)
endfunction()
