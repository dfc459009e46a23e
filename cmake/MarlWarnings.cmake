# A new warning in the project's own code fails CI, which reads it from the build's output
# (tools/check-build-warnings) and so compiles with the flags every tree has: -Werror would give
# its compiles cache entries of their own. A tree of one's own may still take it; the environment
# gives the first configure its default.
if(DEFINED ENV{MARL_WARNINGS_AS_ERRORS} AND NOT "$ENV{MARL_WARNINGS_AS_ERRORS}" STREQUAL "")
    set(_marl_werror_default ON)
else()
    set(_marl_werror_default OFF)
endif()
option(MARL_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own code" ${_marl_werror_default})

# Warnings for our own targets only; third-party headers come in as system includes.
function(marl_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    if(MARL_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    marl_refresh_autogen(${target})
endfunction()

# AUTOMOC keeps its last result when a globbed source list gains a header in an existing build
# folder, and the link then misses that header's meta-object code. When a target's sources change
# between configurations, its autogen timestamp is dropped so moc runs again.
function(marl_refresh_autogen target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(binary_dir ${target} BINARY_DIR)
    string(MD5 digest "${sources}")
    set(cache_key MARL_AUTOGEN_SOURCES_${target})
    if(DEFINED CACHE{${cache_key}} AND NOT "$CACHE{${cache_key}}" STREQUAL "${digest}")
        file(REMOVE "${binary_dir}/${target}_autogen/timestamp")
        file(GLOB stale_deps "${binary_dir}/${target}_autogen/deps")
        if(stale_deps)
            file(REMOVE ${stale_deps})
        endif()
    endif()
    set(${cache_key} "${digest}" CACHE INTERNAL "")
endfunction()

# A static library made of every source below its folder, so adding a file needs no CMake edit.
function(marl_glob_sources out dir)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
        ${dir}/*.cpp ${dir}/*.h)
    set(${out} ${found} PARENT_SCOPE)
endfunction()
