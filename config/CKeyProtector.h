// Protection of the decryption keys that the configuration file stores: libsodium's secretbox
// (XSalsa20-Poly1305) under a random per-user key kept in a file of mode 0600 in the user's
// configuration folder, so the file beside the executable never holds a usable key and another
// user's copy of it opens nothing.
//
// Stored form: "enc1:" + base64(24-byte nonce + ciphertext with its 16-byte tag). A plain key is
// 1 to 16 characters, so a text longer than 16 that starts with "enc<digits>:" is a protected
// form; anything else is a plain key an earlier writer left.
//
// One object per load or save: the key file is read (or made) once, on first need, and the key
// is wiped when the object goes. Keys never reach the log.
//
// A save that stores keys while some stored texts did not open (the user's key file is away or
// another one is in its place) also keeps the key it protects with under a name of its own,
// "PlayerConfig-<32 hex digits>.key" (a hash of the key, not the key). Putting the earlier key
// file back over "PlayerConfig.key" then loses neither the keys entered meanwhile nor the old
// texts: a text that does not open with the key file is tried with these kept keys.
#pragma once

#include <QString>

#include <array>
#include <vector>

class CKeyProtector
{
public:
    // strFolder: where the key file lives; empty means UserConfigFolder().
    explicit CKeyProtector(QString strFolder = QString());
    ~CKeyProtector();
    CKeyProtector(const CKeyProtector &) = delete;
    CKeyProtector &operator=(const CKeyProtector &) = delete;

    static constexpr int kPlainKeyMaxLen = 16;
    static bool IsProtectedForm(const QString &strStored);

    // The protected form of a non-empty key; false (and strOut empty) when no key file can be
    // read or made. An empty key stays empty.
    bool Protect(const QString &strKey, QString *pstrOut);
    // The plain key of a stored value: a plain value as it stands, a protected one opened. A
    // protected value that does not open (key file lost or replaced, text altered, unknown
    // version) gives false and an empty key.
    bool Unprotect(const QString &strStored, QString *pstrOut);

    // Before the first Protect: also keep the key under its own name (see above).
    void SetKeepKeyApart(bool bKeep) { m_bKeepKeyApart = bKeep; }

    QString KeyFilePath() const;
    static constexpr char kKeyFileName[] = "PlayerConfig.key";

private:
    enum class KeyState { NotLoaded, Loaded, Missing, Broken, Failed };
    bool LoadKey(bool bCreate);
    bool ReadKeyFile();
    bool CreateKeyFile();
    bool PlaceKeyFile(const QByteArray &baFinal, const std::array<unsigned char, 32> &aKey) const;
    bool KeepKeyApart();
    bool OpenWith(const std::array<unsigned char, 32> &aKey, const QByteArray &baBox, QByteArray *pbaPlain) const;
    void LoadKeptKeys();

    QString m_strFolder;
    KeyState m_eKeyState = KeyState::NotLoaded;
    std::array<unsigned char, 32> m_aKey{};
    bool m_bKeepKeyApart = false;
    bool m_bKeptApart = false;
    bool m_bKeptKeysLoaded = false;
    std::vector<std::array<unsigned char, 32>> m_vecKeptKeys;
};
