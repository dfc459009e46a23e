# Where the keep-awake helper's system files are installed, below the prefix unless absolute. The
# helper's package step installs them there; the application looks for them there to tell a
# helper that is not registered yet from a copy of Marl without one.
include(GNUInstallDirs)
set(MARL_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where systemd system units are installed")
set(MARL_LOGIND_CONF_DIR "lib/systemd/logind.conf.d" CACHE STRING "Where logind drop-ins are installed")
set(MARL_DBUS_SERVICES_DIR "${CMAKE_INSTALL_DATADIR}/dbus-1/system-services" CACHE STRING "D-Bus system activation files")
set(MARL_DBUS_POLICY_DIR "${CMAKE_INSTALL_DATADIR}/dbus-1/system.d" CACHE STRING "D-Bus system bus policies")
set(MARL_POLKIT_ACTIONS_DIR "${CMAKE_INSTALL_DATADIR}/polkit-1/actions" CACHE STRING "polkit action files")
