#pragma once

// What screen readers are told about the window that Qt cannot tell by
// itself: a plain top-level widget would reach them as a nameless filler and
// the picture as an empty panel. Installed once, before the first window shows.
void instalarAccesibilidad();
