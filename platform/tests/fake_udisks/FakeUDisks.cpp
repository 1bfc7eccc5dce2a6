// A stand-in for the system's disk service on a private bus, for tests: it owns the UDisks2 name,
// resolves a device path to an object, and opens the device for the caller as the real service
// does once polkit has agreed. Every OpenDevice call is appended to the log file given as the
// first argument ("path mode flags"). With FAKE_UDISKS_REFUSE set it refuses as an unauthorised
// request is refused. It prints "ready" on standard output once it owns the name.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The order of the interfaces matters: introspect() and main() pick Manager as index 0 and Block
// as index 1. GDBus checks incoming calls against these signatures, so the handlers can unpack
// their arguments without testing the types.
const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.UDisks2.Manager">
    <method name="ResolveDevice">
      <arg name="devspec" type="a{sv}" direction="in"/>
      <arg name="options" type="a{sv}" direction="in"/>
      <arg name="devices" type="ao" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.UDisks2.Block">
    <method name="OpenDevice">
      <arg name="mode" type="s" direction="in"/>
      <arg name="options" type="a{sv}" direction="in"/>
      <arg name="fd" type="h" direction="out"/>
    </method>
  </interface>
</node>)";

const char* logPath = nullptr;
GDBusNodeInfo* nodeInfo = nullptr;

// Keeps what follows the last slash, or the whole text if there is none, and replaces what a D-Bus
// object path may not hold: /dev/dm-0 ends in dm_0. Devices whose names come out equal share one
// object, and the one resolved last counts.
std::string objectFor(const std::string& devicePath)
{
    std::string name = devicePath.substr(devicePath.find_last_of('/') + 1);
    for (char& c : name)
        if (!g_ascii_isalnum(c)) c = '_';
    return "/org/freedesktop/UDisks2/block_devices/" + name;
}

// Answers with one object, or with an empty array when no path is given or nothing exists there;
// neither case is a D-Bus error. A device must be resolved here before openDevice() can find its
// path, which is kept on the connection under the object's name.
void resolveDevice(GVariant* parameters, GDBusMethodInvocation* invocation)
{
    GVariant* lookup = g_variant_get_child_value(parameters, 0);
    const gchar* path = nullptr;
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("ao"));
    // The &s format lends a pointer into lookup, so lookup may be released only after the path has
    // been copied.
    if (g_variant_lookup(lookup, "path", "&s", &path) && access(path, F_OK) == 0) {
        const std::string object = objectFor(path);
        g_variant_builder_add(&found, "o", object.c_str());
        // Remember which device the object stands for, for OpenDevice.
        g_object_set_data_full(G_OBJECT(g_dbus_method_invocation_get_connection(invocation)),
                               object.c_str(), g_strdup(path), g_free);
    }
    g_variant_unref(lookup);
    // Building the reply also ends and clears the found builder, so it needs no cleanup of its
    // own.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ao)", &found));
}

void openDevice(const gchar* object, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    const gchar* mode = nullptr;
    GVariant* options = nullptr;
    // The mode is borrowed from parameters, but options is a new reference and has to be released.
    g_variant_get(parameters, "(&s@a{sv})", &mode, &options);
    // Stays 0 when the caller sends no flags, which is then what the log shows, as in "r 0".
    gint32 flags = 0;
    g_variant_lookup(options, "flags", "i", &flags);
    g_variant_unref(options);
    const auto* path = static_cast<const gchar*>(
        g_object_get_data(G_OBJECT(g_dbus_method_invocation_get_connection(invocation)), object));
    // Logged before the refusal and the open, so failed attempts leave a line too. An object that
    // was never resolved is written as "?".
    if (FILE* log = std::fopen(logPath, "a")) {
        std::fprintf(log, "%s %s %d\n", path ? path : "?", mode, flags);
        std::fclose(log);
    }
    // Only the presence of the variable counts, not its value.
    if (std::getenv("FAKE_UDISKS_REFUSE")) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.UDisks2.Error.NotAuthorized",
                                                   "Not authorized to perform operation");
        return;
    }
    const int access = std::strcmp(mode, "rw") == 0 ? O_RDWR : O_RDONLY;
    const int fd = path ? ::open(path, access | flags | O_CLOEXEC) : -1;
    if (fd < 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.UDisks2.Error.Failed",
                                                   std::strerror(errno));
        return;
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    // The 0 is an index into the descriptor list, not a descriptor; the descriptor itself travels
    // beside the message.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    // The reply keeps its own reference. The list owns the descriptor and closes it when the last
    // reference goes, so there is no close() here.
    g_object_unref(fds);
}

// Serves both interfaces and tells the calls apart by method name alone. That is enough because
// the introspection data lets only ResolveDevice and OpenDevice through.
void onMethodCall(GDBusConnection*, const gchar*, const gchar* object, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    if (std::strcmp(method, "ResolveDevice") == 0) resolveDevice(parameters, invocation);
    else openDevice(object, parameters, invocation);
}

const GDBusInterfaceVTable kVTable = {onMethodCall, nullptr, nullptr, {}};

// Objects are made as the caller names them: the manager, and every block device path.
gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer) { return nullptr; }

// The node is null for the root of the subtree, which gets the Manager interface; a named child
// gets Block. The array has two zeroed slots, so the second one ends the list GDBus reads.
GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer)
{
    auto** infos = g_new0(GDBusInterfaceInfo*, 2);
    infos[0] = g_dbus_interface_info_ref(nodeInfo->interfaces[node ? 1 : 0]);
    return infos;
}

const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     gpointer*, gpointer)
{
    return &kVTable;
}

const GDBusSubtreeVTable kSubtree = {enumerate, introspect, dispatch, {}};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    logPath = argv[1];
    nodeInfo = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "fake udisks: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_register_object(bus, "/org/freedesktop/UDisks2/Manager", nodeInfo->interfaces[0], &kVTable,
                                      nullptr, nullptr, nullptr);
    // Since enumerate() lists no children, this flag is what lets calls to block device paths
    // reach dispatch().
    g_dbus_connection_register_subtree(bus, "/org/freedesktop/UDisks2/block_devices", &kSubtree,
                                       G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, nullptr, nullptr,
                                       nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The name is requested only after both registrations, so a client that waits for "ready"
    // finds the objects in place. The flush is needed because output to a pipe is buffered and the
    // waiting reader would not see the line. If the name is lost or cannot be had, the loop ends
    // and the program exits with 0.
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.UDisks2", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) { std::puts("ready"); std::fflush(stdout); },
        [](GDBusConnection*, const gchar*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }, loop,
        nullptr);
    g_main_loop_run(loop);
    return 0;
}
