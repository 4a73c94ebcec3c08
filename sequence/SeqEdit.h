// Sequence editor: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TSeqEditor : public TPlaceholderForm {
public:
    explicit TSeqEditor(QWidget* owner) : TPlaceholderForm(owner, "Sequence editor") {}
};
