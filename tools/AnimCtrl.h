// Animation Control Panel: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TAnimationCtrl : public TPlaceholderForm {
public:
    explicit TAnimationCtrl(QWidget* owner) : TPlaceholderForm(owner, "Animation Control Panel") {}
};
