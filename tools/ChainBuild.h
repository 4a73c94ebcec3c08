// Chain Builder: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TChainBuilder : public TPlaceholderForm {
public:
    explicit TChainBuilder(QWidget* owner) : TPlaceholderForm(owner, "Chain Builder") {}
};
