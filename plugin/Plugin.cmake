include(${CMAKE_CURRENT_LIST_DIR}/Identity.cmake)

set(MURMELIO_FORMATS VST3)
if(MURMELIO_AAX_SDK)
    juce_set_aax_sdk_path("${MURMELIO_AAX_SDK}")
    list(APPEND MURMELIO_FORMATS AAX)
else()
    message(STATUS "MurmelioDemo: no AAX SDK given (MURMELIO_AAX_SDK); building the VST3 module only")
endif()

juce_add_plugin(MurmelioDemo
    VERSION                     ${PROJECT_VERSION}
    COMPANY_NAME                "${MURMELIO_COMPANY}"
    PLUGIN_NAME                 "${MURMELIO_PLUGIN_NAME}"
    PRODUCT_NAME                "${MURMELIO_PRODUCT_NAME}"
    BUNDLE_ID                   "${MURMELIO_BUNDLE_ID}"
    PLUGIN_MANUFACTURER_CODE    ${MURMELIO_MANUFACTURER}
    PLUGIN_CODE                 ${MURMELIO_PLUGIN_CODE}
    FORMATS                     ${MURMELIO_FORMATS}
    IS_SYNTH                    FALSE
    NEEDS_MIDI_INPUT            TRUE
    NEEDS_MIDI_OUTPUT           FALSE
    IS_MIDI_EFFECT              FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES             ${MURMELIO_VST3_CATEGORIES}
    AAX_CATEGORY                ${MURMELIO_AAX_CATEGORY}
    COPY_PLUGIN_AFTER_BUILD     FALSE)

target_include_directories(MurmelioDemo PUBLIC ${PROJECT_SOURCE_DIR})

target_compile_definitions(MurmelioDemo
    PUBLIC
        ${MURMELIO_JUCE_DEFINITIONS}
        # Debug builds route JUCE's assertions through the logger, where the tests catch them.
        $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

target_link_libraries(MurmelioDemo
    PRIVATE
        murmelio_dsp
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/Windows.cmake)
endif()

# Linux convention: VST3 bundles live in ~/.vst3.
if(NOT CMAKE_CROSSCOMPILING AND UNIX AND NOT APPLE)
    set(MURMELIO_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where 'cmake --install' puts the VST3 bundle")
    # The module's output directory lies inside the bundle (Contents/<arch>); install the bundle.
    get_target_property(_murmelio_vst3_dir MurmelioDemo_VST3 LIBRARY_OUTPUT_DIRECTORY)
    string(REGEX REPLACE "/Contents/[^/]+$" "" _murmelio_bundle "${_murmelio_vst3_dir}")
    install(DIRECTORY "${_murmelio_bundle}"
            DESTINATION "${MURMELIO_VST3_INSTALL_DIR}"
            USE_SOURCE_PERMISSIONS)
endif()
