// Mouse commands reference: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TMouseBox : public TPlaceholderForm {
public:
    explicit TMouseBox(QWidget* owner) : TPlaceholderForm(owner, "Mouse commands reference") {}
};
