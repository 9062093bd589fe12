#!/usr/bin/python3
"""A tray host for the end-to-end tests, on the session bus.

  sni_host.py watch FILE     own org.kde.StatusNotifierWatcher; write each registered
                             item ("bus-name/object/path") to FILE, one per line
  sni_host.py props ITEM     print Title, Status and IconName of the item
  sni_host.py menu ITEM      print the menu, one "id<TAB>label<TAB>shortcut" per row
                             ("-" for a separator)
  sni_host.py click ITEM LABEL   send "clicked" to the menu row with that label
  sni_host.py secondary ITEM     a middle click on the icon
"""
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def watch(path):
    items = []
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)

    def on_call(connection, sender, _path, _iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # A path alone names an object of the sender; a bus name its default object.
            item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
            items.append(item)
            with open(path, "a") as out:
                out.write(item + "\n")
            connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                   "StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        invocation.return_value(None)

    def on_get(_connection, _sender, _path, _iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def on_bus(connection, _name):
        connection.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)

    def on_name(_connection, _name):
        with open(path + ".ready", "w") as out:
            out.write("ready\n")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher",
                     Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
    GLib.MainLoop().run()


def split(item):
    slash = item.index("/")
    return item[:slash], item[slash:]


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def item_property(item, name):
    service, path = split(item)
    reply = bus().call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                            GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def layout(item):
    service, _ = split(item)
    menu_path = item_property(item, "Menu")
    reply = bus().call_sync(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                            GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE,
                            5000, None)
    _revision, (_id, _props, children) = reply.unpack()
    return service, menu_path, children


def menu(item):
    _, _, children = layout(item)
    for child_id, props, _ in children:
        if props.get("visible", True) is False:
            continue
        if props.get("type") == "separator":
            print("-")
            continue
        shortcut = "+".join(props["shortcut"][0]) if props.get("shortcut") else ""
        print("%d\t%s\t%s" % (child_id, props.get("label", ""), shortcut))


def click(item, label):
    service, menu_path, children = layout(item)
    for child_id, props, _ in children:
        if props.get("label") == label:
            bus().call_sync(service, menu_path, "com.canonical.dbusmenu", "Event",
                            GLib.Variant("(isvu)", (child_id, "clicked", GLib.Variant("i", 0), 0)),
                            None, Gio.DBusCallFlags.NONE, 5000, None)
            return
    sys.exit("no menu row labelled %r" % label)


def secondary(item):
    service, path = split(item)
    bus().call_sync(service, path, "org.kde.StatusNotifierItem", "SecondaryActivate",
                    GLib.Variant("(ii)", (0, 0)), None, Gio.DBusCallFlags.NONE, 5000, None)


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "watch":
        watch(args[0])
    elif command == "props":
        for name in ("Title", "Status", "IconName"):
            print("%s=%s" % (name, item_property(args[0], name)))
    elif command == "menu":
        menu(args[0])
    elif command == "click":
        click(args[0], args[1])
    elif command == "secondary":
        secondary(args[0])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
