// The media-header probe over any bytes: it answers identified or not and leaves the reserved
// fields alone. The work buffer is exactly the megabyte the probes may use, so a read past it is a
// sanitizer report; a walk that never ends is a time-out.
#include "dialogs/MediaProbe.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The probe opens a path, so each input is written to a file first: a memory file, opened again
// through /proc, because truncating and rewriting a file on disk for every input costs thirty times
// more than the probe itself.
class CMemoryFile
{
public:
    CMemoryFile()
    {
        m_nFd = memfd_create("lumivue-media-probe", MFD_CLOEXEC);
        if (m_nFd < 0) {
            std::perror("fuzz_media_probe: memfd_create");
            std::abort();
        }
        m_strPath = "/proc/self/fd/" + std::to_string(m_nFd);
    }
    ~CMemoryFile() { close(m_nFd); }

    const std::string &Write(const uint8_t *pData, size_t nSize)
    {
        if (ftruncate(m_nFd, 0) != 0 || (nSize && pwrite(m_nFd, pData, nSize, 0) != ssize_t(nSize))) {
            std::perror("fuzz_media_probe: write");
            std::abort();
        }
        return m_strPath;
    }

private:
    int m_nFd = -1;
    std::string m_strPath;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    static CMemoryFile s_file;
    static const std::unique_ptr<unsigned char[]> s_pBuf(new unsigned char[MEDIA_PROBE_BUFFER_SIZE]);
    const std::string &strPath = s_file.Write(pData, nSize);
    MEDIA_PROBE_INFO info;
    const int nResult = GetFileMediaInfo(strPath.c_str(), &info, s_pBuf.get(), MEDIA_PROBE_BUFFER_SIZE);
    if ((nResult != MEDIA_PROBE_OK && nResult != MEDIA_PROBE_UNKNOWN) || info.nReserved != 0 || info.nReserved2 != 0)
        __builtin_trap();
    return 0;
}
