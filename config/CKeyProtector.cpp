/*
 * Seals short secrets as text for a settings file and opens them again, using a symmetric key held
 * in a file of the user's folder. Both directions get the key through LoadKey, which reads the
 * file on first need; sealing may also create a missing file, opening may not. New key files go
 * through one routine that leaves an existing name alone, and the key is then read back from disk
 * before use. When the main key does not open a text, the separately kept keys in the same folder
 * are loaded once and tried in name order. The object carries the key, its load state and the kept
 * keys from call to call.
 */
#include "config/CKeyProtector.h"

#include "config/ConfigLocation.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

// The secretbox calls take the key as a bare pointer without a length, so the 32-byte arrays used
// here must match what the library reads.
static_assert(crypto_secretbox_KEYBYTES == 32, "the key file holds one secretbox key");

namespace {

constexpr char kPrefixV1[] = "enc1:";
// The dash keeps the main file, "PlayerConfig.key", out of the "PlayerConfig-*.key" filter in
// LoadKeptKeys.
constexpr char kKeptKeyPrefix[] = "PlayerConfig-";
constexpr char kKeptKeySuffix[] = ".key";

// Missing is the one result that lets LoadKey create a key file, so it must stay limited to
// ENOENT.
enum class KeyFileRead { Ok, Missing, Broken, Error };

// Broken: a regular file of the wrong size, which no writer of ours leaves. Error: anything else
// that fails (no permission, a folder under the name). Neither is ever replaced: the keys stored
// under the real file come back when the user puts it back.
KeyFileRead ReadKeyBytes(const QByteArray &baPath, std::array<unsigned char, 32> *pKey)
{
    // With O_NOFOLLOW a symbolic link under the name fails with ELOOP, which reads as Error and
    // not as Missing, so no new key is made because of it.
    const int fd = ::open(baPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyFileRead::Missing : KeyFileRead::Error;
    struct stat st {};
    KeyFileRead eResult = KeyFileRead::Error;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size != off_t(pKey->size())) {
            eResult = KeyFileRead::Broken;
        } else {
            size_t nDone = 0;
            // read() may return fewer bytes than asked, so the loop goes on from nDone. EINTR
            // retries; end of file before 32 bytes leaves the loop short and gives Error.
            while (nDone < pKey->size()) {
                const ssize_t n = ::read(fd, pKey->data() + nDone, pKey->size() - nDone);
                if (n <= 0 && !(n < 0 && errno == EINTR))
                    break;
                if (n > 0)
                    nDone += size_t(n);
            }
            eResult = nDone == pKey->size() ? KeyFileRead::Ok : KeyFileRead::Error;
            // The key is worth exactly as much as the file's privacy.
            if (eResult == KeyFileRead::Ok && (st.st_mode & 077) != 0) {
                // The mask keeps the group and other bits: 0644 & 077 is 044 and gets tightened,
                // 0600 gives 0 and passes. The key is still used, as texts already stored depend
                // on it.
                qWarning("CKeyProtector: key file was readable by others; mode set to 0600");
                ::fchmod(fd, 0600);
            }
        }
    }
    ::close(fd);
    // A partial read must not leave key bytes with the caller; on any result but Ok the array
    // holds zeros.
    if (eResult != KeyFileRead::Ok)
        sodium_memzero(pKey->data(), pKey->size());
    return eResult;
}

// Continues after short writes and EINTR. A write of 0 bytes counts as failure, since retrying it
// could loop forever.
bool WriteAll(int fd, const unsigned char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool SodiumReady()
{
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is failure. The static keeps the first answer for the whole process.
    static const bool s_bReady = sodium_init() >= 0;
    return s_bReady;
}

} // namespace

CKeyProtector::CKeyProtector(QString strFolder)
    : m_strFolder(strFolder.isEmpty() ? UserConfigFolder() : std::move(strFolder))
{
}

CKeyProtector::~CKeyProtector()
{
    sodium_memzero(m_aKey.data(), m_aKey.size());
    for (auto &aKey : m_vecKeptKeys)
        sodium_memzero(aKey.data(), aKey.size());
}

QString CKeyProtector::KeyFilePath() const
{
    return QDir(m_strFolder).filePath(QString::fromLatin1(kKeyFileName));
}

// Needs at least one ASCII digit between "enc" and the colon: "enc:" stops with i at 3 and is
// plain. The length test cannot reject a real sealed text: a one-byte key gives 24 + 16 + 1 = 41
// bytes, 56 base64 characters, 61 with the prefix.
bool CKeyProtector::IsProtectedForm(const QString &strStored)
{
    if (strStored.size() <= kPlainKeyMaxLen || !strStored.startsWith(QLatin1String("enc")))
        return false;
    int i = 3;
    // isDigit() also accepts digits of other scripts; the 0x80 bound leaves only 0 to 9.
    while (i < strStored.size() && strStored.at(i).isDigit() && strStored.at(i).unicode() < 0x80)
        ++i;
    return i > 3 && i < strStored.size() && strStored.at(i) == QLatin1Char(':');
}

