#pragma once

class QCoreApplication;

namespace lotdraw::app {

// Puts Qt's own Russian translation (qtbase_ru, from the qt6-translations-l10n package) in place,
// so that the stock buttons and dialogs (file dialogs, their questions, Yes/No, Cancel) speak
// Russian like the rest of the window. Gives false, changing nothing, when the translation is not
// installed: the stock texts then stay English. The report's windows keep English texts either
// way (see preview/widget_report_ui.h).
bool installRussianTranslation(QCoreApplication &app);

} // namespace lotdraw::app
