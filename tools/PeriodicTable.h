// Periodic Table: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TPeriodicSystem : public TPlaceholderForm {
public:
    explicit TPeriodicSystem(QWidget* owner) : TPlaceholderForm(owner, "Periodic Table") {}
};