bool CKeyProtector::ReadKeyFile()
{
    // The bytes land directly in m_aKey, so its content is a usable key only while the state is
    // Loaded.
    const KeyFileRead e = ReadKeyBytes(QFile::encodeName(KeyFilePath()), &m_aKey);
    if (e == KeyFileRead::Ok) {
        m_eKeyState = KeyState::Loaded;
        return true;
    }
    m_eKeyState = e == KeyFileRead::Missing ? KeyState::Missing
        : e == KeyFileRead::Broken          ? KeyState::Broken
                                            : KeyState::Failed;
    return false;
}

// A key file appears whole or not at all: written to a private temporary file, synced, then
// linked under its name. link() never replaces: when the name exists (another instance made the
// key file first, or the same key was kept apart before) that file stays and is used.
bool CKeyProtector::PlaceKeyFile(const QByteArray &baFinal, const std::array<unsigned char, 32> &aKey) const
{
    if (!QDir().mkpath(m_strFolder)) {
        qWarning("CKeyProtector::PlaceKeyFile() cannot make the folder %s", qUtf8Printable(m_strFolder));
        return false;
    }
    // The temporary file sits in the target folder because link() cannot cross file systems.
    // mkstemp fills in the X's inside baTemp, which therefore names the real file for link and
    // unlink.
    QByteArray baTemp = QFile::encodeName(QDir(m_strFolder).filePath(QStringLiteral(".PlayerConfig.key.XXXXXX")));
    const int fd = ::mkstemp(baTemp.data());   // mode 0600
    if (fd < 0) {
        qWarning("CKeyProtector::PlaceKeyFile() mkstemp fail errno=%d", errno);
        return false;
    }
    const bool bWritten = WriteAll(fd, aKey.data(), aKey.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // errno is looked at only after link() has failed, and is copied below before unlink() can
    // change it.
    const bool bPlaced = bWritten && (::link(baTemp.constData(), baFinal.constData()) == 0 || errno == EEXIST);
    const int nErr = errno;
    ::unlink(baTemp.constData());
    if (!bPlaced) {
        qWarning("CKeyProtector::PlaceKeyFile() cannot write %s errno=%d", baFinal.constData(), nErr);
        return false;
    }
    return true;
}

// The file is read back instead of keeping the generated bytes. If two instances race, the loser's
// link() meets EEXIST, and both end up with the winner's key.
bool CKeyProtector::CreateKeyFile()
{
    std::array<unsigned char, 32> aKey{};
    randombytes_buf(aKey.data(), aKey.size());
    const bool bPlaced = PlaceKeyFile(QFile::encodeName(KeyFilePath()), aKey);
    sodium_memzero(aKey.data(), aKey.size());
    return bPlaced && ReadKeyFile();
}

// The kept copy is named by a keyed hash of the key, so that the same key is kept once however
// many saves ask, and the name tells nothing of the key.
bool CKeyProtector::KeepKeyApart()
{
    static constexpr unsigned char kNameKey[] = "Lumivue kept key name";
    std::array<unsigned char, crypto_generichash_BYTES_MIN> aHash{};
    // The 16-byte hash gives the 32 hex digits of the name. Changing the hash size or kNameKey
    // would give the same key a second file.
    crypto_generichash(aHash.data(), aHash.size(), m_aKey.data(), m_aKey.size(), kNameKey, sizeof(kNameKey) - 1);
    const QString strName = QString::fromLatin1(kKeptKeyPrefix)
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(aHash.data()), int(aHash.size())).toHex())
        + QString::fromLatin1(kKeptKeySuffix);
    return PlaceKeyFile(QFile::encodeName(QDir(m_strFolder).filePath(strName)), m_aKey);
}

void CKeyProtector::LoadKeptKeys()
{
    if (m_bKeptKeysLoaded)
        return;
    m_bKeptKeysLoaded = true;
    const QString strFilter = QString::fromLatin1(kKeptKeyPrefix) + QLatin1Char('*') + QString::fromLatin1(kKeptKeySuffix);
    const QStringList names = QDir(m_strFolder).entryList({strFilter}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &strName : names) {
        std::array<unsigned char, 32> aKey{};
        if (ReadKeyBytes(QFile::encodeName(QDir(m_strFolder).filePath(strName)), &aKey) == KeyFileRead::Ok)
            m_vecKeptKeys.push_back(aKey);
        sodium_memzero(aKey.data(), aKey.size());
    }
}

// Only Loaded is remembered; after any failure the next call reads the file again. Unprotect
// passes false because a newly made key could not open an existing text.
bool CKeyProtector::LoadKey(bool bCreate)
{
    if (m_eKeyState == KeyState::Loaded)
        return true;
    if (!SodiumReady())
        return false;
    if (ReadKeyFile())
        return true;
    // Only where there is no file at all: one that exists but does not read may be the user's
    // real key file, damaged for now or put there by another program.
    if (bCreate && m_eKeyState == KeyState::Missing)
        return CreateKeyFile();
    return false;
}

