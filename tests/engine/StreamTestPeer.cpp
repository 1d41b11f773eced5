/*
 * Runs a small HTTP server on the loopback address for tests. Start opens the listening socket and
 * a thread, which takes one client at a time, reads its request and answers as the mode says. The
 * thread's waits poll the wake pipe beside their socket, so a byte from Stop ends them. Url needs
 * the port that Start obtains.
 */
#include "StreamTestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace streamtest {

CStreamPeer::CStreamPeer(Mode eMode, std::vector<uint8_t> vecBody) : m_eMode(eMode), m_vecBody(std::move(vecBody)) {}

CStreamPeer::~CStreamPeer()
{
    // A std::thread still joinable when destroyed would terminate the process.
    Stop();
}

bool CStreamPeer::Start()
{
    // A failed step returns with earlier descriptors still open; Stop closes those that are not
    // -1.
    if (pipe(m_aWake) != 0)
        return false;
    m_nListen = socket(AF_INET, SOCK_STREAM, 0);
    if (m_nListen < 0)
        return false;
    const int nOne = 1;
    setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads it back.
    addr.sin_port = 0;
    socklen_t nLen = sizeof addr;
    if (bind(m_nListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(m_nListen, 8) != 0 ||
        getsockname(m_nListen, reinterpret_cast<sockaddr *>(&addr), &nLen) != 0)
        return false;
    m_nPort = ntohs(addr.sin_port);
    m_th = std::thread(&CStreamPeer::Main, this);
    return true;
}

void CStreamPeer::Stop()
{
    if (m_aWake[1] >= 0) {
        // The thread never reads this byte, so the pipe stays readable and one write ends both
        // Serve's wait and then Main's.
        const char c = 'x';
        (void)!write(m_aWake[1], &c, 1);
    }
    // Joined before the closes, since the thread still polls these descriptors. Setting them to -1
    // lets the destructor call Stop again.
    if (m_th.joinable())
        m_th.join();
    for (int *p : {&m_nListen, &m_aWake[0], &m_aWake[1]}) {
        if (*p >= 0)
            close(*p);
        *p = -1;
    }
}

std::string CStreamPeer::Url(const std::string &strPath) const
{
    return "http://127.0.0.1:" + std::to_string(m_nPort) + strPath;
}

int CStreamPeer::DeadPort()
{
    const int nFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    bind(nFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    getsockname(nFd, reinterpret_cast<sockaddr *>(&addr), &nLen);
    close(nFd);
    return ntohs(addr.sin_port);
}

void CStreamPeer::Main()
{
    // One connection at a time is enough for every test: a client connects once per open.
    for (;;) {
        pollfd a[2] = {{m_nListen, POLLIN, 0}, {m_aWake[0], POLLIN, 0}};
        if (poll(a, 2, -1) < 0 || (a[1].revents & POLLIN))
            return;
        const int nFd = accept(m_nListen, nullptr, nullptr);
        if (nFd < 0)
            continue;
        // Counted before Serve, so a test sees a connection that is still being held.
        ++m_nConnections;
        Serve(nFd);
        close(nFd);
    }
}

void CStreamPeer::Serve(int nFd)
{
    std::string strReq;
    char buf[2048];
    // The blank line may arrive split over two reads, so the whole text is searched.
    while (strReq.find("\r\n\r\n") == std::string::npos) {
        pollfd a[2] = {{nFd, POLLIN, 0}, {m_aWake[0], POLLIN, 0}};
        if (poll(a, 2, -1) < 0 || (a[1].revents & POLLIN))
            return;
        const ssize_t n = read(nFd, buf, sizeof buf);
        if (n <= 0)
            return;
        strReq.append(buf, size_t(n));
    }
    auto send = [&](const void *p, size_t n) {
        const auto *pc = static_cast<const char *>(p);
        while (n > 0) {
            // Without MSG_NOSIGNAL a client that has closed would raise SIGPIPE. A send may take
            // only part, hence the loop.
            const ssize_t w = ::send(nFd, pc, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            pc += w;
            n -= size_t(w);
        }
        return true;
    };
    auto waitStop = [&] {
        pollfd a = {m_aWake[0], POLLIN, 0};
        poll(&a, 1, -1);
    };
    // Read once, after the request is in: a later SetMode leaves this answer alone.
    const Mode eMode = m_eMode.load();
    switch (eMode) {
    case Mode::Silent:
        waitStop();
        return;
    case Mode::Unauthorized: {
        const char *sz = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n";
        send(sz, std::strlen(sz));
        return;
    }
    default:
        break;
    }
    // No Content-Length, so the close marks the body's end.
    const char *szHead = "HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n";
    if (!send(szHead, std::strlen(szHead)))
        return;
    // Half is rounded down to whole 188-byte transport packets: 1000 bytes give 500, then 2
    // packets, 376 bytes.
    const size_t nBody = eMode == Mode::ServeHalf ? (m_vecBody.size() / 2) / 188 * 188 : m_vecBody.size();
    if (!send(m_vecBody.data(), nBody))
        return;
    if (eMode != Mode::ServeHold)
        return;
    // Held until Stop or until the client goes away (its close makes the socket readable).
    for (;;) {
        pollfd a[2] = {{nFd, POLLIN, 0}, {m_aWake[0], POLLIN, 0}};
        if (poll(a, 2, -1) < 0 || (a[1].revents & POLLIN))
            return;
        // Further client data is dropped; 0 or an error ends the hold.
        if (read(nFd, buf, sizeof buf) <= 0)
            return;
    }
}

std::vector<uint8_t> ReadAll(const std::string &strPath)
{
    std::vector<uint8_t> vec;
    if (FILE *p = std::fopen(strPath.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            vec.insert(vec.end(), buf, buf + n);
        std::fclose(p);
    }
    return vec;
}

} // namespace streamtest
