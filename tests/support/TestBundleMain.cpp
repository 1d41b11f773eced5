// The main of a test bundle (tests/support/TestBundle.h): `<bundle> <test> [QtTest options]` runs one
// of its tests as that test's own executable would.
#include "tests/support/TestBundle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace testbundle {

namespace {

std::map<std::string, RunFn> &Registry()
{
    static std::map<std::string, RunFn> s_map;
    return s_map;
}

} // namespace

CRegistration::CRegistration(const char *pszFile, RunFn fnRun)
{
    std::string strName = pszFile;
    strName.erase(0, strName.find_last_of('/') + 1);   // npos + 1 == 0: no folder
    strName.erase(std::min(strName.find('.'), strName.size()));
    if (!Registry().emplace(strName, fnRun).second) {
        std::fprintf(stderr, "two tests named %s in one bundle\n", strName.c_str());
        std::abort();
    }
}

} // namespace testbundle

int main(int argc, char **argv)
{
    const auto &map = testbundle::Registry();
    const auto it = argc >= 2 ? map.find(argv[1]) : map.end();
    if (it == map.end()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest options]; the tests:\n", argc > 0 ? argv[0] : "bundle");
        for (const auto &[strName, fn] : map)
            std::fprintf(stderr, "  %s\n", strName.c_str());
        return 2;
    }
    // argv[0] names the test beside the bundle: Qt takes the application's name from it (and with
    // it the folders of QStandardPaths' test mode), so that tests of one bundle run at the same time
    // keep apart as separate executables did. The executable's folder stays the bundle's.
    std::string strSelf = argv[0];
    const size_t nSlash = strSelf.rfind('/');
    strSelf = (nSlash == std::string::npos ? std::string() : strSelf.substr(0, nSlash + 1)) + argv[1];
    std::vector<char *> vecArgs{strSelf.data()};
    for (int i = 2; i < argc; ++i)
        vecArgs.push_back(argv[i]);
    vecArgs.push_back(nullptr);
    return it->second(int(vecArgs.size()) - 1, vecArgs.data());
}
