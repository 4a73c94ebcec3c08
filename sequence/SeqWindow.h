// Sequence Processor: not part of this build yet; an empty window of its class.
#pragma once
#include "app/placeholder_form.h"

class TSeqAnalyser : public TPlaceholderForm {
public:
    explicit TSeqAnalyser(QWidget* owner) : TPlaceholderForm(owner, "Sequence Processor") {}
};
