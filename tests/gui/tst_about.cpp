// The About dialog: its layout and texts, the maker's details with the one
// link among them, and every way of closing it, after which nothing of it is
// left.

#include "MainWindow.h"
#include "TestMain.h"
#include "WithModal.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

static const char HOST[] = PELLIX_VENDOR_HOST;

struct AboutParts
{
    QVBoxLayout *layout = nullptr;
    QLabel *iconLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *infoLabel = nullptr;
    QPushButton *okBtn = nullptr;
};

// Finds the dialog's parts by their place in the layout tree: a column of the
// title row (logo, heading), the maker's details and the button row.
static AboutParts partsOf(QDialog *dlg)
{
    AboutParts parts;
    parts.layout = qobject_cast<QVBoxLayout *>(dlg->layout());
    if (!parts.layout || parts.layout->count() != 3)
        return parts;
    if (auto *titleRow = qobject_cast<QHBoxLayout *>(parts.layout->itemAt(0)->layout());
        titleRow && titleRow->count() == 2) {
        parts.iconLabel = qobject_cast<QLabel *>(titleRow->itemAt(0)->widget());
        parts.titleLabel = qobject_cast<QLabel *>(titleRow->itemAt(1)->widget());
    }
    parts.infoLabel = qobject_cast<QLabel *>(parts.layout->itemAt(1)->widget());
    if (auto *btnRow = qobject_cast<QHBoxLayout *>(parts.layout->itemAt(2)->layout());
        btnRow && btnRow->count() == 2 && btnRow->itemAt(0)->spacerItem())
        parts.okBtn = qobject_cast<QPushButton *>(btnRow->itemAt(1)->widget());
    return parts;
}

static QImage argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

class tst_About : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void dialogLayout();
    void makerDetails();
    void closing_data();
    void closing();

private:
    bool openAbout(const std::function<void(QDialog *)> &inspect);

    std::unique_ptr<MainWindow> m_window;
    QAction *m_aboutAct = nullptr;
};

void tst_About::initTestCase()
{
    // One window for every opening: each must find the dialog built afresh.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    for (QAction *menu : m_window->menuBar()->actions())
        for (QAction *a : menu->menu()->actions())
            if (a->text() == QLatin1String("&About..."))
                m_aboutAct = a;
    QVERIFY(m_aboutAct);
}

void tst_About::cleanupTestCase()
{
    m_window.reset();
}

bool tst_About::openAbout(const std::function<void(QDialog *)> &inspect)
{
    return withModal([this] { m_aboutAct->trigger(); }, inspect);
}

void tst_About::dialogLayout()
{
    const QImage logo = argb(QImage(QStringLiteral(":/kelvoraicon.png")));
    QVERIFY(!logo.isNull());

    const bool opened = openAbout([this, &logo](QDialog *dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("About Pellix Flash GUI"));
        QCOMPARE(dlg->parentWidget(), m_window.get());
        QCOMPARE(dlg->windowModality(), Qt::ApplicationModal);
        QCOMPARE(argb(dlg->windowIcon().pixmap(32, 32).toImage()), logo);

        // Fixed width, free height.
        QCOMPARE(dlg->minimumWidth(), 340);
        QCOMPARE(dlg->maximumWidth(), 340);
        QCOMPARE(dlg->width(), 340);
        QCOMPARE(dlg->maximumHeight(), QWIDGETSIZE_MAX);

        const AboutParts parts = partsOf(dlg);
        QVERIFY(parts.layout);
        QCOMPARE(parts.layout->spacing(), 10);
        QCOMPARE(parts.layout->contentsMargins(), QMargins(20, 20, 20, 20));
        QVERIFY(parts.iconLabel && parts.titleLabel && parts.infoLabel && parts.okBtn);
        auto *titleRow = static_cast<QHBoxLayout *>(parts.layout->itemAt(0)->layout());
        QCOMPARE(titleRow->stretch(0), 0);
        QCOMPARE(titleRow->stretch(1), 1);

        // The logo: no text, a fixed 52 x 52 box, the picture as the icon
        // gives it for a 48 x 48 request (never more than asked for).
        QVERIFY(parts.iconLabel->text().isEmpty());
        QCOMPARE(parts.iconLabel->minimumSize(), QSize(52, 52));
        QCOMPARE(parts.iconLabel->maximumSize(), QSize(52, 52));
        const QPixmap shown = parts.iconLabel->pixmap();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.width() <= 48 && shown.height() <= 48);
        QCOMPARE(argb(shown.toImage()), argb(logo.scaled(shown.size())));

        QCOMPARE(parts.titleLabel->text(),
                 QStringLiteral("<b>Pellix Flash GUI ") + QLatin1String(PELLIX_VERSION)
                         + QStringLiteral("</b>"));
        QCOMPARE(parts.titleLabel->styleSheet(), QStringLiteral("font-size:14px;"));

        QCOMPARE(parts.infoLabel->alignment(), Qt::AlignCenter);
        QVERIFY(parts.infoLabel->openExternalLinks());
        QCOMPARE(parts.infoLabel->textFormat(), Qt::RichText);
        QVERIFY(!parts.infoLabel->wordWrap());

        QCOMPARE(parts.okBtn->text(), QStringLiteral("OK"));
        QCOMPARE(parts.okBtn->minimumWidth(), 80);
        QCOMPARE(parts.okBtn->maximumWidth(), 80);
        QVERIFY(parts.okBtn->isDefault());
        // The stretch before it pushes it to the right margin.
        QCOMPARE(parts.okBtn->geometry().right() + 1, dlg->width() - 20);
    });
    QVERIFY(opened);
}

