# marl_configure_checked refuses what would install a wrong name or path: a template naming an
# empty variable (as the package's scripts once named the helper's state folder from a folder that
# did not set it) and a placeholder left in the result; what may be empty, and a complete file,
# pass.   cmake -DSOURCE=<checkout> -DWORK=<folder> -P configure-checked.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# One configure of a template in a cmake of its own; the script says what must happen.
function(expect outcome name body template)
    file(WRITE ${WORK}/${name}.in "${template}")
    file(WRITE ${WORK}/${name}.cmake "cmake_minimum_required(VERSION 3.25)
set(CMAKE_INSTALL_LIBEXECDIR libexec)
set(CMAKE_INSTALL_FULL_LIBEXECDIR /usr/libexec)
set(CMAKE_INSTALL_DATADIR share)
include(${SOURCE}/cmake/AwakeHelperLayout.cmake)
set(CMAKE_CURRENT_SOURCE_DIR ${WORK})
${body}
")
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/${name}.cmake RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(outcome STREQUAL "fails" AND status EQUAL 0)
        message(FATAL_ERROR "${name}: configured although it should have failed")
    elseif(outcome STREQUAL "passes" AND NOT status EQUAL 0)
        message(FATAL_ERROR "${name}: failed: ${errors}")
    endif()
    message(STATUS "${name}: ${outcome}")
endfunction()

file(READ ${SOURCE}/packaging/postrm.in postrm)
file(READ ${SOURCE}/packaging/prerm.in prerm)
expect(passes postrm "marl_configure_checked(postrm.in ${WORK}/out/postrm)" "${postrm}")
expect(passes prerm "marl_configure_checked(prerm.in ${WORK}/out/prerm)" "${prerm}")
# Where the helper's names are not set, the scripts are not made.
expect(fails postrm-without-state-name "unset(MARL_AWAKE_STATE_NAME)
marl_configure_checked(postrm-without-state-name.in ${WORK}/out/postrm)" "${postrm}")
expect(fails prerm-without-label "unset(MARL_AWAKE_LABEL)
marl_configure_checked(prerm-without-label.in ${WORK}/out/prerm)" "${prerm}")
expect(fails empty-value "set(NAME \"\")
marl_configure_checked(empty-value.in ${WORK}/out/empty)" "path=/var/lib/@NAME@\n")
expect(passes may-be-empty "set(NAME \"\")
marl_configure_checked(may-be-empty.in ${WORK}/out/may MAY_BE_EMPTY NAME)" "text=@NAME@\n")
expect(fails copied-placeholder "marl_configure_checked(copied-placeholder.in ${WORK}/out/copied COPYONLY)"
    "unit=@MARL_AWAKE_LABEL@.service\n")
expect(passes pam-include "marl_configure_checked(pam-include.in ${WORK}/out/pam COPYONLY)"
    "auth required pam_env.so\n@include common-auth\n")
# configure_file empties any name of letters, digits and / _ . + -, so a misspelt one is caught too,
# in the template and in a copied file.
foreach(name "MARL_AWAKE_STATE-NAME" "MARL.LABEL" "2LABEL" "a/b" "x+y")
    string(MAKE_C_IDENTIFIER "${name}" case)
    expect(fails odd-name-${case} "marl_configure_checked(odd-name-${case}.in ${WORK}/out/odd-${case})"
        "path=/var/lib/@${name}@\n")
    expect(fails odd-copied-${case} "marl_configure_checked(odd-copied-${case}.in ${WORK}/out/odd-copied-${case} COPYONLY)"
        "path=/var/lib/@${name}@\n")
endforeach()
expect(passes odd-name-set "set(MARL.LABEL label)
marl_configure_checked(odd-name-set.in ${WORK}/out/odd-set)" "unit=@MARL.LABEL@\n")
expect(passes mail-address "marl_configure_checked(mail-address.in ${WORK}/out/mail)"
    "Maintainer: Marl <marl@example.com>\n")
