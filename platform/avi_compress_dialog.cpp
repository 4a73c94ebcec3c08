/*
 * Shows a modal dialog that lists the codecs avi_available_codecs reports, with a 0..100 quality
 * slider. The codec and quality start from the last accepted choice, which is kept in file-scope
 * state. A refresh lambda enables the slider and shows its value only for codecs with a quality
 * setting. Accepting stores the choice and copies it to options.
 */
#include "platform/avi_compress_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {
avi_compress_options last_choice;
}

bool choose_avi_compression(QWidget* parent, avi_compress_options* options) {
    std::vector<avi_codec> codecs = avi_available_codecs();
    QDialog dialog(parent);
    dialog.setObjectName("VideoCompression");
    dialog.setWindowTitle("Video Compression");
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout();
    auto* compressor = new QComboBox(&dialog);
    compressor->setObjectName("compressor");
    for (const avi_codec& c : codecs) compressor->addItem(QString::fromStdString(c.label), QString::fromStdString(c.id));
    int previous = compressor->findData(QString::fromStdString(last_choice.codec));
    // A stored codec that is not among the items (findData gives -1) falls back to the first
    // entry.
    compressor->setCurrentIndex(previous < 0 ? 0 : previous);
    auto* quality = new QSlider(Qt::Horizontal, &dialog);
    quality->setObjectName("quality");
    quality->setRange(0, 100);
    // A negative quality, stored when the last codec had no quality setting, starts the slider at
    // 75.
    quality->setValue(last_choice.quality < 0 ? 75 : last_choice.quality);
    auto* quality_label = new QLabel(&dialog);
    form->addRow("Compressor:", compressor);
    form->addRow("Compression quality:", quality);
    form->addRow("", quality_label);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto refresh = [&] {
        int i = compressor->currentIndex();
        // The index is -1 when no codec is available, and then the slider is disabled.
        bool has_quality = i >= 0 && codecs[size_t(i)].has_quality;
        quality->setEnabled(has_quality);
        quality_label->setText(has_quality ? QString::number(quality->value()) : QString("(lossless or fixed)"));
    };
    QObject::connect(compressor, qOverload<int>(&QComboBox::currentIndexChanged), &dialog, refresh);
    QObject::connect(quality, &QSlider::valueChanged, &dialog, refresh);
    refresh();
    // An empty codec list leaves the index at -1, and that is handled like a cancel.
    if (dialog.exec() != QDialog::Accepted || compressor->currentIndex() < 0) return false;
    last_choice.codec = compressor->currentData().toString().toStdString();
    // -1 records that the codec takes no quality; apply_quality then leaves the encoder's
    // defaults.
    last_choice.quality = quality->isEnabled() ? quality->value() : -1;
    *options = last_choice;
    return true;
}
