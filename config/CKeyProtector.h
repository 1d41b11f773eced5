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
#pragma once

#include <QString>

#include <array>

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

    QString KeyFilePath() const;
    static constexpr char kKeyFileName[] = "PlayerConfig.key";

private:
    enum class KeyState { NotLoaded, Loaded, Missing, Broken, Failed };
    bool LoadKey(bool bCreate);
    bool ReadKeyFile();
    bool CreateKeyFile();

    QString m_strFolder;
    KeyState m_eKeyState = KeyState::NotLoaded;
    std::array<unsigned char, 32> m_aKey{};
};
