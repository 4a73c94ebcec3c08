// Protein Music: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TProteinMusic : public TPlaceholderForm {
public:
    explicit TProteinMusic(QWidget* owner) : TPlaceholderForm(owner, "Protein Music") {}
};
