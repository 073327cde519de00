#ifndef TESTMAIN_H
#define TESTMAIN_H

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but headless whoever starts the test: the offscreen
// platform is chosen before the application object exists.
#define PELLIX_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) \
            qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

#endif // TESTMAIN_H
