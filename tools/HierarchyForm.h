// Hierarchy: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class THierarchy : public TPlaceholderForm {
public:
    explicit THierarchy(QWidget* owner) : TPlaceholderForm(owner, "Hierarchy") {}
};
