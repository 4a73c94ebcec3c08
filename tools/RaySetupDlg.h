// Raytracing Setup: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TRaySetup : public TPlaceholderForm {
public:
    explicit TRaySetup(QWidget* owner) : TPlaceholderForm(owner, "Raytracing Setup") {}
};
