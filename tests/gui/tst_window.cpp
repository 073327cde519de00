// The window as it stands after start, its stage display and its log pane.

#include "LightLook.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QCommonStyle>
#include <QFormLayout>
#include <QGroupBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using Stage = MainWindow::Stage;

// The bar's sheet once a stage has been set, with %1 for the chunk's colour. It is compared
// character by character, blanks included, and its spacing differs from that of the sheet the
// window starts with, which startState() checks.
static const char BAR_TEMPLATE[] =
        "QProgressBar        { border:1px solid #bbb; border-radius:4px; text-align:center; "
        "font-size:11px; }QProgressBar::chunk { background:%1; border-radius:3px; }";

static bool isPrivateIPv4(const QString &text)
{
    static const QRegularExpression dotted(
            QStringLiteral(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$)"));
    const QRegularExpressionMatch m = dotted.match(text);
    if (!m.hasMatch())
        return false;
    int octet[4];
    for (int i = 0; i < 4; ++i) {
        // Group 0 is the whole match, hence i + 1. Up to three digits give 0 to 999, so the
        // conversion cannot overflow, but the range still needs the check below.
        octet[i] = m.captured(i + 1).toInt();
        if (octet[i] > 255)
            return false;
    }
    return octet[0] == 10 || (octet[0] == 172 && octet[1] >= 16 && octet[1] <= 31)
            || (octet[0] == 192 && octet[1] == 168);
}

// Appends `count` entries in the default colour: "<pattern with %1> 0", ...
// WCAG's contrast ratio of two colours: 1 (the same) to 21 (black on white).
static double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            // Undoes the sRGB curve of one channel, given as 0 to 1: a short straight piece near
            // black, a power function above it.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so black gives 0 and white 1.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
                + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Larger over smaller, so the order of the arguments does not matter. Black and white give (1
    // + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Stands in for a dark desktop: as the application's palette, as a standard palette to be turned
// down, and as the one that must not show through a light palette. setColor() without a group sets
// the active, inactive and disabled colours together.
static QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x1d, 0x99, 0xf3));
    dark.setColor(QPalette::LinkVisited, QColor(0x9b, 0x59, 0xb6));
    return dark;
}

static void fillLog(MainWindowProbe &p, int count, const QString &pattern)
{
    for (int i = 0; i < count; ++i)
        p.appendLog(pattern.arg(i), QString());
}

// The tests share no state: each builds a window and then a probe on it, so the probe is destroyed
// first. Those that depend on real sizes or scroll positions show the window; the stage and text
// checks work on a hidden one.
class tst_Window : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void layoutOrder();
    void fixedSizesHoldWhenResized_data();
    void fixedSizesHoldWhenResized();

    void fixedGreysStayReadable_data();
    void fixedGreysStayReadable();
    void lightPaletteFromStyle_data();
    void lightPaletteFromStyle();
    void stageTable_data();
    void stageTable();
    void stageMoves();
    void stageOutOfRangeShowsNothing();

    void logEscapesAndColours_data();
    void logEscapesAndColours();
    void logEmptyTextAppendsNothing();
    void logBlanksOnlyIsAnEntry();
    void logScrollsToNewestEvenWhenScrolledUp();
    void logKeepsEveryEntry();
};

