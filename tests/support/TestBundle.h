// Several tests in one executable (add_lumivue_test's BUNDLE): each test keeps its own ctest entry,
// which runs the bundle with the test's name as its first argument, and its own QtTest main. Linking
// the program's libraries, moc's set-up and the link itself then happen once for the bundle instead
// of once per test.
//
// Included into every source of a bundle after TestWait.h (or precompiled with it): the QTEST_*MAIN
// forms register the test under the name of the file they stand in ("tst_x" for tst_x.cpp, the name
// add_lumivue_test gives its ctest entry) instead of defining main(). The body stays QtTest's own,
// so the test runs as it would in an executable of its own.
#pragma once

#include <QTest>

namespace testbundle {

using RunFn = int (*)(int argc, char **argv);

// Registers the main of one test of the bundle (at static initialisation) under the base name of
// pszFile without its extension.
class CRegistration
{
public:
    CRegistration(const char *pszFile, RunFn fnRun);
};

} // namespace testbundle

#if !defined(QTEST_MAIN_WRAPPER)
#error "QtTest's QTEST_MAIN_WRAPPER changed: register the bundle's tests another way"
#endif
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                        \
    namespace {                                                                                    \
    int LumivueBundledMain(int argc, char *argv[])                                                 \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    const testbundle::CRegistration s_lumivueBundled(__FILE__, &LumivueBundledMain);               \
    }
