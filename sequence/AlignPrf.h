// Alignment preferences: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TAlignmentPref : public TPlaceholderForm {
public:
    explicit TAlignmentPref(QWidget* owner) : TPlaceholderForm(owner, "Alignment preferences") {}
};
