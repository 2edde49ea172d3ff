#pragma once

// Windows only: the boxes take what is dropped on them, as the Linux boxes
// do. One file (or folder) replaces the box's text with its full path;
// anything else dropped that comes with text (several files from a program
// that also offers their names as text, a web address, some text) goes in as
// text where it was dropped. The box only reads what it is given: it asks
// for a copy, never a move, so the sender never loses the file.

#include <windows.h>

// Makes `box` (an EDIT of this thread, which must have OLE initialised) a
// drop target until it is destroyed.
void aceptarArrastres(HWND box);
