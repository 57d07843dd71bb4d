// Passwords kept at rest (account.cfg, incoming.db3) are sealed with AES-256-GCM under a per-user
// key that lives outside the data folder, so a copy or backup of the data folder carries no usable
// password. The key file is "secret.key" in $XDG_CONFIG_HOME/Quellan/Pursuivo/4 (XDG_CONFIG_HOME
// defaulting to ~/.config), created with mode 0600 on first use.
//
// A sealed value is the text "enc:v1:" followed by the Base64 of nonce (12 bytes), cipher text and
// tag (16 bytes). Values without that prefix are taken as stored in the clear by earlier versions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The folder that holds the key file; created with mode 0700 when missing.
std::filesystem::path GetSecretKeyFolder();

// The stored form of a secret. The empty secret is stored as "" (nothing to protect). Throws
// CZqkException when the key file cannot be read or created.
std::string ProtectSecret(std::string_view secret);

// The secret of a stored value: a sealed value is opened with the key; a value without the prefix
// is returned as it is (written in the clear by an older version). nullopt when a sealed value
// cannot be opened (another user's or machine's key, a damaged value): the caller treats the
// password as missing and asks the user again. Never throws for a bad value.
std::optional<std::string> UnprotectSecret(std::string_view stored);

// Whether the stored value is in the sealed form.
bool IsProtectedSecret(std::string_view stored);
