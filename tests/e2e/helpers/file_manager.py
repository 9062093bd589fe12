#!/usr/bin/python3
"""A file manager for the end-to-end tests, on the session bus.

  file_manager.py FILE   own org.freedesktop.FileManager1; write the items of each
                         ShowItems call to FILE, one URI per line
"""
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    out = sys.argv[1]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]

    def call(_conn, _sender, _path, _iface, method, params, invocation):
        if method == "ShowItems":
            with open(out, "a") as f:
                for uri in params.unpack()[0]:
                    f.write(uri + "\n")
        invocation.return_value(None)

    def acquired(conn, _name):
        conn.register_object("/org/freedesktop/FileManager1", info, call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1",
                     Gio.BusNameOwnerFlags.NONE, acquired, None, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
