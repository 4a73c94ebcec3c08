// Verify protein chain: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TVerifyForm : public TPlaceholderForm {
public:
    explicit TVerifyForm(QWidget* owner) : TPlaceholderForm(owner, "Verify protein chain") {}
};
