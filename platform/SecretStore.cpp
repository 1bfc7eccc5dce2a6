/*
 * Keeps, finds and removes text secrets through libsecret's blocking calls, so a caller waits
 * until the service has answered. The three public functions describe an item by one schema and
 * the same two attributes, application and key, which is how a lookup or a clear finds what a
 * store wrote. resultOf turns the GError of each call into a SecretResult and takes over freeing
 * it.
 */
#include "platform/SecretStore.h"

#include <libsecret/secret.h>

namespace platform {
namespace {

const SecretSchema* schema()
{
    static const SecretSchema kSchema = {
        "org.kestrom.Secret",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &kSchema;
}

SecretResult resultOf(GError* error)
{
    SecretResult result;
    result.ok = error == nullptr;
    if (error != nullptr) {
        result.error = error->message != nullptr ? error->message : "unknown error";
        // The message is copied above because its text is freed together with the error.
        g_error_free(error);
    }
    return result;
}

} // namespace

std::optional<std::string> lookupSecret(const std::string& key, SecretResult* result)
{
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "application", "Kestrom", "key",
                                               key.c_str(), nullptr);
    const SecretResult r = resultOf(error);
    if (result != nullptr)
        *result = r;
    // Null with no error means that nothing matched, so result can be ok while nullopt is
    // returned.
    if (value == nullptr)
        return std::nullopt;
    std::string text(value);
    // libsecret's buffer needs its own free function, which also wipes it; text is a separate
    // copy.
    secret_password_free(value);
    return text;
}

SecretResult storeSecret(const std::string& key, const std::string& label, const std::string& value)
{
    GError* error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                               &error, "application", "Kestrom", "key", key.c_str(), nullptr);
    return resultOf(error);
}

SecretResult clearSecret(const std::string& key)
{
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "application", "Kestrom", "key", key.c_str(), nullptr);
    return resultOf(error);
}

} // namespace platform