void tst_Window::startState()
{
    MainWindow w;
    MainWindowProbe p(w);

    // The dash is not ASCII, so the literal has to be read as UTF-8.
    QCOMPARE(w.windowTitle(),
             QString::fromUtf8("Kelvora  \u2013  Pellix Flasher  v" PELLIX_VERSION));
    QCOMPARE(w.minimumWidth(), 640);

    const QString addr = p.ipEdit()->text();
    // Which address is the default is left open here. It has to be a private one, and the
    // placeholder must quote the same one.
    QVERIFY2(isPrivateIPv4(addr), qPrintable(addr));
    QCOMPARE(p.ipEdit()->placeholderText(), QStringLiteral("e.g. ") + addr);

    QVERIFY(p.hexFileEdit()->text().isEmpty());
    QCOMPARE(p.hexFileEdit()->placeholderText(), QStringLiteral("Select a .hex file..."));

    QCOMPARE(p.browseBtn()->text(), QStringLiteral("Browse..."));
    QCOMPARE(p.debugCheck()->text(), QStringLiteral("Debug mode  (timestamped HTTP + UDP trace)"));
    QVERIFY(!p.debugCheck()->isChecked());
    QCOMPARE(p.debugCheck()->styleSheet(), QStringLiteral("font-size:11px; color:#666;"));

    QCOMPARE(p.flashBtn()->text(), QStringLiteral("Flash"));
    // A literal comparison: the padding blanks inside the sheet count, so reformatting it in the
    // window means changing it here as well.
    QCOMPARE(p.flashBtn()->styleSheet(),
             QStringLiteral("QPushButton          { font-size:14px; font-weight:bold; "
                            "border-radius:5px; }QPushButton:enabled  { background:#2a7de1; "
                            "color:white; }QPushButton:disabled { background:#888;    "
                            "color:#ccc;  }"));
    QVERIFY(p.flashBtn()->isEnabled());
    QVERIFY(p.browseBtn()->isEnabled());

    QCOMPARE(p.progressBar()->minimum(), 0);
    QCOMPARE(p.progressBar()->maximum(), 100);
    QCOMPARE(p.progressBar()->value(), 0);
    QVERIFY(p.progressBar()->isTextVisible());
    // The same look as BAR_TEMPLATE in blue, but spaced differently. The first setStage() replaces
    // it.
    QCOMPARE(p.progressBar()->styleSheet(),
             QStringLiteral("QProgressBar           { border:1px solid #bbb; border-radius:4px; "
                            "text-align:center; font-size:11px; }QProgressBar::chunk   { "
                            "background:#2a7de1; border-radius:3px; }"));

    QCOMPARE(p.stageLabel()->text(), QStringLiteral("Ready"));
    QCOMPARE(p.stageLabel()->alignment(), Qt::AlignCenter);
    QCOMPARE(p.stageLabel()->styleSheet(), QStringLiteral("font-size:12px; color:#444;"));
    QCOMPARE(p.stage(), Stage::Idle);

    QVERIFY(p.logView()->document()->isEmpty());
    QVERIFY(p.logView()->isReadOnly());
    QCOMPARE(p.logView()->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(p.logView()->font().pointSize(), 9);
    QVERIFY(!p.logView()->font().bold());
    QVERIFY(!p.logView()->font().italic());
    QCOMPARE(p.logView()->styleSheet(), QStringLiteral("background:#1e1e1e; color:#d4d4d4;"));
    // 0 means no limit in Qt; a positive number would drop the oldest entries, against
    // logKeepsEveryEntry().
    QCOMPARE(p.logView()->maximumBlockCount(), 0);

    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Ready"));
    QCOMPARE(p.statusLabel()->parentWidget(), w.statusBar());

    // As a child of the window, the process object is deleted along with it.
    QCOMPARE(p.process()->parent(), &w);
    QCOMPARE(p.process()->state(), QProcess::NotRunning);
    // Standard error is read together with standard output, as one stream.
    QCOMPARE(p.process()->processChannelMode(), QProcess::MergedChannels);
}

void tst_Window::layoutOrder()
{
    MainWindow w;
    MainWindowProbe p(w);

    // qobject_cast gives nullptr for a layout of another kind, so the check below covers both a
    // missing layout and a wrong one.
    auto *mainLayout = qobject_cast<QVBoxLayout *>(w.centralWidget()->layout());
    QVERIFY(mainLayout);
    QCOMPARE(mainLayout->spacing(), 8);
    // Has to hold before the items are used: itemAt() returns nullptr beyond the end, and the
    // checks below go up to index 6.
    QCOMPARE(mainLayout->count(), 7);

    // Returns nullptr when the item at i is no group box, so each call is verified before its
    // title is read.
    auto groupAt = [&](int i) {
        return qobject_cast<QGroupBox *>(mainLayout->itemAt(i)->widget());
    };
    QVERIFY(groupAt(0));
    QCOMPARE(groupAt(0)->title(), QStringLiteral("Target"));
    QVERIFY(groupAt(1));
    QCOMPARE(groupAt(1)->title(), QStringLiteral("Firmware"));
    QCOMPARE(mainLayout->itemAt(2)->widget(), p.debugCheck());
    QCOMPARE(mainLayout->itemAt(3)->widget(), p.flashBtn());
    QCOMPARE(mainLayout->itemAt(4)->widget(), p.progressBar());
    QCOMPARE(mainLayout->itemAt(5)->widget(), p.stageLabel());
    QVERIFY(groupAt(6));
    QCOMPARE(groupAt(6)->title(), QStringLiteral("Log"));
    QCOMPARE(p.logView()->parentWidget(), groupAt(6));

    auto *targetForm = qobject_cast<QFormLayout *>(groupAt(0)->layout());
    QVERIFY(targetForm);
    QCOMPARE(targetForm->rowCount(), 1);
    auto *ipLabel = qobject_cast<QLabel *>(targetForm->itemAt(0, QFormLayout::LabelRole)->widget());
    QCOMPARE(ipLabel->text(), QStringLiteral("IP Address:"));
    QCOMPARE(targetForm->itemAt(0, QFormLayout::FieldRole)->widget(), p.ipEdit());

    auto *fileForm = qobject_cast<QFormLayout *>(groupAt(1)->layout());
    QVERIFY(fileForm);
    QCOMPARE(fileForm->rowCount(), 1);
    auto *hexLabel = qobject_cast<QLabel *>(fileForm->itemAt(0, QFormLayout::LabelRole)->widget());
    QCOMPARE(hexLabel->text(), QStringLiteral("HEX File:"));
    // This field holds a nested layout instead of a single widget, so it is reached through
    // layout(); widget() would give nullptr.
    QLayout *fileRow = fileForm->itemAt(0, QFormLayout::FieldRole)->layout();
    QVERIFY(qobject_cast<QHBoxLayout *>(fileRow));
    QCOMPARE(fileRow->count(), 2);
    QCOMPARE(fileRow->itemAt(0)->widget(), p.hexFileEdit());
    QCOMPARE(fileRow->itemAt(1)->widget(), p.browseBtn());
}

void tst_Window::fixedSizesHoldWhenResized_data()
{
    QTest::addColumn<QSize>("requested");
    // Below the window's minimum width, so the request must be held at 640 or more.
    QTest::newRow("tiny") << QSize(50, 50);
    // A default QSize is invalid (-1 by -1), which the test takes as no resize at all.
    QTest::newRow("natural") << QSize();
    QTest::newRow("huge") << QSize(1900, 1400);
}

void tst_Window::fixedSizesHoldWhenResized()
{
    QFETCH(QSize, requested);
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (requested.isValid())
        w.resize(requested);
    // The window system may apply a resize later, so the width is waited for. Handling the
    // remaining events then lets the layout settle before the controls are measured.
    QTRY_VERIFY(w.width() >= 640);
    QCoreApplication::processEvents();

    QVERIFY(w.width() >= 640);
    QCOMPARE(p.browseBtn()->width(), 90);
    QCOMPARE(p.flashBtn()->height(), 42);
    QCOMPARE(p.progressBar()->height(), 22);
    QVERIFY2(p.logView()->height() >= 200, qPrintable(QString::number(p.logView()->height())));
}

// The window keeps the light look that its fixed colours were made for on a
// dark desktop too, which hands a program its dark mode as a dark palette
// (Qt 6.8 asks the desktop for its light scheme first, which the offscreen
// platform, like some Linux desktops, ignores): when it opens in the dark
// mode and when the desktop switches while it is open. There the fixed greys
// stay readable (WCAG's 4.5:1 for normal text) on the window's own
// background, with no band of another behind them, and the debug box shows
// where it is, ticked or not (3:1 for what marks out a control).
void tst_Window::fixedGreysStayReadable_data()
{
    QTest::addColumn<bool>("darkAtStart");
    QTest::addColumn<bool>("darkAfterSwitch");
    QTest::newRow("light") << false << false;
    QTest::newRow("dark") << true << true;
    QTest::newRow("light, then dark") << false << true;
    QTest::newRow("dark, then light") << true << false;
}

void tst_Window::fixedGreysStayReadable()
{
    QFETCH(bool, darkAtStart);
    QFETCH(bool, darkAfterSwitch);
    const QPalette light = QApplication::palette();
    // Declared before the window, so it runs after the window is destroyed, also when a failed
    // check returns early. Without it, a dark palette would stay with the tests that follow.
    auto restore = qScopeGuard([&light] { QApplication::setPalette(light); });

    // Set before the window is built, so that the window opens under it. Rows with two equal flags
    // set the same palette again below and so switch nothing.
    QApplication::setPalette(darkAtStart ? darkPalette() : light);
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setPalette(darkAfterSwitch ? darkPalette() : light);
    // A new palette reaches the window through a posted event, and the light
    // one that replaces a dark one through another.
    QTRY_COMPARE(w.palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Window));

    const auto shoot = [&w] {
        QImage shot = w.grab().toImage();
        shot.setDevicePixelRatio(1); // pixels, as the widgets' places are scaled below
        return shot;
    };
    const qreal scale = w.devicePixelRatio();
    // Maps a point of the widget into the window and scales it to the pixels of the shot: at a
    // scale of 2, a point at (10, 20) in the window is read at pixel (20, 40).
    const auto pixelAt = [&w, scale](const QImage &shot, QWidget *widget, QPoint point) {
        return shot.pixelColor(widget->mapTo(&w, point) * scale);
    };
    QImage shot = shoot();
    // Left of the debug box lies the margin of the window's layout.
    QCheckBox *box = p.debugCheck();
    const QColor window = pixelAt(shot, box, QPoint(-3, box->height() / 2));

    // The text colours as numbers, since a pixel of the drawn text may be blended with the
    // background by smoothing. They must agree with the style sheets, which are checked after the
    // loop.
    const struct
    {
        QWidget *widget;
        QColor text;
    } greys[] = {{p.stageLabel(), QColor(0x44, 0x44, 0x44)}, {box, QColor(0x66, 0x66, 0x66)}};
    for (const auto &grey : greys) {
        // The widget's right end is background: the label centres its text,
        // and the box's text ends well before the window's edge.
        const QColor background = pixelAt(
                shot, grey.widget, QPoint(grey.widget->width() - 2, grey.widget->height() / 2));
        const QString what = QString::fromLatin1(grey.widget->metaObject()->className());
        // Exact equality is what rules out a band of another colour behind the text.
        QVERIFY2(background == window,
                 qPrintable(QStringLiteral("%1 on %2, the window %3")
                                    .arg(what, background.name(), window.name())));
        // Worked through for #666666, with a luminance of about 0.133: on white it gives 1.05 /
        // 0.183 = 5.7 and passes, on the dark palette's #1e1e1e, at about 0.013, it gives 0.183 /
        // 0.063 = 2.9 and fails.
        const double ratio = contrast(grey.text, background);
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2 in %3: contrast %4:1")
                                    .arg(grey.text.name(), background.name(), what)
                                    .arg(ratio, 0, 'f', 1)));
    }
    // Ties the ratios above to the real text: with another colour in a sheet, they would have
    // measured a grey that is not shown.
    QCOMPARE(p.stageLabel()->styleSheet(), QStringLiteral("font-size:12px; color:#444;"));
    QCOMPARE(box->styleSheet(), QStringLiteral("font-size:11px; color:#666;"));

    for (const bool ticked : {false, true}) {
        box->setChecked(ticked);
        shot = shoot();
        // The style works out the indicator's place from this option. initFrom() fills in the
        // general part, such as rectangle, state and font, but not the text or the tick, so these
        // are added by hand.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        option.state |= ticked ? QStyle::State_On : QStyle::State_Off;
        const QRect indicator =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // Contrast with black falls as a colour gets darker, from 21 for white to 1 for black, so
        // the smallest value finds the darkest pixel. Starting from white lets any darker pixel
        // replace it.
        QColor darkest = Qt::white;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x) {
                const QColor pixel = pixelAt(shot, box, QPoint(x, y));
                if (contrast(pixel, Qt::black) < contrast(darkest, Qt::black))
                    darkest = pixel;
            }
        }
        // The darkest pixel stands for the outline or the tick, whichever stands out most from a
        // light window.
        const double ratio = contrast(darkest, window);
        QVERIFY2(ratio >= 3,
                 qPrintable(QStringLiteral("%1 indicator: darkest %2 on %3: contrast %4:1")
                                    .arg(QLatin1String(ticked ? "ticked" : "empty"), darkest.name(),
                                         window.name())
                                    .arg(ratio, 0, 'f', 1)));
    }
}

