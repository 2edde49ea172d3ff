#pragma once

// Windows only: a picture stored among the program's resources (a JPEG),
// decoded by WIC and scaled to the size it is shown at.

#include <windows.h>

// A 32-bit bitmap of `width` × `height` pixels, or nullptr when the picture
// cannot be had. The caller owns it (DeleteObject). COM must be initialised.
HBITMAP imagenEscalada(HINSTANCE instance, const wchar_t *resource, int width, int height);
