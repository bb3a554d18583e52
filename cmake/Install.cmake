# Installation layout. The programs and their Resources folder live together
# in one program folder, because the programs find their resources, the
# Updater and each other beside themselves; PATH reaches the user-facing
# programs through relative links in bin/.
include(GNUInstallDirs)

# The program folder, relative to the installation prefix.
if(WIN32)
    set(PP_INSTALL_APPDIR ".")
else()
    set(PP_INSTALL_APPDIR "lib/peakpace-pc")
endif()

# pp_install_program(<target> [BIN_LINK]): installs the executable into the
# program folder; BIN_LINK also makes bin/<name> a relative link to it.
function(pp_install_program target)
    cmake_parse_arguments(ARG "BIN_LINK" "" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${PP_INSTALL_APPDIR})
    if(ARG_BIN_LINK)
        get_target_property(name ${target} OUTPUT_NAME)
        if(NOT name)
            set(name ${target})
        endif()
        install(CODE "
            set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(MAKE_DIRECTORY \"\${bindir}\")
            file(CREATE_LINK \"../${PP_INSTALL_APPDIR}/${name}\" \"\${bindir}/${name}\" SYMBOLIC)
            message(STATUS \"Installing: \${bindir}/${name} -> ../${PP_INSTALL_APPDIR}/${name}\")
        ")
    endif()
endfunction()
