/*
 * Gives each window that is not yet built a titled dialog holding only an unavailable notice.
 */
#include "app/placeholder_form.h"

#include <QLabel>
#include <QVBoxLayout>

TPlaceholderForm::TPlaceholderForm(QWidget* owner, const char* title) : QDialog(owner) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("This window is not available in this build.", this));
}
