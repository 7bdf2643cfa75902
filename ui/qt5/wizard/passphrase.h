// SHA-512 crypt ("$6$" hashes) for the passphrases of the install file.
#pragma once

// Hashes passphrase (NUL-terminated UTF-8) with a fresh random 8-byte salt.
// Returns a new char[128] holding "$6$<salt>$<hash>" (free with delete[]),
// or null when the random generator or the hash failed.
char *hashPassphrase(const char *passphrase);

// Computes the SHA-512 crypt text of key under setting ("$6$" [rounds=N$]
// salt [$...]) into output (at least 128 bytes), then checks the
// implementation against a known answer.  Returns output, or null when the
// key is longer than 256 bytes, the setting is malformed, or the check
// failed.
char *sha512_crypt(const char *key, const char *setting, char *output);
