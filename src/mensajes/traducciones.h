#pragma once

class QCoreApplication;

// Loads Qt's own translations for the user's language, so that what Qt
// draws for us (the file dialogs, a text box's menu) speaks it. Our own texts
// and the message boxes' titles and buttons are set by us and stay as they are.
// Call once, after creating the application and before the first window.
void cargarTraducciones(QCoreApplication &aplicacion);
