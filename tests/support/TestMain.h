#ifndef TESTMAIN_H
#define TESTMAIN_H

#include <QApplication>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_WIN
#    include <qt_windows.h>
#endif

// A run meant for one ANSI code page (PELLIX_EXPECT_CODE_PAGE, set by
// tests/CMakeLists.txt for the runs under code page 932) that got another
// would test the wrong thing: it fails instead.
inline bool pellixInExpectedCodePage()
{
    const int expected = qEnvironmentVariableIntValue("PELLIX_EXPECT_CODE_PAGE");
#ifdef Q_OS_WIN
    const int actual = int(GetACP());
#else
    const int actual = 65001; // Qt 6 on Unix: UTF-8
#endif
    if (expected == 0 || expected == actual)
        return true;
    std::fprintf(stderr, "meant for code page %d, running in code page %d\n", expected, actual);
    return false;
}

// What a Windows test process needs before Qt starts. Its results go to the
// standard output, where CTest reads them, even when no console is attached
// (under Wine, on a CI service): else Qt sends them to the debugger only.
// Wine hands a Windows program every variable of the Unix environment but
// those that start with QT_ (it keeps them from the Qt of the host); the
// offscreen platform's font folder therefore comes as PELLIX_TEST_FONTDIR
// (tests/CMakeLists.txt) and is passed on to Qt here. Whatever the test sets
// reaches the processes it starts: Windows passes its environment on whole.
inline void pellixPrepareWindowsProcess()
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_FORCE_STDERR_LOGGING"))
        qputenv("QT_FORCE_STDERR_LOGGING", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")
        && !qEnvironmentVariableIsEmpty("PELLIX_TEST_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("PELLIX_TEST_FONTDIR"));
#endif
}

// Like QTEST_MAIN, but headless whoever starts the test: the offscreen
// platform is chosen before the application object exists.
#define PELLIX_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        pellixPrepareWindowsProcess(); \
        if (!pellixInExpectedCodePage()) \
            return 1; \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) \
            qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

#endif // TESTMAIN_H
