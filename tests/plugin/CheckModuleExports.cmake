# Checks what the built Linux module exports: of its own code only the three VST3 entry points,
# nothing else that is defined there with default visibility, and nothing of the engine's
# namespace at all. The weak symbols left are the C++ library's template instantiations, which
# the dynamic linker may merge with another module's copies; they are not ours.
#   cmake -DNM=nm -DMODULE=path/to/MurmelioDemo.so -P CheckModuleExports.cmake
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}: ${errors}")
endif()

set(expected GetPluginFactory ModuleEntry ModuleExit)
set(strong)
set(ours)
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
        continue()
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(name MATCHES "murmelio")
        list(APPEND ours "${name}")
    endif()
    # W, V: weak; u: unique global (a static inside an inline template); lower case: local.
    if(type MATCHES "^[A-Z]$" AND NOT type MATCHES "^[WV]$")
        list(APPEND strong "${name}")
    endif()
endforeach()

list(SORT strong)
if(NOT strong STREQUAL "${expected}" OR ours)
    message(FATAL_ERROR "${MODULE} exports\n  strong: ${strong}\n  of the engine: ${ours}\n"
                        "expected only the strong symbols ${expected}")
endif()
message(STATUS "${MODULE} exports only ${expected} of its own")
