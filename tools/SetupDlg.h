// Preferences: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TSetupDialog : public TPlaceholderForm {
public:
    explicit TSetupDialog(QWidget* owner) : TPlaceholderForm(owner, "Preferences") {}
};
