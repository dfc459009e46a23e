# The keep-awake helper's names and where its system files go, read by every folder: the helper's
# own files, the package's maintainer scripts and the application's tests all name the same ones.
include(GNUInstallDirs)
# The production helper's: the development flavour's helper is registered from a tree by hand.
set(MARL_AWAKE_LABEL "com.marlworks.marl.mac.awake")
set(MARL_AWAKE_STATE_NAME "marl")
set(MARL_AWAKE_INTERFACE "com.marlworks.marl.mac.awake.AwakeHelperXPC")
set(MARL_AWAKE_HELPER_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/marl/MarlAwakeHelper")
# logind's lid-switch setting, placed by the helper only while a lid-closed hold runs. Each helper
# flavour names its own from its state name (LidSwitchSetting::fileName); this is production's,
# also the name earlier versions gave their copy in /etc.
set(MARL_LOGIND_RUNTIME_DIR "/run/systemd/logind.conf.d")
set(MARL_LID_SWITCH_DROP_IN "50-${MARL_AWAKE_STATE_NAME}-lid-switch.conf")

# Below the prefix unless absolute. The helper's package step installs them there; the application
# looks for them there to tell a helper that is not registered yet from a copy of Marl without one.
set(MARL_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where systemd system units are installed")
set(MARL_DBUS_SERVICES_DIR "${CMAKE_INSTALL_DATADIR}/dbus-1/system-services" CACHE STRING "D-Bus system activation files")
set(MARL_DBUS_POLICY_DIR "${CMAKE_INSTALL_DATADIR}/dbus-1/system.d" CACHE STRING "D-Bus system bus policies")
set(MARL_POLKIT_ACTIONS_DIR "${CMAKE_INSTALL_DATADIR}/polkit-1/actions" CACHE STRING "polkit action files")

# configure_file(@ONLY) for a file that is installed: the configure fails when the template names a
# variable that is empty here (unless listed after MAY_BE_EMPTY) or the result still holds an
# @NAME@ placeholder, since such a file would name the wrong unit or path on the user's machine.
# A name is whatever configure_file itself replaces: letters, digits and / _ . + - in any order,
# so a misspelt name with a dash or a dot is caught instead of quietly becoming empty.
#   marl_configure_checked(<template> <output> [COPYONLY] [MAY_BE_EMPTY var...] [FILE_PERMISSIONS perm...])
function(marl_configure_checked template output)
    set(_marl_placeholder "@[A-Za-z0-9/_.+-]+@")
    cmake_parse_arguments(PARSE_ARGV 2 arg "COPYONLY" "" "MAY_BE_EMPTY;FILE_PERMISSIONS")
    if(NOT IS_ABSOLUTE "${template}")
        set(template "${CMAKE_CURRENT_SOURCE_DIR}/${template}")
    endif()
    set(mode @ONLY)
    if(arg_COPYONLY)
        set(mode COPYONLY)
    else()
        file(READ "${template}" source)
        string(REGEX MATCHALL "${_marl_placeholder}" names "${source}")
        list(REMOVE_DUPLICATES names)
        foreach(name IN LISTS names)
            string(REPLACE "@" "" var "${name}")
            if("${${var}}" STREQUAL "" AND NOT var IN_LIST arg_MAY_BE_EMPTY)
                message(FATAL_ERROR "${template} needs ${var}, which is empty where ${output} is made.")
            endif()
        endforeach()
    endif()
    set(permissions "")
    if(arg_FILE_PERMISSIONS)
        set(permissions FILE_PERMISSIONS ${arg_FILE_PERMISSIONS})
    endif()
    configure_file("${template}" "${output}" ${mode} ${permissions})
    file(READ "${output}" result)
    string(REGEX MATCH "${_marl_placeholder}" left "${result}")
    if(left)
        message(FATAL_ERROR "${output} still holds the placeholder ${left}.")
    endif()
endfunction()
