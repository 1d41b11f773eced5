// A loopback HTTP peer for the stream tests, started by the test itself on 127.0.0.1 with a port
// of the system's choosing. It answers every connection on its own thread as its mode says.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace streamtest {

class CStreamPeer
{
public:
    enum class Mode {
        ServeAll,     // "200 OK", the whole body, then the connection is closed (the stream ends)
        ServeHalf,    // "200 OK", the first half of the body, then closed (lost mid-stream)
        ServeHold,    // "200 OK", the whole body, then the connection is held open until Stop or the client closes
        Silent,       // reads the request and never answers
        Unauthorized  // "401 Unauthorized"
    };
    CStreamPeer(Mode eMode, std::vector<uint8_t> vecBody = {});
    ~CStreamPeer();
    bool Start();         // false when no socket could be bound
    void Stop();          // closes every connection and joins the thread
    int Port() const { return m_nPort; }
    std::string Url(const std::string &strPath = "/live.ts") const;
    int Connections() const { return m_nConnections.load(); }
    // How the connections accepted from now on are answered (a camera that stops answering).
    void SetMode(Mode eMode) { m_eMode = eMode; }

    // A port on which nothing listens (bound once, then closed).
    static int DeadPort();

private:
    void Main();
    void Serve(int nFd);

    std::atomic<Mode> m_eMode;
    const std::vector<uint8_t> m_vecBody;
    int m_nListen = -1;
    int m_nPort = 0;
    int m_aWake[2] = {-1, -1};   // a pipe: Stop writes to it so every poll wakes
    std::atomic<int> m_nConnections{0};
    std::thread m_th;
};

// Bytes of a file, empty when it cannot be read.
std::vector<uint8_t> ReadAll(const std::string &strPath);

} // namespace streamtest