// Fusion's standard palette follows the desktop into its dark mode from Qt
// 6.5 on, where Linux desktops keep that mode whatever the program asks for,
// and that of the Windows styles is Windows 2000's grey: a light palette
// replaces either still. Fusion's light standard palette is taken as it is.
// Whichever it is, the dark desktop's palette fills in none of its colours.
void tst_Window::lightPaletteFromStyle_data()
{
    QTest::addColumn<QPalette>("standard");
    QTest::addColumn<bool>("taken");
    // The factory hands over ownership, so the style is deleted at the end of this function. The
    // row keeps its own copy of the palette.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QTest::newRow("Fusion's light palette") << fusion->standardPalette() << true;
    QTest::newRow("dark standard palette") << darkPalette() << false;
    QTest::newRow("Windows 2000's grey") << QCommonStyle().standardPalette() << false;
}

void tst_Window::lightPaletteFromStyle()
{
    QFETCH(QPalette, standard);
    QFETCH(bool, taken);
    const QPalette light = lightPaletteFrom(standard);

    // Equal colours mean that the standard palette was taken as it is; for the other rows, the
    // result must differ from it.
    QCOMPARE(light == standard, taken);
    // resolve() fills the roles a palette has not set from the one passed in. If the light palette
    // left one open, the dark colour would come in and the two would differ.
    QCOMPARE(light.resolve(darkPalette()), light);
    const QColor window = light.color(QPalette::Window);
    // The debug box's grey, then the palette's own text and link colours. The stage label's #444
    // is darker than #666, so on a light window it stands out more.
    for (const QColor &text : {QColor(0x66, 0x66, 0x66), light.color(QPalette::WindowText),
                               light.color(QPalette::Link)}) {
        QVERIFY2(contrast(text, window) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(text.name(), window.name())));
    }
}

