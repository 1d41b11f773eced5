// A scratch file per fuzzing process: the libraries under test read paths, so each input is
// written to it first. Rewritten in place, never reopened by name by anyone else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

class CScratchFile
{
public:
    CScratchFile()
    {
        const char *szTmp = std::getenv("TMPDIR");
        std::string strTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/lumivue-fuzz-XXXXXX";
        m_nFd = mkstemp(strTemplate.data());
        if (m_nFd < 0) {
            std::perror("lumivue fuzz: mkstemp");
            std::abort();
        }
        m_strPath = strTemplate;
    }
    ~CScratchFile()
    {
        close(m_nFd);
        unlink(m_strPath.c_str());
    }

    const std::string &Write(const uint8_t *pData, size_t nSize)
    {
        if (ftruncate(m_nFd, 0) != 0 || (nSize && pwrite(m_nFd, pData, nSize, 0) != ssize_t(nSize))) {
            std::perror("lumivue fuzz: write");
            std::abort();
        }
        return m_strPath;
    }

private:
    int m_nFd = -1;
    std::string m_strPath;
};

} // namespace fuzz