bool CKeyProtector::Protect(const QString &strKey, QString *pstrOut)
{
    if (!pstrOut)
        return false;
    // The output is cleared before strKey is read, so the two must not be the same string.
    pstrOut->clear();
    if (strKey.isEmpty())
        return true;
    if (!LoadKey(true)) {
        qWarning("CKeyProtector::Protect() no key file at %s; the key is not stored", qUtf8Printable(KeyFilePath()));
        return false;
    }
    // Without its kept copy, a key protected now would be lost when the earlier key file comes back.
    if (m_bKeepKeyApart && !m_bKeptApart) {
        if (!KeepKeyApart()) {
            qWarning("CKeyProtector::Protect() cannot keep the key apart; the key is not stored");
            return false;
        }
        // Set only after success, so a failed copy is tried again by the next Protect and a
        // finished one is not repeated.
        m_bKeptApart = true;
    }
    QByteArray baPlain = strKey.toUtf8();
    // Layout is nonce, tag, ciphertext: a 16-character ASCII key takes 24 + 16 + 16 = 56 bytes.
    QByteArray baBox(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + baPlain.size(), Qt::Uninitialized);
    auto *pBox = reinterpret_cast<unsigned char *>(baBox.data());
    // A nonce must not repeat under one key, so each call draws a new one; sealing the same text
    // twice gives different results.
    randombytes_buf(pBox, crypto_secretbox_NONCEBYTES);
    const int nRc = crypto_secretbox_easy(pBox + crypto_secretbox_NONCEBYTES,
                                          reinterpret_cast<const unsigned char *>(baPlain.constData()),
                                          quint64(baPlain.size()), pBox, m_aKey.data());
    sodium_memzero(baPlain.data(), size_t(baPlain.size()));
    if (nRc != 0)
        return false;
    *pstrOut = QString::fromLatin1(kPrefixV1) + QString::fromLatin1(baBox.toBase64());
    return true;
}

bool CKeyProtector::Unprotect(const QString &strStored, QString *pstrOut)
{
    if (!pstrOut)
        return false;
    pstrOut->clear();
    if (!IsProtectedForm(strStored)) {
        *pstrOut = strStored;
        return true;
    }
    // A text such as "enc2:..." passes IsProtectedForm but has no reader here, and must not be
    // returned as if it were a plain key.
    if (!strStored.startsWith(QLatin1String(kPrefixV1))) {
        qWarning("CKeyProtector::Unprotect() unknown protected form; the key reads as none");
        return false;
    }
    const auto decoded = QByteArray::fromBase64Encoding(strStored.mid(int(std::strlen(kPrefixV1))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype nOverhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // 40 bytes would be nonce and tag around an empty text, which Protect does not produce. The
    // check also keeps the sizes in OpenWith positive.
    if (!decoded || decoded.decoded.size() <= nOverhead) {
        qWarning("CKeyProtector::Unprotect() damaged protected key; the key reads as none");
        return false;
    }
    const QByteArray &baBox = decoded.decoded;
    QByteArray baPlain;
    bool bOpened = LoadKey(false) && OpenWith(m_aKey, baBox, &baPlain);
    if (!bOpened) {
        LoadKeptKeys();
        for (const auto &aKey : m_vecKeptKeys) {
            if ((bOpened = OpenWith(aKey, baBox, &baPlain)))
                break;
        }
    }
    if (!bOpened) {
        // Kept keys do not change m_eKeyState, so it still tells an unavailable main key file from
        // one whose key does not fit.
        if (m_eKeyState != KeyState::Loaded)
            qWarning("CKeyProtector::Unprotect() key file %s missing or unreadable; the key reads as none",
                     qUtf8Printable(KeyFilePath()));
        else
            qWarning("CKeyProtector::Unprotect() protected key does not open with this user's key; it reads as none");
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString strPlain = utf8.decode(baPlain);
    sodium_memzero(baPlain.data(), size_t(baPlain.size()));
    if (utf8.hasError())
        return false;
    *pstrOut = strPlain;
    return true;
}

// The caller must pass more than 40 bytes; 41 leave one byte of plain text. The tag is verified
// first, so a wrong key or altered text fails and leaves pbaPlain untouched, ready for the next
// key.
bool CKeyProtector::OpenWith(const std::array<unsigned char, 32> &aKey, const QByteArray &baBox, QByteArray *pbaPlain) const
{
    const qsizetype nOverhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    const auto *pBox = reinterpret_cast<const unsigned char *>(baBox.constData());
    QByteArray baPlain(baBox.size() - nOverhead, Qt::Uninitialized);
    const int nRc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(baPlain.data()),
                                               pBox + crypto_secretbox_NONCEBYTES,
                                               quint64(baBox.size()) - crypto_secretbox_NONCEBYTES, pBox, aKey.data());
    if (nRc != 0) {
        sodium_memzero(baPlain.data(), size_t(baPlain.size()));
        return false;
    }
    *pbaPlain = std::move(baPlain);
    return true;
}
