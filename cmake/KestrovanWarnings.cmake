# Warnings for the project's own sources; JUCE's module sources keep theirs.
function(kfuzz_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A target that compiles against the program's static library the way the
# plug-in formats do: the same module headers and definitions.
function(kfuzz_link_shared_code target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:KestrovanFuzz,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:KestrovanFuzz,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE KestrovanFuzz)
    kfuzz_warnings(${target})
endfunction()

# JUCE's modules with plug-in hosting, for the tools and tests that load the
# built bundles as a host does (never the processor code itself).
function(kfuzz_add_hosting_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors
            juce::juce_audio_formats
        PUBLIC
            juce::juce_recommended_config_flags)
    target_compile_definitions(${name} PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0)
    # Consumers compile against the same module headers with the same module
    # settings, the way JUCE's own plug-in wrappers reuse the shared code.
    _juce_add_standard_defs(${name})
    _juce_get_module_definitions(${name} ON enabled_modules)
    target_compile_definitions(${name} INTERFACE ${enabled_modules})
    target_include_directories(${name} INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    kfuzz_warnings(${name})
endfunction()
