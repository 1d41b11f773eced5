/*
 * Maps each port number to a mode and at most one stream player, in a single table behind one
 * mutex. A port has to be put in real-time mode before Open accepts it; Find then hands out shared
 * ownership, so a caller's player outlives a Close running alongside. Players are opened and
 * closed with the mutex released.
 */
#include "engine/playback/src/StreamPorts.h"

#include <array>

namespace kestra::streamports {

namespace {

struct Entry
{
    int nMode = KESTRA_STREAM_FILE;
    std::shared_ptr<CStreamPlayer> pPlayer;
};

struct Table
{
    std::mutex mtx;   // guards aEntry; held only to look up, add or take out a player
    std::array<Entry, KESTRA_MAX_PORTS> aEntry;
};

Table &Tbl()
{
    static Table s_table;
    return s_table;
}

// Must pass before the size_t casts below: -1 would turn into a huge index.
bool Valid(int nPort) { return nPort >= 0 && nPort < KESTRA_MAX_PORTS; }

} // namespace

void SetMode(int nPort, int nMode)
{
    if (!Valid(nPort))
        return;
    std::lock_guard lock(Tbl().mtx);
    Tbl().aEntry[size_t(nPort)].nMode = nMode;
}

int Mode(int nPort)
{
    if (!Valid(nPort))
        return KESTRA_STREAM_FILE;
    std::lock_guard lock(Tbl().mtx);
    return Tbl().aEntry[size_t(nPort)].nMode;
}

int Open(int nPort, CStreamPlayer::CallbackSource fnCallbacks, const KESTRA_STREAM_HEADER *pHeader, uint32_t nBufSize)
{
    if (!Valid(nPort))
        return KESTRA_ERR_PORT;
    {
        // Held for this early check only, so the entry can change while the player opens; hence
        // the second look below.
        std::lock_guard lock(Tbl().mtx);
        const Entry &e = Tbl().aEntry[size_t(nPort)];
        if (e.nMode != KESTRA_STREAM_REALTIME || e.pPlayer)
            return KESTRA_ERR_ORDER;
    }
    auto pPlayer = std::make_shared<CStreamPlayer>(nPort, std::move(fnCallbacks));
    const int nErr = pPlayer->Open(pHeader->pBuf, size_t(pHeader->nLen), nBufSize);
    if (nErr != KESTRA_NOERROR)
        return nErr;
    std::lock_guard lock(Tbl().mtx);
    Entry &e = Tbl().aEntry[size_t(nPort)];
    if (e.pPlayer)
        return KESTRA_ERR_ORDER;   // a second header raced this one in; pPlayer closes on return
    e.pPlayer = std::move(pPlayer);
    return KESTRA_NOERROR;
}

std::shared_ptr<CStreamPlayer> Find(int nPort)
{
    if (!Valid(nPort))
        return nullptr;
    std::lock_guard lock(Tbl().mtx);
    return Tbl().aEntry[size_t(nPort)].pPlayer;
}

int Close(int nPort)
{
    if (!Valid(nPort))
        return KESTRA_ERR_PORT;
    std::shared_ptr<CStreamPlayer> pPlayer;
    {
        std::lock_guard lock(Tbl().mtx);
        Entry &e = Tbl().aEntry[size_t(nPort)];
        if (!e.pPlayer)
            return KESTRA_ERR_ORDER;
        if (e.pPlayer->OnOwnThread())
            return KESTRA_ERR_ORDER;   // it would join itself
        // Empties the entry, so a second Close gets KESTRA_ERR_ORDER and Find returns null while
        // the threads are still being joined.
        pPlayer = std::move(e.pPlayer);
    }
    // Outside the table lock: joining waits for callbacks that may call into the library.
    pPlayer->Close();
    return KESTRA_NOERROR;
}

int Forget(int nPort)
{
    if (!Valid(nPort))
        return KESTRA_ERR_PORT;
    const int nErr = Close(nPort);
    // Close gives KESTRA_ERR_ORDER for two cases: with no stream, Find is null and the mode is
    // still reset; from the stream's own callback the player remains, so the port is left
    // unchanged.
    if (nErr == KESTRA_ERR_ORDER && Find(nPort))
        return nErr;
    SetMode(nPort, KESTRA_STREAM_FILE);
    return KESTRA_NOERROR;
}

} // namespace kestra::streamports