// One row for each stage with the bar's value, the label and the chunk's colour that setStage()
// must produce. Green marks a ready bootloader, the starting application and success, red marks
// failure, and the others are blue.
void tst_Window::stageTable_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("chunk");

    const QString blue = QStringLiteral("#2a7de1");
    const QString green = QStringLiteral("#2ecc71");
    QTest::newRow("Idle") << Stage::Idle << 0 << "Ready" << blue;
    QTest::newRow("CheckingBolo") << Stage::CheckingBolo << 5 << "Checking bootloader..." << blue;
    QTest::newRow("Retrying") << Stage::Retrying << 8 << "Retrying..." << blue;
    QTest::newRow("StartingBoloHTTP")
            << Stage::StartingBoloHTTP << 10 << "Starting bootloader via HTTP..." << blue;
    QTest::newRow("WaitingBolo") << Stage::WaitingBolo << 14 << "Waiting for bootloader..." << blue;
    QTest::newRow("BoloReady") << Stage::BoloReady << 20 << "Bootloader ready" << green;
    QTest::newRow("EraseFlash") << Stage::EraseFlash << 30 << "Erasing flash..." << blue;
    QTest::newRow("RestartBolo") << Stage::RestartBolo << 45 << "Restarting bootloader..." << blue;
    // Programming keeps whatever the bar showed: 37 is set before each row.
    QTest::newRow("ProgramFlash") << Stage::ProgramFlash << 37 << "Programming flash..." << blue;
    QTest::newRow("StartApp") << Stage::StartApp << 97 << "Starting application..." << green;
    QTest::newRow("Done") << Stage::Done << 100 << QString::fromUtf8("Done \u2713") << green;
    QTest::newRow("Failed") << Stage::Failed << 0 << QString::fromUtf8("Failed \u2717")
                            << QStringLiteral("#e74c3c");
}

