// Export CASP TS: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TExportCASPDialog : public TPlaceholderForm {
public:
    explicit TExportCASPDialog(QWidget* owner) : TPlaceholderForm(owner, "Export CASP TS") {}
};
