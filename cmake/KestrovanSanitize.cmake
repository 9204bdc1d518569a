# The sanitizer build (KFUZZ_SANITIZE): AddressSanitizer with its leak checks
# and UndefinedBehaviorSanitizer on the program's own code, that is every
# source of this repository in every target: the processor, the SIMD
# kernels, the tests and the tools. JUCE's module sources compile as in the
# release build, command line for command line, so a compiler cache shares
# them between the two trees; the sanitizers still watch them through the
# allocator (leaks, double frees, mismatched deletes) and the library calls
# they intercept (memcpy, strlen and the like), and everything links with the
# sanitizer runtime.

set(KFUZZ_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

if(KFUZZ_SANITIZE)
    add_link_options(-fsanitize=address,undefined)
endif()

# The targets defined in dir and in the folders below it.
function(_kfuzz_targets_below dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        _kfuzz_targets_below("${subdir}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The target's compiled sources from this repository (own) and from
# elsewhere: JUCE's tree, generated code (foreign). A target that links a
# JUCE module compiles the module's sources too.
function(_kfuzz_split_sources target own_out foreign_out)
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(own)
    set(foreign)
    foreach(source ${sources})
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
            continue()   # headers, and objects of another target, instrumented there
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${target_dir}")
        string(FIND "${path}" "${CMAKE_SOURCE_DIR}/" in_source)
        string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
        if(in_source EQUAL 0 AND NOT in_build EQUAL 0)
            list(APPEND own "${path}")
        else()
            list(APPEND foreign "${path}")
        endif()
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link ${links})
        if(link MATCHES "^juce::juce_" AND NOT link MATCHES "^juce::juce_recommended_")
            list(APPEND foreign "${link}")
        endif()
    endforeach()
    set(${own_out} ${own} PARENT_SCOPE)
    set(${foreign_out} ${foreign} PARENT_SCOPE)
endfunction()

# Called once every target is defined. A target of the program's code alone
# takes the sanitizers as target options, so its precompiled header is built
# with them too; in a target that also compiles JUCE's code each of the
# program's sources takes them on its own. -O1 goes on each source, the last
# word after the build type's and JUCE's -O3: the sanitizers catch the same
# faults, and the instrumented code compiles several times faster.
function(kfuzz_sanitize_own_sources)
    if(NOT KFUZZ_SANITIZE)
        return()
    endif()
    _kfuzz_targets_below("${CMAKE_SOURCE_DIR}" targets)
    # Sources already given their options, per folder (a folder's targets
    # share its source properties): -O1 alone, or with the sanitizers.
    set(done_alone)
    set(done_with)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        _kfuzz_split_sources(${target} own foreign)
        if(NOT own)
            continue()
        endif()
        if(NOT foreign)
            target_compile_options(${target} PRIVATE ${KFUZZ_SANITIZE_FLAGS})
            # Lets the longest tests run a reduced set under the sanitizers.
            target_compile_definitions(${target} PRIVATE KFUZZ_SANITIZE=1)
        endif()
        get_target_property(scope ${target} BINARY_DIR)
        foreach(path ${own})
            set(key "${scope}|${path}")
            set(options)
            if(NOT key IN_LIST done_alone AND NOT key IN_LIST done_with)
                list(APPEND options -O1)
            endif()
            if(foreign AND NOT key IN_LIST done_with)
                list(APPEND options ${KFUZZ_SANITIZE_FLAGS})
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target}
                    APPEND PROPERTY COMPILE_DEFINITIONS KFUZZ_SANITIZE=1)
                list(APPEND done_with "${key}")
            else()
                list(APPEND done_alone "${key}")
            endif()
            if(options)
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target}
                    APPEND PROPERTY COMPILE_OPTIONS ${options})
            endif()
        endforeach()
    endforeach()
endfunction()
