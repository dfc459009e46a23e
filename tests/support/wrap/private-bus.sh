# Sourced by the wrappers: a session bus configuration of the test's own. Its only service folder
# is $1/services, holding copies of the activation files of the names given after the folder
# (looked up where Debian installs them), so a test never sees the file managers, notification
# daemons, portals or secret services the machine has installed; a test that needs one says so.
# Sets bus_config to the configuration's path.
marl_bus_config() {
    bus_dir=$1
    shift
    mkdir -p "$bus_dir/services"
    for name in "$@"; do
        for folder in /usr/share/dbus-1/services /usr/local/share/dbus-1/services; do
            if [ -f "$folder/$name.service" ]; then
                cp "$folder/$name.service" "$bus_dir/services/"
                break
            fi
        done
    done
    cat >"$bus_dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$bus_dir</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$bus_dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="max_connections_per_user">100000</limit>
</busconfig>
CONF
    # The folder a test may put activation files of its own in (the bus watches it).
    export MARL_TEST_BUS_SERVICES="$bus_dir/services"
    bus_config=$bus_dir/session.conf
}
