#include "platform/DiskService.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
// The user may take a while to answer the authorisation prompt.
constexpr int kCallTimeoutMs = 5 * 60 * 1000;

// Owns one GLib object or value for the length of a scope.
template <typename T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    ~Owned() { if (p) Free(p); }
};
void freeError(GError* e) { g_error_free(e); }
void unrefObject(GDBusConnection* c) { g_object_unref(c); }
void unrefVariant(GVariant* v) { g_variant_unref(v); }
void unrefFdList(GUnixFDList* l) { g_object_unref(l); }

std::string messageOf(const GError* error)
{
    if (!error) return "no answer";
    // A D-Bus error reaches us as "GDBus.Error:org.freedesktop.UDisks2.Error.NotAuthorized: ..."
    gchar* remote = g_dbus_error_get_remote_error(error);
    std::string text = error->message ? error->message : "";
    if (remote) {
        const std::string prefix = std::string("GDBus.Error:") + remote + ": ";
        if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
        g_free(remote);
    }
    return text;
}

// The service's object path of the block device, through its ResolveDevice method.
std::string resolveDevice(GDBusConnection* bus, const std::string& devicePath, std::string& error)
{
    GVariantBuilder lookup;
    g_variant_builder_init(&lookup, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&lookup, "{sv}", "path", g_variant_new_string(devicePath.c_str()));
    Owned<GError, freeError> err;
    Owned<GVariant, unrefVariant> reply;
    reply.p = g_dbus_connection_call_sync(bus, kService, kManagerPath, kManagerInterface, "ResolveDevice",
                                          g_variant_new("(a{sv}a{sv})", &lookup, nullptr),
                                          G_VARIANT_TYPE("(ao)"), G_DBUS_CALL_FLAGS_NONE, 10000,
                                          nullptr, &err.p);
    if (!reply.p) {
        error = "the disk service did not answer (" + messageOf(err.p) + ")";
        return std::string();
    }
    Owned<GVariant, unrefVariant> paths;
    paths.p = g_variant_get_child_value(reply.p, 0);
    if (g_variant_n_children(paths.p) == 0) {
        error = "the disk service does not know " + devicePath;
        return std::string();
    }
    Owned<GVariant, unrefVariant> first;
    first.p = g_variant_get_child_value(paths.p, 0);
    return g_variant_get_string(first.p, nullptr);
}

bool sameDevice(int fd, const std::string& devicePath)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(devicePath.c_str(), &named) == 0
           && S_ISBLK(opened.st_mode) && S_ISBLK(named.st_mode) && opened.st_rdev == named.st_rdev;
}

} // namespace

DiskServiceOpen openThroughDiskService(const std::string& devicePath, bool forWriting)
{
    DiskServiceOpen result;
    Owned<GError, freeError> err;
    Owned<GDBusConnection, unrefObject> bus;
    bus.p = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err.p);
    if (!bus.p) {
        result.error = "the system bus is not available (" + messageOf(err.p) + ")";
        return result;
    }
    const std::string object = resolveDevice(bus.p, devicePath, result.error);
    if (object.empty()) return result;

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    if (forWriting) g_variant_builder_add(&options, "{sv}", "flags", g_variant_new_int32(O_EXCL));
    Owned<GUnixFDList, unrefFdList> fds;
    Owned<GVariant, unrefVariant> reply;
    reply.p = g_dbus_connection_call_with_unix_fd_list_sync(
        bus.p, kService, object.c_str(), kBlockInterface, "OpenDevice",
        g_variant_new("(sa{sv})", forWriting ? "rw" : "r", &options), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION, kCallTimeoutMs, nullptr, &fds.p, nullptr,
        &err.p);
    if (!reply.p) {
        result.error = "the disk service refused (" + messageOf(err.p) + ")";
        return result;
    }
    gint32 index = -1;
    g_variant_get(reply.p, "(h)", &index);
    const int fd = fds.p ? g_unix_fd_list_get(fds.p, index, nullptr) : -1;
    if (fd < 0) {
        result.error = "the disk service sent no descriptor";
        return result;
    }
    if (!sameDevice(fd, devicePath)) {
        ::close(fd);
        result.error = "the disk service opened another device than " + devicePath;
        return result;
    }
    result.fd = fd;
    return result;
}

std::string permissionHelp(const std::string& devicePath, const std::string& serviceError)
{
    return "no permission to open " + devicePath + ", and " + serviceError
           + "; to use the drive, add your user to the disk group (sudo adduser $USER disk, then "
             "log in again) or start the disk service udisks2";
}

} // namespace platform