void tst_Window::stageTable()
{
    QFETCH(Stage, stage);
    QFETCH(int, bar);
    QFETCH(QString, label);
    QFETCH(QString, chunk);

    MainWindow w;
    MainWindowProbe p(w);
    // 37 is the percentage of no other stage, so a stage that failed to move the bar would be
    // noticed. The ProgramFlash row expects it to stay.
    p.progressBar()->setValue(37);
    p.setStage(stage);

    QCOMPARE(p.stage(), stage);
    QCOMPARE(p.progressBar()->value(), bar);
    QCOMPARE(p.stageLabel()->text(), label);
    // Counted with the placeholder still in place, before a colour replaces it.
    QCOMPARE(qstrlen(BAR_TEMPLATE), 157u);
    const QString expectedSheet = QString::fromLatin1(BAR_TEMPLATE).arg(chunk);
    QCOMPARE(p.progressBar()->styleSheet(), expectedSheet);
    // The stage's colour never reaches the label.
    QCOMPARE(p.stageLabel()->styleSheet(), QStringLiteral("font-size:12px; color:#444;"));
    QCOMPARE(p.stageLabel()->alignment(), Qt::AlignCenter);
}

void tst_Window::stageMoves()
{
    MainWindow w;
    MainWindowProbe p(w);
    const QString blueSheet = QString::fromLatin1(BAR_TEMPLATE).arg(QStringLiteral("#2a7de1"));
    const QString greenSheet = QString::fromLatin1(BAR_TEMPLATE).arg(QStringLiteral("#2ecc71"));

    // Programming takes over the 45 left by the restart, and erasing then moves the bar back to
    // 30: a stage's percentage is set even when it is lower than what the bar shows.
    p.setStage(Stage::RestartBolo);
    QCOMPARE(p.progressBar()->value(), 45);
    p.setStage(Stage::ProgramFlash);
    QCOMPARE(p.progressBar()->value(), 45);
    p.setStage(Stage::EraseFlash);
    QCOMPARE(p.progressBar()->value(), 30);
    QCOMPARE(p.progressBar()->styleSheet(), blueSheet);

    // From green back to blue: the chunk's colour follows the current stage and does not stick.
    p.setStage(Stage::WaitingBolo);
    p.setStage(Stage::BoloReady);
    QCOMPARE(p.progressBar()->value(), 20);
    QCOMPARE(p.progressBar()->styleSheet(), greenSheet);
    p.setStage(Stage::EraseFlash);
    QCOMPARE(p.progressBar()->styleSheet(), blueSheet);

    // Setting the current stage again resets the bar to its percentage.
    p.progressBar()->setValue(33);
    p.setStage(Stage::EraseFlash);
    QCOMPARE(p.progressBar()->value(), 30);

    p.setStage(Stage::Done);
    // Failure empties a full bar.
    p.setStage(Stage::Failed);
    QCOMPARE(p.progressBar()->value(), 0);
}

