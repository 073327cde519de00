#include "LightLook.h"

#include <QApplication>
#include <QStyle>
#include <QStyleHints>

// The window grey of Fusion's light palette.
static const QRgb LIGHT_WINDOW = 0xefefef;

void useLightLook()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Where the desktop honours the request (Windows), the style draws its own
    // frames and boxes for the light scheme as well, which no palette could
    // make it do.
    QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Light);
#endif
    keepLightLook();
}

void keepLightLook()
{
    // The palette change that this causes finds the palette light: no second round.
    if (isDarkPalette(QApplication::palette()))
        QApplication::setPalette(lightPaletteFrom(QApplication::style()->standardPalette()));
}

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QPalette lightPaletteFrom(const QPalette &standard)
{
    QPalette light = standard;
    // The window's lighter grey needs a window about as light as Fusion's.
    // The Windows styles' standard palette keeps the grey of Windows 2000,
    // on which it reads at 3.7:1, and from Qt 6.5 on, Fusion's follows the
    // desktop into its dark mode, which Linux desktops keep whatever the
    // program asks for. QPalette derives a light palette from Fusion's light
    // window grey; the selection keeps the style's colour.
    const QColor lightWindow(LIGHT_WINDOW);
    if (standard.color(QPalette::Window).lightness() < lightWindow.lightness()) {
        light = QPalette(lightWindow, lightWindow);
        light.setBrush(QPalette::Highlight, standard.highlight());
    }
    // Every role set: one left unset would come from the dark desktop (Fusion
    // leaves the link colours unset, and the About box shows an address).
    light.setResolveMask(~QPalette::ResolveMask(0));
    return light;
}
