#ifndef LIGHTLOOK_H
#define LIGHTLOOK_H

#include <QPalette>

// The window's fixed colours (dark grey texts, a blue button with white text,
// a log pane with a dark background of its own) were made for a light window,
// so the program stays light on a dark desktop too.

// Asks the desktop for its light colour scheme (Qt 6.8 and later; some
// desktops ignore the request), then keeps the palette light. Once, before
// the window is built.
void useLightLook();

// Replaces a dark application palette with a light one. Again whenever the
// window's palette changes: the desktop may have switched to its dark mode.
void keepLightLook();

bool isDarkPalette(const QPalette &palette);

// The light palette that replaces a dark one: the style's standard palette,
// if that is light enough for the window's greys.
QPalette lightPaletteFrom(const QPalette &standard);

#endif // LIGHTLOOK_H
