// The window as a screen reader finds it: each control with the role Qt's
// accessibility interface gives it and the name a sighted user reads beside
// it, and each field with the label that names it.

#include "MainWindowProbe.h"
#include "TestMain.h"

#include <QAccessible>
#include <QTest>

#include <memory>

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();
    void fieldLabels_data();
    void fieldLabels();

private:
    std::unique_ptr<MainWindow> m_window;
};

void tst_Accessibility::initTestCase()
{
    // No assistive technology is running, and none needs to: the interfaces
    // a screen reader would be handed are there to query all the same.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_Accessibility::cleanupTestCase()
{
    m_window.reset();
}

void tst_Accessibility::controls_data()
{
    MainWindowProbe p(*m_window);
    QTest::addColumn<QWidget *>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");

    // Fields take the text of their label, as Qt reads it from a buddy;
    // buttons and texts their own text.
    QTest::newRow("IP field") << static_cast<QWidget *>(p.ipEdit()) << QAccessible::EditableText
                              << "IP Address:";
    QTest::newRow("HEX field") << static_cast<QWidget *>(p.hexFileEdit())
                               << QAccessible::EditableText << "HEX File:";
    QTest::newRow("Browse") << static_cast<QWidget *>(p.browseBtn()) << QAccessible::Button
                            << "Browse...";
    QTest::newRow("debug box") << static_cast<QWidget *>(p.debugCheck()) << QAccessible::CheckBox
                               << "Debug mode  (timestamped HTTP + UDP trace)";
    QTest::newRow("Flash") << static_cast<QWidget *>(p.flashBtn()) << QAccessible::Button
                           << "Flash";
    // No label beside it: the bar says what it measures.
    QTest::newRow("progress bar") << static_cast<QWidget *>(p.progressBar())
                                  << QAccessible::ProgressBar << "Flash progress";
    QTest::newRow("stage label") << static_cast<QWidget *>(p.stageLabel())
                                 << QAccessible::StaticText << "Ready";
    // Named after the group around it, whose title is the only text beside it.
    QTest::newRow("log pane") << static_cast<QWidget *>(p.logView()) << QAccessible::EditableText
                              << "Log";
    QTest::newRow("status label") << static_cast<QWidget *>(p.statusLabel())
                                  << QAccessible::StaticText << "Ready";
}

void tst_Accessibility::controls()
{
    QFETCH(QWidget *, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    QVERIFY(iface);
    QVERIFY(iface->isValid());
    QCOMPARE(iface->object(), control);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Reachable from the window, as a screen reader walks the tree.
    QAccessibleInterface *ancestor = iface->parent();
    while (ancestor && ancestor->object() != m_window.get())
        ancestor = ancestor->parent();
    QVERIFY2(ancestor, "not in the window's accessibility tree");
}

void tst_Accessibility::fieldLabels_data()
{
    MainWindowProbe p(*m_window);
    QTest::addColumn<QWidget *>("field");
    QTest::addColumn<QString>("labelText");

    QTest::newRow("IP field") << static_cast<QWidget *>(p.ipEdit()) << "IP Address:";
    QTest::newRow("HEX field") << static_cast<QWidget *>(p.hexFileEdit()) << "HEX File:";
}

// The visible label itself, not only a name like its text: a screen reader
// that follows the label relation knows which text on the screen is the
// field's. (The group box around a field counts as one of its labels too.)
void tst_Accessibility::fieldLabels()
{
    QFETCH(QWidget *, field);
    QFETCH(QString, labelText);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
    QVERIFY(iface);
    QStringList textLabels;
    const auto labels = iface->relations(QAccessible::Label);
    for (const auto &relation : labels) {
        QAccessibleInterface *label = relation.first;
        QVERIFY(label);
        if (label->role() == QAccessible::StaticText) {
            QVERIFY(qobject_cast<QWidget *>(label->object())->isVisible());
            textLabels << label->text(QAccessible::Name);
        }
    }
    QCOMPARE(textLabels, QStringList{labelText});
}

PELLIX_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
