#ifndef TESTFLASHER_H
#define TESTFLASHER_H

#include "FlasherPlacement.h"
#include "FlasherScript.h"

// The test flasher for one test function: beside the test program, with the
// script it plays and a small HEX file for the window to name; gone again
// when the test function ends.
class TestFlasher : public FlasherScript
{
public:
    TestFlasher()
        : m_placed(FlasherPlacement::place(FlasherPlacement::Beside))
        , m_hexFile(writeFile(QStringLiteral("fw.hex"), ":00000001FF\n"))
    { }
    ~TestFlasher() { (void)FlasherPlacement::place(FlasherPlacement::Nowhere); }

    bool placed() const { return m_placed; }
    QString hexFile() const { return m_hexFile; }

private:
    bool m_placed;
    QString m_hexFile;
};

#endif // TESTFLASHER_H
