#pragma once
// The protected per-user store: the Secret Service (GNOME Keyring, KWallet) through libsecret.
// A secret is kept under the program's name and a key, encrypted by the service with a key only
// the user can unlock. Where no service runs, nothing is stored anywhere.
#include <optional>
#include <string>

namespace platform {

struct SecretResult {
    bool ok = false;           // the service answered
    std::string error;         // why not, when it did not
};

// The secret stored under key, or nullopt (result.ok false when the service could not be asked,
// true when it answered that there is none).
std::optional<std::string> lookupSecret(const std::string& key, SecretResult* result = nullptr);

// Stores value under key (replacing what was there); label is what the user's keyring shows.
SecretResult storeSecret(const std::string& key, const std::string& label, const std::string& value);

// Removes the secret under key; ok also when there was none.
SecretResult clearSecret(const std::string& key);

} // namespace platform
