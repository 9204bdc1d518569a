# Shipped binaries that load on the Linux systems guitarists have (Debian 11,
# Ubuntu 20.04 and later): scripts/bootstrap.sh builds the image codecs and
# zlib as static position-independent libraries and unpacks Debian 11's C
# library into a tree the shipped binaries link against. Both sit beside the
# JUCE tree in the bootstrap's cache.
#
# kfuzz_use_static_codecs() before JUCE is added: JUCE's pkg-config look-ups
# of libpng and libjpeg find the static ones.
# kfuzz_juce_link_settings() after JUCE is added: juce_core links the static
# zlib, and the system libraries go by name, so each binary's own link finds
# them (the shipped ones in the Debian 11 tree).
# kfuzz_portable_link(TARGET) for each shipped binary.

get_filename_component(kfuzz_cache_dir "${KFUZZ_JUCE_SOURCE_DIR}" DIRECTORY)
set(KFUZZ_CODEC_DIR "${kfuzz_cache_dir}/codecs" CACHE PATH "Static image codecs and zlib (scripts/bootstrap.sh builds them)")
set(KFUZZ_SYSROOT "${kfuzz_cache_dir}/sysroot-debian11" CACHE PATH "Debian 11 libraries the shipped binaries link against (scripts/bootstrap.sh)")

foreach(kfuzz_dep "${KFUZZ_CODEC_DIR}" "${KFUZZ_SYSROOT}")
    if(NOT EXISTS "${kfuzz_dep}/.kfuzz-complete")
        message(FATAL_ERROR "${kfuzz_dep} is missing; run scripts/bootstrap.sh first")
    endif()
endforeach()

macro(kfuzz_use_static_codecs)
    set(ENV{PKG_CONFIG_PATH} "${KFUZZ_CODEC_DIR}/lib/pkgconfig")
    # A build folder configured before keeps its look-up results otherwise.
    unset(__pkg_config_checked_JUCE_IMG_LINUX_DEPS CACHE)
    unset(pkgcfg_lib_JUCE_IMG_LINUX_DEPS_png16 CACHE)
    unset(pkgcfg_lib_JUCE_IMG_LINUX_DEPS_jpeg CACHE)
endmacro()

function(kfuzz_juce_link_settings)
    set(zlib "${KFUZZ_CODEC_DIR}/lib/libz.a")
    get_target_property(core_libs juce_core INTERFACE_LINK_LIBRARIES)
    list(TRANSFORM core_libs REPLACE "^z$" "${zlib}")
    set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${core_libs}")
    target_include_directories(juce_core INTERFACE "${KFUZZ_CODEC_DIR}/include")
    # libpng needs zlib after it on the link line.
    set_property(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS APPEND PROPERTY INTERFACE_LINK_LIBRARIES "${zlib}")
    foreach(deps juce_graphics_LINUX_DEPS juce_audio_devices_LINUX_DEPS)
        if(TARGET pkgconfig_${deps})
            get_target_property(libs pkgconfig_${deps} INTERFACE_LINK_LIBRARIES)
            list(TRANSFORM libs REPLACE "^/.*/lib([^/]+)\\.so$" "\\1")
            set_target_properties(pkgconfig_${deps} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
        endif()
    endforeach()
endfunction()

# The C library and the system libraries come from Debian 11 (the code still
# compiles against this system's headers); libstdc++ goes in statically and,
# like the codecs, stays private to the binary, so a host's own libstdc++,
# libpng or zlib never meets ours.
function(kfuzz_portable_link target)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/portable/GlibcCompat.c")
    # gcc's own search paths lead to this system's /usr/lib before any
    # sysroot's: the tree's folders come first (-B for the start files).
    set(lib "${KFUZZ_SYSROOT}/usr/lib/x86_64-linux-gnu")
    target_link_options(${target} PRIVATE
        "--sysroot=${KFUZZ_SYSROOT}"
        "-B${lib}/"
        "-L${lib}"
        "-L${KFUZZ_SYSROOT}/lib/x86_64-linux-gnu"
        -static-libstdc++
        -pthread
        "-Wl,--exclude-libs,libstdc++.a:libz.a:libpng16.a:libjpeg.a"
        -Wl,--as-needed
        -Wl,-z,relro,-z,now)
    target_link_libraries(${target} PRIVATE dl rt)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "MODULE_LIBRARY")
        set(map "${CMAKE_SOURCE_DIR}/cmake/portable/exports.map")
        target_link_options(${target} PRIVATE "-Wl,--version-script=${map}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
    endif()
endfunction()

# The standalone app is the project's own (plugin/standalone/): its entry
# point handles --help, --version and a missing display before JUCE starts.
function(kfuzz_standalone_app target)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/plugin/standalone/*.cpp")
    target_sources(${target} PRIVATE ${sources})
    target_compile_definitions(${target} PRIVATE
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
    if(TARGET KestrovanFuzzBinaryData)
        target_link_libraries(${target} PRIVATE KestrovanFuzzBinaryData)
    endif()
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endfunction()