void tst_About::makerDetails()
{
    QString text;
    QVERIFY(openAbout([&text](QDialog *dlg) {
        const AboutParts parts = partsOf(dlg);
        QVERIFY(parts.infoLabel);
        text = parts.infoLabel->text();
    }));
    QVERIFY(!text.isEmpty());
    const QString host = QString::fromLatin1(HOST);

    // Lines joined by <br>, with nothing around them and nothing after the
    // link: nine pieces, the fourth and seventh empty (the spacing lines).
    QVERIFY(!text.contains(QLatin1String("<p")) && !text.contains(QLatin1String("<html")));
    const QStringList lines = text.split(QStringLiteral("<br>"));
    QCOMPARE(lines.size(), 9);
    QVERIFY2(lines[0].startsWith(QString::fromUtf8("\u00a9 ")) && lines[0].size() > 2,
             qPrintable(lines[0]));
    QVERIFY(!lines[1].trimmed().isEmpty());
    QVERIFY(!lines[2].trimmed().isEmpty());
    QCOMPARE(lines[3], QString());
    QVERIFY2(lines[4].startsWith(QLatin1String("Tel: ")) && lines[4].size() > 5,
             qPrintable(lines[4]));
    QVERIFY2(lines[5].startsWith(QLatin1String("Fax: ")) && lines[5].size() > 5,
             qPrintable(lines[5]));
    QCOMPARE(lines[6], QString());
    static const QRegularExpression email(
            QStringLiteral(R"(^email: &lt;([^\s<>&@]+@[^\s<>&@]+)&gt;$)"));
    const QRegularExpressionMatch address = email.match(lines[7]);
    QVERIFY2(address.hasMatch(), qPrintable(lines[7]));
    QCOMPARE(lines[8], QStringLiteral("<a href=\"https://%1\">%1</a>").arg(host));
    QCOMPARE(text.count(QLatin1String("<a"), Qt::CaseInsensitive), 1);

    // As displayed: the address between angle brackets as plain text, and
    // the host the only link.
    QTextDocument doc;
    doc.setHtml(text);
    QVERIFY(doc.toPlainText().contains(QStringLiteral("email: <%1>").arg(address.captured(1))));
    QStringList links;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                links << format.anchorHref() + QLatin1Char(' ') + it.fragment().text();
        }
    }
    QCOMPARE(links, QStringList{QStringLiteral("https://%1 %1").arg(host)});
}

void tst_About::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    QTest::newRow("OK clicked") << QStringLiteral("click") << int(QDialog::Accepted);
    QTest::newRow("Return") << QStringLiteral("return") << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << QStringLiteral("enter") << int(QDialog::Accepted);
    QTest::newRow("Escape") << QStringLiteral("escape") << int(QDialog::Rejected);
    QTest::newRow("close button") << QStringLiteral("close") << int(QDialog::Rejected);
}

void tst_About::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    QPointer<QDialog> seen;
    int finishedWith = -1;
    bool closedByUs = false;
    const bool opened = openAbout([&](QDialog *dlg) {
        seen = dlg;
        QCOMPARE(dlg->width(), 340);
        QObject::connect(dlg, &QDialog::finished, dlg,
                         [&finishedWith](int r) { finishedWith = r; });
        const AboutParts parts = partsOf(dlg);
        QVERIFY(parts.okBtn);

        // Keys go where the user's keys would go: to the focused widget.
        QWidget *focused = QApplication::focusWidget();
        QWidget *keyTarget = focused && dlg->isAncestorOf(focused) ? focused : dlg;
        if (how == QLatin1String("click")) {
            QTest::mouseClick(parts.okBtn, Qt::LeftButton);
        } else if (how == QLatin1String("return")) {
            QTest::keyClick(keyTarget, Qt::Key_Return);
        } else if (how == QLatin1String("enter")) {
            QTest::keyClick(keyTarget, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(keyTarget, Qt::Key_Escape);
        } else {
            // What the window system sends for the title bar's close button.
            QVERIFY(dlg->windowHandle());
            QCloseEvent close;
            QCoreApplication::sendEvent(dlg->windowHandle(), &close);
        }
        closedByUs = !dlg->isVisible();
    });

    QVERIFY(opened);
    QVERIFY2(closedByUs, "the dialog stayed open");
    QCOMPARE(finishedWith, result);

    // Destroyed on return: nothing of it is left in the window.
    QVERIFY(seen.isNull());
    QVERIFY(m_window->findChildren<QDialog *>().isEmpty());
    QVERIFY(m_window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

PELLIX_TEST_MAIN(tst_About)
#include "tst_about.moc"
