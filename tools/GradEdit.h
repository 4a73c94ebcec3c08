// Gradient editor: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TGradientEditor : public TPlaceholderForm {
public:
    explicit TGradientEditor(QWidget* owner) : TPlaceholderForm(owner, "Gradient editor") {}
};
