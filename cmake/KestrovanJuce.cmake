# The JUCE tree the build compiles against. scripts/bootstrap.sh unpacks
# Debian's source package with the patches of patches/juce/series into a
# folder named after the series' checksum, so trees of other series (another
# branch, an older clone) sit beside it. Without KFUZZ_JUCE_DIR the build
# takes the tree of this checkout's series, never another one.

set(KFUZZ_JUCE_VERSION 8.0.6)
set(KFUZZ_JUCE_SERIES "${CMAKE_SOURCE_DIR}/patches/juce/series")

# The folder name bootstrap.sh gives the tree of the current series.
function(kfuzz_juce_tree_name out)
    set(name "juce-${KFUZZ_JUCE_VERSION}")
    if(EXISTS "${KFUZZ_JUCE_SERIES}")
        file(STRINGS "${KFUZZ_JUCE_SERIES}" listed REGEX "[^ \t\r\n]")
        if(listed)
            file(SHA256 "${KFUZZ_JUCE_SERIES}" sum)
            string(SUBSTRING "${sum}" 0 12 sum)
            set(name "${name}-p${sum}")
        endif()
    endif()
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# Where bootstrap.sh keeps its trees: the same order of settings it reads.
function(kfuzz_juce_cache_root out)
    if(NOT "$ENV{KFUZZ_CACHE}" STREQUAL "")
        set(root "$ENV{KFUZZ_CACHE}")
    elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(root "$ENV{XDG_CACHE_HOME}/kestrovan-fuzz")
    else()
        set(root "$ENV{HOME}/.cache/kestrovan-fuzz")
    endif()
    set(${out} "${root}" PARENT_SCOPE)
endfunction()

# Sets KFUZZ_JUCE_SOURCE_DIR to the tree to use, or stops with what to do.
function(kfuzz_find_juce)
    kfuzz_juce_tree_name(expected)
    # A new patch series names a new tree: configure again when it changes.
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KFUZZ_JUCE_SERIES}")

    if(KFUZZ_JUCE_DIR)
        string(REGEX REPLACE "(.)/+$" "\\1" dir "${KFUZZ_JUCE_DIR}")
        if(NOT EXISTS "${dir}/CMakeLists.txt")
            message(FATAL_ERROR "KFUZZ_JUCE_DIR=${dir} holds no JUCE source tree")
        endif()
        # A tree the bootstrap made for another patch series lacks this
        # checkout's JUCE fixes (or has others).
        get_filename_component(name "${dir}" NAME)
        if(EXISTS "${dir}/.kfuzz-complete" AND NOT name STREQUAL expected)
            message(FATAL_ERROR "KFUZZ_JUCE_DIR=${dir} was unpacked for another patch series; "
                "this checkout's patches/juce/series needs ${expected}: run scripts/bootstrap.sh "
                "and configure with its last line, or leave KFUZZ_JUCE_DIR empty")
        endif()
    else()
        kfuzz_juce_cache_root(root)
        set(dir "${root}/${expected}")
        # The marker is written last, once every patch applied.
        if(NOT EXISTS "${dir}/.kfuzz-complete" OR NOT EXISTS "${dir}/CMakeLists.txt")
            message(FATAL_ERROR "No JUCE tree for this checkout's patch series in ${dir}: "
                "run scripts/bootstrap.sh first (or set KFUZZ_JUCE_DIR)")
        endif()
    endif()

    # JUCE configures its helper tool in a CMake tree of its own whose cache
    # names the JUCE folder it came from: after a change of folder that tree
    # is configured afresh instead of failing.
    set(tools_cache "${CMAKE_BINARY_DIR}/juce/tools/CMakeCache.txt")
    if(EXISTS "${tools_cache}")
        file(STRINGS "${tools_cache}" home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
        get_filename_component(real_dir "${dir}" REALPATH)
        if(NOT home STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${real_dir}"
           AND NOT home STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${dir}")
            file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce/tools")
        endif()
    endif()

    message(STATUS "JUCE: ${dir}")
    set(KFUZZ_JUCE_SOURCE_DIR "${dir}" PARENT_SCOPE)
endfunction()
