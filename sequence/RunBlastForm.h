// PSI-BLAST: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TRunBlast : public TPlaceholderForm {
public:
    explicit TRunBlast(QWidget* owner) : TPlaceholderForm(owner, "PSI-BLAST") {}
};