void tst_Window::stageOutOfRangeShowsNothing()
{
    MainWindow w;
    MainWindowProbe p(w);
    // stageTable_data() lists twelve stages, so counted from 0, -1 and 12 lie just outside them.
    // Such a value must give an empty bar, no text and the blue chunk.
    for (int raw : {-1, 12, 1000}) {
        // A value other than 0, so that the reset can be seen.
        p.progressBar()->setValue(64);
        p.setStage(static_cast<Stage>(raw));
        QCOMPARE(p.progressBar()->value(), 0);
        QCOMPARE(p.stageLabel()->text(), QString());
        QCOMPARE(p.progressBar()->styleSheet(),
                 QString::fromLatin1(BAR_TEMPLATE).arg(QStringLiteral("#2a7de1")));
    }
}

void tst_Window::logEscapesAndColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("shownColor");

    // Arguments in the order of the columns: the text and colour passed to appendLog(), then the
    // text and colour the pane must show.
    auto row = [](const char *name, const char *text, const char *color, const char *shown,
                  const char *shownColor) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromLatin1(color)
                            << QString::fromUtf8(shown) << QString::fromLatin1(shownColor);
    };
    row("default colour", "plain", "", "plain", "#d4d4d4");
    row("colour unchanged", "x", "#e74c3c", "x", "#e74c3c");
    row("markup", "<b>bold</b> & \"q\"", "#4fc3f7", "<b>bold</b> & \"q\"", "#4fc3f7");
    // The entity has to appear as typed. Were the ampersand not escaped, the pane would show "&
    // <".
    row("entity", "&amp; &lt;", "", "&amp; &lt;", "#d4d4d4");
    // Text with placeholders must not be taken for part of a template when the colour and the text
    // are filled in.
    row("placeholders", "%1 and %2 %3", "#2ecc71", "%1 and %2 %3", "#2ecc71");
    // Two blanks, a tab and a blank become a single blank, as white space does in HTML.
    row("runs of blanks collapse", "a  \t b", "", "a b", "#d4d4d4");
}

