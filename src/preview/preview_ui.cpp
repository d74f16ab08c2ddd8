/*
 * The preview lives on the stack here, so it is gone once runPreview returns.
 */
#include "preview/preview_ui.h"

#include "preview/report_preview.h"

namespace lotdraw::preview {

void PreviewUi::showPreparedReport(report::Report &report)
{
    ReportPreview preview(report, *this, m_parent);
    runPreview(preview);
}

} // namespace lotdraw::preview
