#pragma once
// Qt's own Japanese texts: the buttons and captions of its standard dialogs (Yes/No, Open,
// Save As, Print, the file dialog's columns …), so that they speak the suite's language
// whatever the system's is. The translation comes with Qt (Debian's
// qt6-translations-l10n); without it Qt's English texts stay.

class QCoreApplication;
class QTranslator;

// Installs the translation into `app` (which owns it); null when it was not found.
QTranslator* InstallQtJapanese(QCoreApplication& app);
