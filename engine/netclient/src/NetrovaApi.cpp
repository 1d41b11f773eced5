// The extern "C" layer: the client table and the log hook.
#include "Netrova.h"

#include "NetClient.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using netrova::CNetClient;

namespace {

constexpr size_t kMaxUrlLength = 4096;

struct ClientTable
{
    std::mutex mtx;   // guards the map and the id counter; held only to look up, add or remove
    std::map<int, std::shared_ptr<CNetClient>> mapClients;
    int nNextId = 1;
};

ClientTable &Table()
{
    static ClientTable s_table;
    return s_table;
}

std::shared_ptr<CNetClient> Find(int nId)
{
    ClientTable &t = Table();
    std::lock_guard lock(t.mtx);
    auto it = t.mapClients.find(nId);
    return it == t.mapClients.end() ? nullptr : it->second;
}

struct LogHook
{
    std::mutex mtx;
    NetrovaLogCallBack fn = nullptr;
    void *pUser = nullptr;
};

LogHook &Hook()
{
    static LogHook s_hook;
    return s_hook;
}

} // namespace

namespace netrova {

void Log(const std::string &strLine)
{
    LogHook &h = Hook();
    std::lock_guard lock(h.mtx);
    if (h.fn)
        h.fn(strLine.c_str(), h.pUser);
    else
        std::fprintf(stderr, "%s\n", strLine.c_str());
}

} // namespace netrova

extern "C" {

int NETROVA_Create(const char *szUrl, int /*nReserved*/)
{
    if (!szUrl || !*szUrl || std::strlen(szUrl) > kMaxUrlLength)
        return -1;
    // libav's own messages may name the URL with its credentials; the client reports itself.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        av_log_set_level(AV_LOG_FATAL);
        avformat_network_init();
    });
    ClientTable &t = Table();
    std::lock_guard lock(t.mtx);
    const int nId = t.nNextId;
    t.nNextId = t.nNextId == 0x7FFFFFFF ? 1 : t.nNextId + 1;
    t.mapClients[nId] = std::make_shared<CNetClient>(nId, std::string(szUrl));
    return nId;
}

int NETROVA_SetTimeout(int nClient, int nTimeoutMs)
{
    auto p = Find(nClient);
    return p ? p->SetTimeout(nTimeoutMs) : -1;
}

int NETROVA_SetTransmitMode(int nClient, int nMode, int nPort)
{
    auto p = Find(nClient);
    return p ? p->SetTransmitMode(nMode, nPort) : -1;
}

int NETROVA_SetMsgCallBack(int nClient, NetrovaMsgCallBack fn, void *pUser)
{
    auto p = Find(nClient);
    return p ? p->SetMsgCallBack(fn, pUser) : -1;
}

int NETROVA_Open(int nClient, NetrovaDataCallBack fn, void *pUser)
{
    auto p = Find(nClient);
    return p ? p->Open(fn, pUser) : -1;
}

int NETROVA_Close(int nClient)
{
    auto p = Find(nClient);
    return p ? p->Close() : -1;
}

int NETROVA_Destroy(int nClient)
{
    std::shared_ptr<CNetClient> p;
    {
        ClientTable &t = Table();
        std::lock_guard lock(t.mtx);
        auto it = t.mapClients.find(nClient);
        if (it == t.mapClients.end() || it->second->OnOwnThread())
            return -1;
        p = std::move(it->second);
        t.mapClients.erase(it);
    }
    // Outside the table lock: the close joins the receive thread, whose callbacks may look up
    // other clients.
    p->Close();
    return 0;
}

void NETROVA_SetLogCallBack(NetrovaLogCallBack fn, void *pUser)
{
    LogHook &h = Hook();
    std::lock_guard lock(h.mtx);
    h.fn = fn;
    h.pUser = pUser;
}

} // extern "C"
