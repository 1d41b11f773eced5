// Destroys a network client when it goes, on every way out of a test function: a failed check
// returns at once, and a client left open would go on calling back into the test's local state
// (the packets and messages it records, the port it feeds) after that state is gone. Declare it
// after the state its callbacks use, so that it goes first (NETROVA_Destroy returns once no
// callback of the client runs). Kept apart from EngineTestUtil.h: the client's own test links no
// port.
#pragma once

#include "Netrova.h"

namespace enginetest {

class CClientGuard
{
public:
    explicit CClientGuard(int nClient) : m_nClient(nClient) {}
    CClientGuard(const CClientGuard &) = delete;
    CClientGuard &operator=(const CClientGuard &) = delete;
    ~CClientGuard() { Destroy(); }
    int Id() const { return m_nClient; }
    // NETROVA_Destroy now, with its result (-1 when none is held); not held any more either way.
    int Destroy()
    {
        const int nClient = m_nClient;
        m_nClient = -1;
        return nClient >= 0 ? NETROVA_Destroy(nClient) : -1;
    }

private:
    int m_nClient;
};

} // namespace enginetest
