# The QML compiled to C++ the same way in every run and every tree, so the compiler cache serves its
# compiles (see stable-qmlcachegen.in): a target's qmlcachegen is a wrapper that orders its output.
function(marl_stable_qmlcachegen target)
    get_target_property(MARL_QMLCACHEGEN Qt6::qmlcachegen IMPORTED_LOCATION)
    if(NOT MARL_QMLCACHEGEN)
        get_target_property(MARL_QMLCACHEGEN Qt6::qmlcachegen IMPORTED_LOCATION_NONE)
    endif()
    if(NOT MARL_QMLCACHEGEN)
        return()
    endif()
    configure_file(${CMAKE_SOURCE_DIR}/cmake/stable-qmlcachegen.in ${CMAKE_BINARY_DIR}/tools/stable-qmlcachegen
        @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_EXECUTABLE ${CMAKE_BINARY_DIR}/tools/stable-qmlcachegen)
endfunction()