void tst_Window::logEscapesAndColours()
{
    QFETCH(QString, text);
    QFETCH(QString, color);
    QFETCH(QString, shown);
    QFETCH(QString, shownColor);

    MainWindow w;
    MainWindowProbe p(w);
    // An entry in another colour goes first, so the one under test has to bring its own format and
    // start its own paragraph.
    p.appendLog(QStringLiteral("first"), QStringLiteral("#888888"));
    p.appendLog(text, color);

    const QList<LogEntry> entries = logEntries(p.logView());
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1).text, shown);
    QCOMPARE(entries.at(1).color, shownColor);
    const QTextFragment fragment = p.logView()->document()->lastBlock().begin().fragment();
    QCOMPARE(fragment.charFormat().fontPointSize(), 9.0);
    // The family is a list with a fallback behind it, so it is searched and not compared as a
    // whole.
    QVERIFY(fragment.charFormat().fontFamilies().toStringList().contains(
            QStringLiteral("Courier New")));
}

void tst_Window::logEmptyTextAppendsNothing()
{
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    // Enough lines to give the scroll bar a range. Position 3 below is neither the top nor the
    // end, so a jump to either would show.
    fillLog(p, 100, QStringLiteral("line %1"));
    QScrollBar *bar = p.logView()->verticalScrollBar();
    bar->setValue(3);
    const int blocks = p.logView()->blockCount();

    // With a colour and without one: the empty text alone decides that nothing is added.
    p.appendLog(QString(), QStringLiteral("#e74c3c"));
    p.appendLog(QString(), QString());

    QCOMPARE(p.logView()->blockCount(), blocks);
    QCOMPARE(bar->value(), 3);
}

void tst_Window::logBlanksOnlyIsAnEntry()
{
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    fillLog(p, 100, QStringLiteral("line %1"));
    QScrollBar *bar = p.logView()->verticalScrollBar();
    bar->setValue(0);

    p.appendLog(QStringLiteral("   "), QString());

    // The first entry fills the paragraph that an empty document already has, so 100 entries make
    // 100 blocks and the blanks add number 101.
    QCOMPARE(p.logView()->blockCount(), 101);
    QCOMPARE(bar->value(), bar->maximum());
}

void tst_Window::logScrollsToNewestEvenWhenScrolledUp()
{
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    fillLog(p, 200, QStringLiteral("line %1"));
    QScrollBar *bar = p.logView()->verticalScrollBar();
    // Without a range, value and maximum would both be 0 and the comparison below would hold
    // whatever the window did.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    bar->setValue(0); // the user scrolls up to read
    p.appendLog(QStringLiteral("newest"), QString());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
}

void tst_Window::logKeepsEveryEntry()
{
    MainWindow w;
    MainWindowProbe p(w);
    // With the first and last text checked as well as the number, dropping old entries to make
    // room for new ones would fail too.
    const int count = 5000;
    fillLog(p, count, QStringLiteral("entry %1"));
    const QStringList texts = logTexts(p.logView());
    QCOMPARE(texts.size(), count);
    QCOMPARE(texts.first(), QStringLiteral("entry 0"));
    QCOMPARE(texts.last(), QStringLiteral("entry %1").arg(count - 1));
}

PELLIX_TEST_MAIN(tst_Window)
#include "tst_window.moc"
